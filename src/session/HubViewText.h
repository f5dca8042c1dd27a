// The hub window's texts: the state line and which state icon goes with
// it, the tooltips of slots, ports, connections and segments, the sample
// boxes and the countdown, and the whole-percent values its bar graphs
// show. Values come from samples that may have been read back from a data
// file, so every conversion here accepts any bit pattern.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"
#include "session/HubDoc.h"
#include "session/Move.h"

// The state icons of a hub window, in the application's order.
enum class HubStateIcon {
    OldData,
    PassiveIdle,
    PassivePollingSession,
    PassiveWaiting,
    PassivePollingLoad,
    ActiveIdle,
    ActivePollingSession,
    ActiveWaiting,
    ActivePollingLoad,
    ActiveMoving,
};

struct HubStateText {
    std::string text;
    HubStateIcon icon;
};

constexpr const char* kInitialStateText = "Passive mode/No polling";

// The state line and icon; nothing for the states that keep the previous
// ones (aborting, new sample selected).
std::optional<HubStateText> StateTextFor(bool oldData, DocStateType state, bool automatic,
                                         OperationalModeType mode);

// The failures since the last poll that succeeded. The state line and the
// status bar tell them, so that an operator back from an outage reads what
// failed, how often and since when without hovering (a failure box, modal
// for the whole program, hides every tooltip while it is up).
struct FailureRun {
    uint32_t count = 0;
    int32_t first = 0;   // calendar time of the first failure
    int32_t last = 0;    // and of the latest
    std::string reason;  // the latest failure, one line
};
// "" for none; "1 failure at 04:13:05: <reason>";
// "56 failures since 04:01:10, last 04:13:05: <reason>". A run that began
// on another day names that day ("since 12/12 23:58:40").
std::string FailureRunText(const FailureRun& run);
// What failed, in one line, from a failure box's text: its last line (the
// box puts the hub's silence first and what failed last).
std::string FailureReason(const std::string& boxText);

// What the close box of a busy hub window says: the window closes once the
// operation in `state` has ended. "" for an idle document (it closes at
// once).
std::string CloseWhenIdleText(DocStateType state);

// A load or threshold in whole percent, truncated. NaN and negative values
// give 0, values beyond the unsigned range its maximum: converting them
// directly would be undefined.
uint32_t WholePercent(float value);

// ---- tooltips ----

std::string SlotTipText(int slot, State state, const std::string& name);

// The segment part of a port's tip. `cur` and `next` are segment numbers
// (anything outside 1..32 means none), the names those segments' names.
// `pending`: the new segment is a move still to come ("move to"); otherwise
// the move was made and the document swapped the two ("moved from").
std::string PortSegmentText(int cur, const std::string& curName, int next, const std::string& nextName,
                            bool pending, State portState);

// Whether the move shown by a port of a live session's sample was made: the
// document then swapped the port's segments and its move history holds the
// move of the sample taken at `sampleTime`, from the segment now named as
// the new one to the current one. The time, not the sample number, names
// the sample: a daily split renumbers the samples kept in memory.
// Recommendations of Passive mode, moves waiting for confirmation or under
// way, and moves that failed have no such entry. A played-back file holds
// made moves only: the caller needs no history for it.
bool MovePerformed(const std::vector<std::unique_ptr<CMove>>& moves, int32_t sampleTime, int slot, int port,
                   const std::string& portName, const std::string& curName, const std::string& newName);
// "Port 3: name (segment text), 12%, max 40%" ("Port Pair" for FP modules).
std::string PortTipText(bool portPair, int port, const std::string& name, const std::string& segmentText,
                        uint32_t value, uint32_t max);
// Without a sample: "Segment name"; with one: "Segment name: 12%, max 40%",
// with " (Not participating)" after the name of an excluded segment.
std::string SegmentTipText(const std::string& name, bool sampleValid, State state, uint32_t value, uint32_t max);

// ---- boxes ----

// " n/count "
std::string SampleNumberText(uint32_t selected, uint32_t count);
// The sample box: " n/count ", with " short" after it for a sample too
// short to judge (under a second of the agent's time).
std::string SampleBoxText(uint32_t selected, uint32_t count, bool tooShort);
// The state's tip, with what the selected sample is when it is too short.
std::string StateTipText(const std::string& stateText, bool tooShort);
// " HH:MM:SS " (24 hours) and " MM/DD/YYYY " of a sample time, local time.
std::string SampleTimeText(int32_t time);
std::string SampleDateText(int32_t time);
// "HH:MM:SS" of a number of seconds: a duration, whatever the time zone.
std::string CountdownText(int seconds);
