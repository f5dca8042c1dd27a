// Round trips of one get of sysUpTime.0 on 127.0.0.1, in alternating rounds
// of the same run (support/paired.h):
// - against snmpd: our snmp_get on one open state, against libsnmp's
//   snmp_synch_response on one open session;
// - with our snmp_get: vx-hubsim answering the chassis' sysUpTime, against
//   snmpd answering its own.
// The agents inherit the benchmark's CPU affinity, so
// `taskset -c 1 bench_snmp_exchange` places everything on one CPU and
// `taskset -c 0,1` leaves them to the scheduler.
//
// Both sides build their request inside the loop (our format call builds it
// from the names; libsnmp gets a fresh PDU with one NULL binding) and check
// the answer. No log is installed on our side: the figure is the engine's,
// not the disk's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "mgmt/snmp/snmp.h"
#include "hubsim/hubsim_process.h"
#include "mgmt/snmp/snmpd_fixture.h"
#include "support/paired.h"

namespace {

snmptest::SnmpdAgent* theAgent = nullptr;
hubsim_test::Hubsim_Process* theHubsim = nullptr;

// Our get of sysUpTime.0 from the agent on `port`.
void vx_snmp_get(benchmark::State& st, uint16_t port) {
    ::setenv("VX_SNMP_PORT", std::to_string(port).c_str(), 1);
    Snmp_State ss;
    if (!snmp_open(&ss, "127.0.0.1", 1000, 0)) {
        st.SkipWithError("snmp_open failed");
        return;
    }
    uint32_t ticks = 0;
    for (auto _ : st) {
        try {
            snmp_get("bench", &ss, "public", "@R %4T", 0u, "sysUpTime", &ticks);
        } catch (const CWorkerExit& e) {
            st.SkipWithError(("snmp_get ended with code " + std::to_string(e.code)).c_str());
            break;
        }
        benchmark::DoNotOptimize(ticks);
    }
    snmp_close(&ss);
}

void BM_vx_snmp_get(benchmark::State& st) { vx_snmp_get(st, theAgent->Port()); }
void BM_vx_snmp_get_hubsim(benchmark::State& st) { vx_snmp_get(st, theHubsim->port()); }

netsnmp_session* theSession = nullptr;

void BM_netsnmp_get(benchmark::State& st) {
    static const oid kUpTime[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
    for (auto _ : st) {
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
        snmp_add_null_var(pdu, kUpTime, OID_LENGTH(kUpTime));
        netsnmp_pdu* response = nullptr;
        int status = snmp_synch_response(theSession, pdu, &response);
        if (status != STAT_SUCCESS || !response || response->errstat != SNMP_ERR_NOERROR ||
            !response->variables || response->variables->type != ASN_TIMETICKS) {
            if (response) snmp_free_pdu(response);
            st.SkipWithError("snmp_synch_response failed");
            break;
        }
        benchmark::DoNotOptimize(*response->variables->val.integer);
        snmp_free_pdu(response);
    }
}

bool open_netsnmp(uint16_t port) {
    // Library defaults, no configuration files, no MIBs.
    ::setenv("MIBS", "", 1);
    ::setenv("MIBDIRS", "", 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    init_snmp("vxbench");
    netsnmp_session s;
    snmp_sess_init(&s);
    std::string peer = "udp:127.0.0.1:" + std::to_string(port);
    s.peername = const_cast<char*>(peer.c_str());
    s.version = SNMP_VERSION_1;
    s.community = reinterpret_cast<u_char*>(const_cast<char*>("public"));
    s.community_len = 6;
    s.timeout = 1000000;
    s.retries = 0;
    theSession = snmp_open(&s);
    return theSession != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    snmptest::SnmpdAgent agent;
    if (agent.Port() == 0) {
        std::fprintf(stderr, "snmpd could not be started\n");
        return 1;
    }
    theAgent = &agent;
    if (!open_netsnmp(agent.Port())) {
        std::fprintf(stderr, "libsnmp session could not be opened\n");
        return 1;
    }
    // The emulator runs on its real clock here, as it does for a manager.
    hubsim_test::Hubsim_Process hubsim;
    if (!hubsim.start({"--scenario", std::string(HUBSIM_SCENARIO_DIR) + "/full.json"}, false)) {
        std::fprintf(stderr, "vx-hubsim could not be started: %s\n", hubsim.error().c_str());
        return 1;
    }
    theHubsim = &hubsim;
    // Round trips: wall time.
    auto row = [](const char* name, void (*product)(benchmark::State&), void (*anchor)(benchmark::State&)) {
        paired::Row r = paired::within(name, product, anchor, 1.2);
        r.wall_time = true;
        r.min_time = 0.5;
        return r;
    };
    int status = paired::run(argc, argv,
                             {row("get sysUpTime from snmpd: ours vs libsnmp", BM_vx_snmp_get, BM_netsnmp_get),
                              row("get sysUpTime, our client: vx-hubsim vs snmpd", BM_vx_snmp_get_hubsim,
                                  BM_vx_snmp_get)});
    snmp_close(theSession);
    theAgent = nullptr;
    theHubsim = nullptr;
    return status;
}
