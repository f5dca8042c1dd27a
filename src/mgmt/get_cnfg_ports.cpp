// Configuration retrieval, second half: the ports of each module and the
// chassis port table that ties them to the backplane.
#include <cstdio>
#include <cstring>
#include <vector>

#include "log/logf.h"
#include "mgmt/get_cnfg.h"
#include "mgmt/mod_info.h"
#include "mgmt/snmp/snmp.h"
#include "mgmt/util.h"
#include "model/display.h"

namespace {

// One ifTable row of a LAN switch's agent; row p describes port p.
struct Mib2_If_Tbl_Entry {
    uint8_t index;
    char descr[256];
    uint32_t descr_len;
    If_Type type;
    uint32_t speed;
    If_Oper_Status oper_status;
};

// One chasPort row. oper_stat is not walked; read_oper_stats fills it afterwards.
struct Chas_Port_Tbl_Entry {
    uint8_t index;
    uint8_t slot;
    Port_Seg_Type type;
    uint16_t st_sel;
    Port_Oper_Status oper_stat;
};

constexpr uint16_t kIfRows = 50;
// Chassis port indexes are stored as uint8_t port_tbl_ix, so every row number up to 200 fits.
constexpr uint16_t kChasPortRows = 200;
// Only 10 Mbit/s Ethernet interfaces become switch ports.
constexpr uint32_t kIfSpeed10M = 10000000;
// Column prefix of the erptr port table. read_erptr_entry appends a column number and the group to
// it.
constexpr const char* kErptrPortBase = "1.3.6.1.4.1.36.2.18.11.5.1.1.1.3.1.1";

// One entry of the erptr port table: port index and name of repeater port
// `inst` in group `group`.
void read_erptr_entry(Session_Data* p_sess, unsigned char slot, int group, uint16_t inst, char* name,
                      unsigned name_size) {
    char ix_name[64];
    char name_name[64];
    // For group 3 the two names are the prefix followed by .2.3 and by .3.3. Through the @R
    // argument, inst becomes the instance of both.
    std::snprintf(ix_name, sizeof ix_name, "%s.%s.%d", kErptrPortBase, "2", group);
    std::snprintf(name_name, sizeof name_name, "%s.%s.%d", kErptrPortBase, "3", group);
    Agent& a = p_sess->slot_agent[slot];
    uint8_t index = 0;
    uint32_t len = 0;
    name[0] = '\0';
    snmp_get("erptr port entry", &a.snmp_state, a.comm_str, "@R %1N %D", unsigned{inst}, ix_name, &index, name_name,
             name, name_size, &len);
    logf("%1d.%02d: erptr port index=%d name=[%s]", slot, group, index, name);
}

// chasPortOperStat of every present row, six rows to a request. A request
// with fewer rows left names the last one again: no absent row is ever asked
// for, so no answer is noSuchName.
void read_oper_stats(Session_Data* p_sess, Chas_Port_Tbl_Entry* t, int rows) {
    // Six columns per request. k carries on across iterations, so each pass picks the next six
    // present rows, and the loop ends once none are left.
    constexpr int kPerGet = 6;
    Agent& hub = p_sess->agent;
    int k = 1;
    while (true) {
        int ix[kPerGet];
        int n = 0;
        for (; k <= rows && n < kPerGet; ++k)
            if (t[k].index != 0) ix[n++] = k;
        if (n == 0) return;
        // Padding example: if rows 3, 7 and 9 are the last ones present, the request asks for 3,
        // 7, 9, 9, 9, 9, and only the first three answers are copied back.
        for (int i = n; i < kPerGet; ++i) ix[i] = ix[n - 1];
        Port_Oper_Status st[kPerGet] = {};
        snmp_get("chasPort table", &hub.snmp_state, hub.comm_str, "@R %eN @R %eN @R %eN @R %eN @R %eN @R %eN",
                 unsigned(ix[0]), "chasPortOperStat", &st[0], unsigned(ix[1]), "chasPortOperStat", &st[1],
                 unsigned(ix[2]), "chasPortOperStat", &st[2], unsigned(ix[3]), "chasPortOperStat", &st[3],
                 unsigned(ix[4]), "chasPortOperStat", &st[4], unsigned(ix[5]), "chasPortOperStat", &st[5]);
        for (int i = 0; i < n; ++i) t[ix[i]].oper_stat = st[i];
    }
}

// Port 0 is included, matching the 0..MAX_PORTS range of the slot table reset.
void all_ports_nonexistent(Hub_Module& m) {
    for (int p = 0; p <= MAX_PORTS; ++p) m.port[p].state = NON_EXISTANT;
}

}  // namespace

// Every port up to num_ports becomes LB_OK whatever name comes back. Its name is the entry of
// group p, instance 1, cut to 64 characters.
void get_erptr_tbl(Session_Data* p_sess, unsigned char slot) {
    Hub_Module& m = p_sess->module[slot];
    all_ports_nonexistent(m);
    for (int p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p) {
        char name[81];
        log_down();
        read_erptr_entry(p_sess, slot, p, 1, name, sizeof name);
        std::snprintf(m.port[p].name, sizeof m.port[p].name, "%.64s", name);
        m.port[p].state = LB_OK;
        log_up();
    }
}

// Works like get_erptr_tbl, but each group is read at instances 1 and 2, and build_FP_bank_name
// makes one port name from the pair.
void get_FP_erptr_tbl(Session_Data* p_sess, unsigned char slot) {
    Hub_Module& m = p_sess->module[slot];
    all_ports_nonexistent(m);
    for (int p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p) {
        char name1[81];
        char name2[81];
        log_down();
        read_erptr_entry(p_sess, slot, p, 1, name1, sizeof name1);
        read_erptr_entry(p_sess, slot, p, 2, name2, sizeof name2);
        char bank[64];
        build_FP_bank_name(name1, name2, bank);
        std::snprintf(m.port[p].name, sizeof m.port[p].name, "%s", bank);
        m.port[p].state = LB_OK;
        log_up();
    }
}

// In get_hub_data this runs between Slot_Agent_Open and its close, so the slot agent is open for
// the table read.
void get_mib2_if_tbl(Session_Data* p_sess, unsigned char slot) {
    std::vector<Mib2_If_Tbl_Entry> t(kIfRows + 1);
    Agent& a = p_sess->slot_agent[slot];
    snmp_get_table("mib2 If table", &a.snmp_state, a.comm_str, kIfRows, sizeof t[0], 4, "%1N %D %eN %4G %eN", "ifIndex",
                   &t[0].index, "ifDescr", t[0].descr, unsigned{sizeof t[0].descr}, &t[0].descr_len, "ifType",
                   &t[0].type, "ifSpeed", &t[0].speed, "ifOperStatus", &t[0].oper_status);
    log_down();
    logf("mib2 if table");
    logf("%2s  %20s  %5s  %9s  %4s", "ix", "descr", "type", "speed", "oper");
    logf("%.2s  %.20s  %.5s  %.9s  %.4s", LINE, LINE, LINE, LINE, LINE);
    for (int k = 1; k <= kIfRows; ++k) {
        const auto& r = t[k];
        if (r.index == 0) continue;
        logf("%2d  %20.20s  %5.5s  %9d  %4s", r.index, r.descr, display(if_type, r.type), static_cast<int>(r.speed),
             display(if_oper_status, r.oper_status));
    }
    log_up();

    Hub_Module& m = p_sess->module[slot];
    all_ports_nonexistent(m);
    // ifIndex p is taken as port p. Rows above num_ports or MAX_PORTS are dropped, and ports with
    // no row stay NON_EXISTANT.
    for (int p = 1; p <= kIfRows; ++p) {
        const auto& r = t[p];
        if (r.index == 0 || p > m.num_ports || p > MAX_PORTS) continue;
        Hub_Port& port = m.port[p];
        // A 10 Mbit/s Ethernet interface is LB_SWITCH when up and LB_BAD otherwise. Anything else,
        // an FDDI interface for example, is UNSUPPORTED, and get_chas_port_tbl then matches it
        // only with FDDI or qxbus rows.
        if (r.type == IF_TYPE_ETHERNET && r.speed == kIfSpeed10M) {
            std::snprintf(port.name, sizeof port.name, "%.64s", r.descr);
            port.state = r.oper_status == IF_OPER_STAT_UP ? LB_SWITCH : LB_BAD;
        } else {
            port.state = UNSUPPORTED;
        }
    }
}

// Assigns chassis port rows to modules by position. Rows come in index order, and per-slot
// counters decide which port, internal LAN or ThinWire count each row belongs to.
void get_chas_port_tbl(Session_Data* p_sess) {
    std::vector<Chas_Port_Tbl_Entry> t(kChasPortRows + 1);
    Agent& hub = p_sess->agent;
    // chasPortTable may be the last table of the chassis agent's view, and
    // an SNMPv1 agent answers a get-next past its last object with
    // noSuchName, which would end the retrieval. So the walk stops one
    // column short (the next object after chasPortSTsel is chasPortOperStat)
    // and the oper status of the rows found is read by gets.
    snmp_get_table("chasPort table", &hub.snmp_state, hub.comm_str, kChasPortRows, sizeof t[0], 6,
                   "%1N %1N %eN %2N", "chasPortIndex", &t[0].index, "chasPortSlot", &t[0].slot, "chasPortType",
                   &t[0].type, "chasPortSTsel", &t[0].st_sel);
    // Reads the status of the rows the walk found before any row is used.
    read_oper_stats(p_sess, t.data(), kChasPortRows);
    log_down();
    logf("%2s  %1s  %4s  %2s  %5s", "ix", "s", "type", "st", "op st");
    logf("%.2s  %.1s  %.4s  %.2s  %.5s", LINE, LINE, LINE, LINE, LINE);
    for (int k = 1; k <= kChasPortRows; ++k) {
        const auto& r = t[k];
        if (r.index == 0) continue;
        logf("%2d  %1d  %4.4s  %2d  %5.5s", r.index, r.slot, display(port_seg_type, r.type), r.st_sel,
             display(port_oper_status, r.oper_stat));
    }
    log_up();

    // Recomputed on every retrieval: moves are prohibited when more than one ThinWire port in the
    // chassis is connected.
    p_sess->prohibit_moves = 0;
    int thinwire = 0;
    // Per slot: rows met so far, next internal LAN, FDDI half seen, next
    // switch port to use.
    int rows_seen[MAX_SLOTS + 1] = {};
    int int_lan[MAX_SLOTS + 1];
    bool fddi_half[MAX_SLOTS + 1] = {};
    int next_port[MAX_SLOTS + 1];
    for (int s = 1; s <= MAX_SLOTS; ++s) {
        int_lan[s] = 1;
        // For a QXswitch, Ethernet and FDDI rows are matched from port 2 on; its port 1 is reached
        // only by a qxbus row.
        next_port[s] = module_family(p_sess->module[s].mod_type) == MOD_FAMILY_QXSWITCH ? 2 : 1;
    }

    for (int k = 1; k <= kChasPortRows; ++k) {
        const auto& r = t[k];
        if (r.index == 0) continue;
        const int s = r.slot;
        // The slot number is received data and indexes the per-slot arrays.
        if (s < 1 || s > MAX_SLOTS) {
            logf("chasPort %d: slot %d outside 1..%d, ignored.", k, s, MAX_SLOTS);
            continue;
        }
        Hub_Module& m = p_sess->module[s];
        const bool connected = r.oper_stat == PORT_OPER_STATUS_CONNECTED;
        const bool rptr_or_mux = module_isa_repeater(m.mod_type) || module_isa_muxswitch(m.mod_type);
        if (rptr_or_mux && m.state == LB_OK) {
            // A non-Ethernet row is skipped before it is counted, so it does not shift the
            // positions of that slot's later rows.
            if (r.type != PORT_SEG_TYPE_ETHERNET) {
                logf("chasPort %d: slot %d port of type %s, not Ethernet, ignored.", k, s,
                     display(port_seg_type, r.type));
                continue;
            }
            if (module_isa_repeater(m.mod_type)) {
                Hub_Port& port1 = m.port[1];
                // A repeater's first row is its ThinWire port, the next one
                // its backplane port.
                if (rows_seen[s] == 0) {
                    // Only the first Ethernet row of a repeater slot is ThinWire; a connected one
                    // adds to the chassis count.
                    if (connected) ++thinwire;
                } else if (connected) {
                    uint32_t mask = 0;
                    // A connected backplane row lets port 1 reach every segment whose flavour the
                    // module supports; a disconnected one reaches none.
                    if (module_can_do_imb6(m.mod_type)) mask |= p_sess->seg_imb6_mask;
                    if (module_can_do_imb2(m.mod_type)) mask |= p_sess->seg_imb2_mask;
                    port1.connectivity_mask = mask;
                } else {
                    port1.connectivity_mask = 0;
                }
                // Set for each row of the slot, so port 1 ends with the last row's index: rows 5
                // and 6 leave 6.
                port1.port_tbl_ix = static_cast<uint8_t>(k);
            } else {
                // The internal LANs' backplane ports come first, then the
                // ThinWire port.
                if (int_lan[s] <= module_num_intlans(m.mod_type) && int_lan[s] <= MAX_INT_LANS) {
                    if (connected) m.int_lan_bp_port_ix[int_lan[s]] = static_cast<uint8_t>(k);
                    ++int_lan[s];
                } else if (connected) {
                    ++thinwire;
                }
                // Cleared again on each row of the slot. The effect is that every port of the
                // module starts with no connectivity and no recent move.
                for (int p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p) {
                    m.port[p].connectivity_mask = 0;
                    m.port[p].mux_just_moved = 0;
                }
            }
            ++rows_seen[s];
        } else if (module_isa_switch(m.mod_type) && m.state == LB_SWITCH) {
            const int q = next_port[s];
            // A row for a port the module lacks, or one left NON_EXISTANT, is ignored without
            // advancing next_port.
            if (q > m.num_ports || q > MAX_PORTS || m.port[q].state == NON_EXISTANT) continue;
            if (r.type == PORT_SEG_TYPE_FDDI) {
                if (m.port[q].state != UNSUPPORTED) {
                    logf("chasPort %d: FDDI row for slot %d port %d, which is %s: ignored.", k, s, q,
                         display(lb_state, m.port[q].state));
                    continue;
                }
                // Two chassis ports make one FDDI interface.
                fddi_half[s] = !fddi_half[s];
                if (!fddi_half[s]) ++next_port[s];
            } else if (r.type == PORT_SEG_TYPE_ETHERNET) {
                // An Ethernet row must land on a port that get_mib2_if_tbl accepted as 10 Mbit/s
                // Ethernet.
                if (m.port[q].state != LB_SWITCH && m.port[q].state != LB_BAD) {
                    logf("chasPort %d: Ethernet row for slot %d port %d, which is %s: ignored.", k, s, q,
                         display(lb_state, m.port[q].state));
                    continue;
                }
                m.port[q].port_tbl_ix = static_cast<uint8_t>(k);
                ++next_port[s];
            } else if (r.type == PORT_SEG_TYPE_QXBUS) {
                // The qxbus row always goes to port 1 and does not advance next_port.
                if (m.port[1].state != UNSUPPORTED) {
                    logf("chasPort %d: qxbus row for slot %d, whose port 1 is %s: ignored.", k, s,
                         display(lb_state, m.port[1].state));
                    continue;
                }
                m.port[1].port_tbl_ix = static_cast<uint8_t>(k);
            }
        }
        // thinwire only grows, so once prohibit_moves is set it stays 1 for the rest of the walk.
        if (thinwire > 1) p_sess->prohibit_moves = 1;
    }
}
