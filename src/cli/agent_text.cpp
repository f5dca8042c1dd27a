/*
 * Builds the text vxctl prints for one agent record, optionally with its settings and hub layout.
 * Every stored field passes through shown, and so through EscapeText, before it reaches the
 * output. Each line is appended by add, a printf-style helper. SegmentMaskText compresses a
 * segment bitmask into ranges. AnythingTakesPart reports whether at least one segment and at least
 * one slot are marked LB_OK.
 */
#include "cli/agent_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cli/text_escape.h"
#include "mgmt/mod_info.h"
#include "model/display.h"
#include "session/RecordText.h"
#include "session/RunMode.h"

namespace {

// UNDEF and NON_EXISTANT: nothing there on the hub (or never retrieved).
bool present(State state) { return state != UNDEF && state != NON_EXISTANT; }

// Passing the array itself lets stored_text know its size, and the result is then escaped.
template <size_t N>
std::string shown(const char (&field)[N]) {
    return EscapeText(stored_text(field));
}

// The format attribute has the compiler check each call's arguments against its format string.
void add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string& out, const char* format, ...) {
    // Each call appends at most 511 characters; vsnprintf truncates anything longer.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

}  // namespace

// Worked example: mask 0b1001111 yields "1-4,7". Two neighbours alone are joined with a comma, so
// 0b11 gives "1,2". mask >> last tests the segment after last.
std::string SegmentMaskText(uint32_t mask) {
    std::string out;
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        if (!(mask >> (seg - 1) & 1u)) continue;
        int last = seg;
        while (last < MAX_SEGS && (mask >> last & 1u)) ++last;
        if (!out.empty()) out += ',';
        out += std::to_string(seg);
        if (last > seg) out += (last == seg + 1 ? "," : "-") + std::to_string(last);
        // Moving seg to the end of the run means the loop's increment resumes just past the run.
        seg = last;
    }
    return out;
}

bool AnythingTakesPart(const Session_Data& s) {
    bool segment = false, slot = false;
    // Both loops run over every entry, and the result needs a match in each.
    for (int seg = 1; seg <= MAX_SEGS; ++seg) segment = segment || s.seg[seg].state == LB_OK;
    for (int m = 1; m <= MAX_SLOTS; ++m) slot = slot || s.module[m].state == LB_OK;
    return segment && slot;
}

std::string FormatAgent(const Agent_Config& a, bool details) {
    const Session_Data& s = a.config;
    std::string out;
    // The timeout is stored in milliseconds and shown in whole seconds, so 1500 prints as 1s.
    add(out, "%s\t%s\tcommunity %s\ttimeout %us\tretries %u\n", shown(a.name).c_str(), shown(s.agent.ip_addr).c_str(),
        shown(s.agent.comm_str).c_str(), s.agent.timeout / 1000u, s.agent.retries);
    if (!details) return out;
    const Metrics& m = s.metrics;
    add(out, "  polling %us, moves per cycle %u, purge after %u days\n", s.settings.polling_interval,
        s.settings.moves_per_cycle, m.filePurgeInterval);
    const char* mode = RunModeName(StoredRunMode(a));
    // An empty mode name is shown as passive.
    add(out, "  vxd runs it %s\n", *mode ? mode : "passive (no mode stored)");
    add(out, "  segment high %g%%, low %g%%; port high %g%%, low %g%%\n", double(m.lanHighUtil), double(m.lanLowUtil),
        double(m.portHighLoad), double(m.portLowLoad));
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        const Hub_Segment& g = s.seg[seg];
        if (!present(g.state)) continue;
        add(out, "  segment %2d %-24s %s\n", seg, shown(g.name).c_str(), display(lb_state, g.state));
    }
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& mod = s.module[slot];
        if (!present(mod.state)) continue;
        add(out, "  slot %d %-24s %s", slot, EscapeText(module_name(mod.mod_type)).c_str(), display(lb_state, mod.state));
        // The agent the retrieval found for the module: its own (QXswitch)
        // or the hub's with the slot's community.
        if (s.slot_agent[slot].ip_addr[0] != '\0')
            add(out, "  agent %s community %s", shown(s.slot_agent[slot].ip_addr).c_str(),
                shown(s.slot_agent[slot].comm_str).c_str());
        out += '\n';
        // Ports are walked up to stored_num_ports of the module.
        for (int port = 1; port <= stored_num_ports(mod); ++port) {
            const Hub_Port& p = mod.port[port];
            if (!present(p.state)) continue;
            add(out, "    port %2d %-24s %s", port, shown(p.name).c_str(), display(lb_state, p.state));
            // The segments the retrieval found the port can be connected to.
            const std::string reach = SegmentMaskText(p.connectivity_mask);
            // The padding of 5 minus the state name's length aligns "segments" after state names
            // of up to five characters.
            if (!reach.empty()) add(out, "%*s segments %s", 5 - static_cast<int>(std::strlen(display(lb_state, p.state))), "", reach.c_str());
            out += '\n';
        }
    }
    return out;
}
