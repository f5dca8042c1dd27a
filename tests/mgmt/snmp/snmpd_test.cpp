// Interoperability with an agent nobody here wrote: the requests of the
// management code against Debian's snmpd on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mgmt/snmp/io.h"
#include "mgmt/snmp/snmp.h"
#include "mgmt/snmp/snmp_codes.h"
#include "mgmt/snmp/snmpd_fixture.h"
#include "platform/RecordingMessageBoxes.h"

using namespace snmptest;

namespace {

class SnmpdTest : public ::testing::Test {
protected:
    // One agent is started for the whole suite and shared by every test in it.
    static void SetUpTestSuite() {
        if (SnmpdAgent::Available()) theAgent = new SnmpdAgent();
    }
    static void TearDownTestSuite() {
        delete theAgent;  // kills the agent
        theAgent = nullptr;
    }
    void SetUp() override {
        // This skip covers both cases: no agent was made because the binary is missing, or the
        // agent failed to start and reports port 0.
        if (!theAgent || theAgent->Port() == 0) GTEST_SKIP() << "snmpd is not available";
    }

    // Runs `body` on a worker with the engine pointed at the agent's port. run_worker blocks until
    // the worker ends, so the by-reference captures stay valid, and because ss is a member, tests
    // can read its counters afterwards. timeout and retries go straight to snmp_open.
    uint32_t Run(const std::function<void(Snmp_State*)>& body, uint16_t timeout = 2000, uint8_t retries = 1) {
        PortScope port(theAgent->Port());
        log.Mark();
        return run_worker(&log, [&](CThreadBuffer*) {
            snmp_open(&ss, "127.0.0.1", timeout, retries);
            body(&ss);
            snmp_close(&ss);
        });
    }

    static SnmpdAgent* theAgent;
    CaptureLog log;
    CRecordingMessageBoxes boxes;
    Snmp_State ss{};
};

SnmpdAgent* SnmpdTest::theAgent = nullptr;

// One row of the walked table; snmp_get_table receives the field addresses in rows[0] together
// with sizeof(IfRow).
struct IfRow {
    uint16_t inst;
    uint32_t index;
    char descr[64];
    uint32_t descr_len;
    uint32_t type;
    uint32_t speed;
};

// rows hold kEntries + 1 elements, so the tests index them directly by instance number, from 1 to
// kEntries.
constexpr uint16_t kEntries = 4096;


}  // namespace

TEST_F(SnmpdTest, GetOfSysUpTime) {
    // All ones marks "not written", so a get that stores nothing fails the first check.
    uint32_t ticks = 0xFFFFFFFFu;
    ASSERT_EQ(Run([&](Snmp_State* s) { snmp_get("uptime", s, "public", "@R %4T", 0u, "sysUpTime", &ticks); }), 0u);
    EXPECT_NE(ticks, 0xFFFFFFFFu);
    // TimeTicks count hundredths of a second, so 100 * 3600 is one hour.
    EXPECT_LT(ticks, 100u * 3600u);  // an agent started moments ago
    // One request on a fresh, zeroed state leaves the request id at 1.
    EXPECT_EQ(ss.req_id, 1u);
}

TEST_F(SnmpdTest, WalkOfIfTableGivesTheSameRowsWhateverRowsPerRequest) {
    std::vector<std::vector<IfRow>> results;
    // The same walk, once with one row per request and once with four, must fill identical rows.
    for (uint8_t per_pdu : {1, 4}) {
        SCOPED_TRACE(per_pdu);
        std::vector<IfRow> rows(kEntries + 1);
        uint32_t code = Run([&](Snmp_State* s) {
            snmp_get_table("ifTable", s, "public", kEntries, sizeof(IfRow), per_pdu, "@W %eN %D %eN %4G",
                           &rows[0].inst, "ifIndex", &rows[0].index, "ifDescr", rows[0].descr,
                           unsigned{sizeof rows[0].descr}, &rows[0].descr_len, "ifType", &rows[0].type, "ifSpeed",
                           &rows[0].speed);
        });
        ASSERT_EQ(code, 0u);
        bool loopback = false;
        for (uint16_t k = 1; k <= kEntries; ++k) {
            // A row still at instance 0 was not filled by the walk.
            if (rows[k].inst == 0) continue;
            EXPECT_EQ(rows[k].inst, k);
            EXPECT_EQ(rows[k].index, k);
            EXPECT_EQ(std::strlen(rows[k].descr), rows[k].descr_len);
            if (std::string(rows[k].descr) == "lo") loopback = rows[k].type == 24;  // softwareLoopback
        }
        EXPECT_TRUE(loopback);
        results.push_back(rows);
    }
    for (uint16_t k = 0; k <= kEntries; ++k) {
        EXPECT_EQ(results[0][k].inst, results[1][k].inst);
        EXPECT_STREQ(results[0][k].descr, results[1][k].descr);
        EXPECT_EQ(results[0][k].type, results[1][k].type);
    }
}

TEST_F(SnmpdTest, GetNextPastTheLastRowLeavesTheColumn) {
    // The highest interface index, then a get-next from it.
    std::vector<IfRow> rows(kEntries + 1);
    // This first walk only finds the highest filled instance.
    ASSERT_EQ(Run([&](Snmp_State* s) {
                  snmp_get_table("ifTable", s, "public", kEntries, sizeof(IfRow), 4, "@W %eN", &rows[0].inst,
                                 "ifIndex", &rows[0].index);
              }),
              0u);
    uint16_t last = 0;
    for (uint16_t k = 1; k <= kEntries; ++k)
        if (rows[k].inst) last = k;
    ASSERT_GT(last, 0);

    uint16_t inst = 9999;
    char descr[64] = "preset";
    uint32_t len = 77;
    ASSERT_EQ(Run([&](Snmp_State* s) {
                  snmp_get_next("past", s, "public", "@R @W %D", unsigned{last}, &inst, "ifDescr", descr,
                                unsigned{sizeof descr}, &len);
              }),
              0u);
    // A get-next from the last row lands outside the ifDescr column, and the untouched presets
    // show that nothing was written.
    EXPECT_EQ(inst, 9999);
    EXPECT_STREQ(descr, "preset");
    EXPECT_EQ(len, 77u);

    // From the row before it, the column goes on.
    if (last > 1) {
        uint16_t from = 0;
        // from is the highest filled instance below last, and a get-next from it must land on
        // last.
        for (uint16_t k = 1; k < last; ++k)
            if (rows[k].inst) from = k;
        if (from) {
            ASSERT_EQ(Run([&](Snmp_State* s) {
                          snmp_get_next("within", s, "public", "@R @W %D", unsigned{from}, &inst, "ifDescr", descr,
                                        unsigned{sizeof descr}, &len);
                      }),
                      0u);
            EXPECT_EQ(inst, last);
        }
    }
}

TEST_F(SnmpdTest, SetOfSysContactReadsBack) {
    const std::string contact = "veltrax test <ops@example.org>";
    char back[64] = "";
    uint32_t len = 0;
    uint32_t code = Run([&](Snmp_State* s) {
        // The set goes through the read-write community that the fixture configures, and the
        // read-back goes through the read-only one.
        snmp_set("contact", s, "private", "@R %D", 0u, "sysContact", contact.c_str());
        snmp_get("contact", s, "public", "@R %D", 0u, "sysContact", back, unsigned{sizeof back}, &len);
    });
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(std::string(back), contact);
    EXPECT_EQ(len, contact.size());
}

TEST_F(SnmpdTest, NoSuchNameWithAndWithoutTheEscape) {
    uint32_t ticks = 0;
    bool completed = true;
    // snmp_escape_no_such_name returns false when its body stopped at noSuchName (sysUpTime.1 does
    // not exist), and the worker goes on running after it.
    ASSERT_EQ(Run([&](Snmp_State* s) {
                  completed = snmp_escape_no_such_name(
                      [&] { snmp_get("missing", s, "public", "@R %4T", 1u, "sysUpTime", &ticks); });
                  // The walk goes on after the escape, as the search for a
                  // module's agent does.
                  snmp_get("there", s, "public", "@R %4T", 0u, "sysUpTime", &ticks);
              }),
              0u);
    EXPECT_FALSE(completed);
    EXPECT_NE(ticks, 0u);

    // Without the escape, the same error ends the worker with SNMP_EXIT_MSG_ERROR and writes this
    // log line.
    EXPECT_EQ(Run([&](Snmp_State* s) { snmp_get("missing", s, "public", "@R %4T", 1u, "sysUpTime", &ticks); }),
              SNMP_EXIT_MSG_ERROR);
    EXPECT_TRUE(log.Has("SNMP: send_recv_and_check_snmp_msg: rx msg error: noSuchName(2)."));
}

// The agent ignores an unknown community: every try times out.
TEST_F(SnmpdTest, WrongCommunityTimesOutAfterExactlyRetriesPlusOneSends) {
    uint32_t ticks = 0;
    // A 100 ms timeout with 2 retries gives three equal-sized sends, so tx_octets is three times
    // the last send, and no bytes come back.
    uint32_t code = Run([&](Snmp_State* s) { snmp_get("wrong", s, "wrong", "@R %4T", 0u, "sysUpTime", &ticks); },
                        100, 2);
    EXPECT_EQ(code, SNMP_EXIT_NO_RESPONSE);
    EXPECT_EQ(ss.io_state.tx_octets, 3 * ss.most_recent_tx);
    EXPECT_EQ(ss.io_state.rx_octets, 0u);
    EXPECT_EQ(ss.retry_count, 3u);
    // The failure is reported in exactly one message box.
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(log.Has("ERROR: Unable to communicate with 127.0.0.1. Exceeded max timeouts and retrys."));
    io_close_status(&ss.io_state);
}
