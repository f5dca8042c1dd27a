#include "mgmt/do_moves.h"

#include "log/logf.h"
#include "mgmt/ExitSnmp.h"
#include "mgmt/chg_ctrs.h"
#include "mgmt/hub_ops.h"
#include "mgmt/mgmt_codes.h"
#include "mgmt/mod_info.h"
#include "mgmt/snmp/snmp.h"
#include "model/display.h"

namespace {

constexpr int kValidateReads = 100;
constexpr uint8_t kSinglePort = 255;

struct Conn_Row {
    uint8_t index, seg, port, next_port, es;
};

struct Assign_Row {
    uint8_t index, con_group, int_lan, es;
};

void read_conn_row(Session_Data* p_sess, unsigned char ix, Conn_Row* r) {
    *r = Conn_Row{};
    Agent& hub = p_sess->agent;
    log_down();
    snmp_get("chasConn table", &hub.snmp_state, hub.comm_str, "@R %1N %1N %1N %1N %1N", unsigned{ix}, "chasConnIndex",
             &r->index, "chasConnSegment", &r->seg, "chasConnPort", &r->port, "chasConnNextPort", &r->next_port,
             "chasConnES", &r->es);
    log_up();
}

void check_conn_row(const Conn_Row& r, unsigned char ix, unsigned char seg, unsigned char port) {
    if (r.index != ix || r.seg != seg || r.port != port || r.next_port != kSinglePort)
        mgmt_fail(MGMT_EXIT_CONN_ROW_DIFF,
                  "ERROR: do_moves: ConnTbl entry %d reads ix=%d seg=%d port=%d next=%d, expected ix=%d seg=%d "
                  "port=%d next=255.",
                  ix, r.index, r.seg, r.port, r.next_port, ix, seg, port);
}

void read_assign_row(Session_Data* p_sess, unsigned char slot, unsigned char ix, Assign_Row* r) {
    *r = Assign_Row{};
    Agent& a = p_sess->slot_agent[slot];
    log_down();
    snmp_get("pcomConAssign table", &a.snmp_state, a.comm_str, "@R %1N %1N %1N %1N", unsigned{ix},
             "pcomConAssignIndex", &r->index, "pcomConAssignConGrp", &r->con_group, "pcomConAssignIntLan",
             &r->int_lan, "pcomConAssignES", &r->es);
    log_up();
}

void check_assign_row(const Assign_Row& r, unsigned char ix, unsigned char con, unsigned char ilan) {
    if (r.index != ix || r.con_group != con || r.int_lan != ilan)
        mgmt_fail(MGMT_EXIT_ASSIGN_ROW_DIFF,
                  "ERROR: do_moves: pcomConAssignTbl entry %d reads ix=%d grp=%d ilan=%d, expected ix=%d grp=%d "
                  "ilan=%d.",
                  ix, r.index, r.con_group, r.int_lan, ix, con, ilan);
}

void check_valid(const char* table, unsigned char ix, uint8_t es) {
    if (es != ENTRY_STATUS_VALID)
        mgmt_fail(MGMT_EXIT_ROW_STATUS, "ERROR: do_moves: %s entry %d reads es=%s, expected es=%s.", table, ix,
                  display(entry_status, es), entry_status[ENTRY_STATUS_VALID]);
}

void verify_step(Session_Data* p_sess, const char* title) {
    logf("%s", title);
    log_down();
    verify_no_connectivity_changes(p_sess, 1);
    log_up();
}

[[noreturn]] void bad_move(unsigned char slot, unsigned char port, int cur, int next, const char* why) {
    mgmt_fail(MGMT_EXIT_BAD_MOVE, "ERROR: do_moves: move %d.%02d seg=%d --> seg=%d is not possible (%s).", slot, port,
              cur, next, why);
}

}  // namespace

unsigned char find_ilan(Session_Data* p_sess, unsigned char slot, unsigned char seg) {
    if (seg == 0 || slot < 1 || slot > MAX_SLOTS) return 0;
    const Hub_Module& m = p_sess->module[slot];
    for (unsigned char k = 1; k <= MAX_INT_LANS; ++k)
        if (m.seg_int_lan_conn_to[k] != 0 && m.seg_int_lan_conn_to[k] == seg) return k;
    return 0;
}

void move_bp_port(Session_Data* p_sess, unsigned char port_ix, unsigned char curr_seg, unsigned char curr_conn_ix,
                  unsigned char new_seg, unsigned char new_conn_ix) {
    Agent& hub = p_sess->agent;
    verify_step(p_sess, "verify no change in connectivity");

    logf("double-check existing ConnTbl entry is really there.");
    Conn_Row r;
    read_conn_row(p_sess, curr_conn_ix, &r);
    check_conn_row(r, curr_conn_ix, curr_seg, port_ix);
    check_valid("ConnTbl", curr_conn_ix, r.es);

    logf("create-req the new ConnTbl entry.");
    log_down();
    snmp_set("chasConn table", &hub.snmp_state, hub.comm_str, "@R %1N %1N %1N", unsigned{new_conn_ix}, "chasConnES",
             uint32_t{ENTRY_STATUS_CREATE_REQ}, "chasConnSegment", uint32_t{new_seg}, "chasConnPort",
             uint32_t{port_ix});
    log_up();

    logf("in one PDU, invalidate old, validate new.");
    log_down();
    snmp_set("chasConn table", &hub.snmp_state, hub.comm_str, "@R %1N @R %1N", unsigned{curr_conn_ix}, "chasConnES",
             uint32_t{ENTRY_STATUS_INVALID}, unsigned{new_conn_ix}, "chasConnES", uint32_t{ENTRY_STATUS_VALID});
    // Create, segment, port, invalidate, validate: five counted changes.
    p_sess->chas_conn_changes += 5;
    p_sess->chas_port_last_change = 0;
    log_up();

    logf("double-check new ConnTbl entry is really there.");
    bool valid = false;
    for (int i = 0; i < kValidateReads && !valid; ++i) {
        read_conn_row(p_sess, new_conn_ix, &r);
        check_conn_row(r, new_conn_ix, new_seg, port_ix);
        valid = r.es == ENTRY_STATUS_VALID;
    }
    if (!valid) mgmt_fail(MGMT_EXIT_CONN_NOT_VALID, "ERROR: do_moves: new ConnTbl entry would not validate.");

    verify_step(p_sess, "verify only our change in connectivity");
    logf("move completed.");
}

void move_mux_port(Session_Data* p_sess, unsigned char slot, unsigned char pcom_con_ix, unsigned char curr_ilan,
                   unsigned char curr_assign_ix, unsigned char new_ilan, unsigned char new_assign_ix) {
    Agent& a = p_sess->slot_agent[slot];
    verify_step(p_sess, "verify no change in connectivity");

    logf("double-check existing AssignTbl entry is really there.");
    Assign_Row r;
    read_assign_row(p_sess, slot, curr_assign_ix, &r);
    check_assign_row(r, curr_assign_ix, pcom_con_ix, curr_ilan);
    check_valid("pcomConAssignTbl", curr_assign_ix, r.es);

    logf("create-req the new AssignTbl entry.");
    log_down();
    snmp_set("pcomConAssign table", &a.snmp_state, a.comm_str, "@R %1N %1N %1N", unsigned{new_assign_ix},
             "pcomConAssignES", uint32_t{ENTRY_STATUS_CREATE_REQ}, "pcomConAssignIntLan", uint32_t{new_ilan},
             "pcomConAssignConGrp", uint32_t{pcom_con_ix});
    log_up();

    logf("in one PDU, invalidate old, validate new.");
    log_down();
    snmp_set("pcomConAssign table", &a.snmp_state, a.comm_str, "@R %1N @R %1N", unsigned{curr_assign_ix},
             "pcomConAssignES", uint32_t{ENTRY_STATUS_INVALID}, unsigned{new_assign_ix}, "pcomConAssignES",
             uint32_t{ENTRY_STATUS_VALID});
    // Create, invalidate, validate: three counted changes.
    p_sess->module[slot].pcom_con_config_changes += 3;
    log_up();

    logf("double-check new pcomConAssignTbl entry is really there.");
    bool valid = false;
    for (int i = 0; i < kValidateReads && !valid; ++i) {
        read_assign_row(p_sess, slot, new_assign_ix, &r);
        check_assign_row(r, new_assign_ix, pcom_con_ix, new_ilan);
        valid = r.es == ENTRY_STATUS_VALID;
    }
    if (!valid) mgmt_fail(MGMT_EXIT_ASSIGN_NOT_VALID, "ERROR: do_moves: new pcomConAssignTbl entry would not validate.");

    verify_step(p_sess, "verify only our change in connectivity");
    logf("move completed.");
}

void move_port(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char port) {
    Hub_Module& m = p_sess->module[slot];
    Hub_Port& hp = m.port[port];
    const unsigned char cur = p_load->module[slot].port[port].curr_seg;
    const unsigned char next = p_load->module[slot].port[port].new_seg;
    // The sample may come from a reading older than the session's state:
    // a move that no longer fits is refused before anything is sent.
    if (cur < 1 || cur > MAX_SEGS || p_sess->seg[cur].state != LB_OK)
        bad_move(slot, port, cur, next, "current segment does not participate");
    if (next < 1 || next > MAX_SEGS || p_sess->seg[next].state != LB_OK || next == cur)
        bad_move(slot, port, cur, next, "new segment does not participate");
    if (!(hp.connectivity_mask & seg_bit(next))) bad_move(slot, port, cur, next, "port cannot reach it");

    switch (module_family(m.mod_type)) {
    case MOD_FAMILY_REPEATER: {
        const unsigned char port_ix = hp.port_tbl_ix;
        const unsigned char old_row = hp.conn_tbl_ix;
        const unsigned char new_row = p_sess->first_unused_conn_ix;
        if (port_ix == 0 || old_row == 0 || new_row == 0 || new_row == old_row)
            bad_move(slot, port, cur, next, "no connection rows");
        logf("move bp %1d.%02d (port_ix=%d): seg=%d (conn_ix=%d) --> seg=%d (%d)", slot, port, port_ix, cur, old_row,
             next, new_row);
        log_down();
        move_bp_port(p_sess, port_ix, cur, old_row, next, new_row);
        log_up();
        // The row just freed is the next one to use.
        p_sess->first_unused_conn_ix = old_row;
        break;
    }
    case MOD_FAMILY_MUXSWITCH: {
        const unsigned char con = hp.pcom_con_ix;
        const unsigned char old_row = hp.assign_ix;
        const unsigned char new_row = m.first_unused_pcom_assign_ix;
        const unsigned char old_ilan = find_ilan(p_sess, slot, cur);
        const unsigned char new_ilan = find_ilan(p_sess, slot, next);
        if (con == 0 || old_row == 0 || new_row == 0 || new_row == old_row || old_ilan == 0 || new_ilan == 0)
            bad_move(slot, port, cur, next, "no assignment rows or internal LANs");
        logf("move mux %1d.%02d (pcom_con_ix=%d): seg=%d (ilan=%d)(assign_ix=%d) --> seg=%d (ilan=%d)(%d)", slot,
             port, con, cur, old_ilan, old_row, next, new_ilan, new_row);
        log_down();
        move_mux_port(p_sess, slot, con, old_ilan, old_row, new_ilan, new_row);
        log_up();
        hp.mux_just_moved = 1;
        m.first_unused_pcom_assign_ix = old_row;
        break;
    }
    default:
        bad_move(slot, port, cur, next, "module cannot move ports");
    }
}

void perform_moves(Session_Data* p_sess, Load_Data* p_load) {
    for (unsigned char slot = MAX_SLOTS; slot >= 1; --slot) {
        const Hub_Module& m = p_sess->module[slot];
        if (m.state != LB_OK) continue;
        for (unsigned char port = 1; port <= m.num_ports && port <= MAX_PORTS; ++port)
            if (m.port[port].state == LB_OK && p_load->module[slot].port[port].new_seg != 0)
                move_port(p_sess, p_load, slot, port);
    }
}
