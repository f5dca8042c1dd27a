// One full load poll (get_load_data, calc 1) of the full chassis against
// vx-hubsim on loopback, on a real worker. Reported beside the wall time:
// the requests the poll sent, one loopback round trip of a single request
// measured in the same run, and wall / (requests x round trip). A ratio near
// 1 means the poll spends its time in exchanges, with no idle waiting
// between them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "hubops_fixture.h"
#include "mgmt/hub_ops.h"
#include "mgmt/snmp/snmp.h"
#include "mgmt/util.h"

namespace {

using Clock = std::chrono::steady_clock;

// Requests counted by the hub agent's state and every slot agent's. A
// QXswitch's own agent is opened afresh by each poll, its count starting at
// 0: `with_own` false leaves those out (the count before a poll).
uint32_t requests_of(Session_Data& s, bool with_own) {
    uint32_t n = s.agent.snmp_state.req_id;
    for (unsigned char slot = 1; slot <= MAX_SLOTS; ++slot)
        if (with_own || !slot_has_own_agent(&s, slot)) n += s.slot_agent[slot].snmp_state.req_id;
    return n;
}

void BM_full_load_poll(benchmark::State& st) {
    hubops_test::HubBench b("full");
    if (!b.Ok() || b.Retrieve() != 0) {
        st.SkipWithError(("no hub: " + b.Error()).c_str());
        return;
    }
    // Only level 0 is written: the poll's cost, not the log's.
    b.log.SetDiscardLevel(1);
    double poll_seconds = 0;
    double rtt_seconds = 0;
    uint64_t polls = 0;
    uint64_t requests = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const uint32_t before = requests_of(b.sess, false);
        b.Control("advance 100");
        st.ResumeTiming();

        Load_Data ld{};
        auto t0 = Clock::now();
        uint32_t code = hubops_test::RunLoad(&b.log, &b.sess, &ld);
        auto t1 = Clock::now();
        if (code != 0) {
            st.SkipWithError("load poll failed");
            return;
        }

        st.PauseTiming();
        const uint32_t sent = requests_of(b.sess, true) - before;
        // One round trip: a single sysUpTime get on the same socket, timed
        // on the worker around the request alone.
        double rtt = 0;
        hubops_test::RunWorker(&b.log, [&] {
            uint32_t t = 0;
            auto r0 = Clock::now();
            for (int i = 0; i < 20; ++i)
                snmp_get("round trip", &b.sess.agent.snmp_state, b.sess.agent.comm_str, "@R %4T", 0u, "sysUpTime",
                         &t);
            rtt = std::chrono::duration<double>(Clock::now() - r0).count() / 20;
        });
        poll_seconds += std::chrono::duration<double>(t1 - t0).count();
        rtt_seconds += rtt;
        requests += sent;
        ++polls;
        st.ResumeTiming();
    }
    if (polls == 0) return;
    const double poll = poll_seconds / polls;
    const double rtt = rtt_seconds / polls;
    const double reqs = static_cast<double>(requests) / polls;
    st.counters["requests"] = reqs;
    st.counters["poll_ms"] = poll * 1e3;
    st.counters["rtt_us"] = rtt * 1e6;
    st.counters["ratio"] = poll / (reqs * rtt);
}
BENCHMARK(BM_full_load_poll)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
