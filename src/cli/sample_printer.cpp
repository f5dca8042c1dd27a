#include "cli/sample_printer.h"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "cli/text_escape.h"
#include "model/display.h"
#include "session/HubDoc.h"

std::string Iso8601(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
    // %z gives +0100; ISO 8601's extended form wants +01:00.
    const std::string s = buf;
    if (s.size() < 5) return s;
    return s.substr(0, s.size() - 2) + ":" + s.substr(s.size() - 2);
}

namespace {

std::string seg_name(CHubDoc& doc, int seg) {
    if (seg == 0) return "-";
    const std::string n = EscapeText(doc.GetSegmentName(seg));
    return n.empty() ? std::to_string(seg) : n;
}

}  // namespace

std::string FormatSampleTable(CHubDoc& doc, const std::string& what) {
    std::string out;
    char line[256];
    const int32_t* t = doc.GetLoadTime();
    std::snprintf(line, sizeof line, "%s %u of %u  %s\n", what.c_str(), doc.WhichLoadSelected(), doc.GetLoadCount(),
                  t ? Iso8601(*t).c_str() : "-");
    out += line;
    for (int seg = 1; seg <= doc.GetNumSegments(); ++seg) {
        if (doc.GetSegmentState(seg) != LB_OK) continue;
        std::snprintf(line, sizeof line, "  segment %2d %-20.32s %6.2f%%\n", seg, EscapeText(doc.GetSegmentName(seg)).c_str(),
                      double(doc.GetSegmentLoad(seg)));
        out += line;
    }
    std::string ports, moves;
    int n = 0;
    for (int slot = 1; slot <= 8; ++slot) {
        if (doc.GetSlotState(slot) != LB_OK) continue;
        for (int port = 1; port <= doc.GetSlotNumPorts(slot); ++port) {
            if (doc.GetPortState(slot, port) != LB_OK) continue;
            std::snprintf(line, sizeof line, "  %d.%02d %6.2f@%-2d", slot, port, double(doc.GetPortLoad(slot, port)),
                          doc.GetPortCurSegment(slot, port));
            ports += line;
            if (++n % 6 == 0) ports += "\n";
            const int to = doc.GetPortNewSegment(slot, port);
            if (to != 0) {
                const bool done = what == "moves";
                std::snprintf(line, sizeof line, "  %s port %d.%02d (%.64s) %s %s -> %s\n",
                              done ? "moved" : "move", slot, port, EscapeText(doc.GetPortName(slot, port)).c_str(),
                              done ? "from" : "from", seg_name(doc, done ? to : doc.GetPortCurSegment(slot, port)).c_str(),
                              seg_name(doc, done ? doc.GetPortCurSegment(slot, port) : to).c_str());
                moves += line;
            }
        }
    }
    if (n % 6 != 0) ports += "\n";
    out += ports;
    out += moves.empty() ? std::string("  no moves\n") : moves;
    return out;
}

std::string FormatSampleJson(CHubDoc& doc, const std::string& what) {
    nlohmann::json j;
    j["event"] = what;
    j["agent"] = doc.GetTitle();
    j["sample"] = doc.WhichLoadSelected();
    j["samples"] = doc.GetLoadCount();
    if (const int32_t* t = doc.GetLoadTime()) j["time"] = Iso8601(*t);
    j["segments"] = nlohmann::json::array();
    for (int seg = 1; seg <= doc.GetNumSegments(); ++seg) {
        if (doc.GetSegmentState(seg) != LB_OK) continue;
        j["segments"].push_back({{"segment", seg}, {"name", doc.GetSegmentName(seg)},
                                 {"load", doc.GetSegmentLoad(seg)}});
    }
    j["ports"] = nlohmann::json::array();
    j["moves"] = nlohmann::json::array();
    const bool done = what == "moves";
    for (int slot = 1; slot <= 8; ++slot) {
        if (doc.GetSlotState(slot) != LB_OK) continue;
        for (int port = 1; port <= doc.GetSlotNumPorts(slot); ++port) {
            if (doc.GetPortState(slot, port) != LB_OK) continue;
            const int cur = doc.GetPortCurSegment(slot, port), to = doc.GetPortNewSegment(slot, port);
            j["ports"].push_back({{"slot", slot}, {"port", port}, {"name", doc.GetPortName(slot, port)},
                                  {"load", doc.GetPortLoad(slot, port)}, {"segment", cur}});
            if (to != 0)
                j["moves"].push_back({{"slot", slot}, {"port", port}, {"from", done ? to : cur},
                                      {"to", done ? cur : to}, {"performed", done}});
        }
    }
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
