// The hub window's texts and rules: state line and icon, tooltips, whole
// percent from untrusted samples, command states, scale and skip steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "session/HubViewCommands.h"
#include "session/HubViewText.h"

// Row 1 shows that old data wins over every other input, since it is PollingLoad in Active mode
// yet reads "Previously recorded data". Confirm mode is worded and iconed like Active mode. In
// Idle the automatic flag picks "Waiting for next poll" over "No polling". Confirming and Moving
// both read "Moving ports".
TEST(HubViewText, StateTextAndIconTable) {
    using I = HubStateIcon;
    // The first four fields are passed to StateTextFor in this order; text and icon are what it
    // must return.
    struct Row { bool old; DocStateType st; bool automatic; OperationalModeType mode; const char* text; I icon; };
    const Row rows[] = {
        {true, PollingLoad, true, Active, "Previously recorded data", I::OldData},
        {false, Idle, false, Passive, "Passive mode/No polling", I::PassiveIdle},
        {false, Idle, false, Active, "Active mode/No polling", I::ActiveIdle},
        {false, Idle, false, Confirm, "Active mode/No polling", I::ActiveIdle},
        {false, Idle, true, Passive, "Passive mode/Waiting for next poll", I::PassiveWaiting},
        {false, Idle, true, Confirm, "Active mode/Waiting for next poll", I::ActiveWaiting},
        {false, PollingSession, false, Passive, "Passive mode/Polling session data", I::PassivePollingSession},
        {false, PollingSession, true, Active, "Active mode/Polling session data", I::ActivePollingSession},
        {false, PollingLoad, false, Passive, "Passive mode/Polling load data", I::PassivePollingLoad},
        {false, PollingLoad, false, Confirm, "Active mode/Polling load data", I::ActivePollingLoad},
        {false, Confirming, false, Confirm, "Active mode/Moving ports", I::ActiveMoving},
        {false, Moving, true, Active, "Active mode/Moving ports", I::ActiveMoving},
    };
    for (const Row& r : rows) {
        // Two rows share "Active mode/No polling", so a failure traced to that text can come from
        // either row.
        SCOPED_TRACE(r.text);
        const auto s = StateTextFor(r.old, r.st, r.automatic, r.mode);
        // ASSERT_TRUE ends the whole test on an empty result, so s is never dereferenced when it
        // holds no value.
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->text, r.text);
        EXPECT_EQ(s->icon, r.icon);
    }
    // For the aborting states and NewLoadSelected no state text is produced at all; this is
    // checked only with non-old, non-automatic, Passive inputs.
    for (DocStateType keep : {AbortingPollingSession, AbortingPollingLoad, AbortingMoving, NewLoadSelected})
        EXPECT_FALSE(StateTextFor(false, keep, false, Passive).has_value()) << keep;
}

// WholePercent drops the fraction (12.99 gives 12) and saturates instead of converting out of
// range. Negatives, NaN of either sign and minus infinity give 0. Values from 2^32 up, and plus
// infinity, give UINT32_MAX.
TEST(HubViewText, WholePercentSaturates) {
    struct Row { float in; uint32_t out; };
    // 4294967040 is 2^32 - 256, so it fits in uint32_t and passes through unchanged. The next
    // float up, 4294967296, is 2^32 itself, one past UINT32_MAX, and is clamped.
    const Row rows[] = {
        {0.0f, 0},
        {12.99f, 12},
        {100.0f, 100},
        {-0.5f, 0},
        {-1e30f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0},
        {4294967040.0f, 4294967040u},  // the largest float below 2^32
        {4294967296.0f, UINT32_MAX},
        {1e30f, UINT32_MAX},
        {std::numeric_limits<float>::infinity(), UINT32_MAX},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    // Streaming r.in labels a failing row with its input, so the NaN rows show as nan.
    for (const Row& r : rows) EXPECT_EQ(WholePercent(r.in), r.out) << r.in;
}

// The name appears only for LB_OK. LB_BAD reads "Not responding". Any other state, EXCLUDED here,
// is printed as "state" and its number, 6. In both of those cases the name "x" is ignored.
TEST(HubViewText, SlotTips) {
    EXPECT_EQ(SlotTipText(3, LB_OK, "DErep-16"), "Slot 3: DErep-16");
    EXPECT_EQ(SlotTipText(4, LB_BAD, "x"), "Slot 4: Not responding");
    EXPECT_EQ(SlotTipText(5, EXCLUDED, "x"), "Slot 5: state 6");
}

// A current segment of 0, negative or out of range (33) reads "Not connected", and any next
// segment is then ignored. A known segment with an empty name reads "Unsupported". A pending next
// segment adds ", move to", a non-pending one ", moved from", and a next of 0 or 200 adds nothing.
// EXCLUDED appends ", Not participating" last.
TEST(HubViewText, PortAndSegmentTips) {
    // cur and next are segment numbers; curName and nextName are their names, and an empty name
    // stands for an unsupported segment.
    struct Row { int cur; const char* curName; int next; const char* nextName; bool pending; State st; const char* text; };
    const Row rows[] = {
        {0, "", 0, "", false, LB_OK, "Not connected"},
        {0, "", 5, "LAN B", true, LB_OK, "Not connected"},
        {33, "junk", 0, "", false, LB_OK, "Not connected"},  // a stored number beyond the segments
        {-1, "junk", 0, "", false, EXCLUDED, "Not connected, Not participating"},
        {2, "LAN A", 0, "", false, LB_OK, "LAN A"},
        {2, "", 0, "", false, LB_OK, "Unsupported"},
        {2, "LAN A", 5, "LAN B", true, LB_OK, "LAN A, move to LAN B"},
        {2, "LAN A", 5, "LAN B", false, LB_OK, "LAN A, moved from LAN B"},
        {2, "LAN A", 200, "junk", false, LB_OK, "LAN A"},
        {2, "LAN A", 0, "", false, EXCLUDED, "LAN A, Not participating"},
        {2, "LAN A", 5, "", true, EXCLUDED, "LAN A, move to Unsupported, Not participating"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PortSegmentText(r.cur, r.curName, r.next, r.nextName, r.pending, r.st), r.text) << r.text;

    // A move was made when the history holds it for the sample taken at
    // that time, from the segment now in the new-segment field to the
    // current one: the document swapped the two. A recommendation (Passive
    // mode), a move waiting or under way, or one that failed has none.
    ::setenv("TZ", "UTC", 1);
    // MovePerformed compares the history's text time with the sample's epoch seconds. The text
    // "12/05/99 14:03:07" equals t only under UTC, so TZ is set and tzset makes the C library
    // reread it.
    tzset();
    const int32_t t = 944402587;  // 12/05/99 14:03:07
    std::vector<std::unique_ptr<CMove>> moves;
    // Both moves share time, slot 5 and file. Only the first is named "uplink", and it goes from
    // LAN A to LAN B.
    moves.push_back(std::make_unique<CMove>("12/05/99 14:03:07", 5, "uplink", "LAN A", "LAN B", 7, "core 1.dat"));
    // This move is named in the "Port N" form, which is how a port with an empty name is matched
    // below.
    moves.push_back(std::make_unique<CMove>("12/05/99 14:03:07", 5, "Port 4", "LAN A", "LAN C", 7, "core 1.dat"));
    // A row is one question to MovePerformed: sample time, slot, port, port name, current and new
    // segment, and the expected answer.
    struct Made { int32_t time; int slot, port; const char* name; const char* cur; const char* next; bool made; };
    // Row 1 matches because its current segment LAN B is the history's "to" and its new segment
    // LAN A is the "from". Port 4 with an empty name matches the "Port 4" entry; port 9 finds
    // none.
    const Made made[] = {
        {t, 5, 3, "uplink", "LAN B", "LAN A", true},
        {t, 5, 3, "uplink", "LAN A", "LAN B", false},      // not swapped: still to come, or failed
        {t + 10, 5, 3, "uplink", "LAN B", "LAN A", false},  // a later sample
        {t, 4, 3, "uplink", "LAN B", "LAN A", false},
        {t, 5, 4, "", "LAN C", "LAN A", true},              // named as the history names it
        {t, 5, 9, "", "LAN C", "LAN A", false},
    };
    for (const Made& r : made)
        EXPECT_EQ(MovePerformed(moves, r.time, r.slot, r.port, r.name, r.cur, r.next), r.made)
            << r.time << " " << r.slot << " " << r.port << " " << r.cur;
    // An empty history never reports a move.
    EXPECT_FALSE(MovePerformed({}, t, 5, 3, "uplink", "LAN B", "LAN A"));
    ::unsetenv("TZ");
    // After unsetenv, tzset goes back to the machine's own zone, so later tests do not run under
    // UTC.
    tzset();

    // The first flag switches "Port" to "Port Pair". An empty name leaves two spaces before the
    // parenthesis. The maximum is printed as given, with no clamp to 100, as UINT32_MAX shows.
    EXPECT_EQ(PortTipText(false, 7, "uplink", "LAN A", 12, 40), "Port 7: uplink (LAN A), 12%, max 40%");
    EXPECT_EQ(PortTipText(true, 2, "", "Not connected", 0, UINT32_MAX),
              "Port Pair 2:  (Not connected), 0%, max 4294967295%");

    // The flag adds ": N%, max M%". EXCLUDED puts " (Not participating)" straight after the name,
    // before the figures.
    EXPECT_EQ(SegmentTipText("LAN A", false, LB_OK, 5, 9), "Segment LAN A");
    EXPECT_EQ(SegmentTipText("LAN A", true, LB_OK, 5, 9), "Segment LAN A: 5%, max 9%");
    EXPECT_EQ(SegmentTipText("LAN C", true, EXCLUDED, 0, 3), "Segment LAN C (Not participating): 0%, max 3%");
    // A name that says "Segment" is not said twice; one that only starts
    // with the letters is.
    EXPECT_EQ(SegmentTipText("Segment 19", true, EXCLUDED, 0, 0), "Segment 19 (Not participating): 0%, max 0%");
    // Matching ignores case, since "segment 4" is kept as is. The word must also end there:
    // "Segmented" still gets the prefix.
    EXPECT_EQ(SegmentTipText("segment 4", false, LB_OK, 0, 0), "segment 4");
    EXPECT_EQ(SegmentTipText("Segmented", false, LB_OK, 0, 0), "Segment Segmented");
}

// Both numbers get one space on each side. 4000000000 is above INT32_MAX and must print unsigned.
TEST(HubViewText, BoxesAndCountdown) {
    EXPECT_EQ(SampleNumberText(3, 17), " 3/17 ");
    EXPECT_EQ(SampleNumberText(4000000000u, 4000000000u), " 4000000000/4000000000 ");
    // A countdown is a duration: no time zone can shift it.
    ::setenv("TZ", "America/St_Johns", 1);
    // St. John's is offset from UTC by a half hour. If CountdownText went through local time, its
    // minute field would come out wrong under this zone.
    tzset();
    EXPECT_EQ(CountdownText(60), "00:01:00");
    EXPECT_EQ(CountdownText(0), "00:00:00");
    // 3725 s is 1 h, 2 min (120 s) and 5 s.
    EXPECT_EQ(CountdownText(3725), "01:02:05");
    // A negative count clamps to zero instead of printing a sign.
    EXPECT_EQ(CountdownText(-4), "00:00:00");
    ::setenv("TZ", "UTC", 1);
    // The sample time and date boxes do use the zone. Under UTC, 944402587 is 14:03:07 on
    // 12/05/1999, with the month first and a four-digit year.
    tzset();
    // 5 December 1999 14:03:07 UTC: 24-hour time whatever the locale.
    EXPECT_EQ(SampleTimeText(944402587), " 14:03:07 ");
    EXPECT_EQ(SampleDateText(944402587), " 12/05/1999 ");
    // -1 is one second before the epoch, so it is formatted as 23:59:59 rather than rejected.
    EXPECT_EQ(SampleTimeText(-1), " 23:59:59 ");
    ::unsetenv("TZ");
    tzset();
}

// The state line's failure part, and the close box's texts, by table.
TEST(HubViewText, FailureRunsAndCloseTexts) {
    ::setenv("TZ", "UTC", 1);
    // FailureRunText prints clock times in the local zone, fixed here to UTC.
    tzset();
    // The same message is later used as the last line of the FailureReason input.
    const std::string timeout = "Timeout retrieving agent \"core\" load";
    // A FailureRun is built as count, first failure time, last failure time and message.
    const struct {
        FailureRun run;
        const char* text;
    } rows[] = {
        {{0, 0, 0, timeout}, ""},
        {{1, 944402587, 944402587, timeout}, "1 failure at 14:03:07: Timeout retrieving agent \"core\" load"},
        {{56, 944402587, 944403307, timeout},
         "56 failures since 14:03:07, last 14:15:07: Timeout retrieving agent \"core\" load"},
        // Overnight: the first failure's day.
        {{900, 944402587 - 86400, 944402587, "genErr"}, "900 failures since 12/04 14:03:07, last 14:03:07: genErr"},
        {{2, 944402587, 944402588, ""}, "2 failures since 14:03:07, last 14:03:08"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // A count of 0 gives nothing, and 1 gives "at" with one time. More failures give "since"
        // and "last"; here 944403307 - 944402587 = 720 s, so the last is 14:15:07. If the first
        // failure falls on another day, the first time gets a month/day prefix. An empty message
        // drops the ": " part.
        EXPECT_EQ(FailureRunText(r.run), r.text);
    }
    ::unsetenv("TZ");
    tzset();
    // What failed is the box's last line; the hub's silence comes first.
    EXPECT_EQ(FailureReason("ERROR: Unable to communicate with 127.0.0.1. Exceeded max timeouts and retrys.\n" +
                            timeout),
              timeout);
    // A trailing newline does not make an empty last line the reason.
    EXPECT_EQ(FailureReason(timeout + "\n"), timeout);
    // A single line is returned whole.
    EXPECT_EQ(FailureReason("genErr"), "genErr");

    // Idle gives no text. Polling and moving say the window waits, AbortingMoving reads as Moving,
    // and Confirming says the waiting moves are dropped.
    EXPECT_EQ(CloseWhenIdleText(Idle), "");
    EXPECT_EQ(CloseWhenIdleText(PollingLoad), "A poll is under way; the window closes when it ends.");
    EXPECT_EQ(CloseWhenIdleText(Moving), "A move is under way; the window closes when it ends.");
    EXPECT_EQ(CloseWhenIdleText(AbortingMoving), CloseWhenIdleText(Moving));
    EXPECT_EQ(CloseWhenIdleText(Confirming), "The moves waiting for confirmation are not made; the window closes.");
}

namespace {

// This is the baseline every scenario starts from: session and load valid, latest sample selected,
// idle, Active mode. All other fields keep HubCommandFacts' defaults.
HubCommandFacts LatestLive() {
    HubCommandFacts f;
    f.sessionValid = f.loadValid = f.latestSelected = f.idle = true;
    f.mode = Active;
    return f;
}

}  // namespace

TEST(HubViewCommands, CommandStatesTable) {
    using C = HubCommand;
    // Each scenario copies the baseline and changes one or two facts, so a row's result can be
    // blamed on that change.
    HubCommandFacts older = LatestLive();
    older.latestSelected = false;
    HubCommandFacts oldest = older;
    oldest.oldestSelected = true;
    HubCommandFacts file = older;
    // Old data is also placed at the oldest sample, so moving back stays off and Next stays on.
    file.oldData = true;
    file.oldestSelected = true;
    HubCommandFacts twoThin = LatestLive();  // moves prohibited by two ThinWire connections
    twoThin.prohibitMoves = true;
    twoThin.mode = Passive;
    HubCommandFacts automatic = LatestLive();
    automatic.automatic = true;
    HubCommandFacts busy = LatestLive();
    busy.idle = false;
    HubCommandFacts noSample = LatestLive();
    // With no load sample and nothing selected, ResetPeaks and Oldest are off.
    noSample.loadValid = noSample.latestSelected = false;

    const HubCommandFacts live = LatestLive();
    // f is a reference, which works because the facts objects above are locals that outlive the
    // table.
    struct Row { const char* name; const HubCommandFacts& f; C c; bool enabled; bool checked; };
    const Row rows[] = {
        {"live Go", live, C::Go, true, false},
        {"live Stop", live, C::Stop, false, false},
        {"live Step", live, C::Step, true, false},
        {"busy Step", busy, C::Step, false, false},
        {"auto Go", automatic, C::Go, false, false},
        {"auto Stop", automatic, C::Stop, true, false},
        {"auto Step", automatic, C::Step, false, false},
        {"live Active", live, C::Active, true, true},
        {"live Passive", live, C::Passive, true, false},
        {"live Latest", live, C::Latest, false, false},
        {"live Next", live, C::Next, false, false},
        {"live SkipForward", live, C::SkipForward, false, false},
        {"live Oldest", live, C::Oldest, true, false},
        {"live Previous", live, C::Previous, true, false},
        {"live SkipBack", live, C::SkipBack, true, false},
        {"older Latest", older, C::Latest, true, false},
        {"older Next", older, C::Next, true, false},
        {"oldest Oldest", oldest, C::Oldest, false, false},
        {"oldest SkipBack", oldest, C::SkipBack, false, false},
        {"oldest SkipForward", oldest, C::SkipForward, true, false},
        {"no sample ResetPeaks", noSample, C::ResetPeaks, false, false},
        {"no sample Oldest", noSample, C::Oldest, false, false},
        {"live ResetPeaks", live, C::ResetPeaks, true, false},
        {"file Go", file, C::Go, false, false},
        {"file Stop", file, C::Stop, false, false},
        {"file Step", file, C::Step, false, false},
        {"file Active", file, C::Active, false, false},
        {"file Passive", file, C::Passive, false, false},
        {"file Confirm", file, C::Confirm, false, false},
        {"file ShowMoves", file, C::ShowMoves, false, false},
        {"file SessionLog", file, C::SessionLog, false, false},
        {"file Next", file, C::Next, true, false},
        {"file Export", file, C::Export, true, false},
        {"file Animation", file, C::Animation, true, false},
        {"two-thinwire Active", twoThin, C::Active, false, false},
        {"two-thinwire Passive", twoThin, C::Passive, false, true},
        {"two-thinwire Go", twoThin, C::Go, true, false},
        {"live Interrupt", live, C::Interrupt, false, false},
        {"busy Interrupt", busy, C::Interrupt, false, false},
        {"live Save", live, C::Save, false, false},
        {"live ShowMoves", live, C::ShowMoves, true, false},
    };
    // Each failure is labelled with the row's name, since several rows test the same command.
    for (const Row& r : rows) {
        const HubCommandState s = HubCommandStateFor(r.c, r.f);
        EXPECT_EQ(s.enabled, r.enabled) << r.name;
        EXPECT_EQ(s.checked, r.checked) << r.name;
    }

    // The visibility flags set the checked mark of SessionLog and Animation.
    HubCommandFacts f = LatestLive();
    f.sessionLogVisible = true;
    f.animationVisible = true;
    EXPECT_TRUE(HubCommandStateFor(C::SessionLog, f).checked);
    EXPECT_TRUE(HubCommandStateFor(C::Animation, f).checked);
    // portHistMax runs from 1 to 10. Decrease is enabled only above 1 and Increase only below 10,
    // so 1 and 10 test the ends and 2 and 9 test inside.
    for (int scale : {1, 2, 9, 10}) {
        f.portHistMax = scale;
        EXPECT_EQ(HubCommandStateFor(C::DecreaseRange, f).enabled, scale > 1) << scale;
        EXPECT_EQ(HubCommandStateFor(C::IncreaseRange, f).enabled, scale < 10) << scale;
    }
}

TEST(HubViewCommands, ScaleStepDrivesBothScales) {
    uint32_t port = 3, seg = 7;
    // Stepping up moves the port scale from 3 to 4, and the segment scale becomes that same 4
    // instead of 8.
    StepScale(+1, &port, &seg);
    EXPECT_EQ(port, 4u);
    EXPECT_EQ(seg, 4u);
    port = 10, seg = 2;
    // At the top end, 10, nothing moves, not even the segment scale (2 stays 2); the same holds at
    // 1 going down.
    StepScale(+1, &port, &seg);
    EXPECT_EQ(port, 10u);
    EXPECT_EQ(seg, 2u);
    port = 1, seg = 6;
    StepScale(-1, &port, &seg);
    EXPECT_EQ(port, 1u);
    EXPECT_EQ(seg, 6u);
    port = 5, seg = 9;
    StepScale(-1, &port, &seg);
    EXPECT_EQ(port, 4u);
    EXPECT_EQ(seg, 4u);
}

TEST(HubViewCommands, SkipStopsAtTheEnds) {
    // SkipTarget takes current sample, sample count, step and direction. Forward, 5 + 3 gives 8
    // and 29 + 3 stops at 30. Back, 3 - 3 stops at 1, since numbering starts at 1. A count of 0
    // gives 0.
    EXPECT_EQ(SkipTarget(5, 30, 3, true), 8u);
    EXPECT_EQ(SkipTarget(29, 30, 3, true), 30u);
    EXPECT_EQ(SkipTarget(30, 30, 3, true), 30u);
    EXPECT_EQ(SkipTarget(5, 30, 3, false), 2u);
    EXPECT_EQ(SkipTarget(3, 30, 3, false), 1u);
    EXPECT_EQ(SkipTarget(1, 30, 3, false), 1u);
    EXPECT_EQ(SkipTarget(1, 0, 3, true), 0u);
}

TEST(HubViewCommands, StepWarnsAfterAnHour) {
    // 3599 s does not warn and 3600 s does, so exactly one hour already warns.
    EXPECT_FALSE(StepNeedsWarning(100000 + 3599, 100000));
    EXPECT_TRUE(StepNeedsWarning(100000 + 3600, 100000));
    EXPECT_FALSE(StepNeedsWarning(100000, 0));  // no sample yet
}
