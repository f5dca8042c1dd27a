// Where a histogram's cells, bars and scale lines go, and which colour range
// a value takes; rectangles exclude their right and bottom edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "session/HistogramGeometry.h"

// Found by GoogleTest through the rectangle's (global) namespace.
inline void PrintTo(const VxRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Horizontal cells sit side by side along x with bars rising in y. Vertical cells stack along y
// with bars running in x, as the expected rectangles below show.
constexpr bool kHorizontal = true;
constexpr bool kVertical = false;

}  // namespace

TEST(HistogramGeometry, CellsAreCentredInTheInnerArea) {
    struct Case {
        const char* name;
        VxRect rect;
        int32_t cells;
        bool horizontal;
        HistCells expected;  // count, width, length, start
    };
    // In the first case the inner width is 100, so each of 7 cells is 14 wide, and the 2 spare
    // pixels give start 12 + 1 = 13 and length 46, the inner height. With 101 inner pixels the
    // spare is 3 and the start is 2 + 1 = 3. With 200 cells the width is 0 and all 100 pixels are
    // spare, so the start is 2 + 50 = 52.
    const Case cases[] = {
        // 100 / 7 = 14, the remaining 2 pixels split one at each end.
        {"seven standing cells in 104", {10, 20, 114, 70}, 7, kHorizontal, {7, 14, 46, 13}},
        {"seven lying cells in 104", {10, 20, 60, 124}, 7, kVertical, {7, 14, 46, 23}},
        {"one segment bar", {0, 0, 74, 19}, 1, kVertical, {1, 15, 70, 2}},
        {"odd remainder puts the extra pixel at the far end", {0, 0, 105, 30}, 7, kHorizontal, {7, 14, 26, 3}},
        {"more cells than pixels", {0, 0, 104, 30}, 200, kHorizontal, {200, 0, 26, 52}},
        {"no cells", {0, 0, 104, 30}, 0, kHorizontal, {}},
        {"negative count", {0, 0, 104, 30}, -3, kVertical, {}},
        {"frame only, no inner width", {0, 0, 4, 50}, 3, kHorizontal, {}},
        {"frame only, no inner height", {0, 0, 50, 4}, 3, kHorizontal, {}},
        {"smaller than the frame", {0, 0, 3, 3}, 1, kVertical, {}},
        {"inverted", {10, 10, 5, 5}, 1, kHorizontal, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HistCells got = HistCellGeometry(c.rect, c.cells, c.horizontal);
        EXPECT_EQ(got.count, c.expected.count);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.length, c.expected.length);
        EXPECT_EQ(got.start, c.expected.start);
        // Whatever the rectangle, nothing downstream sees a negative size.
        EXPECT_GE(got.length, 0);
        EXPECT_GE(got.width, 0);
    }
}

TEST(HistogramGeometry, InnerAreaIsNeverInverted) {
    // The frame takes 2 pixels from every edge.
    EXPECT_EQ(HistInnerRect({10, 20, 114, 70}), (VxRect{12, 22, 112, 68}));
    // Shrinking a 3-pixel width by 2 on each side would invert it, so the result is clamped to an
    // empty rectangle instead.
    const VxRect tiny = HistInnerRect({10, 20, 13, 22});
    EXPECT_TRUE(tiny.IsEmpty());
    EXPECT_GE(tiny.Width(), 0);
    EXPECT_GE(tiny.Height(), 0);
}

TEST(HistogramGeometry, CellAreasStepByTheCellWidthAndOverlapByOnePixel) {
    const VxRect standing{10, 20, 114, 70};
    const HistCells h = HistCellGeometry(standing, 7, kHorizontal);
    // Cell 0 reaches one pixel further back; every cell is width + 1 wide so
    // that neighbours share their outline column.
    EXPECT_EQ(HistCellRect(standing, h, 0, kHorizontal), (VxRect{12, 22, 28, 68}));
    for (int32_t i = 1; i < 7; ++i) {
        SCOPED_TRACE(i);
        // Cell i starts at 13 + 14i and spans width + 1 = 15 pixels, so it overlaps the next cell
        // by one. Cell 6 ends exactly at the inner right edge, 112.
        EXPECT_EQ(HistCellRect(standing, h, i, kHorizontal), (VxRect{13 + 14 * i, 22, 13 + 14 * i + 15, 68}));
    }
    EXPECT_EQ(HistCellRect(standing, h, 6, kHorizontal).right, 112);

    const VxRect lying{10, 20, 60, 124};
    const HistCells v = HistCellGeometry(lying, 7, kVertical);
    // Lying cells step along y the same way. Cell 0 spans 22 to 38, starting one before 23, and
    // cell 3 starts at 23 + 3 x 14 = 65.
    EXPECT_EQ(HistCellRect(lying, v, 0, kVertical), (VxRect{12, 22, 58, 38}));
    EXPECT_EQ(HistCellRect(lying, v, 3, kVertical), (VxRect{12, 65, 58, 80}));
}

TEST(HistogramGeometry, CellsWithoutRoomHaveEmptyAreas) {
    const VxRect rect{0, 0, 104, 30};
    struct Case {
        const char* name;
        HistCells cells;
        int32_t cell;
    };
    const Case cases[] = {
        {"cell past the count", HistCellGeometry(rect, 7, kHorizontal), 7},
        {"negative cell", HistCellGeometry(rect, 7, kHorizontal), -1},
        {"cells narrower than a pixel", HistCellGeometry(rect, 200, kHorizontal), 5},
        {"no room inside the frame", HistCellGeometry({0, 0, 4, 30}, 7, kHorizontal), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both orientations must give an empty area from the same geometry.
        EXPECT_TRUE(HistCellRect(rect, c.cells, c.cell, kHorizontal).IsEmpty());
        EXPECT_TRUE(HistCellRect(rect, c.cells, c.cell, kVertical).IsEmpty());
    }
}

TEST(HistogramGeometry, BarLengthIsExactAndFullAtOrAboveTheRange) {
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    struct Case {
        const char* name;
        uint32_t value;
        uint32_t range;
        int32_t length;
        int32_t expected;
    };
    // The expectations fit value times length divided by range, with a 64-bit product, truncated:
    // 33 x 46 / 100 = 15.18 gives 15. A value at or above the range, or a range of 0, gives the
    // full length. A length of 0 or less gives 0 regardless of the range.
    const Case cases[] = {
        {"half", 50, 100, 100, 50},
        {"truncated", 33, 100, 46, 15},
        {"zero", 0, 100, 46, 0},
        {"at the range", 100, 100, 46, 46},
        {"above the range", 150, 100, 46, 46},
        {"largest value", kMax, 100, 46, 46},
        // 4e9 x 1000 wraps in 32 bits; the bar must still be 931 pixels.
        {"product beyond 32 bits", 4000000000u, kMax, 1000, 931},
        {"just below a huge range", kMax - 1, kMax, 2000000000, 1999999999},
        {"range 0, value 0", 0, 0, 46, 46},
        {"range 0, value 7", 7, 0, 46, 46},
        {"no length", 50, 100, 0, 0},
        {"negative length", 50, 100, -4, 0},
        {"negative length, range 0", 50, 0, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistBarLength(c.value, c.range, c.length), c.expected);
    }
}

TEST(HistogramGeometry, BarGrowsFromOnePixelOutsideTheCell) {
    const VxRect standingCell{12, 22, 28, 68};
    // Length 0 keeps one row inside the cell, above the frame's line.
    EXPECT_EQ(HistBarRect(standingCell, 0, kHorizontal), (VxRect{12, 67, 28, 69}));
    EXPECT_EQ(HistBarRect(standingCell, 1, kHorizontal), (VxRect{12, 67, 28, 69}));
    EXPECT_EQ(HistBarRect(standingCell, 46, kHorizontal), (VxRect{12, 22, 28, 69}));
    const VxRect lyingCell{2, 2, 72, 17};
    // Lying bars start one pixel left of the cell, at 1, and end at the cell's left plus the
    // length, but at least 1: 2 + 1 = 3 and 2 + 70 = 72.
    EXPECT_EQ(HistBarRect(lyingCell, 0, kVertical), (VxRect{1, 2, 3, 17}));
    EXPECT_EQ(HistBarRect(lyingCell, 70, kVertical), (VxRect{1, 2, 72, 17}));
}

TEST(HistogramGeometry, RangeIsTheFirstWhoseMaximumHoldsTheValue) {
    const uint32_t port[] = {45, 67, 100};
    // Segment limits may coincide: the middle range then never matches.
    const uint32_t segment[] = {44, 44, 100};
    struct Case {
        const char* name;
        const uint32_t* maxima;
        int32_t ranges;
        uint32_t value;
        int32_t expected;
    };
    // A value goes to the first range whose maximum is at least the value, so with 44, 44, 100 the
    // value 45 lands on index 2. Values above every maximum take the last range. No ranges or a
    // null array give -1.
    const Case cases[] = {
        {"zero", port, 3, 0, 0},
        {"first maximum is inclusive", port, 3, 45, 0},
        {"just above the first", port, 3, 46, 1},
        {"second maximum", port, 3, 67, 1},
        {"third", port, 3, 68, 2},
        {"last maximum", port, 3, 100, 2},
        {"above every maximum takes the last", port, 3, 101, 2},
        {"largest value takes the last", port, 3, std::numeric_limits<uint32_t>::max(), 2},
        {"equal limits", segment, 3, 44, 0},
        {"equal limits skip the empty range", segment, 3, 45, 2},
        {"one range", port, 1, 80, 0},
        {"no range", port, 0, 10, -1},
        {"no maxima", nullptr, 3, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistRangeIndex(c.value, c.maxima, c.ranges), c.expected);
    }
}

TEST(HistogramGeometry, ScaleLinesStepAlongTheBarsAndCountInTens) {
    struct Case {
        const char* name;
        int32_t length;
        int32_t divisions;
        std::vector<int32_t> offsets;  // labels are 10, 20, ... in order
    };
    // The step is the length divided by the number of divisions, truncated, and lines sit at
    // multiples of it. 100 / 3 gives 33 and 66, while 46 / 4 = 11 gives four lines up to 44. One
    // division or none gives no line.
    const Case cases[] = {
        {"ten divisions of 100", 100, 10, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {"three divisions stop short of the end", 100, 3, {33, 66}},
        {"truncated step leaves an extra line", 46, 4, {11, 22, 33, 44}},
        {"one division", 100, 1, {}},
        {"no division", 100, 0, {}},
        {"negative divisions", 100, -2, {}},
        // A step of 0 would never advance: no lines rather than no end.
        {"divisions finer than a pixel", 5, 10, {}},
        {"no length", 0, 10, {}},
        {"negative length", -6, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<HistScaleLine> lines = HistScaleLines(c.length, c.divisions);
        ASSERT_EQ(lines.size(), c.offsets.size());
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].offset, c.offsets[k]);
            // Labels are 10 times the line's position counted from 1, whatever the step in pixels.
            EXPECT_EQ(lines[k].label, 10 * static_cast<int32_t>(k + 1));
        }
    }
}
