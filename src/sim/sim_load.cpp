// Simulated load readings.
#include "sim/AgentData.h"

#include <algorithm>
#include <climits>
#include <ctime>

#include "log/logf.h"
#include "mgmt/mod_info.h"
#include "sim/sim_state.h"
#include "worker/exit_snmp.h"

namespace {

// A sawtooth value and its next one: it climbs by `rise` and wraps above 100.
double climb(double& value, int rise) {
    // Returns the value before the step. For example, 93 with rise 10 returns 93 and stores 103 -
    // 100 = 3.
    double now = value;
    value += rise;
    if (value > 100.0) value -= 100.0;
    return now;
}

void sawtooth_load(Session_Data* p_sess, Load_Data* p_load) {
    sim::Tables& t = sim::tables();
    logf("Segment loads:");
    log_down();
    for (int n = 1; n <= MAX_SEGS; ++n) {
        sim::step(p_sess);
        // Only segments the retrieval marked LB_OK advance their sawtooth. The other segments'
        // loads in p_load are left as they came.
        if (p_sess->seg[n].state != LB_OK) continue;
        p_load->seg[n].load = float(climb(t.saw_seg_load[n], n));
        logf("Segment %d (%s): %6.2f", n, sim::seg_name(n), p_load->seg[n].load);
        sim::exchange();
    }
    log_up();

    // Ending here leaves this reading's segment loads written and its port loads unread.
    if (sim::community_is(p_sess, "load")) exit_snmp(2);  // stands for a time-out

    logf("Module loads:");
    log_down();
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        sim::step(p_sess);
        const Hub_Module& module = p_sess->module[slot];
        if (module.state != LB_OK) continue;
        logf("Slot %d: %s", slot, module_name(module.mod_type));
        log_down();
        // One table for all slots: each slot read moves it on.
        for (int p = 1; p <= sim::port_count(module); ++p) {
            sim::step(p_sess);
            Load_Port& lp = p_load->module[slot].port[p];
            // The table advances and the load is written before the port-state check, so every
            // port moves the sawtooth on. A port that is not LB_OK only skips its segment, log
            // line and exchange. The table is indexed by port number alone, so port 1 of each slot
            // reads the next value in turn.
            lp.load = float(climb(t.saw_port_load[p], p));
            if (module.port[p].state != LB_OK) continue;
            // A current segment already set in the sample is kept. Only a zero is filled in, from
            // the port's sawtooth segment, which recommend_sawtooth advances.
            if (lp.curr_seg == 0) lp.curr_seg = uint8_t(t.saw_port_seg[p]);
            logf("Port %d (%s): %6.2f, segment %s", p, sim::port_name(p), lp.load,
                 sim::seg_name(lp.curr_seg));
            sim::exchange();
        }
        log_up();
    }
    log_up();
}

void load_1(Session_Data* p_sess, Load_Data* p_load) {
    sim::Tables& t = sim::tables();
    // This hub starts over after every fifth reading.
    if (sim::address_is(p_sess, "1.1.1.2") && t.sample_1 > 4) t.sample_1 = 0;
    const bool first = t.sample_1 == 0;

    logf_timestamp("Retrieving load data");
    log_down();
    for (int n = 1; n <= MAX_SEGS; ++n) p_load->seg[n].load = 0.0f;
    // Reseeding from the clock at each reading means two readings within the same second draw the
    // same values.
    sim::srand_locked(uint32_t(std::time(nullptr)));

    logf("Module loads:");
    log_down();
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        sim::step(p_sess);
        const Hub_Module& module = p_sess->module[slot];
        if (module.state != LB_OK) continue;
        for (int p = 1; p <= sim::port_count(module); ++p) {
            sim::step(p_sess);
            float load;
            if (first) {
                load = sim::rand_load_locked(0, 5);
                // The first reading also puts every port back on its initial segment, which undoes
                // the moves made since.
                t.sample_conn[slot][p] = sim::sample_initial_conn[p];
            } else {
                // Every fourth port may reach 10; the others stay at 5 or below.
                load = sim::rand_load_locked(0, p % 4 == 0 ? 10 : 5);
            }
            p_load->module[slot].port[p].load = load;
            sim::exchange();
        }
    }

    // The hot port, and three busy ones around it.
    p_load->module[5].port[3].load = first ? 10.0f : 47.0f;
    // These overwrite the values drawn in the loop, and they come before the segment sums below,
    // so they count toward their segments.
    p_load->module[1].port[2].load = sim::rand_load_locked(18, 25);
    p_load->module[1].port[11].load = sim::rand_load_locked(18, 25);
    p_load->module[5].port[7].load = sim::rand_load_locked(18, 25);

    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        sim::step(p_sess);
        const Hub_Module& module = p_sess->module[slot];
        if (module.state != LB_OK) continue;
        logf("Slot %d: %s", slot, module_name(module.mod_type));
        log_down();
        for (int p = 1; p <= sim::port_count(module); ++p) {
            sim::step(p_sess);
            State st = module.port[p].state;
            if (st != LB_OK && st != EXCLUDED) continue;
            Load_Port& lp = p_load->module[slot].port[p];
            lp.curr_seg = t.sample_conn[slot][p];
            // A connection outside 1..MAX_SEGS adds to no segment.
            if (lp.curr_seg >= 1 && lp.curr_seg <= MAX_SEGS) p_load->seg[lp.curr_seg].load += lp.load;
            logf("Port %d (%s): %6.2f, segment %s", p, sim::port_name(p), lp.load,
                 sim::seg_name(lp.curr_seg));
        }
        log_up();
    }
    log_up();

    // The cap keeps the reading count from overflowing.
    if (t.sample_1 < INT32_MAX) ++t.sample_1;

    // A segment shows half the traffic of its ports, at most 50 percent.
    logf("Segment loads:");
    log_down();
    for (int n = 1; n <= MAX_SEGS; ++n) {
        sim::step(p_sess);
        float& load = p_load->seg[n].load;
        // Caps the summed load at 100 and then halves it, so ports summing to 130 show 50 and
        // ports summing to 47 show 23.5. Segments that are not LB_OK are still computed but not
        // logged.
        load = std::min(load, 100.0f) * 5.0f / 10.0f;
        if (p_sess->seg[n].state != LB_OK) continue;
        logf("Segment %d (%s): %6.2f", n, sim::seg_name(n), load);
        sim::exchange();
    }
    log_up();
    log_up();
}

}  // namespace

void test_get_load_data(Session_Data* p_sess, Load_Data* p_load) {
    auto lock = sim::lock_tables();
    // The lock covers the whole reading, so another session cannot interleave its use of the
    // shared tables or the random sequence.
    if (sim::is_sample_hub(p_sess)) {
        load_1(p_sess, p_load);
    } else {
        sawtooth_load(p_sess, p_load);
    }
}
