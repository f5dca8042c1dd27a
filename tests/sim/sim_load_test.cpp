#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "sim/AgentData.h"
#include "sim/sim_state.h"
#include "sim_fixture.h"

namespace simtest {
namespace {

// Initial sawtooth values for 1..32 (segment and port tables alike).
const double kSaw[33] = {0,  0,  12, 27, 34, 41, 53, 64, 72, 81, 93, 4,  17, 28, 36, 44, 56,
                         67, 74, 87, 91, 2,  11, 23, 37, 41, 58, 67, 71, 89, 92, 6,  18};

// Keeps one session across retrieval, readings and moves, in the order the document calls them.
class SampleLoadTest : public SimTest {
protected:
    // Clears the log after retrieving, so later take_log calls see only the entries from readings.
    void retrieve(const char* ip) {
        sd = make_session(ip);
        ASSERT_EQ(on_worker([&] { test_get_hub_data(&sd); }), 0u);
        take_log();
    }
    // Each reading starts from a zero sample, so any field the reading does not write stays 0.
    Load_Data read() {
        Load_Data ld = zero_sample();
        EXPECT_EQ(on_worker([&] { test_get_load_data(&sd, &ld); }), 0u);
        return ld;
    }
    // Half the sum of the loads of the ports on each segment, summed in the
    // order the reading adds them.
    static void expect_half_sums(const Load_Data& ld) {
        // The sums are indexed by curr_seg from 0 to 32; ports on segment 0 add to sum[0], which
        // is never checked.
        float sum[33] = {};
        for (int slot : {1, 5})
            for (int p = 1; p <= (slot == 1 ? 16 : 32); ++p)
                sum[ld.module[slot].port[p].curr_seg] += ld.module[slot].port[p].load;
        for (int n = 1; n <= 32; ++n) {
            SCOPED_TRACE(n);
            // The sum is capped at 100 before halving: a sum of 130 gives 50, and a sum of 40
            // gives 20.
            EXPECT_FLOAT_EQ(ld.seg[n].load, std::min(sum[n], 100.0f) * 0.5f);
        }
    }
    Session_Data sd;
};

TEST_F(SampleLoadTest, FirstReadingPutsEveryPortOnItsInitialSegment) {
    retrieve("1.1.1.1");
    reset_exchanges();
    Load_Data ld = read();
    for (int slot : {1, 5}) {
        for (int p = 1; p <= sd.module[slot].num_ports; ++p) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << " port " << p);
            const Load_Port& lp = ld.module[slot].port[p];
            EXPECT_EQ(lp.curr_seg, sim::sample_initial_conn[p]);
            // Slot 1 ports 2 and 11 and slot 5 port 7 are busy, at 18 to 25; slot 5 port 3 is
            // exactly 10; every other port is 0 to 5.
            const bool busy = (slot == 1 && (p == 2 || p == 11)) || (slot == 5 && p == 7);
            if (slot == 5 && p == 3) {
                EXPECT_EQ(lp.load, 10.0f);
            } else if (busy) {
                EXPECT_GE(lp.load, 18.0f);
                EXPECT_LE(lp.load, 25.0f);
            } else {
                EXPECT_GE(lp.load, 0.0f);
                EXPECT_LE(lp.load, 5.0f);  // also fails on loads scaled by a 31-bit RAND_MAX
            }
        }
    }
    expect_half_sums(ld);
    // One exchange per port and per participating segment.
    EXPECT_EQ(exchanges(), 16 + 32 + 10);

    auto lines = take_log();
    ASSERT_FALSE(lines.empty());
    // substr(2) removes the level digit and its space, and without_stamp then drops the time
    // stamp.
    EXPECT_EQ(without_stamp(lines.front().substr(2)), "Retrieving load data");
    EXPECT_EQ(lines[1], "1 Module loads:");
    EXPECT_TRUE(contains(lines, "2 Slot 5: MUXswitch 470TP"));
    char line[128];
    // "%6.2f" pads 10.0 to " 10.00", matching the reading's own format.
    std::snprintf(line, sizeof line, "3 Port 3 (%s): %6.2f, segment Segment 2", sd.module[5].port[3].name, 10.0);
    EXPECT_TRUE(contains(lines, line));
    std::snprintf(line, sizeof line, "2 Segment 2 (Segment 2): %6.2f", ld.seg[2].load);
    EXPECT_TRUE(contains(lines, line));
    EXPECT_EQ(count_prefix(lines, "2 Segment "), 10);  // participating segments only
    EXPECT_EQ(log->GetLogLevel(), 0);
}

// The first reading is used up here, so the loop checks readings 2 and 3.
TEST_F(SampleLoadTest, LaterReadingsHaveTheHotPortAndBusierFourthPorts) {
    retrieve("1.1.1.1");
    read();
    for (int reading = 2; reading <= 3; ++reading) {
        SCOPED_TRACE(reading);
        Load_Data ld = read();
        EXPECT_EQ(ld.module[5].port[3].load, 47.0f);
        // Every fourth port is checked: these loads stay at 10 or below, and these ports keep
        // their initial segment.
        for (int p = 4; p <= 32; p += 4) {
            EXPECT_LE(ld.module[5].port[p].load, 10.0f) << p;
            EXPECT_EQ(ld.module[5].port[p].curr_seg, sim::sample_initial_conn[p]) << p;
        }
        expect_half_sums(ld);
    }
}

TEST_F(SampleLoadTest, SegmentLoadIsHalfTheSumCappedAtFifty) {
    retrieve("1.1.1.1");
    Load_Data ld = read();
    // Move every port to segment 3: the second reading puts well over 100
    // percent of port load on it (47 for the hot port alone, 54 for the
    // three busy ones).
    for (int slot : {1, 5})
        for (int p = 1; p <= sd.module[slot].num_ports; ++p) ld.module[slot].port[p].new_seg = 3;
    // Moves every port of both modules onto segment 3.
    ASSERT_EQ(on_worker([&] { test_perform_moves(&sd, &ld); }), 0u);

    Load_Data next = read();
    for (int slot : {1, 5})
        for (int p = 1; p <= sd.module[slot].num_ports; ++p) EXPECT_EQ(next.module[slot].port[p].curr_seg, 3);
    // Since the sum is over 100, segment 3 reads min(sum, 100) * 0.5 = 50, and segment 2, now
    // empty, reads 0.
    EXPECT_EQ(next.seg[3].load, 50.0f);
    EXPECT_EQ(next.seg[2].load, 0.0f);
}

struct CycleCase {
    // Pairs an address with whether its readings return to those of the first reading after five
    // readings.
    const char* ip;
    bool starts_over;
};

class SampleCycleTest : public SampleLoadTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(SampleCycleTest, SecondSampleHubStartsOverAfterFiveReadings) {
    retrieve(GetParam().ip);
    Load_Data ld = read();
    // The move is made after reading 1, so it must stay in place for readings 2 to 5.
    ld.module[5].port[5].new_seg = 1;
    ASSERT_EQ(on_worker([&] { test_perform_moves(&sd, &ld); }), 0u);
    for (int reading = 2; reading <= 5; ++reading) {
        Load_Data later = read();
        EXPECT_EQ(later.module[5].port[5].curr_seg, 1) << reading;
    }
    Load_Data sixth = read();
    if (GetParam().starts_over) {
        EXPECT_EQ(sixth.module[5].port[3].load, 10.0f);
        EXPECT_EQ(sixth.module[5].port[5].curr_seg, sim::sample_initial_conn[5]);
    } else {
        EXPECT_EQ(sixth.module[5].port[3].load, 47.0f);
        EXPECT_EQ(sixth.module[5].port[5].curr_seg, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, SampleCycleTest,
                         ::testing::Values(CycleCase{"1.1.1.1", false}, CycleCase{"1.1.1.2", true}),
                         [](const auto& info) { return info.param.starts_over ? "cycling" : "endless"; });

// After two readings the hot port would read 47; a new retrieval brings it back to the first
// reading's 10.
TEST_F(SampleLoadTest, RetrievalStartsTheReadingsOver) {
    retrieve("1.1.1.1");
    read();
    read();
    retrieve("1.1.1.1");
    EXPECT_EQ(read().module[5].port[3].load, 10.0f);
}

using SawtoothLoadTest = SimTest;

TEST_F(SawtoothLoadTest, ValuesClimbByTheirNumberAndWrapAbove100) {
    Session_Data sd = make_session("1.0.0.7");
    ASSERT_EQ(on_worker([&] { test_get_hub_data(&sd); }), 0u);
    take_log();
    reset_exchanges();

    Load_Data first = zero_sample();
    ASSERT_EQ(on_worker([&] { test_get_load_data(&sd, &first); }), 0u);
    // Segments 1 to 10 read kSaw[n] exactly at step 0.
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(first.seg[n].load, float(kSaw[n])) << n;
    EXPECT_EQ(first.seg[11].load, 0.0f);  // not participating: not read
    // Each slot read moves the shared port table on: slot 4 (the second slot
    // read, after slot 1) sees every value one step further.
    for (int p = 1; p <= 32; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(first.module[1].port[p].load, float(kSaw[p]));
        // Slot 4 sees one step later: port 3 reads 27 + 3 = 30, and port 20 reads 87 + 20 = 107,
        // which wraps to 7.
        double next = kSaw[p] + p;
        EXPECT_EQ(first.module[4].port[p].load, float(next > 100 ? next - 100 : next));
    }
    EXPECT_EQ(first.module[1].port[15].curr_seg, 1);
    EXPECT_EQ(first.module[1].port[1].curr_seg, 0);  // its sawtooth segment is 0
    EXPECT_EQ(first.module[2].port[1].load, 0.0f);    // the LAN switch is not read
    // 10 segments, 6 repeaters of 32 ports.
    EXPECT_EQ(exchanges(), 10 + 6 * 32);

    auto lines = take_log();
    EXPECT_EQ(lines.front(), "0 Segment loads:");
    // "%6.2f" pads 93 to " 93.00".
    EXPECT_TRUE(contains(lines, "1 Segment 10 (Segment 10):  93.00"));
    EXPECT_TRUE(contains(lines, "0 Module loads:"));
    EXPECT_TRUE(contains(lines, "1 Slot 1: ZELrepeater 470TM"));
    char line[128];
    std::snprintf(line, sizeof line, "2 Port 15 (%s):  44.00, segment Segment 1", sd.module[1].port[15].name);
    EXPECT_TRUE(contains(lines, line));
    EXPECT_FALSE(contains(lines, "1 Slot 2: ZELbridge 470MX"));

    Load_Data second = zero_sample();
    ASSERT_EQ(on_worker([&] { test_get_load_data(&sd, &second); }), 0u);
    EXPECT_EQ(second.seg[10].load, 3.0f);  // 93 + 10 wraps to 3
    // Segment 9 steps from 81 to 81 + 9 = 90, which does not wrap.
    EXPECT_EQ(second.seg[9].load, 90.0f);
    EXPECT_TRUE(contains(take_log(), "1 Segment 10 (Segment 10):   3.00"));
}

TEST_F(SawtoothLoadTest, CommunityLoadTimesOutAfterTheSegmentLoads) {
    // With the community "load" the segment loads are read, but the worker leaves with code 2
    // before any module load.
    Session_Data sd = make_session("1.0.0.7", "load");
    ASSERT_EQ(on_worker([&] { test_get_hub_data(&sd); }), 0u);
    take_log();
    Load_Data ld = zero_sample();
    ASSERT_EQ(on_worker([&] { test_get_load_data(&sd, &ld); }), 2u);
    EXPECT_EQ(ld.seg[10].load, 93.0f);
    EXPECT_EQ(ld.module[1].port[2].load, 0.0f);
    auto lines = take_log();
    EXPECT_FALSE(contains(lines, "0 Module loads:"));
    EXPECT_EQ(lines.back(), "0 exit_snmp() with code 2");
}

TEST_F(SawtoothLoadTest, StoredRecordsBeyondTheirArraysAreNotFollowed) {
    // A session from a damaged file: more ports than a module has, a type
    // byte past the catalogue.
    Session_Data sd = make_session("1.0.0.7");
    // Every segment is marked participating, so the reading goes on to read the modules.
    for (int n = 1; n <= 32; ++n) sd.seg[n].state = LB_OK;
    sd.module[1].state = LB_OK;
    // A type byte past the catalogue and 255 ports, more than the 32 a module has.
    sd.module[1].mod_type = 250;
    sd.module[1].num_ports = 255;
    for (int p = 0; p <= 32; ++p) sd.module[1].port[p].state = LB_OK;
    Load_Data ld = zero_sample();
    ASSERT_EQ(on_worker([&] { test_get_load_data(&sd, &ld); }), 0u);
    // Port 32 is still read from the unadvanced table as kSaw[32], and nothing beyond it is
    // followed.
    EXPECT_EQ(ld.module[1].port[32].load, float(kSaw[32]));
    // A type past the catalogue is logged with an empty name.
    EXPECT_TRUE(contains(take_log(), "1 Slot 1: "));
}

}  // namespace
}  // namespace simtest
