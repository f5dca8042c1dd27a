// The hub window's geometry: mark sizes, bar rows, band heights, the meter
// column's surplus, and windows that show nothing or are too small.
#include <gtest/gtest.h>

#include "session/HubViewLayout.h"

namespace {

std::array<int, MAX_SLOTS + 1> Slots(std::initializer_list<std::pair<int, int>> shown) {
    std::array<int, MAX_SLOTS + 1> a{};
    for (auto [slot, ports] : shown) a[slot] = ports;
    return a;
}

std::array<int, MAX_SLOTS + 1> FullHub() {
    std::array<int, MAX_SLOTS + 1> a{};
    for (int slot = 1; slot <= 7; ++slot) a[slot] = 32;
    return a;
}

bool Inside(const VxRect& outer, const VxRect& r) {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

void ExpectNoNegativeSize(const VxRect& r, const char* what) {
    EXPECT_GE(r.Width(), 0) << what;
    EXPECT_GE(r.Height(), 0) << what;
}

}  // namespace

TEST(HubViewLayout, ConnectionMarkWidthAndOffsetFollowThePortWidth) {
    struct Row { int32_t w, width, offset; };
    const Row rows[] = {{5, 6, -1}, {6, 5, 1}, {7, 5, 2}, {8, 5, 3}, {9, 6, 3}, {10, 7, 3}, {11, 7, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.w);
        // One slot of 32 ports: W = 74 + 7 * 3 + 32 w gives port width w.
        const HubViewMetrics m = SetViewMetrics(95 + 32 * r.w, 424, Slots({{3, 32}}));
        EXPECT_EQ(m.itsPortWidth, r.w);
        EXPECT_EQ(m.itsConnWidth, r.width);
        EXPECT_EQ(m.itsConnSeparation, r.offset);
        // Marks of neighbouring ports are one port width apart and end with
        // their bar's column.
        const VxRect p1 = m.ConnMarkRect(3, 1, 0), p2 = m.ConnMarkRect(3, 2, 0);
        EXPECT_EQ(p2.left - p1.left, r.w);
        EXPECT_EQ(p1.Width(), r.width);
        EXPECT_EQ(p1.right, m.SlotHistogramRect(3).left + 2 + r.w);
        EXPECT_EQ(m.ConnMarkRect(3, 32, 0).right, m.SlotHistogramRect(3).right - 2);
    }
}

TEST(HubViewLayout, SegmentRowsAndBandHeights) {
    struct Row { int32_t h, bar, gap, portHist; };
    const Row rows[] = {
        {160, 6, 2, 4},       // rows of 8: a third is the gap
        {166, 10, 4, 4},      // 14: still below the threshold
        {167, 10, 5, 4},      // 15 from here on
        {424, 10, 5, 184},    // (424 - 20 - 185 - 35) / 10 * 10 + 4
        {430, 10, 5, 194},
        {450, 10, 5, 204},    // the designed sizes, at their largest
        // Taller: the rest is shared, whole tens to the bar graphs:
        // 1080 - 55 - 185 - 200 = 640; 320 to the bars, 505 for the rows.
        {1080, 28, 13, 524},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.h);
        const HubViewMetrics m = SetViewMetrics(622, r.h, Slots({{1, 8}}));
        EXPECT_EQ(m.itsSegmentHeight, r.bar);
        EXPECT_EQ(m.itsSegmentSeparation, r.gap);
        EXPECT_EQ(m.itsSegmentRect.Height(), (r.bar + r.gap) * 12 + r.gap);
        EXPECT_EQ(m.itsPortHistogramHeight, r.portHist);
        EXPECT_EQ(m.itsSlotRect.Height(), 20);
        // Row k starts a gap below the band's top, one row height apart; the
        // meter is the bar plus 2 pixels above and below.
        EXPECT_EQ(m.RowTop(0), m.itsSegmentRect.top + r.gap);
        EXPECT_EQ(m.RowTop(11) + r.bar + r.gap, m.itsSegmentRect.bottom);
        EXPECT_EQ(m.SegmentMeterRect(4).Height(), r.bar + 4);
        EXPECT_EQ(m.SegmentMeterRect(4).top, m.RowTop(4) - 2);
    }
}

// A maximised window is filled: bar graphs and segment rows grow with the
// height (never shrinking as it grows), and the segment band ends near the
// bottom instead of halfway down.
TEST(HubViewLayout, TallerWindowsFillTheirHeight) {
    int32_t lastHist = 0, lastRow = 0;
    for (int32_t h = 424; h <= 2160; h += 7) {
        SCOPED_TRACE(h);
        const HubViewMetrics m = SetViewMetrics(1920, h, Slots({{1, 8}, {5, 32}}));
        const int32_t row = m.itsSegmentHeight + m.itsSegmentSeparation;
        EXPECT_GE(m.itsPortHistogramHeight, lastHist);
        EXPECT_GE(row, lastRow);
        EXPECT_EQ((m.itsPortHistogramHeight - 4) % 10, 0);
        EXPECT_LE(m.itsSegmentRect.bottom, h);
        EXPECT_GE(m.itsSegmentRect.bottom, h - 60);
        lastHist = m.itsPortHistogramHeight;
        lastRow = row;
    }
}

TEST(HubViewLayout, SlotBlocksAndBand) {
    const HubViewMetrics m = SetViewMetrics(622, 424, Slots({{2, 8}, {5, 12}}));
    // (622 - 74 - 4 - 28) / 20
    EXPECT_EQ(m.itsPortWidth, 25);
    EXPECT_EQ(m.itsSlotWidths[2], 8 * 25 + 4);
    EXPECT_EQ(m.itsSlotWidths[5], 12 * 25 + 4);
    EXPECT_EQ(m.itsSlotWidths[1], 0);
    EXPECT_EQ(m.itsTotalSlotWidth, 204 + 304 + 1 + 7);
    EXPECT_EQ(m.SlotHistogramRect(5).left, m.SlotHistogramRect(2).right + 7);
    EXPECT_TRUE(m.SlotHistogramRect(1).IsEmpty());
    const VxRect box = m.SlotBoxRect(2);
    EXPECT_EQ(box.top, m.itsSlotRect.top + 2);
    EXPECT_EQ(box.bottom, m.itsSlotRect.bottom - 2);
    EXPECT_EQ(box.Width(), 204);
    // A segment bar spans the slot band less 4, from 2 in.
    EXPECT_EQ(m.SegmentBarRect(0).left, m.itsSegmentRect.left + 2);
    EXPECT_EQ(m.SegmentBarRect(0).Width(), m.itsTotalSlotWidth - 4);
    // A mark runs from 2 below the band's top to one pixel into its row.
    const VxRect mark = m.ConnMarkRect(5, 3, 6);
    EXPECT_EQ(mark.top, m.itsSegmentRect.top + 2);
    EXPECT_EQ(mark.bottom, m.RowTop(6) + 1);
    EXPECT_TRUE(m.ConnMarkRect(5, 3, 12).IsEmpty());
    EXPECT_TRUE(m.ConnMarkRect(1, 3, 0).IsEmpty());
    // The state icon: 71 left of the right edge, 7 below the top.
    EXPECT_EQ(m.itsIconX, 622 - 71);
    EXPECT_EQ(m.itsIconY, 7);
    EXPECT_EQ(m.itsSnmpIconRect.left, m.itsIconX + 40);
}

TEST(HubViewLayout, MeterColumnTakesTheSurplusInStepsOfTen) {
    struct Row { int32_t w; std::array<int, MAX_SLOTS + 1> slots; int32_t meter; };
    const Row rows[] = {
        {622, Slots({{1, 8}}), 74},     // margin 8: 1 above 7, no step yet
        {640, Slots({{1, 8}}), 74},     // port width 68: margin 5
        {200, Slots({}), 124},          // margin 59: 50 more
        {1920, FullHub(), 144},         // margin 100: capped at 70
        {622, FullHub(), 74},           // margin 11
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.w);
        const HubViewMetrics m = SetViewMetrics(r.w, 424, r.slots);
        EXPECT_EQ(m.itsSegMeterWidth, r.meter);
        EXPECT_EQ(m.itsSegMeterLeft, m.itsSlotRect.right + 7);
        EXPECT_LE(m.itsSegMeterLeft + m.itsSegMeterWidth, r.w);
    }
}

TEST(HubViewLayout, NoShownSlotGivesNoSlotBand) {
    const HubViewMetrics m = SetViewMetrics(622, 424, Slots({}));
    EXPECT_FALSE(m.HasSlotBand());
    EXPECT_EQ(m.itsPortWidth, 0);
    EXPECT_EQ(m.itsTotalSlotWidth, 0);
    EXPECT_TRUE(m.itsSlotRect.IsEmpty());
    EXPECT_EQ(m.SegmentBarRect(0).Width(), 0);
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) EXPECT_TRUE(m.SlotHistogramRect(slot).IsEmpty());
    // The meters still show the segments.
    EXPECT_GT(m.SegmentMeterRect(0).Width(), 0);
}

TEST(HubViewLayout, SmallWindowsGiveNoNegativeSizes) {
    for (int32_t w : {-5, 0, 10, 100, 300}) {
        for (int32_t h : {-5, 0, 10, 100, 150}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const HubViewMetrics m = SetViewMetrics(w, h, FullHub());
            EXPECT_GE(m.itsPortWidth, 0);
            EXPECT_GE(m.itsSegmentHeight, 0);
            EXPECT_GE(m.itsSegmentSeparation, 0);
            EXPECT_GE(m.itsPortHistogramHeight, 0);
            EXPECT_GE(m.itsConnWidth, 0);
            ExpectNoNegativeSize(m.itsRect, "client");
            ExpectNoNegativeSize(m.itsPortRect, "port band");
            ExpectNoNegativeSize(m.itsSlotRect, "slot band");
            ExpectNoNegativeSize(m.itsSegmentRect, "segment band");
            ExpectNoNegativeSize(m.SegmentBarRect(11), "segment bar");
            ExpectNoNegativeSize(m.SegmentMeterRect(11), "meter");
            ExpectNoNegativeSize(m.ConnMarkRect(7, 32, 11), "mark");
            ExpectNoNegativeSize(m.itsSampleBox, "sample box");
        }
    }
}

TEST(HubViewLayout, EverythingStaysInsideWindowsOfTheLeastSizeAndUp) {
    for (auto [w, h] : {std::pair{600, 395}, {622, 424}, {800, 600}, {1920, 1080}, {3000, 2000}}) {
        for (const auto& slots : {FullHub(), Slots({{4, 2}}), Slots({{1, 32}, {8, 24}})}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const HubViewMetrics m = SetViewMetrics(w, h, slots);
            const VxRect& all = m.itsRect;
            for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
                if (slots[slot] == 0) continue;
                EXPECT_TRUE(Inside(all, m.SlotHistogramRect(slot)));
                EXPECT_TRUE(Inside(all, m.ConnMarkRect(slot, slots[slot], 11)));
            }
            EXPECT_TRUE(Inside(all, m.itsSegmentRect));
            EXPECT_TRUE(Inside(all, m.SegmentMeterRect(11)));
            EXPECT_TRUE(Inside(all, m.itsIconRect));
            EXPECT_TRUE(Inside(all, m.itsSnmpIconRect));
            EXPECT_TRUE(Inside(all, m.m_timerRect));
            EXPECT_LE(m.m_timerRect.bottom, m.itsPortRect.bottom);
            // The boxes keep clear of the slots' bar graphs.
            EXPECT_GE(m.itsSampleBox.left, m.itsSlotRect.right);
        }
    }
}

TEST(HubViewLayout, SegmentRowsInNumberOrderAtMostTwelve) {
    std::array<State, MAX_SEGS + 1> states{};
    states[1] = LB_OK;
    states[3] = EXCLUDED;
    states[4] = LB_BAD;
    states[9] = LB_OK;
    SegmentRows rows = AssignSegmentRows(states);
    EXPECT_EQ(rows.segs, (std::vector<int>{1, 3, 9}));
    EXPECT_EQ(rows.rowOf[9], 2);
    EXPECT_EQ(rows.rowOf[4], -1);
    EXPECT_EQ(rows.rowOf[0], -1);

    // A foreign file with 20 shown segments: participating ones keep rows.
    states.fill(UNDEF);
    for (int seg = 1; seg <= 20; ++seg) states[seg] = seg % 2 ? EXCLUDED : LB_OK;
    rows = AssignSegmentRows(states);
    ASSERT_EQ(rows.segs.size(), 12u);
    for (int seg = 2; seg <= 20; seg += 2) EXPECT_GE(rows.rowOf[seg], 0) << seg;
    EXPECT_EQ(rows.rowOf[19], -1);
}
