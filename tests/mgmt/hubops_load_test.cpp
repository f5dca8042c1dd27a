// Load readings against vx-hubsim with its clock stepped by hand: the
// measured loads equal the traffic the scenario configures.
#include <gtest/gtest.h>

#include <string>

#include "hubops_fixture.h"
#include "mgmt/hub_ops.h"

using hubops_test::HubBench;
using hubops_test::LoadScenario;
using hubops_test::WriteScenario;

namespace {

// Load of f frames per second of o octets each on 10 Mbit/s, in percent.
double load_of(double fps, double octets) { return (fps * 16.0 + fps * octets * 0.8) / 10000.0; }

#define START_BENCH(b)                    \
    ASSERT_TRUE((b).Ok()) << (b).Error(); \
    ASSERT_EQ((b).Retrieve(), 0u)

TEST(Loads, FirstReadingOnlyRecords) {
    HubBench b("small");
    START_BENCH(b);
    b.Control("advance 100");
    Load_Data ld{};
    ld.module[2].port[1].load = 7.0f;  // whatever the sample held before
    ASSERT_EQ(hubops_test::RunWorker(&b.log, [&] { get_load_data(&b.sess, &ld, 0); }), 0u);
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        for (int p = 1; p <= MAX_PORTS; ++p) EXPECT_EQ(ld.module[slot].port[p].load, 0.0f);
    for (int n = 1; n <= MAX_SEGS; ++n) EXPECT_EQ(ld.seg[n].load, 0.0f);
    EXPECT_EQ(ld.module[2].port[1].curr_seg, 2);
    EXPECT_EQ(b.sess.module[2].port[1].prv_sys_time, 100u);
    EXPECT_EQ(b.sess.seg[2].prv_sys_time, 100u);
}

TEST(Loads, SmallChassisMeasuredAndPortLoads) {
    HubBench b("small");
    START_BENCH(b);
    Load_Data ld{};
    ASSERT_EQ(b.Load(&ld), 0u);
    // Repeater: 4 ports at 50 x 600 read as one group.
    EXPECT_NEAR(ld.module[1].port[1].load, load_of(200, 600), 0.01);
    EXPECT_EQ(ld.module[1].port[1].curr_seg, 2);
    // Port-switching: ports 1-10 on Eth-A at 40 x 700, 11-16 on Eth-B at 20 x 400.
    for (int p = 1; p <= 16; ++p) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(ld.module[2].port[p].load, p <= 10 ? load_of(40, 700) : load_of(20, 400), 0.01);
        EXPECT_EQ(ld.module[2].port[p].curr_seg, p <= 10 ? 2 : 3);
    }
    EXPECT_NEAR(ld.seg[2].load, 33.0, 0.05);
    EXPECT_NEAR(ld.seg[3].load, 4.0, 0.05);
    EXPECT_EQ(b.sess.disp_seg_as_load, 0);
    // Switch ports measure, they are not balanced: no load of their own.
    EXPECT_EQ(ld.module[3].port[1].load, 0.0f);
    EXPECT_TRUE(b.log.Has("Repeater data,  ZELrepeater 470TM"));
    EXPECT_TRUE(b.log.Has("MUXswitch data,  MUXswitch 470CP"));

    // A second step of 2.5 s gives the same loads.
    ASSERT_EQ(b.Load(&ld, 250), 0u);
    EXPECT_NEAR(ld.seg[2].load, 33.0, 0.05);
    EXPECT_NEAR(ld.module[2].port[11].load, load_of(20, 400), 0.01);
}

TEST(Loads, CountersThatWrapBetweenReadings) {
    auto doc = LoadScenario("small");
    // Less than one second of traffic below 2^32: every counter wraps.
    doc["counter_start"] = 4294967295u - 50000u;
    HubBench b(WriteScenario(doc));
    START_BENCH(b);
    Load_Data ld{};
    ASSERT_EQ(b.Load(&ld), 0u);
    EXPECT_LT(b.sess.module[1].port[1].prv_rdbl_octets, 4294967295u - 50000u);  // it did wrap
    EXPECT_NEAR(ld.module[1].port[1].load, load_of(200, 600), 0.01);
    EXPECT_NEAR(ld.seg[2].load, 33.0, 0.05);
    EXPECT_NEAR(ld.seg[3].load, 4.0, 0.05);
}

// Eth-A measured by interfaces 1 and 3 of the switch; interface 3 carries
// traffic of its own, so taking it would show a higher load.
TEST(Loads, SegmentMeasuredTwiceTakesTheFirstPort) {
    auto doc = LoadScenario("small");
    doc["slots"][2]["interfaces"][2]["fps"] = 500;
    doc["slots"][2]["interfaces"][2]["frame_octets"] = 1000;
    doc["connections"].push_back({{"index", 6}, {"segment", 2}, {"port", 12}});
    HubBench b(WriteScenario(doc));
    START_BENCH(b);
    Load_Data ld{};
    ASSERT_EQ(b.Load(&ld), 0u);
    EXPECT_NEAR(ld.seg[2].load, 33.0, 0.05);
}

// The full chassis: the ZELswitch in slot 7 measures every segment before
// the QXswitch in slot 6 is met, so the loads are measured ones.
TEST(Loads, FullChassisMeasured) {
    HubBench b("full");
    START_BENCH(b);
    Load_Data ld{};
    ASSERT_EQ(b.Load(&ld), 0u);
    EXPECT_EQ(b.sess.disp_seg_as_load, 0);
    const double want[] = {0, 0, 53.3, 27.8, 13.4, 4.0};
    for (int n = 2; n <= 5; ++n) EXPECT_NEAR(ld.seg[n].load, want[n], 0.05) << n;
    // FP bank 1 on internal LAN 1 = Eth-A, 60 x 600.
    EXPECT_NEAR(ld.module[3].port[1].load, load_of(60, 600), 0.01);
    EXPECT_EQ(ld.module[3].port[1].curr_seg, 2);
    EXPECT_EQ(ld.module[3].port[4].curr_seg, 4);
    // The QXswitch's own agent was opened for the reading and closed again.
    EXPECT_EQ(b.sess.slot_agent[6].snmp_state.io_state.socket_id, 0u);
    EXPECT_TRUE(b.log.Has("Switch port data,  QXswitch 470EA  time=100"));
}

// Eth-D measured only by a QXswitch port: the segment loads of the reading
// are the sums of the port loads. Interface 1 of slot 7 carries traffic of
// its own, so a measured Eth-A would be higher than the sum.
TEST(Loads, QxSwitchPortTurnsSegmentLoadsIntoSums) {
    auto doc = LoadScenario("full");
    auto& conns = doc["connections"];
    for (size_t i = 0; i < conns.size(); ++i)
        if (conns[i]["index"] == 12) conns.erase(i);
    doc["slots"][4]["interfaces"][0]["fps"] = 100;
    doc["slots"][4]["interfaces"][0]["frame_octets"] = 1000;
    HubBench b(WriteScenario(doc));
    START_BENCH(b);
    Load_Data ld{};
    ASSERT_EQ(b.Load(&ld), 0u);
    EXPECT_EQ(b.sess.disp_seg_as_load, 1);
    const double want[] = {0, 0, 53.3, 27.8, 13.4, 4.0};
    for (int n = 2; n <= 5; ++n) EXPECT_NEAR(ld.seg[n].load, want[n], 0.05) << n;
}

// An agent that restarted between two readings: no absurd loads, no move
// material, and the next reading measures from the new counters.
TEST(Loads, AgentRestartIsANewStart) {
    HubBench b("small");
    START_BENCH(b);
    Load_Data ld{};
    ASSERT_EQ(b.Load(&ld, 500), 0u);
    ASSERT_GT(ld.seg[2].load, 30.0f);
    b.Control("restart traffic");
    ASSERT_EQ(b.Load(&ld, 100), 0u);
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        for (int p = 1; p <= MAX_PORTS; ++p) EXPECT_EQ(ld.module[slot].port[p].load, 0.0f) << slot << "." << p;
    for (int n = 1; n <= MAX_SEGS; ++n) EXPECT_EQ(ld.seg[n].load, 0.0f) << n;
    EXPECT_EQ(ld.module[2].port[1].curr_seg, 2);  // connectivity is still read
    EXPECT_TRUE(b.log.Has("agent restart seen: loads of this reading set to 0, no moves from it."));
    EXPECT_EQ(b.log.CountPrefix("1.01: agent restarted (SysUpTime 100 after 500)"), 1u);

    ASSERT_EQ(b.Load(&ld, 100), 0u);
    EXPECT_NEAR(ld.seg[2].load, 33.0, 0.05);
    EXPECT_NEAR(ld.module[1].port[1].load, load_of(200, 600), 0.01);
}

}  // namespace
