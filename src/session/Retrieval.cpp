/*
 * Reconciles a freshly retrieved hub configuration with the stored one and describes what changed.
 * MergeStoredChoices carries the operator's participation choices over, matching segments by name
 * and modules by slot. ConfigDifferences compares two configurations through one text per element,
 * so a change is reported only where those texts differ.
 */
#include "session/Retrieval.h"

#include <cstdio>

#include "mgmt/mod_info.h"
#include "model/display.h"
#include "session/RecordText.h"

void MergeStoredChoices(Session_Data* fresh, const Session_Data& stored, std::vector<std::string>* messages) {
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        Hub_Segment& s = fresh->seg[seg];
        // Only segments that can take part are matched: an absent segment
        // has an empty name like every absent stored one.
        if (s.state != LB_OK) continue;
        // Set to EXCLUDED first, so a segment with no name or no stored match stays out. The first
        // stored segment with the same name decides, at any index, and only an LB_OK state there
        // lets the fresh segment take part.
        s.state = EXCLUDED;
        const std::string name = stored_text(s.name);
        if (name.empty()) continue;
        for (int k = 1; k <= MAX_SEGS; ++k) {
            if (stored_text(stored.seg[k].name) != name) continue;
            if (stored.seg[k].state == LB_OK) s.state = LB_OK;
            break;
        }
    }
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        Hub_Module& m = fresh->module[slot];
        if (m.state != LB_OK) continue;
        const Hub_Module& sm = stored.module[slot];
        // A stored state other than LB_OK or EXCLUDED becomes EXCLUDED.
        m.state = (sm.state == LB_OK || sm.state == EXCLUDED) ? sm.state : EXCLUDED;
        if (m.state != LB_OK) continue;
        if (sm.num_ports == m.num_ports && sm.mod_type == m.mod_type) {
            for (int port = 1; port <= stored_num_ports(m); ++port) {
                const State st = sm.port[port].state;
                // Fresh ports that are not LB_OK keep their retrieved state; LB_OK ones follow the
                // stored port.
                if (m.port[port].state == LB_OK) m.port[port].state = st == LB_OK ? LB_OK : EXCLUDED;
            }
        } else {
            m.state = EXCLUDED;
            char text[96];
            std::snprintf(text, sizeof text, "Module in slot %d does not match configuration, excluding.", slot);
            if (messages) messages->push_back(text);
        }
    }
}

namespace {

std::string module_text(const Hub_Module& m) {
    if (m.mod_type == 0 || m.state == NON_EXISTANT) return "empty";
    return std::string(module_name(m.mod_type)) + " (" + std::to_string(stored_num_ports(m)) + " ports, " +
           display(lb_state, m.state) + ")";
}

std::string segment_text(const Hub_Segment& s) {
    const std::string name = stored_text(s.name);
    // A nameless segment reads "none" only when it is absent or undefined. A nameless one in any
    // other state reads "(no name)" with its state.
    if (name.empty() && (s.state == NON_EXISTANT || s.state == UNDEF)) return "none";
    return (name.empty() ? std::string("(no name)") : name) + " (" + display(lb_state, s.state) + ")";
}

}  // namespace

std::vector<std::string> ConfigDifferences(const Session_Data& before, const Session_Data& after) {
    std::vector<std::string> out;
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        const std::string a = segment_text(before.seg[seg]), b = segment_text(after.seg[seg]);
        if (a != b) out.push_back("segment " + std::to_string(seg) + ": " + a + ", now " + b);
    }
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& a = before.module[slot];
        const Hub_Module& b = after.module[slot];
        const std::string ta = module_text(a), tb = module_text(b);
        if (ta != tb) {
            out.push_back("slot " + std::to_string(slot) + ": " + ta + ", now " + tb);
            continue;
        }
        // Equal module texts include the same port count, so `a`'s count serves both. Ports are
        // listed only when the module was LB_OK.
        if (a.state != LB_OK) continue;
        for (int port = 1; port <= stored_num_ports(a); ++port) {
            if (a.port[port].state == b.port[port].state) continue;
            out.push_back("slot " + std::to_string(slot) + " port " + std::to_string(port) + ": " +
                          display(lb_state, a.port[port].state) + ", now " + display(lb_state, b.port[port].state));
        }
    }
    return out;
}
