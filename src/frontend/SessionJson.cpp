/*
 * Builds the JSON event objects that describe a hub session: a sample with its segments, ports and
 * moves; a poll that gave no sample; a move operation's outcome; and a retrieval's differences.
 * Each starts from event(), which sets "event" and "agent" from the document's title. Times are
 * written as local ISO 8601 with a colon in the offset. DumpJsonLine writes each object as one
 * compact line.
 */
#include "frontend/SessionJson.h"

#include <ctime>

#include "model/records.h"
#include "session/HubDoc.h"

std::string Iso8601(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
    // %z gives +0100; ISO 8601's extended form wants +01:00.
    const std::string s = buf;
    // Guards the substr arithmetic against a result too short to end in a four-digit offset.
    if (s.size() < 5) return s;
    return s.substr(0, s.size() - 2) + ":" + s.substr(s.size() - 2);
}

std::string DumpJsonLine(const nlohmann::json& j) {
    // Indent -1 puts the object on one line; the replace handler writes U+FFFD for invalid UTF-8
    // in names from hubs, where the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

namespace {

nlohmann::json event(const CHubDoc& doc, const char* what) {
    nlohmann::json j;
    j["event"] = what;
    j["agent"] = doc.GetTitle();
    return j;
}

// Made and Unknown have their own wording; Recommended breaks out of the switch to the final
// return, which also catches any other value.
const char* kind_name(SampleMoves kind) {
    switch (kind) {
    case SampleMoves::Made: return "moved";
    case SampleMoves::Unknown: return "recommended or moved";
    case SampleMoves::Recommended: break;
    }
    return "recommended";
}

}  // namespace

// Lists only segments, slots and ports whose state is LB_OK, and pairs a move with each listed
// port whose new segment is not 0.
nlohmann::json SampleJson(CHubDoc& doc, const std::string& what) {
    nlohmann::json j = event(doc, what.c_str());
    j["sample"] = doc.WhichLoadSelected();
    j["samples"] = doc.GetLoadCount();
    if (const int32_t* t = doc.GetLoadTime()) j["time"] = Iso8601(*t);
    j["too_short"] = doc.IsSelectedSampleTooShort();
    // Samples recorded but waiting in memory for the data file.
    j["unwritten"] = doc.GetUnwrittenCount();
    j["segments"] = nlohmann::json::array();
    for (int seg = 1; seg <= doc.GetNumSegments(); ++seg) {
        if (doc.GetSegmentState(seg) != LB_OK) continue;
        j["segments"].push_back({{"segment", seg}, {"name", doc.GetSegmentName(seg)},
                                 {"load", doc.GetSegmentLoad(seg)}});
    }
    j["ports"] = nlohmann::json::array();
    j["moves"] = nlohmann::json::array();
    const SampleMoves kind = doc.GetSelectedSampleMoves();
    // Slots 1 through 8 are scanned on every hub; a slot that is not LB_OK is skipped with all its
    // ports.
    for (int slot = 1; slot <= 8; ++slot) {
        if (doc.GetSlotState(slot) != LB_OK) continue;
        for (int port = 1; port <= doc.GetSlotNumPorts(slot); ++port) {
            if (doc.GetPortState(slot, port) != LB_OK) continue;
            const int cur = doc.GetPortCurSegment(slot, port), other = doc.GetPortNewSegment(slot, port);
            j["ports"].push_back({{"slot", slot}, {"port", port}, {"name", doc.GetPortName(slot, port)},
                                  {"load", doc.GetPortLoad(slot, port)}, {"segment", cur}});
            // A new segment of 0 means no move for this port; the port itself is still listed.
            if (other == 0) continue;
            nlohmann::json m = {{"slot", slot}, {"port", port}, {"result", kind_name(kind)}};
            // For a made move the current segment is where the port went; for a recommendation it
            // is where the port is. With cur 2 and other 3, a made move gives from 3 to 2 and a
            // recommendation from 2 to 3. Unknown lists both segments without a direction.
            if (kind == SampleMoves::Made) {
                m["from"] = other;
                m["to"] = cur;
                m["performed"] = true;
            } else if (kind == SampleMoves::Recommended) {
                m["from"] = cur;
                m["to"] = other;
                m["performed"] = false;
            } else {
                m["segments"] = {cur, other};
            }
            j["moves"].push_back(m);
        }
    }
    return j;
}

nlohmann::json PollJson(const CHubDoc& doc, const PollOutcome& outcome) {
    // Failed and Interrupted give poll-failed with code, text and retrieve; any other result gives
    // no-sample, with PollResultName as the reason.
    const bool failed = outcome.result == PollResult::Failed || outcome.result == PollResult::Interrupted;
    nlohmann::json j = event(doc, failed ? "poll-failed" : "no-sample");
    // A zero time leaves the "time" key out.
    if (outcome.time != 0) j["time"] = Iso8601(outcome.time);
    if (failed) {
        j["code"] = outcome.code;
        j["text"] = outcome.text;
        j["retrieve"] = outcome.needsRetrieval;
    } else {
        j["reason"] = PollResultName(outcome.result);
        j["text"] = outcome.text;
    }
    return j;
}

nlohmann::json MovesJson(const CHubDoc& doc, const MovesOutcome& outcome) {
    nlohmann::json j = event(doc, "moves");
    j["sample"] = outcome.sample;
    if (outcome.time != 0) j["time"] = Iso8601(outcome.time);
    // A nonzero code means the operation failed; only then do code, text and retrieve appear at
    // the top level.
    if (outcome.code != 0) {
        j["code"] = outcome.code;
        j["text"] = outcome.text;
        j["retrieve"] = outcome.needsRetrieval;
    }
    j["moves"] = nlohmann::json::array();
    for (const MoveOutcome& m : outcome.moves) {
        nlohmann::json e = {{"slot", m.slot},
                            {"port", m.port},
                            {"from", m.from},
                            {"to", m.to},
                            {"performed", m.result == MoveResult::Performed},
                            {"result", MoveResultName(m.result)},
                            {"segment", m.hubSegment}};
        // read_back appears only when true.
        if (m.readBack) e["read_back"] = true;
        // Failed moves copy the operation's code and text, so every failed move in one outcome
        // carries the same code; Rejected moves copy only the text.
        if (m.result == MoveResult::Failed) {
            e["code"] = outcome.code;
            e["text"] = outcome.text;
        } else if (m.result == MoveResult::Rejected) {
            e["text"] = outcome.text;
        }
        j["moves"].push_back(e);
    }
    return j;
}

nlohmann::json RetrievedJson(const CHubDoc& doc, const std::vector<std::string>& differences) {
    nlohmann::json j = event(doc, "retrieved");
    j["differences"] = differences;
    return j;
}
