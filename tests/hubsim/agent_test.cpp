// vx-hubsim over real sockets, checked with a client nobody here wrote
// (net-snmp's command-line tools) and, where the bytes themselves matter,
// with a raw UDP exchange.

#include "hubsim_process.h"

#include "ber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace hubsim_test;

namespace {

const std::string CHAS = "1.3.6.1.4.1.36.2.18.11.1.1.1";
const std::string CONN = CHAS + ".5.3.1";
const std::string CONN_CHANGES = CHAS + ".5.2.0";
const std::string PORT_LAST_CHANGE = CHAS + ".6.1.0";
const std::string POPULATION = CHAS + ".1.5.0";
const std::string ENTITY = CHAS + ".2.2.1";
const std::string ASSIGN = "1.3.6.1.4.1.36.2.18.11.2.10.9.1";
const std::string CFG_CHGS = "1.3.6.1.4.1.36.2.18.11.2.10.1.0";
const std::string SYS_UPTIME = "1.3.6.1.2.1.1.3.0";
const std::string IF_IN_OCTETS = "1.3.6.1.2.1.2.2.1.10";

class Agent_Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Evaluated once per test process, because the variable is a function-level static; every
        // later test reuses the answer. The ASSERT then fails each test's SetUp in turn, so each
        // test reports the missing tools instead of timing out on its first query.
        static const bool have_tools =
            !run_command("command -v snmpget snmpgetnext snmpwalk snmpset >/dev/null && echo ok").empty();
        ASSERT_TRUE(have_tools) << "the net-snmp command-line tools are missing (Debian package snmp)";
    }

    // Every test that calls this runs against a scenario file given by name ("full" unless told
    // otherwise), followed by any extra options. The ASSERT inside a void helper returns only from
    // the helper, so a failed start shows up as this message.
    void start(const std::vector<std::string>& extra = {}, const std::string& scenario = "full")
    {
        std::vector<std::string> args = {"--scenario", scenario_path(scenario)};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(hub.start(args)) << hub.error();
    }

    // The value of one object, "" when the answer carried none.
    std::string get(const std::string& community, const std::string& oid, const std::string& host = "127.0.0.1")
    {
        // The value is looked up under exactly the numeric name that was asked for. A timeout or
        // an error reply leaves no line for that name, so the result is "". Several tests rely on
        // this empty string to mean "no answer".
        auto m = parse_snmp_lines(hub.snmp("snmpget", community, oid, host));
        auto it = m.find(oid);
        return it == m.end() ? "" : it->second;
    }

    // The names a walk under `oid` returns, in the order they came.
    std::vector<std::vector<uint32_t>> walk_names(const std::string& community, const std::string& oid);

    // Turns a tool value such as "Counter32: 16" into its number. When no number can be read (no
    // answer, or a text value), the test records a failure naming the OID and the raw text, then
    // goes on with 0.
    uint64_t number(const std::string& community, const std::string& oid)
    {
        std::string v = get(community, oid);
        auto n = snmp_number(v);
        EXPECT_TRUE(n.has_value()) << oid << " gave \"" << v << "\"";
        return n.value_or(0);
    }

    std::string set(const std::string& community, const std::string& args)
    {
        return hub.snmp("snmpset", community, args);
    }

    void advance(unsigned ticks)
    {
        // Control replies are checked with rfind("ok", 0) == 0, which is true only when the reply
        // starts with "ok". The same idiom is used for every control command below, with "error:"
        // for refusals.
        ASSERT_EQ(hub.control("advance " + std::to_string(ticks)).rfind("ok", 0), 0u);
    }

    Hubsim_Process hub;
};

// The parse result is not checked. Callers pass only numeric names that come from tool output or
// from the constants above.
std::vector<uint32_t> oid_of(const std::string& text)
{
    hubsim::Oid o;
    hubsim::oid_parse(text, o);
    return o;
}

TEST_F(Agent_Test, each_community_reaches_its_agent)
{
    start();
    struct Case {
        const char* community;
        const char* host;
        std::string oid;
        std::string expect;  // part of the answer
    } cases[] = {
        {"public", "127.0.0.1", CHAS + ".1.6.1.2.6", "OID: .1.3.6.1.4.1.36.2.15.11.12.1"},
        {"public", "127.0.0.1", "1.3.6.1.2.1.1.1.0", "Veltrax demo chassis (full)"},
        {"public-1", "127.0.0.1", "1.3.6.1.2.1.1.2.0", "OID: .1.3.6.1.4.1.36.2.15.9.14.1"},
        {"public-1", "127.0.0.1", CFG_CHGS, "Counter32: 0"},
        {"public-2", "127.0.0.1", "1.3.6.1.4.1.36.2.18.11.5.1.1.1.3.1.1.3.1.1", "\"Workshop 1\""},
        {"public-3", "127.0.0.1", "1.3.6.1.4.1.36.2.18.11.5.1.1.1.3.1.1.3.1.2", "\"Bank 1 B\""},
        {"public-3", "127.0.0.1", "1.3.6.1.4.1.36.2.18.11.5.1.1.1.3.1.1.2.1.2", "INTEGER: 2"},
        {"public-7", "127.0.0.1", "1.3.6.1.2.1.2.2.1.2.1", "\"ZELswitch Ethernet port 1\""},
        {"public-7", "127.0.0.1", "1.3.6.1.2.1.2.2.1.5.1", "Gauge32: 10000000"},
        {"qx-public", "127.0.0.2", "1.3.6.1.2.1.2.2.1.2.1", "\"qxbus interface\""},
        {"qx-public", "127.0.0.2", SYS_UPTIME, "Timeticks: (0)"},
        // Wrong community, or the right one at the wrong address: no answer.
        {"private", "127.0.0.1", SYS_UPTIME, "Timeout"},
        {"public-5", "127.0.0.1", SYS_UPTIME, "Timeout"},
        {"qx-public", "127.0.0.1", SYS_UPTIME, "Timeout"},
        {"public", "127.0.0.2", SYS_UPTIME, "Timeout"},
    };
    for (const Case& c : cases) {
        // Labels any failure with community@host and OID, since all cases share one loop.
        SCOPED_TRACE(std::string(c.community) + "@" + c.host + " " + c.oid);
        std::string out = hub.snmp("snmpget", c.community, c.oid, c.host);
        EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    }
}

TEST_F(Agent_Test, slot_community_takes_first_29_characters_of_a_long_hub_community)
{
    // One character over the 29 that a slot community keeps from the hub community.
    const std::string community = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    start({"--community", community}, "small");
    EXPECT_NE(get(community, SYS_UPTIME), "");
    // A slot agent is reached with the first 29 characters plus "-2". Here that is
    // "abcdefghijklmnopqrstuvwxyz012-2", not the full 30-character community with the suffix,
    // which the next line shows gets no answer.
    EXPECT_NE(get(community.substr(0, 29) + "-2", SYS_UPTIME), "");
    EXPECT_EQ(get(community + "-2", SYS_UPTIME), "");
}

std::vector<std::vector<uint32_t>> Agent_Test::walk_names(const std::string& community, const std::string& oid)
{
    std::string out = hub.snmp("snmpwalk", community, oid);
    std::vector<std::vector<uint32_t>> names;
    std::istringstream in(out);
    std::string line;
    // snmpwalk prints lines of the form ".1.3.6... = TYPE: value". Only lines starting with '.'
    // are taken, and the name is the text between the leading dot and " = ". Other lines, such as
    // a continued value or a message, are skipped.
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '.')
            names.push_back(oid_of(line.substr(1, line.find(" = ") - 1)));
    return names;
}

TEST_F(Agent_Test, walk_goes_in_identifier_order_across_columns_and_tables)
{
    start();
    auto names = walk_names("public", CHAS);
    // The full scenario's chassis subtree holds more than 300 objects. Sorted plus no adjacent
    // duplicates means the walk went strictly upward in identifier order.
    ASSERT_GT(names.size(), 300u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    // 13 connection rows of five columns each, all inside the walk.
    auto conn = oid_of(CONN);
    // A connection cell's name is CONN plus column and row, i.e. two components longer than CONN.
    // Matching both the prefix and that length counts only table cells: 13 rows × 5 columns = 65.
    size_t in_conn = std::count_if(names.begin(), names.end(), [&](const std::vector<uint32_t>& n) {
        return n.size() == conn.size() + 2 && std::equal(conn.begin(), conn.end(), n.begin());
    });
    EXPECT_EQ(in_conn, 65u);

    // The last row of one column leads to the first row of the next one,
    // and the end of a table to the next table.
    auto next = parse_snmp_lines(hub.snmp("snmpgetnext", "public", CONN + ".1.13 " + CONN + ".5.13"));
    EXPECT_EQ(next.count(CONN + ".2.1"), 1u);
    EXPECT_EQ(next.count(CHAS + ".6.1.0"), 1u);
    // Past the last object of the view: noSuchName.
    EXPECT_NE(hub.snmp("snmpgetnext", "public-7", "1.3.6.1.2.1.3").find("noSuchName"), std::string::npos);
}

TEST_F(Agent_Test, entity_rows_give_the_qxswitch_agent_and_a_missing_row_is_no_such_name)
{
    start();
    // Entity rows are indexed by slot and entry. Slot 6 has entries 1 and 2, whose addresses match
    // the chassis agent and the "qx-public" agent seen in the first test.
    EXPECT_EQ(get("public", ENTITY + ".11.6.1"), "IpAddress: 127.0.0.1");
    EXPECT_EQ(get("public", ENTITY + ".11.6.2"), "IpAddress: 127.0.0.2");
    EXPECT_EQ(get("public", ENTITY + ".10.6.2"), "STRING: \"qx-public\"");
    EXPECT_EQ(get("public", ENTITY + ".14.6.2"), "INTEGER: 6");
    std::string out = hub.snmp("snmpget", "public", ENTITY + ".11.3.1");
    EXPECT_NE(out.find("noSuchName"), std::string::npos) << out;
    // The walk from entry 1 of slot 6 finds entry 2, then leaves the slot.
    auto next = parse_snmp_lines(hub.snmp("snmpgetnext", "public", ENTITY + ".11.6.1 " + ENTITY + ".11.6.2"));
    EXPECT_EQ(next.count(ENTITY + ".11.6.2"), 1u);
    EXPECT_EQ(next.count(ENTITY + ".12.6.1"), 1u);
}

// The backplane move exactly as the manager makes it: create request with
// its columns, then invalidate old and validate new in one request.
TEST_F(Agent_Test, backplane_move_counts_five_changes_and_moves_the_traffic)
{
    start();
    // Interface rows 2 and 4 of the "public-7" agent are read as segments 3 and 5 here.
    const std::string seg3_if = IF_IN_OCTETS + ".2", seg5_if = IF_IN_OCTETS + ".4";
    // 100 ticks is one second of traffic: counters_follow_the_clock shows 250 ticks giving 2.5 s
    // of frames.
    advance(100);
    uint64_t seg3_a = number("public-7", seg3_if), seg5_a = number("public-7", seg5_if);
    // The full scenario starts with 13 connection changes and 13 connection rows.
    EXPECT_EQ(number("public", CONN_CHANGES), 13u);
    EXPECT_EQ(get("public", CONN + ".4.2"), "INTEGER: 255");

    // Creates row 14 with status 2, segment 5 and port 9 in one request. Each of the three column
    // writes counts as a change, so 13 becomes 16, and the row reads back status 3 until it is
    // validated.
    std::string out = set("public", CONN + ".5.14 i 2 " + CONN + ".2.14 i 5 " + CONN + ".3.14 i 9");
    ASSERT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(number("public", CONN_CHANGES), 16u);
    EXPECT_EQ(get("public", CONN + ".5.14"), "INTEGER: 3");  // under creation

    // Status 4 on row 2 removes the old connection and status 1 on row 14 makes the new one
    // active. These are two more changes, for five in all (13 → 18).
    out = set("public", CONN + ".5.2 i 4 " + CONN + ".5.14 i 1");
    ASSERT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(number("public", CONN_CHANGES), 18u);
    // The port change is stamped with the clock at the move, which is 100 after the single advance
    // above.
    EXPECT_EQ(number("public", PORT_LAST_CHANGE), 100u);
    auto row = parse_snmp_lines(hub.snmp("snmpget", "public",
                                         CONN + ".1.14 " + CONN + ".2.14 " + CONN + ".3.14 " + CONN + ".4.14 " +
                                             CONN + ".5.14"));
    EXPECT_EQ(row[CONN + ".1.14"], "INTEGER: 14");
    EXPECT_EQ(row[CONN + ".2.14"], "INTEGER: 5");
    EXPECT_EQ(row[CONN + ".3.14"], "INTEGER: 9");
    // Column 4 of the new row is 255, the same value the old row 2 showed before the move.
    EXPECT_EQ(row[CONN + ".4.14"], "INTEGER: 255");
    EXPECT_EQ(row[CONN + ".5.14"], "INTEGER: 1");
    // The invalidated row is gone rather than kept with another status.
    EXPECT_NE(hub.snmp("snmpget", "public", CONN + ".5.2").find("noSuchName"), std::string::npos);
    // A walk of the table shows the new row and not the old one, in order.
    auto names = walk_names("public", CONN);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Still 65 cells: one row left and one came in, so there are 13 rows of five columns.
    EXPECT_EQ(names.size(), 65u);
    EXPECT_EQ(std::count(names.begin(), names.end(), oid_of(CONN + ".3.14")), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), oid_of(CONN + ".3.2")), 0);

    // The repeater (8 ports of 45 frames/s, 600 octets) now loads segment 5.
    advance(100);
    uint64_t seg3_b = number("public-7", seg3_if), seg5_b = number("public-7", seg5_if);
    // Worked through for the first second: segment 3 carried 240 frames/s of 500 octets plus the
    // repeater's 8 × 45 = 360 frames/s of 600 octets, so 120000 + 216000 = 336000. After the move
    // only the 120000 stays on segment 3, and segment 5 gains its own 48000 plus the repeater's
    // 216000.
    EXPECT_EQ(seg3_a, 240u * 500 + 360u * 600);
    EXPECT_EQ(seg3_b - seg3_a, 240u * 500);
    EXPECT_EQ(seg5_a, 120u * 400);
    EXPECT_EQ(seg5_b - seg5_a, 120u * 400 + 360u * 600);
    // The population object reads 2 in this scenario. The move does not change it.
    EXPECT_EQ(number("public", POPULATION), 2u);
}

TEST_F(Agent_Test, assignment_move_counts_three_changes_and_moves_the_port)
{
    start();
    EXPECT_EQ(number("public-1", CFG_CHGS), 0u);
    // Port 1 of slot 1 (60 frames/s of 750 octets) from internal LAN 1
    // (segment 2) to internal LAN 4 (segment 5).
    std::string out = set("public-1", ASSIGN + ".4.33 i 2 " + ASSIGN + ".3.33 i 4 " + ASSIGN + ".2.33 i 1");
    ASSERT_EQ(out.find("Error"), std::string::npos) << out;
    // Invalidates the old row 1 and activates row 33 together. The MUX agent's change counter ends
    // at 3, and the chassis connection counter stays at 13 because an assignment move is not a
    // backplane change.
    out = set("public-1", ASSIGN + ".4.1 i 4 " + ASSIGN + ".4.33 i 1");
    ASSERT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(number("public-1", CFG_CHGS), 3u);
    EXPECT_EQ(number("public", CONN_CHANGES), 13u);
    EXPECT_EQ(get("public-1", ASSIGN + ".3.33"), "INTEGER: 4");

    advance(100);
    // After one second, segment 5 carries its own 120 × 400 octets plus the moved port's 60 × 750
    // = 45000.
    EXPECT_EQ(number("public-7", IF_IN_OCTETS + ".4"), 120u * 400 + 60u * 750);
}

TEST_F(Agent_Test, refused_sets_change_nothing)
{
    start();
    struct Case {
        std::string community;
        std::string args;
        const char* status;
    } cases[] = {
        {"public", CONN + ".5.50 i 1", "noSuchName"},                       // no such row
        {"public", CONN + ".5.1 i 2", "badValue"},                          // row exists
        {"public", CONN + ".5.40 i 2 " + CONN + ".5.40 i 1", "badValue"},   // no segment or port yet
        {"public", CONN + ".5.40 i 2 " + CONN + ".2.40 i 2 " + CONN + ".3.40 i 9 " + CONN + ".5.40 i 1",
         "badValue"},                                                      // port 9 is connected already
        {"public", CONN + ".5.1 i 7", "badValue"},
        {"public", CONN + ".4.1 i 3", "noSuchName"},                        // next port is not writable
        {"public", CONN + ".5.1 s x", "badValue"},
        {"public", SYS_UPTIME + " t 5", "noSuchName"},
        {"public-1", ASSIGN + ".4.40 i 2 " + ASSIGN + ".2.40 i 1 " + ASSIGN + ".3.40 i 9 " + ASSIGN + ".4.40 i 1",
         "badValue"},                                                      // only 6 internal LANs
        {"public-7", ASSIGN + ".4.40 i 2", "noSuchName"},                   // a LAN switch has no assignments
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.community + " " + c.args);
        std::string out = set(c.community, c.args);
        EXPECT_NE(out.find(c.status), std::string::npos) << out;
    }
    // Unchanged from the scenario's start values, so none of the refused requests counted a
    // change.
    EXPECT_EQ(number("public", CONN_CHANGES), 13u);
    EXPECT_EQ(number("public-1", CFG_CHGS), 0u);
    // Row 40 was named in three refused creates and still does not exist.
    EXPECT_NE(hub.snmp("snmpget", "public", CONN + ".5.40").find("noSuchName"), std::string::npos);
}

TEST_F(Agent_Test, counters_follow_the_clock)
{
    start();
    // The clock only moves when told to: a fresh process reads 0 ticks.
    EXPECT_EQ(number("public", SYS_UPTIME), 0u);
    advance(250);
    EXPECT_EQ(number("public", SYS_UPTIME), 250u);
    EXPECT_EQ(number("public-2", SYS_UPTIME), 250u);
    // Repeater in slot 2: 8 ports of 45 frames/s and 600 octets, for 2.5 s.
    EXPECT_EQ(number("public-2", "1.3.6.1.2.1.22.2.2.1.1.2.1"), 8u * 45 * 250 / 100);
    EXPECT_EQ(number("public-2", "1.3.6.1.2.1.22.2.2.1.1.3.1"), 8u * 45 * 600 * 250 / 100);
    // One repeater port: 45 × 250 / 100 = 112 in integer arithmetic, the half frame being dropped.
    EXPECT_EQ(number("public-2", "1.3.6.1.2.1.22.2.3.1.1.3.1.3"), 45u * 250 / 100);
    // Port 13 of the MUXswitch is group 13: 30 frames/s of 500 octets.
    EXPECT_EQ(number("public-1", "1.3.6.1.2.1.22.2.3.1.1.4.13.1"), 30u * 500 * 250 / 100);
    // An FP bank shares its traffic between its two ports.
    EXPECT_EQ(number("public-3", "1.3.6.1.2.1.22.2.2.1.1.2.1"), 60u * 250 / 100);
    // The bank's 60 frames/s give 150 frames in 2.5 s, split evenly so each port shows 75.
    EXPECT_EQ(number("public-3", "1.3.6.1.2.1.22.2.3.1.1.3.1.2"), 60u * 250 / 100 / 2);
}

TEST_F(Agent_Test, counters_wrap_at_two_to_the_32)
{
    // A copy of the small chassis whose counters start 1000 below the wrap.
    std::string dir = ::testing::TempDir();
    std::string path = dir + "/near_wrap.json";
    {
        // The small scenario is copied as text and a "counter_start" key is put in as the first
        // member of its top-level object.
        std::string text = run_command("cat " + scenario_path("small"));
        // 4294966296 is 2^32 − 1000, so the repeater's counter starts 1000 below the wrap.
        text.replace(text.find('{'), 1, "{\"counter_start\": 4294966296,");
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    ASSERT_TRUE(hub.start({"--scenario", path})) << hub.error();
    const std::string frames = "1.3.6.1.2.1.22.2.2.1.1.2.1";  // repeater: 4 x 50 frames/s
    // Before any advance the counter equals counter_start exactly.
    EXPECT_EQ(number("public-1", frames), 4294966296u);
    advance(400);
    // 400 ticks at 4 × 50 = 200 frames/s add 800, which leaves the counter 200 below 2^32.
    EXPECT_EQ(number("public-1", frames), 4294966296u + 800);
    advance(150);
    // 150 more ticks add 300. 200 of them reach the wrap and the counter continues from 0, giving
    // 100.
    EXPECT_EQ(number("public-1", frames), 100u);
}

struct Fault_Case {
    const char* command;
    const char* tool;
    const char* expect;
};

TEST_F(Agent_Test, fault_switches_show_on_the_wire)
{
    start();
    const Fault_Case cases[] = {
        {"fault timeout", "snmpget", "Timeout"},
        {"fault error tooBig", "snmpget", "(tooBig)"},
        {"fault error noSuchName", "snmpget", "(noSuchName)"},
        {"fault error genErr", "snmpget", "(genErr"},  // the tool says genError
        {"fault stuck-next", "snmpwalk", "OID not increasing"},
    };
    for (const Fault_Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(hub.control(c.command).rfind("ok", 0), 0u);
        // The stuck-next fault is seen through a walk, since a walk is where the tool checks that
        // names increase. The other faults are tried on a single get.
        std::string arg = std::string(c.tool) == "snmpwalk" ? CONN : SYS_UPTIME;
        std::string out = hub.snmp(c.tool, "public", arg);
        EXPECT_NE(out.find(c.expect), std::string::npos) << out;
        // Clearing after every case keeps faults from piling up. The get that follows must give
        // the full uptime text at 0, so the agent answers normally again and no time has passed.
        ASSERT_EQ(hub.control("clear all").rfind("ok", 0), 0u);
        EXPECT_EQ(get("public", SYS_UPTIME), "Timeticks: (0) 0:00:00.00");
    }
}

TEST_F(Agent_Test, a_fault_with_a_count_hits_only_that_many_requests)
{
    start();
    // The count 2 makes the timeout fault take effect for two requests only. get gives "" for each
    // timed-out request, and the third is answered.
    ASSERT_EQ(hub.control("fault timeout 2").rfind("ok", 0), 0u);
    EXPECT_EQ(get("public", SYS_UPTIME), "");
    EXPECT_EQ(get("public", SYS_UPTIME), "");
    EXPECT_NE(get("public", SYS_UPTIME), "");
}

TEST_F(Agent_Test, damaged_answers_and_answers_from_another_address)
{
    start();
    hubsim::Oid uptime;
    hubsim::oid_parse(SYS_UPTIME, uptime);
    // A hand-built get with request id 77, so the reply bytes can be compared across exchanges.
    std::vector<uint8_t> req = hubsim::encode_request(hubsim::PDU_GET, "public", 77, {{uptime, {}}});
    auto good = udp_exchange(0x7F000001, hub.port(), req);
    ASSERT_TRUE(good);
    hubsim::Response rsp;
    ASSERT_TRUE(hubsim::decode_response(good->bytes.data(), good->bytes.size(), rsp));
    EXPECT_EQ(good->from_ip, 0x7F000001u);

    // Each fault is given a count of 1, so only the next exchange is damaged. The test accepts a
    // reply that does not decode at all, or one that decodes to a PDU type other than a response.
    const char* damaging[] = {"fault malformed", "fault malformed tag", "fault malformed pdu", "fault truncated"};
    for (const char* cmd : damaging) {
        SCOPED_TRACE(cmd);
        ASSERT_EQ(hub.control(std::string(cmd) + " 1").rfind("ok", 0), 0u);
        auto bad = udp_exchange(0x7F000001, hub.port(), req);
        ASSERT_TRUE(bad);
        uint8_t type = 0;
        bool decoded = hubsim::decode_response(bad->bytes.data(), bad->bytes.size(), rsp, &type);
        EXPECT_TRUE(!decoded || type != hubsim::PDU_RESPONSE);
    }
    ASSERT_EQ(hub.control("fault other-address 1").rfind("ok", 0), 0u);
    auto moved = udp_exchange(0x7F000001, hub.port(), req);
    ASSERT_TRUE(moved);
    // The other-address fault changes only the source address. The reply bytes are the same as the
    // undamaged reply, since the request and the clock are unchanged.
    EXPECT_EQ(moved->from_ip, 0x7F0000FEu);
    EXPECT_EQ(moved->bytes, good->bytes);
}

// --record keeps each request as it came, with the agent it came to, and
// nothing else (no answer, no control command).
TEST_F(Agent_Test, record_keeps_every_request_with_its_agent)
{
    // mkstemp creates a file with a unique name; its descriptor is closed at once so that only the
    // process writes the file.
    char tmpl[] = "/tmp/vx_hubsim_record_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    start({"--record", tmpl});
    hubsim::Oid uptime;
    hubsim::oid_parse(SYS_UPTIME, uptime);
    std::vector<uint8_t> req = hubsim::encode_request(hubsim::PDU_GET, "qx-public", 5, {{uptime, {}}});
    // A request to the "qx-public" agent at its own address, recorded with that address.
    ASSERT_TRUE(udp_exchange(0x7F000002, hub.port(), req));
    // A control command, which must not show up in the recording.
    ASSERT_EQ(hub.control("advance 1").rfind("ok", 0), 0u);
    // Two bytes that the agent drops without an answer, so the exchange, given 100 as its last
    // argument, comes back empty. The recording must still list them.
    EXPECT_FALSE(udp_exchange(0x7F000001, hub.port(), {0x30, 0x00}, 100));  // dropped, but received
    std::vector<uint8_t> chassis = hubsim::encode_request(hubsim::PDU_GET, "public", 6, {{uptime, {}}});
    // A normal request after the dropped one must still be answered, and must be recorded after
    // it.
    ASSERT_TRUE(udp_exchange(0x7F000001, hub.port(), chassis));  // after it on the same socket
    // The file is read only after the process has stopped.
    hub.stop();
    auto hex = [](const std::vector<uint8_t>& octets) {
        std::string text;
        for (uint8_t o : octets) {
            // Room for a space, two hex digits and the terminating NUL.
            char two[4];
            std::snprintf(two, sizeof two, " %02X", o);
            text += two;
        }
        return text;
    };
    std::ifstream in(tmpl);
    std::stringstream lines;
    lines << in.rdbuf();
    std::remove(tmpl);
    // One line per request: the receiving address, then each octet as " XX" in upper-case hex,
    // then a newline.
    EXPECT_EQ(lines.str(), "127.0.0.2" + hex(req) + "\n127.0.0.1 30 00\n127.0.0.1" + hex(chassis) + "\n");
}

TEST_F(Agent_Test, delayed_validation_shows_the_new_row_under_creation_for_k_reads)
{
    // The delay-validation fault given as 3 makes a row activated by the manager keep reporting
    // status 3 for three reads before it reports 1.
    start({"--fault", "delay-validation 3"});
    ASSERT_EQ(set("public", CONN + ".5.14 i 2 " + CONN + ".2.14 i 5 " + CONN + ".3.14 i 9").find("Error"),
              std::string::npos);
    ASSERT_EQ(set("public", CONN + ".5.2 i 4 " + CONN + ".5.14 i 1").find("Error"), std::string::npos);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get("public", CONN + ".5.14"), "INTEGER: 3") << "read " << i;
    EXPECT_EQ(get("public", CONN + ".5.14"), "INTEGER: 1");
    // The delay affects only what is read. The five changes are counted as in the undelayed move.
    EXPECT_EQ(number("public", CONN_CHANGES), 18u);
}

TEST_F(Agent_Test, foreign_changes_and_restart)
{
    start();
    // The clock stands at 300, which the backplane move below stamps into PORT_LAST_CHANGE.
    advance(300);
    struct Check {
        std::string community;
        std::string oid;
        uint64_t expect;
    };
    struct Case {
        const char* command;
        std::vector<Check> checks;
    } cases[] = {
        {"bump population", {{"public", POPULATION, 3}}},
        {"bump conn 2", {{"public", CONN_CHANGES, 15}}},
        {"bump pcom 1", {{"public-1", CFG_CHGS, 1}}},
        // Moves behind the manager's back count as another manager's would.
        {"move-bp 9 4", {{"public", CONN + ".2.2", 4}, {"public", CONN_CHANGES, 20}, {"public", PORT_LAST_CHANGE, 300}}},
        {"move-mux 1 5 3", {{"public-1", ASSIGN + ".3.5", 3}, {"public-1", CFG_CHGS, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(hub.control(c.command).rfind("ok", 0), 0u);
        for (const Check& k : c.checks)
            EXPECT_EQ(number(k.community, k.oid), k.expect) << k.oid;
    }
    // Out-of-range ports, slots or fault names give replies starting with "error:" instead of
    // "ok".
    EXPECT_EQ(hub.control("move-bp 200 4").rfind("error:", 0), 0u);
    EXPECT_EQ(hub.control("move-mux 7 1 1").rfind("error:", 0), 0u);
    EXPECT_EQ(hub.control("fault nonsense").rfind("error:", 0), 0u);

    EXPECT_GT(number("public-2", "1.3.6.1.2.1.22.2.2.1.1.2.1"), 0u);
    // "restart traffic" sets the clock and the traffic counters back to zero. The connection
    // change count stays at 20.
    ASSERT_EQ(hub.control("restart traffic").rfind("ok", 0), 0u);
    EXPECT_EQ(number("public", SYS_UPTIME), 0u);
    EXPECT_EQ(number("public-2", "1.3.6.1.2.1.22.2.2.1.1.2.1"), 0u);
    EXPECT_EQ(number("public", CONN_CHANGES), 20u);
    // A plain "restart" also sets the change counters of the chassis and MUX agents back to 0.
    ASSERT_EQ(hub.control("restart").rfind("ok", 0), 0u);
    EXPECT_EQ(number("public", CONN_CHANGES), 0u);
    EXPECT_EQ(number("public-1", CFG_CHGS), 0u);
}

TEST_F(Agent_Test, faults_from_the_command_line_apply_from_the_start)
{
    // Two faults from the command line, each for one request. The timeout is listed second but
    // hits the first request.
    start({"--fault", "error genErr 1", "--fault", "timeout 1"});
    // The timeout is met first; the error then answers the next request.
    EXPECT_NE(hub.snmp("snmpget", "public", SYS_UPTIME).find("Timeout"), std::string::npos);
    EXPECT_NE(hub.snmp("snmpget", "public", SYS_UPTIME).find("(genErr"), std::string::npos);
    EXPECT_NE(get("public", SYS_UPTIME), "");
}

TEST_F(Agent_Test, stops_cleanly_on_sigint_and_sigterm)
{
    // Signals 2 and 15, as named in the test, each on a fresh process. stop reports the exit
    // status, which must be 0.
    for (int sig : {2, 15}) {
        SCOPED_TRACE(sig);
        start({}, "small");
        EXPECT_NE(get("public", SYS_UPTIME), "");
        EXPECT_EQ(hub.stop(sig), 0);
    }
}

TEST(Hubsim_Command_Line, help_and_usage_errors)
{
    // --help exits with status 0 and its text names --scenario.
    Exit_Result help = run_hubsim({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--scenario"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no --scenario"},
        {{"--scenario", scenario_path("small"), "--bogus"}, "unknown or incomplete option --bogus"},
        {{"--scenario", scenario_path("small"), "--address", "10.0.0.1"}, "loopback"},
        {{"--scenario", scenario_path("small"), "--port", "70000"}, "--port"},
        {{"--scenario", scenario_path("small"), "--fault", "explode"}, "unknown fault"},
        {{"--scenario", "/nonexistent/x.json"}, "cannot open"},
        {{"--scenario", scenario_path("full"), "--chassis", "0"}, "--chassis must be 1 to 65536"},
        {{"--scenario", scenario_path("full"), "--chassis", "3", "--address", "127.0.0.5"},
         "--address is for a single chassis"},
        {{"--scenario", scenario_path("full"), "--base-address", "10.1.0.1"}, "loopback"},
        {{"--scenario", scenario_path("full"), "--chassis", "20", "--base-address", "127.1.255.250"},
         "20 chassis from 127.1.255.250 run past the end of its block: a fleet stays within 127.1.x.y"},
        // The QXswitch agents would need 127.255.x.y.
        {{"--scenario", scenario_path("full"), "--chassis", "2", "--base-address", "127.254.0.1"},
         "need 1 more blocks of addresses"},
        {{"--scenario", scenario_path("full"), "--chassis", "300", "--base-address", "127.0.0.1"},
         "--alt-address 127.0.0.254 is an agent's own address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Exit_Result r = run_hubsim(c.args);
        // Every usage error exits with status 2, and the output must contain the case's message.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST(Hubsim_Command_Line, a_bad_scenario_file_is_refused_with_its_fault_named)
{
    std::string path = ::testing::TempDir() + "/bad_scenario.json";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // A scenario with a segment index outside 1 to 32. The refusal must name the member's path,
    // segments[0], along with the bad value and the allowed range.
    std::fputs("{\"segments\": [{\"index\": 40, \"name\": \"x\"}], \"slots\": []}", f);
    std::fclose(f);
    Exit_Result r = run_hubsim({"--scenario", path});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("segments[0]: \"index\" is 40, must be 1 to 32"), std::string::npos) << r.output;
}

} // namespace
