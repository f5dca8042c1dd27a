// Simulated recommendations and moves.
#include "sim/AgentData.h"

#include "log/logf.h"
#include "sim/sim_state.h"
#include "worker/exit_snmp.h"

namespace {

// The sample hub moves every busy port off the hot port's segment to
// segment 1, from its second reading on.
void recommend_1(Session_Data* p_sess, Load_Data* p_load) {
    const sim::Tables& t = sim::tables();
    logf_timestamp("Recommending port moves");
    log_down();
    const int limit = p_sess->settings.moves_per_cycle;
    // The hot port is slot 5, port 3, and its current connection in the table names the segment to
    // drain.
    const uint8_t hot_seg = t.sample_conn[5][3];
    int count = 0;
    // Each reading increments sample_1, so a value above 1 occurs only from the second reading on.
    // After a first reading, nothing is recommended.
    if (t.sample_1 > 1) {
        for (int slot = 1; slot <= MAX_SLOTS && count < limit; ++slot) {
            const Hub_Module& module = p_sess->module[slot];
            if (module.state != LB_OK) continue;
            for (int p = 1; p <= sim::port_count(module) && count < limit; ++p) {
                // The hot port itself stays put; only the other LB_OK ports are candidates.
                if (module.port[p].state != LB_OK || (slot == 5 && p == 3)) continue;
                Load_Port& lp = p_load->module[slot].port[p];
                // A port qualifies when it shares the hot segment and its load is above the yellow
                // threshold.
                if (lp.curr_seg != hot_seg || !(lp.load > p_sess->metrics.yellow_threshold)) continue;
                // When the hot segment is already segment 1, the move would lead nowhere. So
                // new_seg is cleared and the port does not count toward the limit.
                if (lp.curr_seg == 1) {
                    lp.new_seg = 0;
                    continue;
                }
                // Only qualifying ports are written here; the new_seg values of other ports are
                // left as they came.
                lp.new_seg = 1;
                logf("Port %d (%s): move from segment %s to segment %s", p, sim::port_name(p),
                     sim::seg_name(lp.curr_seg), sim::seg_name(lp.new_seg));
                ++count;
            }
        }
    }
    log_up();
}

// Every fourth port of each slot walks through segments 0..9; segment 0 is
// no segment, so that step is no move.
void recommend_sawtooth(Session_Data* p_sess, Load_Data* p_load) {
    sim::Tables& t = sim::tables();
    const int limit = p_sess->settings.moves_per_cycle;
    int count = 0;
    for (int slot = 1; slot <= MAX_SLOTS && count < limit; ++slot) {
        const Hub_Module& module = p_sess->module[slot];
        if (module.state != LB_OK) continue;
        for (int p = 4; p <= sim::port_count(module) && count < limit; p += 4) {
            if (module.port[p].state != LB_OK) continue;
            Load_Port& lp = p_load->module[slot].port[p];
            // Steps the segment of this port number by p, modulo 10. Port 4, starting at 2, goes
            // 6, 0, 4, 8, 2. The table is keyed by port number only, so each slot with a port 4
            // advances it again within one call.
            t.saw_port_seg[p] = (t.saw_port_seg[p] + p) % 10;
            lp.new_seg = uint8_t(t.saw_port_seg[p]);
            // A step to 0, or to the port's current segment, is no move. new_seg is cleared and
            // the port does not count toward the limit, though the table has still advanced.
            if (lp.new_seg == 0 || lp.new_seg == lp.curr_seg) {
                lp.new_seg = 0;
                continue;
            }
            logf("Port %d (%s): move from segment %s to segment %s", p, sim::port_name(p),
                 sim::seg_name(lp.curr_seg), sim::seg_name(lp.new_seg));
            ++count;
        }
    }
}

}  // namespace

void test_recommend_moves(Session_Data* p_sess, Load_Data** pps_load, unsigned char /*num_samples*/) {
    // Returns before locking, so a missing list takes no lock and touches no table.
    if (pps_load == nullptr || pps_load[1] == nullptr) return;
    auto lock = sim::lock_tables();
    if (sim::is_sample_hub(p_sess)) {
        recommend_1(p_sess, pps_load[1]);
    } else {
        recommend_sawtooth(p_sess, pps_load[1]);
    }
}

void test_perform_moves(Session_Data* p_sess, Load_Data* p_load, Move_Progress* progress) {
    Move_Progress local;
    // A local record lets the listing and the stage updates run the same way when the caller
    // passes none.
    Move_Progress* progress_ = progress ? progress : &local;
    // Listed first, as the real operation does, so that an early end leaves
    // every move of the run named.
    progress_->count = 0;
    progress_->resynced = 0;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& module = p_sess->module[slot];
        if (module.state != LB_OK) continue;
        for (int p = 1; p <= sim::port_count(module); ++p) {
            const Load_Port& lp = p_load->module[slot].port[p];
            // Ports whose new_seg is 0 or above MAX_SEGS are not moves and are not listed.
            if (module.port[p].state != LB_OK || lp.new_seg == 0 || lp.new_seg > MAX_SEGS) continue;
            progress_->move[progress_->count++] =
                Move_Entry{uint8_t(slot), uint8_t(p), lp.curr_seg, lp.new_seg, MOVE_PENDING, 0, 0, 0, 0};
        }
    }
    // This end comes before the lock is taken and before any move is applied, so the sample hub's
    // connections stay unchanged.
    if (sim::community_is(p_sess, "move")) {
        // Stands for a time-out during the first move's checks.
        if (progress_->count > 0) progress_->move[0].stage = MOVE_CHECKING;
        exit_snmp(2);
    }
    auto lock = sim::lock_tables();
    sim::Tables& t = sim::tables();
    const bool sample = sim::is_sample_hub(p_sess);
    for (int i = 0; i < progress_->count; ++i) {
        Move_Entry& e = progress_->move[i];
        // Each entry goes through MOVE_CHECKING to MOVE_DONE. An abort seen in step leaves that
        // entry at MOVE_CHECKING and the later entries at MOVE_PENDING.
        e.stage = MOVE_CHECKING;
        sim::step(p_sess);
        const Load_Port& lp = p_load->module[e.slot].port[e.port];
        logf("Port %d (%s): moved from segment %s to segment %s", e.port, sim::port_name(e.port),
             sim::seg_name(lp.curr_seg), sim::seg_name(lp.new_seg));
        // Only the sample hub records the move, for its next reading. The sawtooth chassis records
        // nothing here.
        if (sample) t.sample_conn[e.slot][e.port] = lp.new_seg;
        e.stage = MOVE_DONE;
        sim::exchange();
    }
}
