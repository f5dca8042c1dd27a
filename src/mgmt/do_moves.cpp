/*
 * Moves hub ports between segments over SNMP, row by row, and re-reads the hub after a failed
 * move. perform_moves lists the wanted moves from a load sample and hands each to move_port, which
 * checks it against the session and calls move_bp_port for a repeater or move_mux_port for a
 * port-switching module. Each of those checks the change counters, creates a new row, then
 * invalidates the old and validates the new in one request, and checks the counters again. The
 * stage and rows kept in each Move_Entry let resync_after_failed_moves settle a move cut short.
 */
#include "mgmt/do_moves.h"

#include <functional>

#include "log/logf.h"
#include "mgmt/ExitSnmp.h"
#include "mgmt/chg_ctrs.h"
#include "mgmt/get_load.h"
#include "mgmt/hub_ops.h"
#include "mgmt/mgmt_codes.h"
#include "mgmt/mod_info.h"
#include "mgmt/snmp/snmp.h"
#include "mgmt/snmp/snmp_codes.h"
#include "model/display.h"
#include "worker/report.h"

namespace {

// The most reads of a new row while waiting for it to turn valid after the switch.
constexpr int kValidateReads = 100;
// check_conn_row accepts a ConnTbl row only when its next_port reads this value.
constexpr uint8_t kSinglePort = 255;

struct Conn_Row {
    uint8_t index, seg, port, next_port, es;
};

struct Assign_Row {
    uint8_t index, con_group, int_lan, es;
};

// Starts from zeros so that a read cut off by noSuchName leaves no values of an earlier row; the
// request is logged one level down.
void read_conn_row(Session_Data* p_sess, unsigned char ix, Conn_Row* r) {
    *r = Conn_Row{};
    Agent& hub = p_sess->agent;
    log_down();
    snmp_get("chasConn table", &hub.snmp_state, hub.comm_str, "@R %1N %1N %1N %1N %1N", unsigned{ix}, "chasConnIndex",
             &r->index, "chasConnSegment", &r->seg, "chasConnPort", &r->port, "chasConnNextPort", &r->next_port,
             "chasConnES", &r->es);
    log_up();
}

// The row, or false when the agent has none of that index (noSuchName).
bool read_conn_row_if_present(Session_Data* p_sess, unsigned char ix, Conn_Row* r) {
    const bool there = snmp_escape_no_such_name([&] { read_conn_row(p_sess, ix, r); });
    if (!there) logf("ConnTbl entry %d: none.", ix);
    return there;
}

// Checks identity only; the status is left to check_valid, since the polling after a switch reads
// a new row that may still be under creation.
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

bool read_assign_row_if_present(Session_Data* p_sess, unsigned char slot, unsigned char ix, Assign_Row* r) {
    const bool there = snmp_escape_no_such_name([&] { read_assign_row(p_sess, slot, ix, r); });
    if (!there) logf("pcomConAssignTbl entry %d: none.", ix);
    return there;
}

// As check_conn_row, for the group and internal LAN of an assignment row.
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

// Compares with the session's recorded counters and no restart allowance: any difference, counters
// going back included, ends the worker.
void verify_step(Session_Data* p_sess, const char* title) {
    logf("%s", title);
    log_down();
    verify_no_connectivity_changes(p_sess, 1);
    log_up();
}

// The entry may be null; the stage is then not tracked.
void set_stage(Move_Entry* e, Move_Stage stage) {
    if (e) e->stage = stage;
}

// Sends one set request of the protocol. UDP loses datagrams: when the
// first transmission went unanswered and the agent refused the same request
// sent again, or no try was answered at all, the agent may have carried out
// the request. `took_effect` then reads the rows back: where the hub holds
// what the set meant to write the protocol goes on, and the move is marked
// confirmed by reading back; otherwise the move ends as the refusal (120)
// or the time-out (2) would have ended it.
void protocol_set(Snmp_State* ss, Move_Entry* entry, const std::function<void()>& set,
                  const std::function<bool()>& took_effect) {
    // 0 means the set was answered and accepted; any other value is a refusal status or
    // SNMP_RETRY_NO_ANSWER.
    const uint32_t refused = snmp_escape_refused_retry(set);
    if (refused == 0) return;
    logf("reading back whether an earlier try took effect.");
    log_down();
    const bool done = took_effect();
    log_up();
    if (done) {
        logf("it did: the move goes on.");
        if (entry) entry->read_back = 1;
        return;
    }
    // No answer at all is first handed to snmp_fail_no_response with the agent's state; past that,
    // the worker ends with the refusal status named.
    if (refused == SNMP_RETRY_NO_ANSWER) snmp_fail_no_response(ss);
    char sbuf[16];
    mgmt_fail(SNMP_EXIT_MSG_ERROR, "SNMP: send_recv_and_check_snmp_msg: rx msg error: %s.",
              error_status_name(refused, sbuf, sizeof sbuf));
}

// Refuses a move before any set is sent; the message names the port as slot.port, the port in two
// digits.
[[noreturn]] void bad_move(unsigned char slot, unsigned char port, int cur, int next, const char* why) {
    mgmt_fail(MGMT_EXIT_BAD_MOVE, "ERROR: do_moves: move %d.%02d seg=%d --> seg=%d is not possible (%s).", slot, port,
              cur, next, why);
}

}  // namespace

// Returns the first internal LAN k in 1..MAX_INT_LANS wired to segment seg, or 0 for seg 0, a slot
// out of range or no such LAN. Example: seg_int_lan_conn_to[1] == 4 and [3] == 7 make
// find_ilan(..., 7) return 3.
unsigned char find_ilan(Session_Data* p_sess, unsigned char slot, unsigned char seg) {
    if (seg == 0 || slot < 1 || slot > MAX_SLOTS) return 0;
    const Hub_Module& m = p_sess->module[slot];
    for (unsigned char k = 1; k <= MAX_INT_LANS; ++k)
        if (m.seg_int_lan_conn_to[k] != 0 && m.seg_int_lan_conn_to[k] == seg) return k;
    return 0;
}

void move_bp_port(Session_Data* p_sess, unsigned char port_ix, unsigned char curr_seg, unsigned char curr_conn_ix,
                  unsigned char new_seg, unsigned char new_conn_ix, Move_Entry* entry) {
    Agent& hub = p_sess->agent;
    // Each stage is set before its step, so after a failure the entry tells which request was last
    // under way.
    set_stage(entry, MOVE_CHECKING);
    verify_step(p_sess, "verify no change in connectivity");

    logf("double-check existing ConnTbl entry is really there.");
    Conn_Row r;
    // The old row must still hold this port on its current segment and be valid before anything is
    // sent; any difference ends the worker.
    read_conn_row(p_sess, curr_conn_ix, &r);
    check_conn_row(r, curr_conn_ix, curr_seg, port_ix);
    check_valid("ConnTbl", curr_conn_ix, r.es);

    // From the first set on the move runs to its end: stopped halfway it
    // would leave a row under creation, or a port whose segment nobody knows.
    CAbortDeferral defer;
    set_stage(entry, MOVE_CREATING);
    logf("create-req the new ConnTbl entry.");
    log_down();
    // Create: the new row asks for the new segment and the port; read back, an earlier try counts
    // only when the row holds both and is under creation.
    protocol_set(
        &hub.snmp_state, entry,
        [&] {
            snmp_set("chasConn table", &hub.snmp_state, hub.comm_str, "@R %1N %1N %1N", unsigned{new_conn_ix},
                     "chasConnES", uint32_t{ENTRY_STATUS_CREATE_REQ}, "chasConnSegment", uint32_t{new_seg},
                     "chasConnPort", uint32_t{port_ix});
        },
        [&] {
            Conn_Row n;
            return read_conn_row_if_present(p_sess, new_conn_ix, &n) && n.seg == new_seg && n.port == port_ix &&
                   n.es == ENTRY_STATUS_UNDER_CRE;
        });
    log_up();

    set_stage(entry, MOVE_SWITCHING);
    logf("in one PDU, invalidate old, validate new.");
    log_down();
    // A switch whose answer was lost counts as done only when the old row is gone and the new one
    // holds the segment and port; its status is not required here, as the polling below waits for
    // valid.
    protocol_set(
        &hub.snmp_state, entry,
        [&] {
            snmp_set("chasConn table", &hub.snmp_state, hub.comm_str, "@R %1N @R %1N", unsigned{curr_conn_ix},
                     "chasConnES", uint32_t{ENTRY_STATUS_INVALID}, unsigned{new_conn_ix}, "chasConnES",
                     uint32_t{ENTRY_STATUS_VALID});
        },
        [&] {
            // One request, all or nothing: the old row gone means both took.
            Conn_Row o, n;
            return !read_conn_row_if_present(p_sess, curr_conn_ix, &o) &&
                   read_conn_row_if_present(p_sess, new_conn_ix, &n) && n.seg == new_seg && n.port == port_ix;
        });
    // Create, segment, port, invalidate, validate: five counted changes.
    p_sess->chas_conn_changes += 5;
    p_sess->chas_port_last_change = 0;
    set_stage(entry, MOVE_SWITCHED);
    log_up();

    logf("double-check new ConnTbl entry is really there.");
    bool valid = false;
    // Polls up to kValidateReads times; every read must still match the new row's index, segment
    // and port or the worker ends at once, and the loop stops at the first valid status.
    for (int i = 0; i < kValidateReads && !valid; ++i) {
        read_conn_row(p_sess, new_conn_ix, &r);
        check_conn_row(r, new_conn_ix, new_seg, port_ix);
        valid = r.es == ENTRY_STATUS_VALID;
    }
    if (!valid) mgmt_fail(MGMT_EXIT_CONN_NOT_VALID, "ERROR: do_moves: new ConnTbl entry would not validate.");

    // Passes only when the hub's counters rose by exactly the amounts added to the session above.
    verify_step(p_sess, "verify only our change in connectivity");
    set_stage(entry, MOVE_DONE);
    logf("move completed.");
}

void move_mux_port(Session_Data* p_sess, unsigned char slot, unsigned char pcom_con_ix, unsigned char curr_ilan,
                   unsigned char curr_assign_ix, unsigned char new_ilan, unsigned char new_assign_ix,
                   Move_Entry* entry) {
    // Same steps as move_bp_port, against the module's slot agent and its assignment table.
    Agent& a = p_sess->slot_agent[slot];
    set_stage(entry, MOVE_CHECKING);
    verify_step(p_sess, "verify no change in connectivity");

    logf("double-check existing AssignTbl entry is really there.");
    Assign_Row r;
    read_assign_row(p_sess, slot, curr_assign_ix, &r);
    check_assign_row(r, curr_assign_ix, pcom_con_ix, curr_ilan);
    check_valid("pcomConAssignTbl", curr_assign_ix, r.es);

    CAbortDeferral defer;  // as for a backplane move
    set_stage(entry, MOVE_CREATING);
    logf("create-req the new AssignTbl entry.");
    log_down();
    // Read back, an earlier create counts only with group, internal LAN and an under-creation
    // status all as asked.
    protocol_set(
        &a.snmp_state, entry,
        [&] {
            snmp_set("pcomConAssign table", &a.snmp_state, a.comm_str, "@R %1N %1N %1N", unsigned{new_assign_ix},
                     "pcomConAssignES", uint32_t{ENTRY_STATUS_CREATE_REQ}, "pcomConAssignIntLan",
                     uint32_t{new_ilan}, "pcomConAssignConGrp", uint32_t{pcom_con_ix});
        },
        [&] {
            Assign_Row n;
            return read_assign_row_if_present(p_sess, slot, new_assign_ix, &n) && n.con_group == pcom_con_ix &&
                   n.int_lan == new_ilan && n.es == ENTRY_STATUS_UNDER_CRE;
        });
    log_up();

    set_stage(entry, MOVE_SWITCHING);
    logf("in one PDU, invalidate old, validate new.");
    log_down();
    // A lost switch counts as done when the old assignment row is gone and the new one holds the
    // group and internal LAN.
    protocol_set(
        &a.snmp_state, entry,
        [&] {
            snmp_set("pcomConAssign table", &a.snmp_state, a.comm_str, "@R %1N @R %1N", unsigned{curr_assign_ix},
                     "pcomConAssignES", uint32_t{ENTRY_STATUS_INVALID}, unsigned{new_assign_ix},
                     "pcomConAssignES", uint32_t{ENTRY_STATUS_VALID});
        },
        [&] {
            Assign_Row o, n;
            return !read_assign_row_if_present(p_sess, slot, curr_assign_ix, &o) &&
                   read_assign_row_if_present(p_sess, slot, new_assign_ix, &n) && n.con_group == pcom_con_ix &&
                   n.int_lan == new_ilan;
        });
    // Create, invalidate, validate: three counted changes.
    p_sess->module[slot].pcom_con_config_changes += 3;
    set_stage(entry, MOVE_SWITCHED);
    log_up();

    logf("double-check new pcomConAssignTbl entry is really there.");
    bool valid = false;
    // As for a backplane row: at most kValidateReads reads, each checked for index, group and
    // internal LAN before its status.
    for (int i = 0; i < kValidateReads && !valid; ++i) {
        read_assign_row(p_sess, slot, new_assign_ix, &r);
        check_assign_row(r, new_assign_ix, pcom_con_ix, new_ilan);
        valid = r.es == ENTRY_STATUS_VALID;
    }
    if (!valid) mgmt_fail(MGMT_EXIT_ASSIGN_NOT_VALID, "ERROR: do_moves: new pcomConAssignTbl entry would not validate.");

    // The chassis counters must not have moved, and the module's must have risen by exactly the
    // three added above.
    verify_step(p_sess, "verify only our change in connectivity");
    set_stage(entry, MOVE_DONE);
    logf("move completed.");
}

void move_port(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char port, Move_Entry* entry) {
    Hub_Module& m = p_sess->module[slot];
    Hub_Port& hp = m.port[port];
    const unsigned char cur = p_load->module[slot].port[port].curr_seg;
    const unsigned char next = p_load->module[slot].port[port].new_seg;
    // The sample may come from a reading older than the session's state:
    // a move that no longer fits is refused before anything is sent.
    if (cur < 1 || cur > MAX_SEGS || p_sess->seg[cur].state != LB_OK)
        bad_move(slot, port, cur, next, "current segment does not participate");
    // A move to the segment the port is already on is refused too.
    if (next < 1 || next > MAX_SEGS || p_sess->seg[next].state != LB_OK || next == cur)
        bad_move(slot, port, cur, next, "new segment does not participate");
    if (!(hp.connectivity_mask & seg_bit(next))) bad_move(slot, port, cur, next, "port cannot reach it");

    switch (module_family(m.mod_type)) {
    case MOD_FAMILY_REPEATER: {
        // A repeater port moves by replacing its ConnTbl row: the session's first unused row
        // becomes the new one.
        const unsigned char port_ix = hp.port_tbl_ix;
        const unsigned char old_row = hp.conn_tbl_ix;
        const unsigned char new_row = p_sess->first_unused_conn_ix;
        // An index of 0 reads as none here, and the new row must differ from the old.
        if (port_ix == 0 || old_row == 0 || new_row == 0 || new_row == old_row)
            bad_move(slot, port, cur, next, "no connection rows");
        // The rows go into the entry before any request, so settle_in_flight can read them after a
        // failure.
        if (entry) {
            entry->old_row = old_row;
            entry->new_row = new_row;
        }
        logf("move bp %1d.%02d (port_ix=%d): seg=%d (conn_ix=%d) --> seg=%d (%d)", slot, port, port_ix, cur, old_row,
             next, new_row);
        log_down();
        move_bp_port(p_sess, port_ix, cur, old_row, next, new_row, entry);
        log_up();
        // The row just freed is the next one to use.
        p_sess->first_unused_conn_ix = old_row;
        break;
    }
    case MOD_FAMILY_MUXSWITCH: {
        // A mux port keeps its group and gets a new assignment row on the internal LAN wired to
        // the new segment.
        const unsigned char con = hp.pcom_con_ix;
        const unsigned char old_row = hp.assign_ix;
        const unsigned char new_row = m.first_unused_pcom_assign_ix;
        const unsigned char old_ilan = find_ilan(p_sess, slot, cur);
        const unsigned char new_ilan = find_ilan(p_sess, slot, next);
        if (con == 0 || old_row == 0 || new_row == 0 || new_row == old_row || old_ilan == 0 || new_ilan == 0)
            bad_move(slot, port, cur, next, "no assignment rows or internal LANs");
        if (entry) {
            entry->old_row = old_row;
            entry->new_row = new_row;
        }
        logf("move mux %1d.%02d (pcom_con_ix=%d): seg=%d (ilan=%d)(assign_ix=%d) --> seg=%d (ilan=%d)(%d)", slot,
             port, con, cur, old_ilan, old_row, next, new_ilan, new_row);
        log_down();
        move_mux_port(p_sess, slot, con, old_ilan, old_row, new_ilan, new_row, entry);
        log_up();
        // Marks the port as just moved; resync_after_failed_moves sets the same mark for a mux
        // port it finds on its target segment.
        hp.mux_just_moved = 1;
        // As for a repeater, the freed row becomes the module's next unused one.
        m.first_unused_pcom_assign_ix = old_row;
        break;
    }
    default:
        bad_move(slot, port, cur, next, "module cannot move ports");
    }
}

// Lists moves from the highest slot down, ports from 1; a module or port not in LB_OK, or a port
// with new_seg 0, is skipped, and nothing past MOVE_PROGRESS_MAX is listed. Each entry starts in
// MOVE_PENDING.
static void list_moves(const Session_Data* p_sess, const Load_Data* p_load, Move_Progress* progress) {
    progress->count = 0;
    progress->resynced = 0;
    for (unsigned char slot = MAX_SLOTS; slot >= 1; --slot) {
        const Hub_Module& m = p_sess->module[slot];
        if (m.state != LB_OK) continue;
        for (unsigned char port = 1; port <= m.num_ports && port <= MAX_PORTS; ++port) {
            const Load_Port& lp = p_load->module[slot].port[port];
            if (m.port[port].state != LB_OK || lp.new_seg == 0 || progress->count >= MOVE_PROGRESS_MAX) continue;
            progress->move[progress->count++] = Move_Entry{slot, port, lp.curr_seg, lp.new_seg, MOVE_PENDING, 0, 0, 0, 0};
        }
    }
}

// Without a caller's record the moves are tracked in a local one. mgmt_fail does not return, so
// after a failed move the later entries stay MOVE_PENDING, which resync_after_failed_moves skips.
void perform_moves(Session_Data* p_sess, Load_Data* p_load, Move_Progress* progress) {
    Move_Progress local;
    Move_Progress* p = progress ? progress : &local;
    list_moves(p_sess, p_load, p);
    for (int i = 0; i < p->count; ++i) {
        move_port(p_sess, p_load, p->move[i].slot, p->move[i].port, &p->move[i]);
        // An abort asked while the move ran stops the run here, with the
        // move made.
        honour_abort_request();
    }
}

namespace {

// The move that failed between its create and the answer to its switch:
// what did the hub keep? A row left under creation beside the still valid
// old one is removed, so that nothing half-made stays behind.
void settle_in_flight(Session_Data* p_sess, Move_Entry* e) {
    // Rows are judged by port (repeater) or group (mux) and by status; their segment is not
    // checked.
    const Hub_Module& m = p_sess->module[e->slot];
    const Hub_Port& hp = m.port[e->port];
    logf("move %d.%02d ended after its %s request: reading its rows.", e->slot, e->port,
         e->stage == MOVE_CREATING ? "create" : "switch");
    log_down();
    // Old valid and new under creation: the create took but not the switch, so the new row is
    // invalidated. Old gone and new there: the switch took and the stage becomes MOVE_SWITCHED.
    // Any other reading leaves the stage as it was.
    bool old_valid = false, new_there = false, new_valid = false;
    if (module_family(m.mod_type) == MOD_FAMILY_REPEATER) {
        Conn_Row o, n;
        old_valid = read_conn_row_if_present(p_sess, e->old_row, &o) && o.port == hp.port_tbl_ix &&
                    o.es == ENTRY_STATUS_VALID;
        new_there = read_conn_row_if_present(p_sess, e->new_row, &n) && n.port == hp.port_tbl_ix;
        new_valid = new_there && n.es == ENTRY_STATUS_VALID;
        if (old_valid && new_there && !new_valid) {
            logf("ConnTbl entry %d, created by the move, is still under creation: removing it.", e->new_row);
            Agent& hub = p_sess->agent;
            snmp_set("chasConn table", &hub.snmp_state, hub.comm_str, "@R %1N", unsigned{e->new_row}, "chasConnES",
                     uint32_t{ENTRY_STATUS_INVALID});
        }
    } else {
        Assign_Row o, n;
        old_valid = read_assign_row_if_present(p_sess, e->slot, e->old_row, &o) && o.con_group == hp.pcom_con_ix &&
                    o.es == ENTRY_STATUS_VALID;
        new_there = read_assign_row_if_present(p_sess, e->slot, e->new_row, &n) && n.con_group == hp.pcom_con_ix;
        new_valid = new_there && n.es == ENTRY_STATUS_VALID;
        if (old_valid && new_there && !new_valid) {
            logf("pcomConAssignTbl entry %d, created by the move, is still under creation: removing it.", e->new_row);
            Agent& a = p_sess->slot_agent[e->slot];
            snmp_set("pcomConAssign table", &a.snmp_state, a.comm_str, "@R %1N", unsigned{e->new_row},
                     "pcomConAssignES", uint32_t{ENTRY_STATUS_INVALID});
        }
    }
    if (!old_valid && new_there) {
        logf("the switch took effect.");
        e->stage = MOVE_SWITCHED;
    }
    log_up();
}

}  // namespace

void resync_after_failed_moves(Session_Data* p_sess, Move_Progress* progress) {
    logf("re-reading the hub after the failed move");
    log_down();
    // Only a move stopped at its create or switch step can have left rows half-made; a failure
    // while checking or after switching needs no settling.
    if (Move_Entry* e = move_in_flight(progress); e && (e->stage == MOVE_CREATING || e->stage == MOVE_SWITCHING))
        settle_in_flight(p_sess, e);

    auto log_counters = [p_sess](const char* what) {
        logf("%s: PopChgs=%d, ConnChgs=%d", what, static_cast<int>(p_sess->chas_population_changes),
             static_cast<int>(p_sess->chas_conn_changes));
        for (int slot = MAX_SLOTS; slot >= 1; --slot) {
            const Hub_Module& m = p_sess->module[slot];
            if ((m.state == LB_OK || m.state == LB_SWITCH) && module_isa_muxswitch(m.mod_type))
                logf("%s: pcomConTotalConfigChanges, (slot %d) = %d", what, slot,
                     static_cast<int>(m.pcom_con_config_changes));
        }
    };
    log_counters("expected");
    // Record mode: whatever the hub now counts, the settling above included, becomes the new base.
    verify_no_connectivity_changes(p_sess, 0);
    log_counters("found");

    // Fresh readings go into a scratch load record; only each started move's current segment is
    // kept from it.
    Load_Data scratch{};
    logf("determine current connectivity");
    log_down();
    get_chas_conn_tbl(p_sess, &scratch);
    for (unsigned char slot = MAX_SLOTS; slot >= 1; --slot) {
        const Hub_Module& m = p_sess->module[slot];
        if ((m.state == LB_OK || m.state == LB_SWITCH) && module_isa_muxswitch(m.mod_type))
            get_pcom_assign_tbl(p_sess, &scratch, slot);
    }
    log_up();
    // Entries that never started are skipped; hub_seg is where the hub now has the port, whatever
    // stage the entry reached.
    for (int i = 0; i < progress->count; ++i) {
        Move_Entry& e = progress->move[i];
        if (e.stage == MOVE_PENDING) continue;
        e.hub_seg = scratch.module[e.slot].port[e.port].curr_seg;
        Hub_Module& m = p_sess->module[e.slot];
        // Counters across an assignment change mean nothing for one reading.
        if (e.hub_seg == e.to_seg && module_family(m.mod_type) == MOD_FAMILY_MUXSWITCH)
            m.port[e.port].mux_just_moved = 1;
        logf("port %d.%02d is on segment %d.", e.slot, e.port, e.hub_seg);
    }
    progress->resynced = 1;
    log_up();
}
