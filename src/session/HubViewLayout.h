// The geometry of a hub window: from the client size and the port counts of
// the shown slots, every band, block, bar row, mark and box the hub view
// draws and hit-tests. Pure arithmetic, no toolkit: the view paints what
// this computes, and tests check the numbers.
//
// Every size is clamped at 0, so a window smaller than its content gives
// empty rectangles rather than negative ones; no shown slot (everything
// excluded, or a played-back file that shows none) gives no slot band and
// no division by zero.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "model/records.h"
#include "session/ViewRect.h"

// Segment rows the segment band has room for.
constexpr int kHubViewSegmentRows = 12;

struct HubViewMetrics {
    VxRect itsRect;         // client area
    VxRect itsPortRect;     // port bar graphs and the sample boxes
    VxRect itsSlotRect;     // slot numbers
    VxRect itsSegmentRect;  // segment bars and connection marks (under the slot band)
    int32_t itsSegmentHeight = 0;
    int32_t itsSegmentSeparation = 0;
    int32_t itsPortWidth = 0;
    int32_t itsPortHistogramHeight = 0;
    int32_t itsConnWidth = 0;
    int32_t itsConnSeparation = 0;
    int32_t itsTotalSlotWidth = 0;
    std::array<int32_t, MAX_SLOTS + 1> itsSlotWidths{};  // 0: slot not shown
    std::array<int32_t, MAX_SLOTS + 1> itsSlotLefts{};   // left edge of each shown block
    int32_t itsSegMeterWidth = 74;
    int32_t itsSegMeterLeft = 0;
    int32_t itsHorizSeparation = 7;
    int32_t itsVertSeparation = 7;
    int32_t itsIconX = 0;
    int32_t itsIconY = 0;

    // Sample boxes and icons, at the right of the port band.
    VxRect itsIconRect;      // the state icon's 36 x 36 box
    VxRect itsSnmpIconRect;  // 40 pixels right of the state icon
    VxRect itsSampleBox;     // " n/count "
    VxRect itsTimeBox;       // time above date
    VxRect m_timerRect;      // countdown
    VxRect itsLabelRect;     // "Util:" / "Load:" above the meter column

    bool HasSlotBand() const { return itsTotalSlotWidth > 0; }
    // The slot's bar graph (its block in the port band); empty when not shown.
    VxRect SlotHistogramRect(int slot) const;
    // The slot's numbered box in the slot band.
    VxRect SlotBoxRect(int slot) const;
    // Top of segment row `row` (0-based).
    int32_t RowTop(int row) const;
    // The segment's horizontal bar across the slot band.
    VxRect SegmentBarRect(int row) const;
    // The segment's meter (a one-bar graph) in the column at the right.
    VxRect SegmentMeterRect(int row) const;
    // The connection mark of port `port` (1-based) of `slot`, from the top of
    // the segment band down to one pixel into `row`; empty when not shown.
    VxRect ConnMarkRect(int slot, int port, int row) const;
};

// Connection mark width and its offset within the port column, from the
// port width.
void ConnMarkSize(int32_t portWidth, int32_t* width, int32_t* offset);

// `slotPorts[slot]`: the port count of each shown slot 1..8, 0 for a slot
// not shown (entry 0 unused). The port bar graphs and the segment rows take
// their designed sizes (at most 204 and 15 pixels) up to a window of about
// 440 pixels' height; a taller one shares the rest between them, so that a
// maximised window is filled.

HubViewMetrics SetViewMetrics(int32_t width, int32_t height, const std::array<int, MAX_SLOTS + 1>& slotPorts);

// The segments that get a row, in row order: those in state LB_OK or
// EXCLUDED. The band holds 12 rows, as many as may participate; a chassis
// with more segments than that shows the rest as excluded, and those lose
// their rows first (a damaged file may then also lose participating ones,
// from the highest number). rowOf[seg] is the row, or -1.
struct SegmentRows {
    std::vector<int> segs;
    std::array<int, MAX_SEGS + 1> rowOf{};
};
SegmentRows AssignSegmentRows(const std::array<State, MAX_SEGS + 1>& states);
