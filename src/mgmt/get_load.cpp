/*
 * Reads one traffic sample from a hub: first where every port sits, then the counters that become
 * loads. get_chas_conn_tbl walks the chassis connection rows and, through found_bp_port and
 * found_int_lan_bp_port, maps each chassis port index to a slot and port or to an internal LAN.
 * get_pcom_assign_tbl then puts port-switching module ports on the segment their internal LAN was
 * found on, so it must run after the connection table. get_load_data drives both, hands each
 * working slot to its family's counter reader, checks connectivity again, and may rebuild segment
 * loads from port loads.
 */
#include "mgmt/get_load.h"

#include <cstring>
#include <vector>

#include "log/logf.h"
#include "mgmt/ExitSnmp.h"
#include "mgmt/chg_ctrs.h"
#include "mgmt/hub_ops.h"
#include "mgmt/mgmt_codes.h"
#include "mgmt/mod_info.h"
#include "mgmt/snmp/snmp.h"
#include "mgmt/util.h"
#include "model/display.h"

namespace {

// One chasConn row as snmp_get_table fills it: the field addresses of element 0 and the element
// size are passed, so the fields' order and widths must follow the format's five conversions.
struct Chas_Conn_Tbl_Entry {
    uint8_t index;
    uint8_t seg;
    uint8_t port;
    uint8_t next_port;
    Entry_Status es;
};

// One pcomConAssign row, filled the same way from four conversions.
struct Pcom_Assign_Entry {
    uint8_t index;
    uint8_t con_group;
    uint8_t int_lan;
    Entry_Status es;
};

// Rows asked of each table; the vectors hold one element more because the loops read elements 1
// through these counts.
constexpr uint16_t kConnRows = 100;
constexpr uint16_t kAssignRows = 50;
constexpr uint8_t kSinglePort = 255;  // chasConnNextPort of a row that carries one port

// A module in either of these two states counts as participating; the port checks below use the
// same pair.
bool working(const Hub_Module& m) { return m.state == LB_OK || m.state == LB_SWITCH; }

}  // namespace

bool found_bp_port(Session_Data* p_sess, unsigned char port_tbl_ix, unsigned char* slot, unsigned char* port) {
    *slot = 0;
    *port = 0;
    // A zero index is refused before the scan, so ports whose own port_tbl_ix is 0 can never be
    // matched.
    if (port_tbl_ix == 0) return false;
    // Slots are scanned from MAX_SLOTS down and ports upward, so when two ports share an index the
    // highest slot's lowest port wins.
    for (unsigned char s = MAX_SLOTS; s >= 1; --s) {
        const Hub_Module& m = p_sess->module[s];
        if (!working(m)) continue;
        for (unsigned char p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p) {
            const Hub_Port& hp = m.port[p];
            if ((hp.state == LB_OK || hp.state == LB_SWITCH) && hp.port_tbl_ix == port_tbl_ix) {
                *slot = s;
                *port = p;
                return true;
            }
        }
    }
    return false;
}

bool found_int_lan_bp_port(Session_Data* p_sess, unsigned char port_tbl_ix, unsigned char* slot,
                           unsigned char* int_lan) {
    *slot = 0;
    *int_lan = 0;
    if (port_tbl_ix == 0) return false;
    for (unsigned char s = MAX_SLOTS; s >= 1; --s) {
        const Hub_Module& m = p_sess->module[s];
        // Unlike found_bp_port, only LB_OK counts here, and only port-switching modules; internal
        // LANs 1..MAX_INT_LANS are scanned whatever the module's own count.
        if (m.state != LB_OK || !module_isa_muxswitch(m.mod_type)) continue;
        for (unsigned char k = 1; k <= MAX_INT_LANS; ++k) {
            if (m.int_lan_bp_port_ix[k] == port_tbl_ix) {
                *slot = s;
                *int_lan = k;
                return true;
            }
        }
    }
    return false;
}

void get_chas_conn_tbl(Session_Data* p_sess, Load_Data* p_load) {
    std::vector<Chas_Conn_Tbl_Entry> t(kConnRows + 1);
    Agent& hub = p_sess->agent;
    snmp_get_table("chasConn table", &hub.snmp_state, hub.comm_str, kConnRows, sizeof t[0], 5, "%1N %1N %1N %1N %eN",
                   "chasConnIndex", &t[0].index, "chasConnSegment", &t[0].seg, "chasConnPort", &t[0].port,
                   "chasConnNextPort", &t[0].next_port, "chasConnES", &t[0].es);
    log_down();
    logf("chasConn table");
    logf("%2s  %3s  %4s  %4s  %2s", "ix", "seg", "port", "next", "es");
    logf("%.2s  %.3s  %.4s  %.4s  %.2s", LINE, LINE, LINE, LINE, LINE);
    bool any = false;
    for (int k = 1; k <= kConnRows; ++k) {
        const auto& r = t[k];
        if (r.index == 0) continue;
        any = true;
        logf("%2d  %3d  %4d  %4d  %2.2s", r.index, r.seg, r.port, r.next_port, display(entry_status, r.es));
    }
    if (!any) logf("<table is empty>");
    log_up();

    // When all 100 rows are in use no element is empty, and first_unused_conn_ix keeps whatever it
    // held before.
    for (int k = 1; k <= kConnRows; ++k) {
        if (t[k].index == 0) {
            p_sess->first_unused_conn_ix = static_cast<uint8_t>(k);
            break;
        }
    }
    for (int k = 1; k <= kConnRows; ++k) {
        const auto& r = t[k];
        // Only valid rows whose next port is kSinglePort place a port; rows in any other status,
        // or that carry a next port, are passed over.
        if (r.index == 0 || r.es != ENTRY_STATUS_VALID || r.next_port != kSinglePort) continue;
        // Segment numbers come from the hub and index seg[], so they are checked first; e.g.
        // segment 0 or MAX_SEGS+1 is logged and skipped.
        if (r.seg < 1 || r.seg > MAX_SEGS) {
            logf("chasConn %d: segment %d outside 1..%d, ignored.", k, r.seg, MAX_SEGS);
            continue;
        }
        // A row on a segment that is not LB_OK places nothing, so its port keeps the curr_seg
        // already in the sample.
        if (p_sess->seg[r.seg].state != LB_OK) continue;
        unsigned char slot = 0;
        unsigned char port = 0;
        // Example: row 7 with segment 3 and port 12 puts the participating port whose port_tbl_ix
        // is 12 on segment 3 in the sample and records 7 as that port's connection row in the
        // session.
        if (found_bp_port(p_sess, r.port, &slot, &port)) {
            p_load->module[slot].port[port].curr_seg = r.seg;
            p_sess->module[slot].port[port].conn_tbl_ix = static_cast<uint8_t>(k);
        }
        unsigned char ilan = 0;
        // The same chassis port index is tried again as an internal LAN; this call overwrites
        // slot, which is why the port branch above finishes using it first.
        if (found_int_lan_bp_port(p_sess, r.port, &slot, &ilan)) {
            Hub_Module& m = p_sess->module[slot];
            uint8_t& conn_to = m.seg_int_lan_conn_to[ilan];
            // The first sighting records the internal LAN's segment and adds that segment's bit to
            // the connectivity mask of each of the module's ports; a row naming the recorded
            // segment again changes nothing, and one naming another calls mgmt_fail with
            // MGMT_EXIT_MUX_ASSIGNMENT.
            if (conn_to == 0) {
                conn_to = r.seg;
                for (int p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p) m.port[p].connectivity_mask |= seg_bit(r.seg);
            } else if (conn_to != r.seg) {
                // Someone else moved the internal LAN: the recorded
                // assignments no longer say where its ports are.
                mgmt_fail(MGMT_EXIT_MUX_ASSIGNMENT, "ERROR: get_chas_conn_tbl: slot %d int lan connenction changed!",
                          slot);
            }
        }
    }
}

// Reads from the slot's own agent, not the hub agent, and needs get_chas_conn_tbl to have recorded
// the segments of the module's internal LANs.
void get_pcom_assign_tbl(Session_Data* p_sess, Load_Data* p_load, unsigned char slot) {
    std::vector<Pcom_Assign_Entry> t(kAssignRows + 1);
    Agent& a = p_sess->slot_agent[slot];
    snmp_get_table("pcomConAssign table", &a.snmp_state, a.comm_str, kAssignRows, sizeof t[0], 4, "%1N %1N %1N %eN",
                   "pcomConAssignIndex", &t[0].index, "pcomConAssignConGrp", &t[0].con_group, "pcomConAssignIntLan",
                   &t[0].int_lan, "pcomConAssignES", &t[0].es);
    log_down();
    logf("pcomConAssign table");
    logf("%2s  %7s  %7s  %2s", "ix", "con grp", "int lan", "es");
    logf("%.2s  %.7s  %.7s  %.2s", LINE, LINE, LINE, LINE);
    for (int k = 1; k <= kAssignRows; ++k) {
        const auto& r = t[k];
        if (r.index == 0) continue;
        logf("%2d  %7d  %7d  %2.2s", r.index, r.con_group, r.int_lan, display(entry_status, r.es));
    }
    log_up();

    Hub_Module& m = p_sess->module[slot];
    for (int k = 1; k <= kAssignRows; ++k) {
        if (t[k].index == 0) {
            // As for the connection table, a full table leaves first_unused_pcom_assign_ix
            // unchanged.
            m.first_unused_pcom_assign_ix = static_cast<uint8_t>(k);
            break;
        }
    }
    for (int k = 1; k <= kAssignRows; ++k) {
        const auto& r = t[k];
        if (r.index == 0 || r.es != ENTRY_STATUS_VALID) continue;
        // Group and internal LAN numbers index port[] and seg_int_lan_conn_to[], so both are
        // checked first; e.g. group 0 or internal LAN MAX_INT_LANS+1 is logged and skipped.
        if (r.con_group < 1 || r.con_group > MAX_PORTS || r.int_lan < 1 || r.int_lan > MAX_INT_LANS) {
            logf("pcomConAssign %d.%d: group %d, internal LAN %d out of range, ignored.", slot, k, r.con_group,
                 r.int_lan);
            continue;
        }
        // Example: row 4 with group 5 and internal LAN 2, that LAN recorded on segment 3, puts
        // port 5 on segment 3 and records 4 as its assignment row; a LAN with no recorded segment
        // gives curr_seg 0.
        p_load->module[slot].port[r.con_group].curr_seg = m.seg_int_lan_conn_to[r.int_lan];
        m.port[r.con_group].assign_ix = static_cast<uint8_t>(k);
    }
}

void get_load_data(Session_Data* p_sess, Load_Data* p_load, unsigned char calc, Load_Reading* reading) {
    Load_Reading local{};
    // A caller passing null still gets the restart handling below, through a local reading that is
    // then discarded.
    Load_Reading* r = reading ? reading : &local;
    *r = Load_Reading{};
    // Every figure of the sample comes from this reading; only its time,
    // set by the owner, is kept.
    const int32_t time = p_load->time;
    // Clearing the sample leaves curr_seg 0 for every port no row places, and load 0 for every
    // port no reader sets.
    std::memset(p_load, 0, sizeof *p_load);
    p_load->time = time;
    // Cleared before the readers run; if it is set once they finish, segment loads are rebuilt
    // from port loads below.
    p_sess->disp_seg_as_load = 0;

    logf("verify no change in connectivity");
    log_down();
    bool hub_restarted = false;
    // Only this first check can report a hub restart, which marks the whole reading
    // LOAD_HUB_RESTARTED.
    verify_no_connectivity_changes(p_sess, calc, &hub_restarted);
    if (hub_restarted) r->restarted = LOAD_HUB_RESTARTED;
    log_up();

    logf("determine current connectivity");
    log_down();
    get_chas_conn_tbl(p_sess, p_load);
    log_up();

    logf("for participating MUXswitches, get pcomConAssign table");
    log_down();
    // Assignment tables are read only for working port-switching modules, after the connection
    // table whose internal LAN segments they need.
    for (unsigned char slot = MAX_SLOTS; slot >= 1; --slot) {
        const Hub_Module& m = p_sess->module[slot];
        if (working(m) && module_isa_muxswitch(m.mod_type)) get_pcom_assign_tbl(p_sess, p_load, slot);
    }
    log_up();

    logf("get segment & port loads");
    log_down();
    // Each segment's load_calculated is reset before any reader runs.
    for (int n = 1; n <= MAX_SEGS; ++n) p_sess->seg[n].load_calculated = 0;
    for (unsigned char slot = MAX_SLOTS; slot >= 1; --slot) {
        const Hub_Module& m = p_sess->module[slot];
        if (!working(m)) continue;
        logf("\n  slot %d", slot);
        log_down();
        // Repeaters and port-switching modules have per-port readers, FP types their own; the two
        // switch families read segment loads with the slot's agent held open just around the call;
        // any other family is skipped.
        switch (module_family(m.mod_type)) {
        case MOD_FAMILY_REPEATER:
            get_TMM_port_loads(p_sess, p_load, slot, calc, r);
            break;
        case MOD_FAMILY_MUXSWITCH:
            if (module_isa_FP(m.mod_type))
                get_FP_port_loads(p_sess, p_load, slot, calc, r);
            else
                get_MUX_port_loads(p_sess, p_load, slot, calc, r);
            break;
        case MOD_FAMILY_ZELSWITCH:
        case MOD_FAMILY_QXSWITCH: {
            Slot_Agent_Open own(p_sess, slot);
            get_seg_loads(p_sess, p_load, slot, calc, r);
            own.close();
            break;
        }
        default:
            break;
        }
        log_up();
    }
    log_up();

    logf("verify again no change in connectivity");
    log_down();
    // The second check, with 1 in place of calc and no restart flag, brackets the counter reads
    // together with the first one.
    verify_no_connectivity_changes(p_sess, 1);
    log_up();

    // Example: two LB_OK ports of LB_OK modules on segment 2 with loads 10.5 and 4.0 give segment
    // 2 a load of 14.5; ports or modules in LB_SWITCH are left out, and segments not LB_OK keep 0.
    if (p_sess->disp_seg_as_load) {
        for (int n = 1; n <= MAX_SEGS; ++n) {
            if (p_sess->seg[n].state != LB_OK) continue;
            float sum = 0.0f;
            for (int slot = MAX_SLOTS; slot >= 1; --slot) {
                const Hub_Module& m = p_sess->module[slot];
                if (m.state != LB_OK) continue;
                for (int p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p)
                    if (m.port[p].state == LB_OK && p_load->module[slot].port[p].curr_seg == n)
                        sum += p_load->module[slot].port[p].load;
            }
            p_load->seg[n].load = sum;
        }
    }

    if (r->restarted) {
        // Counters begun again from zero make the wrap rule produce absurd
        // differences; half a picture would drive moves just as wrongly. The
        // reading counts as a new start: every load 0, so no port can be
        // chosen to move, and the new counters are the next reading's base.
        logf("agent restart seen: loads of this reading set to 0, no moves from it.");
        // Zeroing covers every slot and port up to the array bounds, not only participating ones,
        // and comes after the summing so segment sums are overwritten too.
        for (int slot = 1; slot <= MAX_SLOTS; ++slot)
            for (int p = 1; p <= MAX_PORTS; ++p) p_load->module[slot].port[p].load = 0.0f;
        for (int n = 1; n <= MAX_SEGS; ++n) p_load->seg[n].load = 0.0f;
    }
}
