// Load retrieval, counter readers: the repeater-port counters of repeaters,
// port-switching and FP modules, and the interface counters of the LAN
// switch ports that measure the segments.
#include <cstdio>
#include <vector>

#include "alg/lb_load.h"
#include "log/logf.h"
#include "mgmt/get_load.h"
#include "mgmt/mod_info.h"
#include "mgmt/snmp/snmp.h"
#include "model/display.h"

namespace {

// Reads traffic counters over SNMP from each hub module's agent and turns two readings in a row
// into loads per port or per segment. The repeater readers (MUX, TMM, FP) fetch sysUpTime and
// frame and octet counters through read_counters and pass them to port_reading. port_reading
// computes the load against the previous sample kept in the session, logs it, and stores the new
// sample as the next baseline. get_seg_loads fetches a switch's whole interface table in one call
// and does the same for each segment that a switch port carries. Every reading also updates the
// shared Load_Reading with the shortest interval and whether any agent restarted.
struct If_Tbl_Entry {
    uint16_t instance;
    uint32_t in_octets;
    uint32_t in_Ucast_pkts;
    uint32_t in_NUcast_pkts;
    uint32_t out_octets;
    uint32_t out_Ucast_pkts;
    uint32_t out_NUcast_pkts;
};

// Rows of the interface table that are examined, indexed from 1 to kIfRows, each row index also
// being taken as the port number.
constexpr uint16_t kIfRows = 50;
// Base name of the per-port counters: get_MUX_port_loads appends column 3 for frames or 4 for
// octets, then the port number, so port 2's frame counter is the base followed by ".3.2".
constexpr const char* kRptrPortBase = "1.3.6.1.2.1.22.2.3.1.1";

// The "%.Ns" formats cut the same LINE text to each column's width, so the rule row lines up under
// the headings above it.
void log_port_header(const char* title_format, uint8_t mod_type) {
    logf(title_format, module_name(mod_type));
    logf("%2s  %11s  %11s  %11s  %7s  %5s  %11s  %11s  %3s", "P", "SysUpTime", "Frames", "Octets", "Seconds", "Load",
         "DeltaFrames", "DeltaOctets", "Seg");
    logf("%.2s  %.11s  %.11s  %.11s  %.7s  %.5s  %.11s  %.11s  %.3s", LINE, LINE, LINE, LINE, LINE, LINE, LINE, LINE,
         LINE);
}

enum class Kind { Mux, Group };

// Keeps the smallest tick interval of this round. The first timed reading sets it whatever
// min_ticks held before: readings of 1000 then 950 ticks leave 950.
void note_interval(Load_Reading* reading, uint32_t ticks) {
    if (!reading->timed || ticks < reading->min_ticks) reading->min_ticks = ticks;
    reading->timed = 1;
}

// One port's (or bank's, or repeater's) reading: computes and logs its load
// and keeps the counters; notes its interval, or its agent's restart.
void port_reading(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, int p, unsigned char calc,
                  uint32_t t, uint32_t frames, uint32_t octets, bool just_moved_rule, Load_Reading* reading) {
    Hub_Port& port = p_sess->module[slot].port[p];
    Load_Port& lp = p_load->module[slot].port[p];
    // Without calc the sample is only logged and kept as a baseline; no load is set.
    if (!calc) {
        logf("%2d  %11u  %11u  %11u", p, t, frames, octets);
    } else if (t < port.prv_sys_time) {
        // The module's sysUpTime went back: its agent restarted and the
        // counters began again, so there is no difference to take.
        logf("%1d.%02d: agent restarted (SysUpTime %u after %u): load 0 for this reading.", slot, p, t,
             port.prv_sys_time);
        lp.load = 0.0f;
        port.mux_just_moved = 0;
        // The flag is only raised from 0, so any other nonzero value already there is left as it
        // is.
        if (reading->restarted == 0) reading->restarted = 1;
    } else {
        float load = calculate_port_load(port.prv_sys_time, port.prv_rdbl_frames, port.prv_rdbl_octets, t, frames,
                                         octets);
        // Only MUX ports pass true here. prv_load is updated only on ordinary readings, so the
        // load carried across a move is the one from the last reading before it.
        if (just_moved_rule) {
            // Counters across an internal-LAN move mean nothing: the port
            // keeps the load it had before, for one reading.
            if (port.mux_just_moved) {
                load = port.prv_load;
                port.mux_just_moved = 0;
            } else {
                port.prv_load = load;
            }
        } else {
            // The other module types clear the flag, so a stale flag can never apply to them.
            port.mux_just_moved = 0;
        }
        lp.load = load;
        // dt is the sysUpTime difference in ticks, logged as seconds by dividing by 100: 3000
        // ticks are logged as 30.00.
        const uint32_t dt = counter_diff(port.prv_sys_time, t);
        note_interval(reading, dt);
        logf("%2d  %11u  %11u  %11u  %7.2f  %5.2f  %11u  %11u  %3u", p, t, frames, octets, dt / 100.0,
             static_cast<double>(load), counter_diff(port.prv_rdbl_frames, frames),
             counter_diff(port.prv_rdbl_octets, octets), static_cast<unsigned>(lp.curr_seg));
    }
    // The baseline is stored on every path, including a restart and a run without calc, so the
    // next reading takes its differences against this sample.
    port.prv_sys_time = t;
    port.prv_rdbl_frames = frames;
    port.prv_rdbl_octets = octets;
}

// One GET fetches sysUpTime at instance 0 and the two counters at instance inst. The two log_down
// calls nest the SNMP logging two levels under the port table, and the two log_up calls restore
// the level.
void read_counters(Session_Data* p_sess, unsigned char slot, const char* comment, uint16_t inst,
                   const char* frames_name, const char* octets_name, uint32_t* t, uint32_t* frames,
                   uint32_t* octets) {
    Agent& a = p_sess->slot_agent[slot];
    log_down();
    log_down();
    snmp_get(comment, &a.snmp_state, a.comm_str, "@R %4T  @R %4C %4C", 0u, "sysUpTime", t, unsigned{inst},
             frames_name, frames, octets_name, octets);
    log_up();
    log_up();
}

}  // namespace

void get_MUX_port_loads(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char calc,
                        Load_Reading* reading) {
    const Hub_Module& m = p_sess->module[slot];
    log_port_header("MUXswitch data,  %s", m.mod_type);
    // The loop stops at whichever of num_ports and MAX_PORTS is smaller, so the port arrays are
    // never indexed past their bounds.
    for (int p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p) {
        char frames_name[64];
        char octets_name[64];
        std::snprintf(frames_name, sizeof frames_name, "%s.%s.%d", kRptrPortBase, "3", p);
        std::snprintf(octets_name, sizeof octets_name, "%s.%s.%d", kRptrPortBase, "4", p);
        uint32_t t = 0, frames = 0, octets = 0;
        read_counters(p_sess, slot, "Repeater Monitor Port values", 1, frames_name, octets_name, &t, &frames, &octets);
        port_reading(p_sess, p_load, slot, p, calc, t, frames, octets, true, reading);
    }
}

void get_TMM_port_loads(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char calc,
                        Load_Reading* reading) {
    const Hub_Module& m = p_sess->module[slot];
    log_port_header("Repeater data,  %s", m.mod_type);
    uint32_t t = 0, frames = 0, octets = 0;
    // The repeater's group totals stand for the whole module and are recorded as port 1.
    read_counters(p_sess, slot, "Repeater Monitor Group scalars", 1, "rptrGrpTotFrames", "rptrGrpTotOctets", &t,
                  &frames, &octets);
    port_reading(p_sess, p_load, slot, 1, calc, t, frames, octets, false, reading);
}

void get_FP_port_loads(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char calc,
                       Load_Reading* reading) {
    const Hub_Module& m = p_sess->module[slot];
    log_port_header("MUXswitch data,  %s", m.mod_type);
    // Port p reads repeater group p, with the same bound as the MUX loop.
    for (int p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p) {
        uint32_t t = 0, frames = 0, octets = 0;
        // A bank's two ports are one repeater group.
        read_counters(p_sess, slot, "Repeater Monitor Group scalars", static_cast<uint16_t>(p), "rptrGrpTotFrames",
                      "rptrGrpTotOctets", &t, &frames, &octets);
        port_reading(p_sess, p_load, slot, p, calc, t, frames, octets, false, reading);
    }
}

void get_seg_loads(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char calc,
                   Load_Reading* reading) {
    Hub_Module& m = p_sess->module[slot];
    Agent& a = p_sess->slot_agent[slot];
    // The vector is zero-initialised, so any row the table fetch leaves unfilled has instance 0
    // and is skipped by both loops below.
    std::vector<If_Tbl_Entry> t(kIfRows + 1);
    uint32_t now = 0;
    log_down();
    log_down();
    // One sysUpTime serves every segment of this switch in this reading.
    snmp_get("Switch SysUpTime", &a.snmp_state, a.comm_str, "@R %4T", 0u, "sysUpTime", &now);
    snmp_get_table("Switch Mib2 If table", &a.snmp_state, a.comm_str, kIfRows, sizeof t[0], 3,
                   "@W %4C %4C %4C %4C %4C %4C", &t[0].instance, "ifInOctets", &t[0].in_octets, "ifInUcastPkts",
                   &t[0].in_Ucast_pkts, "ifInNUcastPkts", &t[0].in_NUcast_pkts, "ifOutOctets", &t[0].out_octets,
                   "ifOutUcastPkts", &t[0].out_Ucast_pkts, "ifOutNUcastPkts", &t[0].out_NUcast_pkts);
    log_up();
    log_up();

    logf("Switch port data,  %s  time=%u", module_name(m.mod_type), now);
    logf("%2s  %11s  %11s  %11s  %11s  %11s  %11s", "P", "in octets", "in Ucast", "in NUcast", "out octets",
         "out Ucast", "out NUcast");
    logf("%.2s  %.11s  %.11s  %.11s  %.11s  %.11s  %.11s", LINE, LINE, LINE, LINE, LINE, LINE, LINE);
    for (int k = 1; k <= kIfRows; ++k) {
        const auto& r = t[k];
        if (r.instance == 0) continue;
        logf("%2d  %11u  %11u  %11u  %11u  %11u  %11u", r.instance, r.in_octets, r.in_Ucast_pkts, r.in_NUcast_pkts,
             r.out_octets, r.out_Ucast_pkts, r.out_NUcast_pkts);
    }

    const bool qx = module_family(m.mod_type) == MOD_FAMILY_QXSWITCH;
    for (int p = 1; p <= kIfRows; ++p) {
        const auto& r = t[p];
        // Only ports in the switching state that lie within the module's port count are used.
        if (r.instance == 0 || p > m.num_ports || p > MAX_PORTS || m.port[p].state != LB_SWITCH) continue;
        const uint8_t n = p_load->module[slot].port[p].curr_seg;
        // Segment numbers run from 1 to MAX_SEGS; 0 means the port carries no segment.
        if (n == 0 || n > MAX_SEGS) continue;
        Hub_Segment& seg = p_sess->seg[n];
        // The first qualifying port on a segment wins. load_calculated keeps a second port on the
        // same segment from measuring it again in this pass.
        if (seg.state != LB_OK || seg.load_calculated) continue;
        if (qx) {
            // A QXswitch's counters do not measure the segment: the loads
            // of this reading become the sums of the port loads.
            p_sess->disp_seg_as_load = 1;
        } else if (calc) {
            // A sysUpTime lower than the stored one means the switch restarted and its counters
            // began again.
            if (now < seg.prv_sys_time) {
                logf("port %2d: switch in slot %d restarted (SysUpTime %u after %u): segment %d load 0 for this "
                     "reading.",
                     p, slot, now, seg.prv_sys_time, n);
                p_load->seg[n].load = 0.0f;
                if (reading->restarted == 0) reading->restarted = 1;
            } else {
                note_interval(reading, counter_diff(seg.prv_sys_time, now));
                float load = calculate_seg_load(seg.prv_sys_time, seg.prv_in_octets, seg.prv_in_Ucast,
                                                seg.prv_in_NUcast, seg.prv_out_octets, seg.prv_out_Ucast,
                                                seg.prv_out_NUcast, now, r.in_octets, r.in_Ucast_pkts,
                                                r.in_NUcast_pkts, r.out_octets, r.out_Ucast_pkts, r.out_NUcast_pkts);
                p_load->seg[n].load = load;
                // These sums of in and out differences are only logged: 100 unicast packets in and
                // 50 out show as U=150.
                const uint32_t ucast = counter_diff(seg.prv_in_Ucast, r.in_Ucast_pkts) +
                                       counter_diff(seg.prv_out_Ucast, r.out_Ucast_pkts);
                const uint32_t nucast = counter_diff(seg.prv_in_NUcast, r.in_NUcast_pkts) +
                                        counter_diff(seg.prv_out_NUcast, r.out_NUcast_pkts);
                const uint32_t octets = counter_diff(seg.prv_in_octets, r.in_octets) +
                                        counter_diff(seg.prv_out_octets, r.out_octets);
                logf("port %2d: %5.1f  (sec=%6.1f U=%7u NU=%7u oct=%9u)  seg=%2d", p, static_cast<double>(load),
                     counter_diff(seg.prv_sys_time, now) / 100.0, ucast, nucast, octets, n);
            }
        }
        // The baseline is stored even for a QXswitch or without calc, and the segment is marked as
        // done for this pass.
        seg.prv_sys_time = now;
        seg.prv_in_octets = r.in_octets;
        seg.prv_in_Ucast = r.in_Ucast_pkts;
        seg.prv_in_NUcast = r.in_NUcast_pkts;
        seg.prv_out_octets = r.out_octets;
        seg.prv_out_Ucast = r.out_Ucast_pkts;
        seg.prv_out_NUcast = r.out_NUcast_pkts;
        seg.load_calculated = 1;
    }
}
