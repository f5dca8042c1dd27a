// The logic behind the hub window's companions: the confirmation and history
// rows, the dialogs' resize layout, and the animation's state machine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "session/AnimationControl.h"
#include "session/CompanionLayout.h"
#include "session/MoveRows.h"

namespace {

// Writes through snprintf, so the text is cut to the field and always terminated.
void Name(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

// Slot 2 takes part with four ports, slot 3 does not; segments 1 to 3 named.
struct Hub {
    // Segments 1 to 3 are LB_OK and named. Slot 2 and its ports 1 to 4 are LB_OK. Slot 3 is
    // EXCLUDED although its port 1 is LB_OK, so any row from slot 3 would mean the slot state was
    // ignored.
    Hub() {
        for (int seg = 1; seg <= 3; ++seg) {
            s.seg[seg].state = LB_OK;
            Name(s.seg[seg].name, sizeof s.seg[seg].name, seg == 1 ? "ThinWire" : seg == 2 ? "LAN A" : "LAN B");
        }
        s.module[2].state = LB_OK;
        s.module[2].num_ports = 4;
        for (int port = 1; port <= 4; ++port) s.module[2].port[port].state = LB_OK;
        s.module[3].state = EXCLUDED;
        s.module[3].num_ports = 4;
        s.module[3].port[1].state = LB_OK;
    }
    Session_Data s{};
    Load_Data ld{};
};

TEST(ConfirmMoveRows, OnlyParticipatingPortsWithARecommendation) {
    Hub h;
    // Each port record is load, current segment, recommended segment. Port 1 moves from 2 to 3,
    // which is why the single row reads LAN A to LAN B.
    h.ld.module[2].port[1] = {10.f, 2, 3, {}};
    h.ld.module[2].port[2] = {10.f, 2, 0, {}};  // no move
    h.ld.module[2].port[3] = {10.f, 3, 2, {}};
    h.s.module[2].port[3].state = EXCLUDED;    // recommended, but not taking part
    h.ld.module[2].port[4] = {10.f, 3, 1, {}};
    h.ld.module[3].port[1] = {10.f, 2, 3, {}};  // slot not taking part
    // A port in LB_BAD is left out as well. Rows come only from LB_OK ports of LB_OK slots whose
    // recommended segment is nonzero.
    h.s.module[2].port[4].state = LB_BAD;
    const auto rows = ConfirmMoveRows(h.s, h.ld);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].slot, "2");
    EXPECT_EQ(rows[0].port, "1");
    EXPECT_EQ(rows[0].from, "LAN A");
    EXPECT_EQ(rows[0].to, "LAN B");
}

// A session and sample read from a file: counts past the arrays, segment
// numbers past 32, names without a terminator.
TEST(ConfirmMoveRows, UntrustedRecordsStayInBounds) {
    Hub h;
    // The count of 200 runs past the port array, yet ports are read only up to MAX_PORTS. The rows
    // come from ports 1 and 32 alone, because every other port record is zero and recommends
    // nothing.
    h.s.module[2].num_ports = 200;
    for (int port = 1; port <= MAX_PORTS; ++port) h.s.module[2].port[port].state = LB_OK;
    std::memset(h.s.seg[2].name, 'x', sizeof h.s.seg[2].name);
    // Segments 33 and 255 lie outside the named range, so their end of the row is an empty name
    // rather than a read past the array. The unterminated name of segment 2 is taken as every byte
    // of its field.
    h.ld.module[2].port[1] = {0.f, 2, 33, {}};
    h.ld.module[2].port[32] = {0.f, 255, 2, {}};
    const auto rows = ConfirmMoveRows(h.s, h.ld);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].from, std::string(sizeof h.s.seg[2].name, 'x'));
    EXPECT_EQ(rows[0].to, "");
    EXPECT_EQ(rows[1].port, "32");
    EXPECT_EQ(rows[1].from, "");
    EXPECT_EQ(rows[1].to, std::string(sizeof h.s.seg[2].name, 'x'));
}

TEST(PastMoveRows, EveryMoveOfAnOperationFromTheGivenCount) {
    std::vector<std::unique_ptr<CMove>> moves;
    moves.push_back(std::make_unique<CMove>("12/05/99 14:03:07", 3, "Port 5", "LAN A", "LAN B", 17, "a.dat"));
    moves.push_back(std::make_unique<CMove>("12/05/99 14:04:07", 3, "Port 6", "LAN A", "LAN B", 18, "a.dat"));
    moves.push_back(std::make_unique<CMove>("12/05/99 14:04:07", 4, "uplink", "LAN B", "LAN A", 18, "b.dat"));
    // A count of 1 skips the first move. Each row's six texts are date, slot, port, from, to and
    // sample number, and the sample number and data file are also carried as separate fields.
    const auto rows = PastMoveRows(moves, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].texts, (std::vector<std::string>{"12/05/99 14:04:07", "3", "Port 6", "LAN A", "LAN B", "18"}));
    EXPECT_EQ(rows[1].texts[2], "uplink");
    EXPECT_EQ(rows[1].loadNumber, 18u);
    EXPECT_EQ(rows[1].dataFile, "b.dat");
    // A count equal to the list's size, or past it, returns no rows rather than failing.
    EXPECT_TRUE(PastMoveRows(moves, 3).empty());
    EXPECT_TRUE(PastMoveRows(moves, 7).empty());  // a count past the list
}

TEST(CompanionLayout, ListAndButtonColumnTruncated) {
    // The expectations fit a list from (10, 10) whose right edge is 10 plus three quarters of the
    // width and whose bottom is the height less 10, and a button column whose left edge is four
    // fifths of the width and whose width is three twentieths of it, each truncated: for 487 that
    // gives 375, 389 and 462. An edge that would fall before its start or below zero is held
    // there, as the 5x5 and negative cases show.
    struct Case {
        int32_t w, h;
        VxRect list, first, third;
    } cases[] = {
        {600, 250, {10, 10, 460, 240}, {480, 10, 570, 35}, {480, 90, 570, 115}},
        {487, 150, {10, 10, 375, 140}, {389, 10, 462, 35}, {389, 90, 462, 115}},  // 365.25, 389.6, 73.05
        {5, 5, {10, 10, 13, 10}, {4, 10, 4, 35}, {4, 90, 4, 115}},                  // never negative
        {-3, -1, {10, 10, 10, 10}, {0, 10, 0, 35}, {0, 90, 0, 115}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const CompanionRects r = CompanionLayout(c.w, c.h, 3);
        EXPECT_EQ(r.list, c.list);
        ASSERT_EQ(r.buttons.size(), 3u);
        EXPECT_EQ(r.buttons[0], c.first);
        // Buttons start at top 10, lie 40 apart and are 25 high, as the first and third
        // expectations show.
        EXPECT_EQ(r.buttons[1].top, 50);
        EXPECT_EQ(r.buttons[2], c.third);
    }
}

// A document of `count` samples: the view's First and Next select and
// redraw; the document's SelectLoad clamps as the hub document does.
class FakeTarget : public IAnimationTarget {
public:
    uint32_t GetLoadCount() const override { return count; }
    uint32_t WhichLoadSelected() const override { return selected; }
    // Samples are numbered from 1, so the newest is the one numbered count. With no samples and
    // nothing selected, 0 == 0 counts as latest.
    bool IsLatestLoadSelected() const override { return selected == count; }
    bool IsLoadValid() const override { return selected > 0; }
    // Requests are clamped into 1..count, so a slider position of 50 selects the last sample and 0
    // selects the first. With no samples nothing changes and the selection stays 0.
    void SelectLoad(int64_t n) override {
        if (count == 0) return;
        selected = static_cast<uint32_t>(std::clamp<int64_t>(n, 1, count));
    }
    // First and Next count redraws, so a test can tell whether the control went through the view
    // or only read the document.
    void OnViewFirst() override {
        SelectLoad(1);
        ++redraws;
    }
    void OnViewNext() override {
        SelectLoad(selected + 1);
        ++redraws;
    }
    uint32_t count = 0;
    uint32_t selected = 0;
    int redraws = 0;
};

// Holds the enabled states of play, pause and stop plus the pause caption, so each state of the
// control is compared in one expectation. The operator<< below lets GoogleTest print it on
// failure.
struct Buttons {
    bool play, pause, stop;
    std::string caption;
    bool operator==(const Buttons&) const = default;
};
Buttons ButtonsOf(const CAnimationControl& a) {
    return {a.PlayEnabled(), a.PauseEnabled(), a.StopEnabled(), a.PauseCaption()};
}
std::ostream& operator<<(std::ostream& o, const Buttons& b) {
    return o << b.play << b.pause << b.stop << " " << b.caption;
}

TEST(AnimationControl, PeriodFollowsTheClampedSpeedAndRestartsAnActiveTimer) {
    FakeTarget doc;
    doc.count = doc.selected = 5;
    CAnimationControl a(&doc);
    // Init starts stopped at speed 10, which gives a period of 500, and returns Kill so any
    // running timer is dropped.
    EXPECT_EQ(a.Init(), TimerAction::Kill);
    EXPECT_EQ(a.Period(), 500);
    const struct {
        int speed, period;
    } cases[] = {{1, 5000}, {10, 500}, {20, 250}, {3, 1666}, {0, 5000}, {-7, 5000}, {21, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // While stopped, a speed change only updates the period, so no timer action is asked for.
        EXPECT_EQ(a.SetSpeed(c.speed), TimerAction::None);
        EXPECT_EQ(a.Period(), c.period);
    }
    a.Play();
    // While playing, a new speed returns Start so the caller replaces the running timer with one
    // at the new period.
    EXPECT_EQ(a.SetSpeed(20), TimerAction::Start);
    EXPECT_EQ(a.Period(), 250);
    a.SetSpeed(4);
    EXPECT_EQ(a.Init(), TimerAction::Kill);  // reopening: stopped at speed 10
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(a.Speed(), 10);
}

TEST(AnimationControl, ButtonsAndCaptionThroughPlayPauseResumeStop) {
    FakeTarget doc;
    doc.count = 5;
    doc.selected = 3;
    CAnimationControl a(&doc);
    a.Init();
    EXPECT_EQ(ButtonsOf(a), (Buttons{true, false, false, "Pause"}));
    EXPECT_EQ(a.SliderMax(), 5);
    EXPECT_EQ(a.SliderPos(), 3);

    // Play rewinds through the view's First before starting, which is why the selection drops from
    // 3 to 1.
    EXPECT_EQ(a.Play(), TimerAction::Start);
    EXPECT_EQ(doc.selected, 1u);
    EXPECT_EQ(a.SliderPos(), 1);
    EXPECT_EQ(ButtonsOf(a), (Buttons{false, true, true, "Pause"}));

    // Pause toggles. The first call kills the timer and relabels the button Resume, and the second
    // returns Start and restores Pause. Pause stays enabled in both states, but Stop only while
    // the timer runs.
    EXPECT_EQ(a.Pause(), TimerAction::Kill);
    EXPECT_EQ(ButtonsOf(a), (Buttons{false, true, false, "Resume"}));
    EXPECT_EQ(a.Step(), TimerAction::None);  // a late tick changes nothing
    EXPECT_EQ(doc.selected, 1u);

    EXPECT_EQ(a.Pause(), TimerAction::Start);
    EXPECT_EQ(ButtonsOf(a), (Buttons{false, true, true, "Pause"}));
    // Each tick after resuming advances one sample through the view's Next, and the slider
    // follows.
    a.Step();
    EXPECT_EQ(doc.selected, 2u);
    EXPECT_EQ(a.SliderPos(), 2);

    EXPECT_EQ(a.Stop(), TimerAction::Kill);
    EXPECT_EQ(ButtonsOf(a), (Buttons{true, false, false, "Pause"}));
}

TEST(AnimationControl, OneSampleStopsAtTheFirstStep) {
    FakeTarget doc;
    doc.count = doc.selected = 1;
    CAnimationControl a(&doc);
    a.Init();
    EXPECT_EQ(a.Play(), TimerAction::Start);
    EXPECT_TRUE(a.IsActive());
    // With one sample, Play already leaves the newest selected, so the first tick returns Kill and
    // the buttons go back to their stopped state.
    EXPECT_EQ(a.Step(), TimerAction::Kill);
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(ButtonsOf(a), (Buttons{true, false, false, "Pause"}));
}

TEST(AnimationControl, StepsExtendTheRangeWhileTheDocumentGrowsAndStopAtTheNewest) {
    FakeTarget doc;
    doc.count = doc.selected = 3;
    CAnimationControl a(&doc);
    a.Init();
    a.Play();
    a.Step();
    EXPECT_EQ(doc.selected, 2u);
    // The document grows between ticks. The next Step re-reads the count, so the range widens to 6
    // and playing continues from 3 instead of ending at the old last sample.
    doc.count = 6;  // a live session recorded three more
    doc.selected = 2;
    a.Step();
    EXPECT_EQ(a.SliderMax(), 6);
    EXPECT_EQ(a.SliderPos(), 3);
    EXPECT_TRUE(a.IsActive());
    a.Step();
    a.Step();
    EXPECT_TRUE(a.IsActive());
    // Ticks to 4 and 5 stayed active. The tick that reaches 6, the newest, returns Kill.
    EXPECT_EQ(a.Step(), TimerAction::Kill);
    EXPECT_EQ(doc.selected, 6u);
    EXPECT_FALSE(a.IsActive());
}

TEST(AnimationControl, SliderSelectsTheSampleAtItsPosition) {
    FakeTarget doc;
    doc.count = 4;
    doc.selected = 4;
    CAnimationControl a(&doc);
    a.Init();
    // Init saw four samples. SliderMoved re-reads the count, so the maximum is 9 from the first
    // move on.
    doc.count = 9;  // grown since the dialog opened
    const struct {
        int32_t position;
        uint32_t selected;
    } cases[] = {{1, 1}, {7, 7}, {2, 2}, {9, 9}, {50, 9}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        a.SliderMoved(c.position);
        EXPECT_EQ(a.SliderMax(), 9);
        EXPECT_EQ(doc.selected, c.selected);
        EXPECT_EQ(a.SliderPos(), static_cast<int32_t>(c.selected));
    }
}

TEST(AnimationControl, NoSampleDisablesPlayPauseAndSlider) {
    FakeTarget doc;
    CAnimationControl a(&doc);
    a.Init();
    // With no samples every button and the slider are disabled, and SliderMax stays 1 rather than
    // 0.
    EXPECT_EQ(ButtonsOf(a), (Buttons{false, false, false, "Pause"}));
    EXPECT_FALSE(a.SliderEnabled());
    EXPECT_EQ(a.SliderMax(), 1);
    // Play, Pause and a slider move all do nothing here, and the view is never asked to redraw.
    EXPECT_EQ(a.Play(), TimerAction::None);
    EXPECT_EQ(a.Pause(), TimerAction::None);
    EXPECT_EQ(a.SliderMoved(1), TimerAction::None);
    EXPECT_EQ(doc.redraws, 0);
    EXPECT_FALSE(a.IsActive());

    doc.count = doc.selected = 2;  // the first samples arrive
    // SamplesChanged re-reads the count and enables Play and the slider. It selects nothing
    // itself, so the slider shows the document's own selection and no redraw happens.
    EXPECT_EQ(a.SamplesChanged(), TimerAction::None);
    EXPECT_EQ(ButtonsOf(a), (Buttons{true, false, false, "Pause"}));
    EXPECT_TRUE(a.SliderEnabled());
    EXPECT_EQ(a.SliderMax(), 2);
    EXPECT_EQ(a.SliderPos(), 2);
    EXPECT_EQ(doc.redraws, 0);  // nothing selected
}

}  // namespace
