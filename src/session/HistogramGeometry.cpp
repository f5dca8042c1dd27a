#include "session/HistogramGeometry.h"

#include <algorithm>

VxRect HistInnerRect(const VxRect& rect) {
    VxRect inner{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
    // A rectangle narrower than its frame gives an empty area, never a
    // negative width for the caller to place drawings by.
    inner.right = std::max(inner.right, inner.left);
    inner.bottom = std::max(inner.bottom, inner.top);
    return inner;
}

HistCells HistCellGeometry(const VxRect& rect, int32_t numCells, bool horizontal) {
    const VxRect inner = HistInnerRect(rect);
    if (numCells <= 0 || inner.IsEmpty())
        return {};
    const int32_t across = horizontal ? inner.Width() : inner.Height();
    HistCells cells;
    cells.count = numCells;
    cells.width = across / numCells;
    cells.length = horizontal ? inner.Height() : inner.Width();
    cells.start = (horizontal ? inner.left : inner.top) + (across - numCells * cells.width) / 2;
    return cells;
}

VxRect HistCellRect(const VxRect& rect, const HistCells& cells, int32_t cell, bool horizontal) {
    const VxRect inner = HistInnerRect(rect);
    if (cell < 0 || cell >= cells.count || cells.width <= 0)
        return {inner.left, inner.top, inner.left, inner.top};
    const int32_t adjust = cell == 0 ? 1 : 0;
    const int32_t a = cells.start + cell * cells.width - adjust;
    const int32_t b = a + cells.width + adjust + 1;
    if (horizontal)
        return {a, inner.top, b, inner.bottom};
    return {inner.left, a, inner.right, b};
}

int32_t HistBarLength(uint32_t value, uint32_t range, int32_t cellLength) {
    if (cellLength <= 0)
        return 0;
    // Also the whole answer for a range of 0: there is nothing to divide by.
    if (value >= range)
        return cellLength;
    // value < range < 2^32 and cellLength < 2^31: the product fits 64 bits,
    // where 32 would wrap for ranges beyond a few million.
    return static_cast<int32_t>(uint64_t{value} * static_cast<uint64_t>(cellLength) / range);
}

VxRect HistBarRect(const VxRect& cellRect, int32_t barLength, bool horizontal) {
    // One pixel at least: the outside pixel lies under the frame, so a bar
    // of length 0 would vanish there and a zero load show no bar at all.
    barLength = std::max(barLength, 1);
    VxRect bar = cellRect;
    if (horizontal) {
        bar.top = cellRect.bottom - barLength;
        bar.bottom = cellRect.bottom + 1;
    } else {
        bar.right = cellRect.left + barLength;
        bar.left = cellRect.left - 1;
    }
    return bar;
}

int32_t HistRangeIndex(uint32_t value, const uint32_t* maxima, int32_t numRanges) {
    if (maxima == nullptr || numRanges <= 0)
        return -1;
    for (int32_t r = 0; r < numRanges; ++r)
        if (maxima[r] >= value)
            return r;
    // A load above the last maximum (100 %) is possible; it keeps the colour
    // of the highest range rather than drawing unfilled.
    return numRanges - 1;
}

std::vector<HistScaleLine> HistScaleLines(int32_t cellLength, int32_t divisions) {
    std::vector<HistScaleLine> lines;
    if (divisions <= 1 || cellLength <= 0)
        return lines;
    const int32_t step = cellLength / divisions;
    // Divisions finer than a pixel would never move the position on.
    if (step <= 0)
        return lines;
    int32_t label = 10;
    for (int64_t p = step; p < int64_t{cellLength} - 1; p += step, label += 10)
        lines.push_back({static_cast<int32_t>(p), label});
    return lines;
}
