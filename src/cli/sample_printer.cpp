/*
 * Turns hub session events into printable text: table forms built in fixed-size snprintf buffers
 * from escaped hub text, and JSON forms handed to the session JSON builders and dumped as one
 * line. The sample table reads the document's selected sample, its segments, slots and ports; the
 * poll, move and retrieval forms take an outcome and use the document only for names and the
 * sample count.
 */
#include "cli/sample_printer.h"

#include <cstdio>
#include <ctime>

#include "cli/text_escape.h"
#include "frontend/SessionJson.h"
#include "model/display.h"
#include "session/HubDoc.h"

namespace {

// Segment 0 means no segment and prints "-"; a segment with an empty name prints its number
// instead, e.g. "3".
std::string seg_name(const CHubDoc& doc, int seg) {
    if (seg == 0) return "-";
    const std::string n = EscapeText(doc.GetSegmentName(seg));
    return n.empty() ? std::to_string(seg) : n;
}

// One recommended, made or undecidable move of a sample. A made move's
// port is on its current segment and came from the one in new_seg.
std::string sample_move_line(const CHubDoc& doc, SampleMoves kind, int slot, int port, int cur, int other) {
    const std::string name = EscapeText(doc.GetPortName(slot, port));
    char line[400];
    // Direction depends on what the sample can tell: Made goes from other to cur, Recommended from
    // cur to other, Unknown names both without a direction.
    switch (kind) {
    case SampleMoves::Made:
        // The port name is cut at 64 bytes; anything longer than the 400-byte buffer is truncated
        // by snprintf.
        std::snprintf(line, sizeof line, "  moved port %d.%02d (%.64s) from %s -> %s\n", slot, port, name.c_str(),
                      seg_name(doc, other).c_str(), seg_name(doc, cur).c_str());
        break;
    case SampleMoves::Unknown:
        std::snprintf(line, sizeof line, "  recommended or moved port %d.%02d (%.64s) between %s and %s\n", slot, port,
                      name.c_str(), seg_name(doc, cur).c_str(), seg_name(doc, other).c_str());
        break;
    case SampleMoves::Recommended:
        std::snprintf(line, sizeof line, "  move port %d.%02d (%.64s) from %s -> %s\n", slot, port, name.c_str(),
                      seg_name(doc, cur).c_str(), seg_name(doc, other).c_str());
        break;
    }
    return line;
}

}  // namespace

std::string FormatSampleTable(CHubDoc& doc, const std::string& what) {
    std::string out;
    char line[256];
    const int32_t* t = doc.GetLoadTime();
    // E.g. "sample 3 of 10" followed by the load time, or "-" when the document has none.
    std::snprintf(line, sizeof line, "%s %u of %u  %s\n", what.c_str(), doc.WhichLoadSelected(), doc.GetLoadCount(),
                  t ? Iso8601(*t).c_str() : "-");
    out += line;
    for (int seg = 1; seg <= doc.GetNumSegments(); ++seg) {
        // Only segments whose state is LB_OK are listed.
        if (doc.GetSegmentState(seg) != LB_OK) continue;
        std::snprintf(line, sizeof line, "  segment %2d %-20.32s %6.2f%%\n", seg, EscapeText(doc.GetSegmentName(seg)).c_str(),
                      double(doc.GetSegmentLoad(seg)));
        out += line;
    }
    const SampleMoves kind = doc.GetSelectedSampleMoves();
    std::string ports, moves;
    int n = 0;
    // Slots are scanned 1 through 8, and a port is listed only when both its slot and the port
    // itself are in state LB_OK.
    for (int slot = 1; slot <= 8; ++slot) {
        if (doc.GetSlotState(slot) != LB_OK) continue;
        for (int port = 1; port <= doc.GetSlotNumPorts(slot); ++port) {
            if (doc.GetPortState(slot, port) != LB_OK) continue;
            // One cell per port: slot.port, load and current segment, e.g. "  2.05  12.50@3 ".
            std::snprintf(line, sizeof line, "  %d.%02d %6.2f@%-2d", slot, port, double(doc.GetPortLoad(slot, port)),
                          doc.GetPortCurSegment(slot, port));
            ports += line;
            // n counts the cells; a newline follows every sixth.
            if (++n % 6 == 0) ports += "\n";
            const int other = doc.GetPortNewSegment(slot, port);
            // A non-zero new segment is a move of this sample; it is collected even for a
            // too-short sample but printed only when the sample is not.
            if (other != 0) moves += sample_move_line(doc, kind, slot, port, doc.GetPortCurSegment(slot, port), other);
        }
    }
    // Closes a partial last row; when n is 0 or a multiple of 6 nothing is added.
    if (n % 6 != 0) ports += "\n";
    out += ports;
    if (doc.IsSelectedSampleTooShort())
        out += "  too short to judge: under one second of the agent's time; no moves recommended\n";
    else
        out += moves.empty() ? std::string("  no moves\n") : moves;
    return out;
}

std::string FormatSampleJson(CHubDoc& doc, const std::string& what) { return DumpJsonLine(SampleJson(doc, what)); }

std::string FormatPollTable(const CHubDoc&, const PollOutcome& outcome) {
    char line[400];
    // Failed and Interrupted show text and code; any other result is a poll that recorded nothing.
    if (outcome.result == PollResult::Failed || outcome.result == PollResult::Interrupted) {
        std::snprintf(line, sizeof line, "poll failed: %s (code %u)\n", EscapeText(outcome.text).c_str(), outcome.code);
        return line;
    }
    std::snprintf(line, sizeof line, "no sample: %s\n", EscapeText(outcome.text).c_str());
    return line;
}

std::string FormatPollJson(const CHubDoc& doc, const PollOutcome& outcome) {
    return DumpJsonLine(PollJson(doc, outcome));
}

namespace {

std::string move_outcome_line(const MoveOutcome& m, const MovesOutcome& op) {
    char head[300];
    // Names come from the hub: printed escaped, as every text of it.
    const std::string from = EscapeText(m.fromName), to = EscapeText(m.toName);
    std::snprintf(head, sizeof head, "port %d.%02d (%.64s) from %s -> %s", m.slot, m.port,
                  EscapeText(m.portName).c_str(), from.c_str(), to.c_str());
    std::string where;
    // hubSegment 0 means the port's place could not be read; otherwise it is compared with the
    // target to say where the port ended up.
    if (m.hubSegment == 0)
        where = "; where the port is could not be read";
    else if (m.hubSegment == m.to)
        where = "; the port is on " + to;
    else
        where = "; the port stayed on " + from;
    switch (m.result) {
    case MoveResult::Performed:
        // A performed move gets no location note; readBack marks one confirmed by reading the
        // hub's rows back.
        return std::string("  moved ") + head + (m.readBack ? ", confirmed by reading back" : "") + "\n";
    case MoveResult::Failed:
        return std::string("  move ") + head + " failed: " + EscapeText(op.text) + " (code " + std::to_string(op.code) + ")" +
               where + "\n";
    case MoveResult::Interrupted: return std::string("  move ") + head + " interrupted: not made" + where + "\n";
    case MoveResult::NotAttempted:
        return std::string("  move ") + head + " not attempted after the failure" + where + "\n";
    case MoveResult::Rejected: return std::string("  move ") + head + " " + op.text + "\n";
    }
    return {};
}

}  // namespace

std::string FormatMovesTable(const CHubDoc& doc, const MovesOutcome& outcome) {
    std::string out;
    char line[256];
    // A zero outcome time prints "-".
    std::snprintf(line, sizeof line, "moves of sample %u of %u  %s\n", outcome.sample, doc.GetLoadCount(),
                  outcome.time ? Iso8601(outcome.time).c_str() : "-");
    out += line;
    for (const MoveOutcome& m : outcome.moves) out += move_outcome_line(m, outcome);
    return out;
}

std::string FormatMovesJson(const CHubDoc& doc, const MovesOutcome& outcome) {
    return DumpJsonLine(MovesJson(doc, outcome));
}

std::string FormatRetrievedTable(const std::vector<std::string>& differences) {
    std::string out = "configuration retrieved again: ";
    // E.g. two differences give "configuration retrieved again: 2 differences" and then each one
    // escaped on its own indented line.
    out += differences.empty() ? "as before\n" : std::to_string(differences.size()) + " differences\n";
    for (const std::string& d : differences) out += "  " + EscapeText(d) + "\n";
    return out;
}

std::string FormatRetrievedJson(const CHubDoc& doc, const std::vector<std::string>& differences) {
    return DumpJsonLine(RetrievedJson(doc, differences));
}
