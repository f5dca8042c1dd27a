/*
 * Computes the hub view's rectangles from the client size and the per-slot port counts, from the
 * top down: port bar graphs, slot band, segment band, then the meter column, icons and boxes at
 * the right. SetViewMetrics fills a HubViewMetrics once, and its accessors only read those fields.
 * AssignSegmentRows separately picks the segments whose row indexes RowTop and the bar rectangles
 * take.
 */
#include "session/HubViewLayout.h"

#include <algorithm>

namespace {

constexpr int32_t kSlotBandHeight = 20;
constexpr int32_t kMeterWidth = 74;
constexpr int32_t kMaxMeterExtra = 70;
constexpr int32_t kMaxPortHistogramHeight = 204;
constexpr int32_t kIconBox = 36;

int32_t AtLeast0(int32_t v) { return v < 0 ? 0 : v; }

}  // namespace

// Below 6 the offset is -1, which makes the mark one pixel wider than the port; from 10 up the
// mark is always 7 wide, e.g. width 12 gives offset 5.
void ConnMarkSize(int32_t w, int32_t* width, int32_t* offset) {
    int32_t off;
    if (w < 6) off = -1;
    else if (w == 6) off = 1;
    else if (w == 7) off = 2;
    else if (w <= 9) off = 3;
    else off = w - 7;
    *offset = off;
    *width = w - off;
}

HubViewMetrics SetViewMetrics(int32_t W, int32_t H, const std::array<int, MAX_SLOTS + 1>& slotPorts) {
    HubViewMetrics m;
    W = AtLeast0(W);
    H = AtLeast0(H);
    m.itsRect = {0, 0, W, H};

    int32_t S = 0, P = 0;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const int ports = std::clamp(slotPorts[slot], 0, MAX_PORTS);
        if (ports == 0) continue;
        ++S;
        P += ports;
    }
    // No shown slot: no port width, no slot band.
    if (S > 0) m.itsPortWidth = AtLeast0((W - kMeterWidth - (4 * S - 4) - 7 * (S + 2)) / P);
    ConnMarkSize(m.itsPortWidth, &m.itsConnWidth, &m.itsConnSeparation);

    int32_t total = 0;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const int ports = std::clamp(slotPorts[slot], 0, MAX_PORTS);
        m.itsSlotWidths[slot] = ports == 0 ? 0 : ports * m.itsPortWidth + 4;
        total += m.itsSlotWidths[slot];
    }
    // Two blocks of 12 * 28 + 4 = 340 pixels give 680 + 1 + 7 = 688.
    m.itsTotalSlotWidth = S > 0 ? total + 1 + 7 * (S - 1) : 0;
    const int32_t T = m.itsTotalSlotWidth;

    // Segment rows: 15 pixels each while the window is tall enough.
    int32_t rowTotal = std::clamp(H - 28 - 124, 0, 15);
    // rowTotal is one row's pitch, later split into a third for the gap and the rest for the bar;
    // the extra third is the gap below the last row, so a pitch of 15 gives a band of 185.
    int32_t band = rowTotal * kHubViewSegmentRows + rowTotal / 3;
    const int32_t room = AtLeast0(H - kSlotBandHeight - band - 35);
    // H 400: room is 400 - 20 - 185 - 35 = 160, so the graphs get 164.
    m.itsPortHistogramHeight = std::min(kMaxPortHistogramHeight, room / 10 * 10 + 4);

    // Those sizes are the least: a taller window (a maximised one) gives
    // half of what they leave to the bar graphs, in whole tens so that the
    // scale lines stay on pixels, and half to the segment rows; neither
    // shrinks as the window grows.
    const int32_t surplus = room - (kMaxPortHistogramHeight - 4);
    // Only a window that already gives full 15-pixel rows shares its surplus. H 600 has room 360
    // and surplus 160, so the graphs grow by 80 to 284. The rows grow while the band fits in 265,
    // stopping at a pitch of 21 (band 259).
    if (rowTotal == 15 && surplus > 0) {
        const int32_t half = surplus / 2;
        m.itsPortHistogramHeight += half / 10 * 10;
        const int32_t rowsRoom = band + surplus - half;
        while ((rowTotal + 1) * kHubViewSegmentRows + (rowTotal + 1) / 3 <= rowsRoom) ++rowTotal;
        band = rowTotal * kHubViewSegmentRows + rowTotal / 3;
    }
    m.itsSegmentSeparation = rowTotal / 3;
    m.itsSegmentHeight = rowTotal - m.itsSegmentSeparation;

    // Centred; a margin above 7 pixels widens the meter column in steps of
    // 10, at most 70.
    const int32_t margin = (W - T - 7 - kMeterWidth) / 2;
    int32_t extra = 0;
    // W 800, T 688: the margin (800 - 688 - 7 - 74) / 2 = 15 adds nothing, while a margin of 27
    // would add 20.
    if (margin > 7) extra = std::min(kMaxMeterExtra, (margin - 7) / 10 * 10);
    m.itsSegMeterWidth = kMeterWidth + extra;
    // Recentred with the widened meter so that blocks and meter stay centred as one.
    const int32_t left = AtLeast0((W - T - 7 - m.itsSegMeterWidth) / 2);
    m.itsSegMeterLeft = left + T + 7;

    int32_t x = left;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        if (m.itsSlotWidths[slot] == 0) continue;
        m.itsSlotLefts[slot] = x;
        x += m.itsSlotWidths[slot] + 7;
    }

    const int32_t v = m.itsVertSeparation;
    m.itsPortRect = {0, 0, W, v + m.itsPortHistogramHeight};
    const int32_t slotTop = m.itsPortRect.bottom + v;
    m.itsSlotRect = {left, slotTop, left + T, slotTop + kSlotBandHeight};
    const int32_t segTop = m.itsSlotRect.bottom + v;
    m.itsSegmentRect = {left, segTop, left + T, segTop + band};

    m.itsIconX = W - 71;
    m.itsIconY = 7;
    m.itsIconRect = {m.itsIconX, m.itsIconY, m.itsIconX + kIconBox, m.itsIconY + kIconBox};
    m.itsSnmpIconRect = {m.itsIconX + 40, m.itsIconY + 4, m.itsIconX + 40 + 28, m.itsIconY + 32};
    const int32_t boxLeft = m.itsSegMeterLeft;
    const int32_t boxRight = std::max(boxLeft, W - 4);
    m.itsSampleBox = {boxLeft, 50, boxRight, 72};
    m.itsTimeBox = {boxLeft, 76, boxRight, 116};
    m.m_timerRect = {boxLeft, 120, boxRight, 142};
    m.itsLabelRect = {m.itsSegMeterLeft, m.itsSlotRect.top, m.itsSegMeterLeft + m.itsSegMeterWidth,
                      m.itsSlotRect.bottom};
    return m;
}

VxRect HubViewMetrics::SlotHistogramRect(int slot) const {
    if (slot < 1 || slot > MAX_SLOTS || itsSlotWidths[slot] == 0) return {};
    const int32_t x = itsSlotLefts[slot];
    return {x, itsVertSeparation, x + itsSlotWidths[slot], itsVertSeparation + itsPortHistogramHeight};
}

VxRect HubViewMetrics::SlotBoxRect(int slot) const {
    if (slot < 1 || slot > MAX_SLOTS || itsSlotWidths[slot] == 0) return {};
    const int32_t x = itsSlotLefts[slot];
    return {x, itsSlotRect.top + 2, x + itsSlotWidths[slot], itsSlotRect.bottom - 2};
}

int32_t HubViewMetrics::RowTop(int row) const {
    return itsSegmentRect.top + itsSegmentSeparation + row * (itsSegmentHeight + itsSegmentSeparation);
}

VxRect HubViewMetrics::SegmentBarRect(int row) const {
    const int32_t top = RowTop(row);
    return {itsSegmentRect.left + 2, top, itsSegmentRect.left + 2 + AtLeast0(itsTotalSlotWidth - 4),
            top + itsSegmentHeight};
}

VxRect HubViewMetrics::SegmentMeterRect(int row) const {
    const int32_t top = RowTop(row);
    return {itsSegMeterLeft, top - 2, itsSegMeterLeft + itsSegMeterWidth, top + itsSegmentHeight + 2};
}

VxRect HubViewMetrics::ConnMarkRect(int slot, int port, int row) const {
    if (slot < 1 || slot > MAX_SLOTS || itsSlotWidths[slot] == 0 || port < 1 || port > MAX_PORTS) return {};
    if (row < 0 || row >= kHubViewSegmentRows) return {};
    // Under the port's bar: the bar graph's cells start 2 pixels inside the
    // block, one port width apart; the mark ends with its column.
    const int32_t column = itsSlotLefts[slot] + 2 + (port - 1) * itsPortWidth;
    const int32_t x = column + itsConnSeparation;
    const int32_t top = itsSegmentRect.top + 2;
    // The max keeps the bottom from rising above the top when the gap is too small, giving an
    // empty rectangle rather than an inverted one.
    return {x, top, x + itsConnWidth, std::max(top, RowTop(row) + 1)};
}

SegmentRows AssignSegmentRows(const std::array<State, MAX_SEGS + 1>& states) {
    SegmentRows rows;
    rows.rowOf.fill(-1);
    std::vector<int> shown;
    int excluded = 0;
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        if (states[seg] == LB_OK) shown.push_back(seg);
        if (states[seg] == EXCLUDED) {
            shown.push_back(seg);
            ++excluded;
        }
    }
    // Too many: drop excluded segments from the highest number down, then
    // participating ones.
    for (auto it = shown.end(); shown.size() > kHubViewSegmentRows && excluded > 0 && it != shown.begin();) {
        // Walks backward, erasing only excluded segments until the list fits or none remains;
        // erase returns the following element, so this decrement moves to the one before it.
        --it;
        if (states[*it] == EXCLUDED) {
            it = shown.erase(it);
            --excluded;
        }
    }
    // Whatever still exceeds 12 rows is participating, and is cut from the highest number.
    if (shown.size() > kHubViewSegmentRows) shown.resize(kHubViewSegmentRows);
    rows.segs = shown;
    for (size_t r = 0; r < shown.size(); ++r) rows.rowOf[shown[r]] = static_cast<int>(r);
    return rows;
}
