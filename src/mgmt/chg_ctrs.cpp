/*
 * Reads the hub's change counters and either records them in the session as the base or compares
 * them with it. Chassis counters come from the hub agent in one request, and each port-switching
 * module's counter from its own slot agent. Each function restores the log level it found.
 */
#include "mgmt/chg_ctrs.h"

#include <cstdio>

#include "log/logf.h"
#include "mgmt/ExitSnmp.h"
#include "mgmt/mgmt_codes.h"
#include "mgmt/mod_info.h"
#include "mgmt/snmp/snmp.h"

// Example: 9000123 ticks give 23 hundredths and 90001 seconds, printed as "0001 01:00:01.23";
// hours, minutes and seconds wrap by % 24 and % 60.
void print_time_tix(char* str, uint32_t ticks) {
    uint32_t hundredths = ticks % 100;
    uint32_t secs = ticks / 100;
    std::snprintf(str, TIME_TIX_TEXT_SIZE, "%04d %02d:%02d:%02d.%02d", static_cast<int>(secs / 86400),
                  static_cast<int>(secs / 3600 % 24), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60),
                  static_cast<int>(hundredths));
}

uint32_t get_pcom_con_config_changes(Session_Data* p_sess, unsigned char slot) {
    Agent& a = p_sess->slot_agent[slot];
    uint32_t changes = 0;
    // The SNMP exchange is logged two levels down, the result line one level down.
    log_down();
    log_down();
    snmp_get("pcomConTotalConfigChanges", &a.snmp_state, a.comm_str, "@R %4C", 0, "pcomConTotalCfgChgs", &changes);
    log_up();
    logf("pcomConTotalConfigChanges, (slot %d) = %d", slot, static_cast<int>(changes));
    log_up();
    return changes;
}

void verify_no_connectivity_changes(Session_Data* p_sess, unsigned char verify_no_changes, bool* restarted) {
    uint32_t population = 0;
    uint32_t conn_changes = 0;
    uint32_t port_last_change = 0;
    uint32_t mux_changes[MAX_SLOTS + 1] = {};
    bool mux_read[MAX_SLOTS + 1] = {};

    // Three levels down for the chassis request, two for its result line, one for the module
    // reads.
    log_down();
    log_down();
    log_down();
    snmp_get("chasConnChanges", &p_sess->agent.snmp_state, p_sess->agent.comm_str, "@R %4C %4C %4T", 0,
             "chasPopulationChgs", &population, "chasConnChanges", &conn_changes, "chasPortLastChange",
             &port_last_change);
    log_up();
    char tix[TIME_TIX_TEXT_SIZE];
    print_time_tix(tix, port_last_change);
    logf("chas: PopChgs=%d, ConnChgs=%d, PortLastChg=(%d): %s", static_cast<int>(population),
         static_cast<int>(conn_changes), static_cast<int>(port_last_change), tix);
    log_up();

    // Only port-switching modules in LB_OK or LB_SWITCH state are read; mux_read keeps every other
    // slot out of both recording and comparison.
    for (unsigned char slot = MAX_SLOTS; slot >= 1; --slot) {
        const Hub_Module& m = p_sess->module[slot];
        if ((m.state == LB_OK || m.state == LB_SWITCH) && module_isa_muxswitch(m.mod_type)) {
            mux_changes[slot] = get_pcom_con_config_changes(p_sess, slot);
            mux_read[slot] = true;
        }
    }

    // A whole-hub restart begins every counter again from zero: the chassis
    // counters went back and none went on. That is the agent's restart,
    // not modules inserted or removed.
    const bool went_back =
        restarted && verify_no_changes &&
        (population < p_sess->chas_population_changes || conn_changes < p_sess->chas_conn_changes) &&
        population <= p_sess->chas_population_changes && conn_changes <= p_sess->chas_conn_changes;
    // Example: recorded PopChgs 5 and ConnChgs 40, read 0 and 3: both went back, so this is a
    // restart. Read 6 and 3 instead: population grew, so the counters are compared below and fail
    // with the population code.
    if (went_back) {
        logf("hub restarted: PopChgs %d after %d, ConnChgs %d after %d; counters recorded as the new base.",
             static_cast<int>(population), static_cast<int>(p_sess->chas_population_changes),
             static_cast<int>(conn_changes), static_cast<int>(p_sess->chas_conn_changes));
        *restarted = true;
    }
    if (!verify_no_changes || went_back) {
        p_sess->chas_population_changes = population;
        p_sess->chas_conn_changes = conn_changes;
        p_sess->chas_port_last_change = port_last_change;
        for (int slot = MAX_SLOTS; slot >= 1; --slot)
            if (mux_read[slot]) p_sess->module[slot].pcom_con_config_changes = mux_changes[slot];
    } else {
        // Compared in the order population, connections, then module slots from the highest;
        // mgmt_fail does not return, so only the first difference is reported.
        if (population != p_sess->chas_population_changes)
            mgmt_fail(MGMT_EXIT_POPULATION, "ERROR: slot population change");
        if (conn_changes != p_sess->chas_conn_changes)
            mgmt_fail(MGMT_EXIT_CONNECTIVITY, "ERROR: unexplained backplane connection change");
        for (int slot = MAX_SLOTS; slot >= 1; --slot)
            if (mux_read[slot] && mux_changes[slot] != p_sess->module[slot].pcom_con_config_changes)
                mgmt_fail(MGMT_EXIT_MUX_ASSIGNMENT, "ERROR: unexplained MUXswitch assignment change");
    }
    log_up();
}
