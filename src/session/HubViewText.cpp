/*
 * Formats the hub window's state line, tooltips, sample boxes, failure summaries and countdown,
 * and converts sample floats to whole percents. Each function takes plain values and returns a
 * fresh string; times are 32-bit calendar seconds turned into local time with localtime_r. Only
 * MovePerformed reads document data, matching the move history against texts built the way the
 * document builds them.
 */
#include "session/HubViewText.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "session/SegmentOffer.h"

std::optional<HubStateText> StateTextFor(bool oldData, DocStateType state, bool automatic,
                                         OperationalModeType mode) {
    using I = HubStateIcon;
    // A played-back file shows one line whatever its state. Confirming and Moving show the active
    // wording even in Passive mode, and any other state returns nothing, so the caller keeps the
    // old line.
    if (oldData) return HubStateText{"Previously recorded data", I::OldData};
    const bool passive = mode == Passive;
    switch (state) {
    case Idle:
        if (!automatic)
            return passive ? HubStateText{"Passive mode/No polling", I::PassiveIdle}
                           : HubStateText{"Active mode/No polling", I::ActiveIdle};
        return passive ? HubStateText{"Passive mode/Waiting for next poll", I::PassiveWaiting}
                       : HubStateText{"Active mode/Waiting for next poll", I::ActiveWaiting};
    case PollingSession:
        return passive ? HubStateText{"Passive mode/Polling session data", I::PassivePollingSession}
                       : HubStateText{"Active mode/Polling session data", I::ActivePollingSession};
    case PollingLoad:
        return passive ? HubStateText{"Passive mode/Polling load data", I::PassivePollingLoad}
                       : HubStateText{"Active mode/Polling load data", I::ActivePollingLoad};
    case Confirming:
    case Moving: return HubStateText{"Active mode/Moving ports", I::ActiveMoving};
    default: return std::nullopt;
    }
}

uint32_t WholePercent(float value) {
    // Every comparison with NaN is false: it falls to 0 with the negatives.
    if (!(value > 0.0f)) return 0;
    const double v = value;
    // From 2^32 up the value saturates; below that the cast truncates, so 57.9 gives 57.
    if (v >= 4294967296.0) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

std::string SlotTipText(int slot, State state, const std::string& name) {
    char text[160];
    if (state == LB_OK)
        std::snprintf(text, sizeof text, "Slot %d: %s", slot, name.c_str());
    else if (state == LB_BAD)
        std::snprintf(text, sizeof text, "Slot %d: Not responding", slot);
    else
        std::snprintf(text, sizeof text, "Slot %d: state %d", slot, static_cast<int>(state));
    return text;
}

namespace {

bool SegmentNumberOk(int seg) { return seg >= 1 && seg <= MAX_SEGS; }

// An empty name shows as "Unsupported" in both halves of a move.
std::string ShownName(const std::string& name) { return name.empty() ? "Unsupported" : name; }

}  // namespace

std::string PortSegmentText(int cur, const std::string& curName, int next, const std::string& nextName,
                            bool pending, State portState) {
    std::string text;
    // With no valid current segment the port reads "Not connected" and the next segment is
    // ignored; the exclusion note is appended in every branch.
    if (!SegmentNumberOk(cur)) {
        text = "Not connected";
    } else if (SegmentNumberOk(next)) {
        text = ShownName(curName) + (pending ? ", move to " : ", moved from ") + ShownName(nextName);
    } else {
        text = ShownName(curName);
    }
    if (portState == EXCLUDED) text += ", Not participating";
    return text;
}

std::string PortTipText(bool portPair, int port, const std::string& name, const std::string& segmentText,
                        uint32_t value, uint32_t max) {
    return std::string(portPair ? "Port Pair" : "Port") + " " + std::to_string(port) + ": " + name + " (" +
           segmentText + "), " + std::to_string(value) + "%, max " + std::to_string(max) + "%";
}

std::string SegmentTipText(const std::string& name, bool sampleValid, State state, uint32_t value, uint32_t max) {
    // A name that says "Segment" itself is not said twice ("Segment Segment 19").
    const std::string label = SegmentLabel(name);
    // Without a sample only the label shows, even for an excluded segment.
    if (!sampleValid) return label;
    return label + (state == EXCLUDED ? " (Not participating)" : "") + ": " + std::to_string(value) + "%, max " +
           std::to_string(max) + "%";
}

std::string CloseWhenIdleText(DocStateType state) {
    // Aborting states share the text of the operation they end; Idle and any state not listed give
    // an empty string.
    switch (state) {
    case PollingSession:
    case AbortingPollingSession: return "The hub's configuration is being read; the window closes when that ends.";
    case PollingLoad:
    case AbortingPollingLoad: return "A poll is under way; the window closes when it ends.";
    case Confirming: return "The moves waiting for confirmation are not made; the window closes.";
    case Moving:
    case AbortingMoving: return "A move is under way; the window closes when it ends.";
    default: return {};
    }
}

std::string SampleNumberText(uint32_t selected, uint32_t count) {
    char text[40];
    std::snprintf(text, sizeof text, " %lu/%lu ", static_cast<unsigned long>(selected),
                  static_cast<unsigned long>(count));
    return text;
}

std::string SampleBoxText(uint32_t selected, uint32_t count, bool tooShort) {
    std::string text = SampleNumberText(selected, count);
    // The marker follows the trailing space, so a short sample reads " 3/10 short ".
    if (tooShort) text += "short ";
    return text;
}

std::string StateTipText(const std::string& stateText, bool tooShort) {
    if (!tooShort) return stateText;
    return stateText + " - this sample is too short to judge: under one second of the agent's time, no moves "
                       "recommended";
}

namespace {

std::tm LocalTime(int32_t time) {
    const std::time_t t = time;
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

std::string FailureRunText(const FailureRun& run) {
    if (run.count == 0) return {};
    const std::tm first = LocalTime(run.first), last = LocalTime(run.last);
    char text[160];
    if (run.count == 1) {
        std::snprintf(text, sizeof text, "1 failure at %02d:%02d:%02d", last.tm_hour, last.tm_min, last.tm_sec);
    } else {
        char day[32] = "";
        // Days differ by day of year or by year, so a run from 12/31 into 01/01 names its first
        // day.
        if (first.tm_yday != last.tm_yday || first.tm_year != last.tm_year)
            std::snprintf(day, sizeof day, "%02d/%02d ", first.tm_mon + 1, first.tm_mday);
        std::snprintf(text, sizeof text, "%lu failures since %s%02d:%02d:%02d, last %02d:%02d:%02d",
                      static_cast<unsigned long>(run.count), day, first.tm_hour, first.tm_min, first.tm_sec,
                      last.tm_hour, last.tm_min, last.tm_sec);
    }
    return run.reason.empty() ? std::string(text) : std::string(text) + ": " + run.reason;
}

std::string FailureReason(const std::string& boxText) {
    // Trailing CR and LF go first, so "A\nB\r\n" gives "B"; text without a newline is returned
    // whole.
    std::string text = boxText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t nl = text.find_last_of('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

bool MovePerformed(const std::vector<std::unique_ptr<CMove>>& moves, int32_t sampleTime, int slot, int port,
                   const std::string& portName, const std::string& curName, const std::string& newName) {
    // The history names the sample and the port as the document does when
    // it records moves.
    const std::tm tm = LocalTime(sampleTime);
    char when[32];
    // The time text must equal the stored m_time byte for byte, so its format, zero padding and
    // two-digit year are part of the match.
    std::strftime(when, sizeof when, "%m/%d/%y %H:%M:%S", &tm);
    const std::string name = portName.empty() ? "Port " + std::to_string(port) : portName;
    // Null entries and moves MoveMade rejects are skipped. The move's origin must be the name the
    // tip now shows as new and its target the current one, which is the swap made once a move is
    // done.
    for (const auto& m : moves)
        if (m && MoveMade(*m) && m->m_time == when && m->m_slot == slot && m->m_portName == name &&
            m->m_currentSegment == newName && m->m_futureSegment == curName)
            return true;
    return false;
}

std::string SampleTimeText(int32_t time) {
    const std::tm tm = LocalTime(time);
    char text[40];
    std::snprintf(text, sizeof text, " %02d:%02d:%02d ", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string SampleDateText(int32_t time) {
    const std::tm tm = LocalTime(time);
    char text[40];
    // struct tm counts months from 0 and years from 1900.
    std::snprintf(text, sizeof text, " %02d/%02d/%04d ", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    return text;
}

std::string CountdownText(int seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    // Hours do not wrap at 24: 90000 seconds gives "25:00:00", and negative input shows as
    // 00:00:00.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}
