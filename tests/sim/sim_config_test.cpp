/*
 * Checks what hub data retrieval writes into a session, depending on the agent address, the stored
 * configuration and the community string. Each test builds a session with make_session, runs
 * test_get_hub_data on a worker through on_worker, and then inspects the session fields, the SNMP
 * send and receive reports counted by the window, and the session log. Addresses that are exactly
 * a sample address get two port-switching modules in slots 1 and 5; any other simulated address
 * gets a bridge in slot 2 and repeaters. A worker that ends normally returns exit code 0, and the
 * community string "session" ends retrieval with code 2.
 */
#include <gtest/gtest.h>

#include "mgmt/mod_info.h"
#include "sim/AgentData.h"
#include "sim_fixture.h"

namespace simtest {
namespace {

// The table shows that only the prefix "1." decides: "1." alone counts, while "10.", "11." and the
// empty address do not.
TEST(SimulatedAgent, OnlyTheFirstTwoCharactersDecide) {
    struct Case {
        const char* ip;
        bool simulated;
    } cases[] = {
        {"1.1.1.1", true}, {"1.0.0.7", true}, {"1.", true},
        {"10.1.1.1", false}, {"2.0.0.1", false}, {"11.1.1.1", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip);
        // No worker is needed here; is_simulated_agent only reads the session's address.
        Session_Data sd = make_session(c.ip);
        EXPECT_EQ(is_simulated_agent(&sd), c.simulated);
    }
}

using SimConfigTest = SimTest;

TEST_F(SimConfigTest, SampleHubHasTwoPortSwitchingModules) {
    Session_Data sd = make_session("1.1.1.1");
    // Presets fields with non-zero values so the test can show which fields retrieval leaves
    // alone.
    sd.module[3].num_ports = 7;  // stored counts of absent slots stay
    sd.module[1].port[4].connectivity_mask = 0x1234;
    sd.seg_imb6_mask = 0xABCD;
    ASSERT_EQ(on_worker([&] { test_get_hub_data(&sd); }), 0u);

    for (int n = 1; n <= MAX_SEGS; ++n) {
        SCOPED_TRACE(n);
        // Segments 1 to 10 are LB_OK, 15 and 19 are EXCLUDED, and the rest are UNDEF; every
        // segment gets the name "Segment n" whatever its state.
        State expected = n <= 10 ? LB_OK : (n == 15 || n == 19) ? EXCLUDED : UNDEF;
        EXPECT_EQ(sd.seg[n].state, expected);
        EXPECT_EQ(std::string(sd.seg[n].name), "Segment " + std::to_string(n));
    }
    EXPECT_STREQ(module_name(sd.module[1].mod_type), "MUXswitch 470CP");
    EXPECT_STREQ(module_name(sd.module[5].mod_type), "MUXswitch 470TP");
    EXPECT_EQ(sd.module[1].state, LB_OK);
    EXPECT_EQ(sd.module[5].state, LB_OK);
    EXPECT_EQ(sd.module[1].num_ports, 16);
    EXPECT_EQ(sd.module[5].num_ports, 32);
    // Absent slots become NON_EXISTANT, but slot 3 keeps the stored port count of 7 that was
    // preset above.
    for (int slot : {2, 3, 4, 6, 7, 8}) EXPECT_EQ(sd.module[slot].state, NON_EXISTANT) << slot;
    EXPECT_EQ(sd.module[3].num_ports, 7);
    for (int p = 1; p <= 32; ++p) {
        EXPECT_EQ(sd.module[5].port[p].state, LB_OK) << p;
        EXPECT_GT(std::strlen(sd.module[5].port[p].name), 0u) << p;
    }
    // Only names and states are the simulation's to set.
    EXPECT_EQ(sd.module[1].port[4].connectivity_mask, 0x1234u);
    EXPECT_EQ(sd.seg_imb6_mask, 0xABCDu);

    // One exchange per segment and per port of every slot, absent ones included.
    EXPECT_EQ(exchanges(), 32 + 16 + 7 + 32);
    // Each exchange is reported once as a send and once as a receive. The 87 sends are 32
    // segments, 16 ports in slot 1, 32 in slot 5 and the 7 stored ports of absent slot 3; the
    // other absent slots store 0 ports.
    EXPECT_EQ(window->recvs, exchanges());

    // The first call skips the log's first entry, and each line is "<level> <text>".
    auto lines = take_log();
    EXPECT_EQ(lines.front(), "0 Segments:");
    EXPECT_TRUE(contains(lines, "1 Segment 1: Segment 1; LB_OK"));
    EXPECT_TRUE(contains(lines, "1 Segment 10: Segment 10; LB_OK"));
    EXPECT_TRUE(contains(lines, "1 Segment 15: Segment 15; EXCLUDED"));
    EXPECT_TRUE(contains(lines, "1 Segment 19: Segment 19; EXCLUDED"));
    // Twelve segment lines are exactly 1 to 10, 15 and 19, so none of the 20 UNDEF segments is
    // logged.
    EXPECT_EQ(count_prefix(lines, "1 Segment "), 12);
    EXPECT_TRUE(contains(lines, "0 Modules:"));
    EXPECT_TRUE(contains(lines, "1 Slot 1: MUXswitch 470CP"));
    EXPECT_TRUE(contains(lines, "1 Slot 5: MUXswitch 470TP"));
    EXPECT_TRUE(contains(lines, std::string("2 Port 32: ") + sd.module[5].port[32].name));
    // All 8 slots are logged, the absent ones included.
    EXPECT_EQ(count_prefix(lines, "1 Slot "), 8);
    // Nested entries must have brought the log level back to 0.
    EXPECT_EQ(log->GetLogLevel(), 0);
}

// Holds the type byte stored for slot 3, with the state and logged name that retrieval must give
// it.
struct SawtoothSlot3Case {
    const char* what;
    uint8_t stored_type;
    State state;
    const char* name;
};

class SawtoothConfigTest : public SimTest, public ::testing::WithParamInterface<SawtoothSlot3Case> {};

// In the sawtooth layout slot 2 is a bridge, slot 3 keeps its stored type, and the other slots are
// repeaters.
TEST_P(SawtoothConfigTest, EverySlotGetsTheStateOfItsType) {
    const SawtoothSlot3Case& c = GetParam();
    Session_Data sd = make_session("1.0.0.7");
    // A stored configuration whose states say nothing useful.
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) sd.module[slot].state = NON_EXISTANT;
    sd.module[3].mod_type = c.stored_type;
    // The stored 200 ports must be replaced by 24.
    sd.module[3].num_ports = 200;
    ASSERT_EQ(on_worker([&] { test_get_hub_data(&sd); }), 0u);

    EXPECT_STREQ(module_name(sd.module[2].mod_type), "ZELbridge 470MX");
    EXPECT_EQ(sd.module[2].state, LB_SWITCH);
    EXPECT_EQ(sd.module[3].mod_type, c.stored_type);
    EXPECT_EQ(sd.module[3].state, c.state);
    EXPECT_EQ(sd.module[3].num_ports, 24);
    for (int slot : {1, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(slot);
        EXPECT_STREQ(module_name(sd.module[slot].mod_type), "ZELrepeater 470TM");
        EXPECT_EQ(sd.module[slot].state, LB_OK);
        EXPECT_EQ(sd.module[slot].num_ports, 32);  // the chassis's count, not the catalogue's
    }
    // For an unknown type the logged name is empty, so the line reads "1 Slot 3: ".
    EXPECT_TRUE(contains(take_log(), std::string("1 Slot 3: ") + c.name));
}

// Types 0 and 200 are UNSUPPORTED, type 3 is LB_OK and type 13 is LB_SWITCH.
INSTANTIATE_TEST_SUITE_P(Slot3, SawtoothConfigTest,
                         ::testing::Values(SawtoothSlot3Case{"unknown", 0, UNSUPPORTED, ""},
                                           SawtoothSlot3Case{"port-switching", 3, LB_OK, "MUXswitch 470TP"},
                                           SawtoothSlot3Case{"LAN switch", 13, LB_SWITCH, "QXswitch 470EA"},
                                           SawtoothSlot3Case{"byte past the catalogue", 200, UNSUPPORTED, ""}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and '_', so "LAN switch"
                             // becomes "LAN_switch".
                             std::string s = info.param.what;
                             for (char& ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

TEST_F(SimConfigTest, OnlyTheExactSampleAddressesShowTheSampleHub) {
    // Near misses, a trailing space included, get the sawtooth layout with a bridge in slot 2.
    for (const char* ip : {"1.1.1.10", "1.1.1.3", "1.1.1.1 "}) {
        SCOPED_TRACE(ip);
        Session_Data sd = make_session(ip);
        ASSERT_EQ(on_worker([&] { test_get_hub_data(&sd); }), 0u);
        EXPECT_STREQ(module_name(sd.module[2].mod_type), "ZELbridge 470MX");
    }
    Session_Data sd = make_session("1.1.1.2");
    ASSERT_EQ(on_worker([&] { test_get_hub_data(&sd); }), 0u);
    EXPECT_EQ(sd.module[2].state, NON_EXISTANT);
    EXPECT_EQ(sd.module[5].num_ports, 32);
}

TEST_F(SimConfigTest, CommunitySessionTimesOutAfterTheSegments) {
    // The community "session" makes the worker leave with exit code 2 once the segments are done.
    Session_Data sd = make_session("1.0.0.7", "session");
    ASSERT_EQ(on_worker([&] { test_get_hub_data(&sd); }), 2u);
    EXPECT_EQ(sd.seg[10].state, LB_OK);  // written before the time-out stays
    EXPECT_EQ(sd.module[2].mod_type, 0);
    // Only the 32 segment exchanges happen, and no module is touched.
    EXPECT_EQ(exchanges(), 32);
    auto lines = take_log();
    EXPECT_FALSE(contains(lines, "0 Modules:"));
    EXPECT_EQ(lines.back(), "0 exit_snmp() with code 2");
}

}  // namespace
}  // namespace simtest
