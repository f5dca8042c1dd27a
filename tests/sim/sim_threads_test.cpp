/*
 * Checks abort requests, concurrent use of the shared simulation tables, and the bounds of
 * rand_load. With abort set before the start, each operation must end with exit code 1 and no
 * exchanges, and the next normal reading must show that nothing advanced. In the concurrency test
 * three workers read and move at the same time while the window thread recommends moves. It then
 * checks that each sawtooth reading is one whole step of the shared table, and that together the
 * two sawtooth sessions used each step once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "sim/AgentData.h"
#include "sim_fixture.h"

namespace simtest {
namespace {

using SimAbortTest = SimTest;

struct AbortCase {
    // what labels failures, sawtooth selects which check runs after the abort, and op is the
    // operation that gets aborted.
    const char* what;
    const char* ip;
    bool sawtooth;
    std::function<void(Session_Data*, Load_Data*)> op;
};

TEST_F(SimAbortTest, AbortRequestEndsEveryOperationAtItsFirstStep) {
    const AbortCase cases[] = {
        {"sample retrieval", "1.1.1.1", false, [](Session_Data* s, Load_Data*) { test_get_hub_data(s); }},
        {"sawtooth retrieval", "1.0.0.7", true, [](Session_Data* s, Load_Data*) { test_get_hub_data(s); }},
        {"sample reading", "1.1.1.1", false, [](Session_Data* s, Load_Data* l) { test_get_load_data(s, l); }},
        {"sawtooth reading", "1.0.0.7", true, [](Session_Data* s, Load_Data* l) { test_get_load_data(s, l); }},
        {"sample moves", "1.1.1.1", false, [](Session_Data* s, Load_Data* l) { test_perform_moves(s, l); }},
    };
    for (const AbortCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case resets the tables, so it starts from the first reading and step 0.
        sim_reset_tables();
        Session_Data sd = make_session(c.ip);
        ASSERT_EQ(on_worker([&] { test_get_hub_data(&sd); }), 0u);
        Load_Data ld = zero_sample();
        // A pending move is set up, so a move that an aborted perform_moves made anyway would show
        // in the check below.
        ld.module[5].port[5].new_seg = 1;
        take_log();
        reset_exchanges();

        // The abort is set before the worker starts, so it must take effect before the first
        // exchange.
        set_abort_req(&sd, true);
        ASSERT_EQ(on_worker([&] { c.op(&sd, &ld); }), 1u);
        EXPECT_EQ(exchanges(), 0);
        EXPECT_EQ(take_log().back(), "0 exit_snmp() with code 1");

        // Nothing advanced, and the tables are free for the next operation.
        set_abort_req(&sd, false);
        Load_Data next = zero_sample();
        ASSERT_EQ(on_worker([&] { test_get_load_data(&sd, &next); }), 0u);
        // A value of 93 means segment 10 is still at step 0. For the sample hub, 10 means the
        // first reading, and port 5 has not moved.
        if (c.sawtooth) {
            EXPECT_EQ(next.seg[10].load, 93.0f);
        } else {
            EXPECT_EQ(next.module[5].port[3].load, 10.0f);  // still the first reading
            EXPECT_NE(next.module[5].port[5].curr_seg, 1);
        }
    }
}

using SimThreadsTest = SimTest;

// A sawtooth reading shows one moment of the table: segment n = the initial
// value climbed k times by n, for one k across all segments.
int reading_index(const Load_Data& ld) {
    // The first ten kSaw values, the initial loads of segments 1 to 10.
    static const double kSaw[11] = {0, 0, 12, 27, 34, 41, 53, 64, 72, 81, 93};
    // Tries steps 0 to 999 and returns -1 when no single step fits all ten segments, as in a
    // reading mixed from two steps. For example, step 1 gives segment 10 a value of 93 + 10 = 103,
    // which wraps to 3.
    for (int k = 0; k < 1000; ++k) {
        bool all = true;
        for (int n = 1; n <= 10 && all; ++n) {
            double v = kSaw[n];
            for (int i = 0; i < k; ++i) {
                v += n;
                if (v > 100) v -= 100;
            }
            all = ld.seg[n].load == float(v);
        }
        if (all) return k;
    }
    return -1;
}

TEST_F(SimThreadsTest, ConcurrentSessionsShareTheTablesReadingByReading) {
    constexpr int kReadings = 20;
    Session_Data saw_a = make_session("1.0.0.7");
    // This address starts with "1." but is not a sample address, so it shares the sawtooth table
    // with saw_a.
    Session_Data saw_b = make_session("1.9.9.9");
    Session_Data sample = make_session("1.1.1.2");
    for (Session_Data* sd : {&saw_a, &saw_b, &sample}) ASSERT_EQ(on_worker([sd] { test_get_hub_data(sd); }), 0u);

    std::vector<Load_Data> a(kReadings), b(kReadings), s(kReadings);
    // Each body makes kReadings rounds on a fresh zero sample: read, then perform the moves.
    auto readings = [](Session_Data* sd, std::vector<Load_Data>* out) {
        return [sd, out] {
            for (Load_Data& ld : *out) {
                ld = zero_sample();
                test_get_load_data(sd, &ld);
                test_perform_moves(sd, &ld);
            }
        };
    };
    // The buffers are owned raw and deleted only after every worker has ended.
    std::vector<CThreadBuffer*> buffers;
    for (auto body : {readings(&saw_a, &a), readings(&saw_b, &b), readings(&sample, &s)}) {
        auto* buffer = new CThreadBuffer(log.get(), window->Handle());
        ASSERT_TRUE(buffer->BeginThread([body](CThreadBuffer* tb) {
            body();
            tb->EndThread(0, 0, 0, 0);
        }));
        buffers.push_back(buffer);
    }
    // Meanwhile the window thread recommends, as documents do between polls.
    Load_Data mine = zero_sample();
    Load_Data* list[2] = {nullptr, &mine};
    auto all_done = [&] {
        return std::all_of(buffers.begin(), buffers.end(),
                           [](CThreadBuffer* tb) { return tb->GetExitCode() != THREAD_STILL_ACTIVE; });
    };
    // The window thread recommends moves on a zero sample and handles reports until every exit
    // code is set.
    while (!all_done()) {
        test_recommend_moves(&saw_a, list, 1);
        test_recommend_moves(&sample, list, 1);
        loop->ProcessPending();
        std::this_thread::yield();
    }
    // Handles the reports still pending before the buffers are deleted.
    loop->ProcessPending();
    for (CThreadBuffer* tb : buffers) {
        EXPECT_EQ(tb->GetExitCode(), 0u);
        delete tb;
    }

    // Every reading of either sawtooth hub is whole, and together they
    // took every step of the sawtooth once.
    std::multiset<int> seen;
    for (const auto* v : {&a, &b})
        for (const Load_Data& ld : *v) seen.insert(reading_index(ld));
    std::multiset<int> expected;
    // 2 × 20 readings must cover steps 0 to 39 once each: no step skipped, repeated or torn.
    for (int k = 0; k < 2 * kReadings; ++k) expected.insert(k);
    EXPECT_EQ(seen, expected);
    for (const Load_Data& ld : s) {
        // At any moment the sample hub's hot port reads 10 or 47, and no port reads above 47.
        EXPECT_TRUE(ld.module[5].port[3].load == 10.0f || ld.module[5].port[3].load == 47.0f);
        for (int p = 1; p <= 32; ++p) EXPECT_LE(ld.module[5].port[p].load, 47.0f);
    }
}

// 20000 draws must stay within [0, 5] and reach within 0.05 of both ends.
TEST(RandLoad, StaysWithinItsBoundsAndCoversThem) {
    sim_reset_tables();
    float lo = 100, hi = -100;
    for (int i = 0; i < 20000; ++i) {
        float v = rand_load(0, 5);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 5.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 0.05f);
    EXPECT_GT(hi, 4.95f);
    for (int i = 0; i < 1000; ++i) {
        float v = rand_load(18, 25);
        ASSERT_GE(v, 18.0f);
        ASSERT_LE(v, 25.0f);
    }
}

}  // namespace
}  // namespace simtest
