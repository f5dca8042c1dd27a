// vx-hubsim serving many chassis from one process: each on its own
// loopback address with its own counters, faults and tables, checked over
// real sockets with net-snmp's tools.

#include "hubsim_process.h"

#include "support/read_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>

using namespace hubsim_test;

namespace {

const std::string CHAS = "1.3.6.1.4.1.36.2.18.11.1.1.1";
const std::string CONN = CHAS + ".5.3.1";
const std::string CONN_CHANGES = CHAS + ".5.2.0";
const std::string ENTITY_IP = CHAS + ".2.2.1.11";
const std::string SYS_UPTIME = "1.3.6.1.2.1.1.3.0";
const std::string ETH_B_IN = "1.3.6.1.2.1.2.2.1.10.2";  // slot 7 interface 2 measures Eth-B

// 50 chassis of the full scenario: chassis k at 127.1.0.k, its QXswitch at
// 127.2.0.k.
class Fleet_Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool have_tools =
            !run_command("command -v snmpget snmpwalk snmpset >/dev/null && echo ok").empty();
        ASSERT_TRUE(have_tools) << "the net-snmp command-line tools are missing (Debian package snmp)";
    }

    static std::vector<std::string> fleet_args(const std::string& seed = "7")
    {
        return {"--scenario", scenario_path("full"), "--chassis", "50", "--seed", seed};
    }

    static std::string get(const Hubsim_Process& h, const std::string& community, const std::string& oid,
                           const std::string& host)
    {
        auto m = parse_snmp_lines(h.snmp("snmpget", community, oid, host));
        auto it = m.find(oid);
        return it == m.end() ? "" : it->second;
    }

    uint32_t number(const std::string& community, const std::string& oid, const std::string& host)
    {
        std::string v = get(hub, community, oid, host);
        auto n = snmp_number(v);
        EXPECT_TRUE(n.has_value()) << host << " " << oid << " gave \"" << v << "\"";
        return static_cast<uint32_t>(n.value_or(0));
    }

    Hubsim_Process hub;
};

TEST_F(Fleet_Test, each_chassis_answers_at_its_own_address_with_its_own_counters)
{
    const std::string errors = ::testing::TempDir() + "/fleet_stderr.txt";
    hub.set_error_file(errors);
    ASSERT_TRUE(hub.start(fleet_args())) << hub.error();

    // Chassis 1 and 50 run in different phases: neither uptime nor counters
    // agree, while the load they carry is the same.
    const uint32_t up1 = number("public", SYS_UPTIME, "127.1.0.1"), up50 = number("public", SYS_UPTIME, "127.1.0.50");
    const uint32_t in1 = number("public-7", ETH_B_IN, "127.1.0.1"), in50 = number("public-7", ETH_B_IN, "127.1.0.50");
    EXPECT_NE(up1, up50);
    EXPECT_NE(in1, in50);
    ASSERT_EQ(hub.control("advance 100").rfind("ok", 0), 0u);
    EXPECT_EQ(number("public", SYS_UPTIME, "127.1.0.50") - up50, 100u);
    // One second of Eth-B: 240 frames of 500 octets and 360 of 600.
    EXPECT_EQ(number("public-7", ETH_B_IN, "127.1.0.1") - in1, 240u * 500 + 360u * 600);
    EXPECT_EQ(number("public-7", ETH_B_IN, "127.1.0.50") - in50, 240u * 500 + 360u * 600);

    // Each chassis names its own QXswitch agent, which answers there only.
    EXPECT_EQ(get(hub, "public", ENTITY_IP + ".6.2", "127.1.0.50"), "IpAddress: 127.2.0.50");
    EXPECT_EQ(get(hub, "public", ENTITY_IP + ".6.1", "127.1.0.50"), "IpAddress: 127.1.0.50");
    EXPECT_NE(get(hub, "qx-public", SYS_UPTIME, "127.2.0.50"), "");
    EXPECT_EQ(get(hub, "qx-public", SYS_UPTIME, "127.1.0.50"), "");
    // Past the last chassis nobody answers.
    EXPECT_EQ(get(hub, "public", SYS_UPTIME, "127.1.0.51"), "");

    // The same seed gives the same counters; another seed other ones.
    for (const auto& [seed, same] : {std::pair{"7", true}, std::pair{"8", false}}) {
        SCOPED_TRACE(seed);
        Hubsim_Process again;
        ASSERT_TRUE(again.start(fleet_args(seed))) << again.error();
        auto n = snmp_number(get(again, "public-7", ETH_B_IN, "127.1.0.50"));
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(*n == in50, same) << *n << " against " << in50;
    }

    EXPECT_EQ(hub.stop(15), 0);
    const std::string report = ReadFile(errors);
    EXPECT_NE(report.find("50 chassis: "), std::string::npos) << report;
    EXPECT_NE(report.find("KB resident per chassis"), std::string::npos) << report;
    EXPECT_NE(report.find("us CPU per request"), std::string::npos) << report;
}

TEST_F(Fleet_Test, a_fault_or_a_move_on_one_chassis_leaves_the_others_alone)
{
    ASSERT_TRUE(hub.start(fleet_args())) << hub.error();

    // By number: chassis 2 and its module agent fall silent.
    ASSERT_EQ(hub.control("chassis 2 fault timeout"), "ok\n");
    EXPECT_EQ(get(hub, "public", SYS_UPTIME, "127.1.0.2"), "");
    EXPECT_EQ(get(hub, "qx-public", SYS_UPTIME, "127.2.0.2"), "");
    // By any of its addresses: chassis 3 answers with an error.
    ASSERT_EQ(hub.control("chassis 127.2.0.3 fault error genErr"), "ok\n");
    EXPECT_NE(hub.snmp("snmpget", "public", SYS_UPTIME, "127.1.0.3").find("(genErr"), std::string::npos);
    for (const char* host : {"127.1.0.1", "127.1.0.4", "127.1.0.50"})
        EXPECT_NE(get(hub, "public", SYS_UPTIME, host), "") << host;
    // Without a chassis named, a command acts on all of them.
    ASSERT_EQ(hub.control("clear"), "ok 50 chassis\n");
    EXPECT_NE(get(hub, "public", SYS_UPTIME, "127.1.0.2"), "");
    EXPECT_NE(get(hub, "public", SYS_UPTIME, "127.1.0.3"), "");

    // A backplane move on chassis 2 (port 9 from Eth-B to Eth-D through new
    // row 14) changes its table alone.
    std::string out = hub.snmp("snmpset", "public", CONN + ".5.14 i 2 " + CONN + ".2.14 i 5 " + CONN + ".3.14 i 9",
                               "127.1.0.2");
    ASSERT_EQ(out.find("Error"), std::string::npos) << out;
    out = hub.snmp("snmpset", "public", CONN + ".5.2 i 4 " + CONN + ".5.14 i 1", "127.1.0.2");
    ASSERT_EQ(out.find("Error"), std::string::npos) << out;
    auto walk = [&](const std::string& host) { return parse_snmp_lines(hub.snmp("snmpwalk", "public", CONN, host)); };
    auto moved = walk("127.1.0.2"), other = walk("127.1.0.3");
    EXPECT_EQ(moved[CONN + ".2.14"], "INTEGER: 5");
    EXPECT_EQ(moved.count(CONN + ".2.2"), 0u);
    EXPECT_EQ(other.count(CONN + ".2.14"), 0u);
    EXPECT_EQ(other[CONN + ".2.2"], "INTEGER: 3");
    EXPECT_EQ(number("public", CONN_CHANGES, "127.1.0.2"), 18u);
    EXPECT_EQ(number("public", CONN_CHANGES, "127.1.0.3"), 13u);

    struct Case {
        const char* command;
        const char* answer;  // its start
    } refused[] = {
        {"chassis 51 status", "error: no chassis 51 (1 to 50)"},
        {"chassis 0 status", "error: no chassis 0"},
        {"chassis 127.1.0.99 fault timeout", "error: no chassis answers at 127.1.0.99"},
        {"chassis 2 advance 5", "error: advance acts on the whole emulator"},
        {"chassis 2", "error: chassis needs a command"},
        {"chassis", "error: chassis needs a number"},
        {"fault timeout 0", "error: chassis 1 (127.1.0.1): bad count (done on 0 of 50 chassis)"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(hub.control(c.command).rfind(c.answer, 0), 0u) << hub.control(c.command);
    }
}

// Every address needs a socket: a low soft limit is raised, a hard limit too
// low for the fleet is said and ends the emulator.
TEST_F(Fleet_Test, the_open_file_limit_is_raised_or_its_shortfall_named)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 200)
        GTEST_SKIP() << "the hard open-file limit is too low to try";
    rlimit low = saved;
    low.rlim_cur = 40;  // fewer than the fleet's 100 addresses
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool started = hub.start(fleet_args());
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(started) << hub.error();
    EXPECT_NE(get(hub, "qx-public", SYS_UPTIME, "127.2.0.50"), "");

    const std::string cmd = "prlimit --nofile=40:40 " HUBSIM_EXE " --scenario " + scenario_path("full") +
                            " --chassis 50 --port 0 2>&1; echo status=$?";
    const std::string out = run_command(cmd);
    EXPECT_NE(out.find("the hard limit is 40"), std::string::npos) << out;
    EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

} // namespace
