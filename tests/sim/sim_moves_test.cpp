#include <gtest/gtest.h>

#include <cstdio>

#include "sim/AgentData.h"
#include "sim/sim_state.h"
#include "sim_fixture.h"

namespace simtest {
namespace {

class SimMovesTest : public SimTest {
protected:
    void retrieve(const char* ip, const char* comm = "public") {
        sd = make_session(ip, comm);
        ASSERT_EQ(on_worker([&] { test_get_hub_data(&sd); }), 0u);
    }
    Load_Data read() {
        Load_Data ld = zero_sample();
        EXPECT_EQ(on_worker([&] { test_get_load_data(&sd, &ld); }), 0u);
        return ld;
    }
    // The document's call, on the window thread with the session log as the
    // thread's log: a one-based list whose element 1 is the sample.
    void recommend(Load_Data* ld) {
        CThreadLogScope scope(log.get());
        Load_Data* list[2] = {nullptr, ld};
        test_recommend_moves(&sd, list, 1);
    }
    std::vector<std::pair<int, int>> moved_ports(const Load_Data& ld) {
        std::vector<std::pair<int, int>> v;
        for (int slot = 1; slot <= 8; ++slot)
            for (int p = 1; p <= 32; ++p)
                if (ld.module[slot].port[p].new_seg != 0) v.emplace_back(slot, p);
        return v;
    }
    Session_Data sd;
};

TEST_F(SimMovesTest, SampleHubRecommendsFromItsSecondReadingOn) {
    retrieve("1.1.1.1");
    Load_Data first = read();
    take_log();
    recommend(&first);
    EXPECT_TRUE(moved_ports(first).empty());
    auto lines = take_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(without_stamp(lines[0].substr(2)), "Recommending port moves");

    // From then on the busy ports sharing the hot port's segment 2 go to
    // segment 1: slot 1 port 11 and slot 5 port 7 (18 to 25 percent, above
    // the threshold of 15; every other port on it carries at most 10).
    Load_Data second = read();
    take_log();
    recommend(&second);
    using Moves = std::vector<std::pair<int, int>>;
    EXPECT_EQ(moved_ports(second), (Moves{{1, 11}, {5, 7}}));
    EXPECT_EQ(second.module[5].port[7].new_seg, 1);
    lines = take_log();
    char line[128];
    std::snprintf(line, sizeof line, "1 Port 7 (%s): move from segment Segment 2 to segment Segment 1",
                  sd.module[5].port[7].name);
    EXPECT_TRUE(contains(lines, line));
    EXPECT_EQ(log->GetLogLevel(), 0);

    // At most moves_per_cycle, in slot and port order.
    sd.settings.moves_per_cycle = 1;
    second = read();
    recommend(&second);
    EXPECT_EQ(moved_ports(second), (Moves{{1, 11}}));
}

TEST_F(SimMovesTest, SampleHubRemembersMovesAndNeverMovesTheHotSegmentOntoItself) {
    retrieve("1.1.1.1");
    Load_Data ld = read();
    // Put the hot port on segment 1: its busy neighbours would go nowhere.
    ld.module[5].port[3].new_seg = 1;
    ld.module[5].port[7].new_seg = 1;
    ld.module[1].port[11].new_seg = 1;
    take_log();
    reset_exchanges();
    ASSERT_EQ(on_worker([&] { test_perform_moves(&sd, &ld); }), 0u);
    EXPECT_EQ(exchanges(), 3);
    auto lines = take_log();
    char line[128];
    std::snprintf(line, sizeof line, "0 Port 3 (%s): moved from segment Segment 2 to segment Segment 1",
                  sd.module[5].port[3].name);
    EXPECT_TRUE(contains(lines, line));

    Load_Data next = read();
    EXPECT_EQ(next.module[5].port[3].curr_seg, 1);
    recommend(&next);
    EXPECT_TRUE(moved_ports(next).empty());
}

TEST_F(SimMovesTest, SawtoothRecommendationsSkipNoMoveAndNoSegment) {
    retrieve("1.0.0.7");
    Load_Data ld = read();
    take_log();
    recommend(&ld);
    // Every fourth port's sawtooth segment s becomes (s + p) mod 10. Slot 1,
    // port 20: 9 -> 9 is where it is; slot 4, port 4 (the table moved on by
    // slot 1): 6 -> 0 is no segment. Neither counts.
    EXPECT_EQ(ld.module[1].port[4].new_seg, 6);
    EXPECT_EQ(ld.module[1].port[20].curr_seg, 9);
    EXPECT_EQ(ld.module[1].port[20].new_seg, 0);
    EXPECT_EQ(ld.module[4].port[4].new_seg, 0);
    EXPECT_EQ(ld.module[1].port[5].new_seg, 0);  // not a fourth port
    const auto moves = moved_ports(ld);
    auto lines = take_log();
    EXPECT_EQ(int(lines.size()), int(moves.size()));
    EXPECT_EQ(count_prefix(lines, "0 Port "), int(moves.size()));
    char line[128];
    std::snprintf(line, sizeof line, "0 Port 4 (%s): move from segment Segment 2 to segment Segment 6",
                  sd.module[1].port[4].name);
    EXPECT_TRUE(contains(lines, line));
    // Port 32 sits on no segment (0) and moves to 2.
    std::snprintf(line, sizeof line, "0 Port 32 (%s): move from segment NOT USED to segment Segment 2",
                  sd.module[1].port[32].name);
    EXPECT_TRUE(contains(lines, line));

    // The limit counts real moves only: slot 1 gives 4, 8, 12, 16 (20 stays).
    sd.settings.moves_per_cycle = 4;
    sim_reset_tables();
    ld = read();
    recommend(&ld);
    using Moves = std::vector<std::pair<int, int>>;
    EXPECT_EQ(moved_ports(ld), (Moves{{1, 4}, {1, 8}, {1, 12}, {1, 16}}));
    sd.settings.moves_per_cycle = 0;
    ld = read();
    recommend(&ld);
    EXPECT_TRUE(moved_ports(ld).empty());
}

TEST_F(SimMovesTest, RecommendationWithoutASampleDoesNothing) {
    retrieve("1.0.0.7");
    test_recommend_moves(&sd, nullptr, 0);
    Load_Data* empty_list[2] = {nullptr, nullptr};
    test_recommend_moves(&sd, empty_list, 0);
}

TEST_F(SimMovesTest, MovesToNoSegmentAreNotMade) {
    retrieve("1.1.1.1");
    Load_Data ld = read();
    ld.module[5].port[9].new_seg = 200;  // from a damaged data file
    take_log();
    reset_exchanges();
    ASSERT_EQ(on_worker([&] { test_perform_moves(&sd, &ld); }), 0u);
    EXPECT_EQ(exchanges(), 0);
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(read().module[5].port[9].curr_seg, ld.module[5].port[9].curr_seg);
}

TEST_F(SimMovesTest, CommunityMoveTimesOutBeforeAnyMove) {
    retrieve("1.1.1.1", "move");
    Load_Data ld = read();
    ld.module[5].port[5].new_seg = 1;
    take_log();
    ASSERT_EQ(on_worker([&] { test_perform_moves(&sd, &ld); }), 2u);
    auto lines = take_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "0 exit_snmp() with code 2");
    EXPECT_EQ(read().module[5].port[5].curr_seg, sim::sample_initial_conn[5]);
}

}  // namespace
}  // namespace simtest
