// The exchange and the request layer against a scripted agent on loopback,
// each request on a real worker.
#include "mgmt/snmp/snmp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "log/logf.h"
#include "mgmt/snmp/exit_codes.h"
#include "mgmt/snmp/io.h"
#include "mgmt/snmp/name.h"
#include "mgmt/snmp/snmp_codes.h"
#include "mgmt/snmp/snmp_test_support.h"
#include "platform/RecordingMessageBoxes.h"

using namespace snmptest;

namespace {

const char* const kUpTime = "1.3.6.1.2.1.1.3";
const char* const kIfIndex = "1.3.6.1.2.1.2.2.1.1";
const char* const kIfDescr = "1.3.6.1.2.1.2.2.1.2";
const char* const kIfType = "1.3.6.1.2.1.2.2.1.3";
const char* const kIfInOctets = "1.3.6.1.2.1.2.2.1.10";
const char* const kContact = "1.3.6.1.2.1.1.4";

// Joins the terms with dots and no leading or trailing dot, so {1, 3, 6} gives "1.3.6" and an
// empty vector gives an empty string. The scripts both compare names and build reply names with
// it.
std::string dotted(const std::vector<uint32_t>& t) {
    std::string s;
    for (size_t i = 0; i < t.size(); ++i) s += (i ? "." : "") + std::to_string(t[i]);
    return s;
}

// Builds the reply to one request from the request itself.
using Script = std::function<std::vector<Reply>(const Pdu& req, int index)>;

Reply reply(const Pdu& p, int delay_ms = 0) { return Reply{encode(p), delay_ms, false}; }

// Each Run builds a new scripted agent and a new worker. The log, the boxes and ss stay on the
// fixture, so a test can check them after the worker has ended, even when a request failed.
class ExchangeTest : public ::testing::Test {
protected:
    // Runs `body` on a worker with a state opened on the scripted agent.
    uint32_t Run(const Script& script, const std::function<void(Snmp_State*)>& body, uint16_t timeout = 500,
                 uint8_t retries = 0) {
        // The agent decodes each datagram into a Pdu before the script sees it. index counts the
        // earlier requests of this run, which lets a script answer the first try or the first
        // request differently from later ones.
        itsResponder = std::make_unique<Responder>(
            [script](const Bytes& b, int index) { return script(decode(b), index); });
        // Kept in scope until run_worker has returned, around every request the worker makes in
        // this run.
        PortScope port(itsResponder->Port());
        log.Mark();
        // The result is the worker's code: 0 when body returns normally, otherwise the exit code
        // of the request that ended it, which the failure cases compare.
        return run_worker(&log, [&](CThreadBuffer*) {
            // timeout is in milliseconds, as the 30 ms waits of the timeout test show. retries
            // counts the sends after the first, so 2 gives three requests.
            snmp_open(&ss, "127.0.0.1", timeout, retries);
            body(&ss);
            snmp_close(&ss);
        });
    }
    // Gives 0 before the first Run. After it, gives the count of datagrams the latest agent
    // received, retries included.
    int Requests() const { return itsResponder ? itsResponder->Requests() : 0; }
    // Needs a Run first, since it dereferences the agent. The Pdus come in the order their
    // datagrams arrived.
    std::vector<Pdu> Received() const {
        std::vector<Pdu> out;
        for (const auto& b : itsResponder->Received()) out.push_back(decode(b));
        return out;
    }

    CaptureLog log;
    // Records the message boxes shown; only the timeout test checks it, and that test expects
    // exactly one box.
    CRecordingMessageBoxes boxes;
    // Zero-initialised and reused by every Run in a test, so counters such as req_id and
    // retry_count can still be read after the worker ends.
    Snmp_State ss{};

private:
    // Replaced by each Run, so Requests and Received report only the latest run.
    std::unique_ptr<Responder> itsResponder;
};

// Answers each binding of the request with `f(name)`.
Script answer_each(std::function<Binding(const std::vector<uint32_t>&)> f) {
    // The reply keeps the request's binding order and goes out at once. Because f sees only the
    // name, one value rule serves every variable of a request.
    return [f](const Pdu& req, int) {
        std::vector<Binding> out;
        for (const auto& b : req.bindings) out.push_back(f(b.oid));
        return std::vector<Reply>{reply(answer(req, out))};
    };
}

// A one-column-per-binding ifTable of rows 1..rows: get-next of column.i
// gives column.(i+1), and past the last row the next column's first row.
Script if_table(uint32_t rows) {
    // Traced for 6 rows: ifIndex.0 gives ifIndex.1 with 101, and ifIndex.6 gives ifDescr.1 with
    // "if1". ifType.6 gives column 4's first row, which a walk of columns 1 to 3 treats as leaving
    // the table.
    return [rows](const Pdu& req, int) {
        std::vector<Binding> out;
        for (const auto& b : req.bindings) {
            // Drops the instance, so every requested name must have at least one term, and only
            // its last term counts as the row.
            std::vector<uint32_t> col(b.oid.begin(), b.oid.end() - 1);
            uint32_t next = b.oid.back() + 1;
            // Past the last row, the answer moves to the next column and restarts at row 1.
            if (next > rows) {
                col.back() += 1;
                next = 1;
            }
            std::vector<uint32_t> name = col;
            name.push_back(next);
            uint32_t column = col.back();
            // Column 2 answers with the string "ifN". Every other column answers with an INTEGER
            // (tag 0x02) of column × 100 + row, e.g. 103 for ifIndex.3, so a stored value shows
            // which column and row it came from.
            if (column == 2)
                out.push_back(vb_str(dotted(name), "if" + std::to_string(next)));
            else
                out.push_back(vb_uint(dotted(name), 0x02, column * 100 + next));
        }
        return std::vector<Reply>{reply(answer(req, out))};
    };
}

}  // namespace

TEST_F(ExchangeTest, GetSendsTheNameWithItsInstanceAndStoresTheTicks) {
    uint32_t ticks = 0;
    // The format "@R %4T" takes the instance 0 after the community, then one name and one 4-octet
    // destination per variable. Every binding is answered with TimeTicks (tag 0x43) 8640123.
    uint32_t code = Run(answer_each([](const std::vector<uint32_t>& oid) { return vb_uint(dotted(oid), 0x43, 8640123); }),
                        [&](Snmp_State* s) { snmp_get("uptime", s, "public", "@R %4T", 0u, "sysUpTime", &ticks); });
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(ticks, 8640123u);
    auto reqs = Received();
    ASSERT_EQ(reqs.size(), 1u);
    // 0xA0 is the get-request type, and the first request on a fresh state has id 1.
    EXPECT_EQ(reqs[0].type, 0xA0);
    EXPECT_EQ(reqs[0].request_id, 1u);
    ASSERT_EQ(reqs[0].bindings.size(), 1u);
    EXPECT_EQ(dotted(reqs[0].bindings[0].oid), "1.3.6.1.2.1.1.3.0");
    // A get sends each name with a NULL value, tag 0x05.
    EXPECT_EQ(reqs[0].bindings[0].tag, 0x05);
    EXPECT_TRUE(log.Has("snmp_get, (uptime)."));
    EXPECT_TRUE(log.Has("SNMP get, req_id=1"));
    // 8640123 hundredths of a second are 86401.23 s, which is one day and 1.23 s, hence 0001
    // 00:00:01.23.
    EXPECT_TRUE(log.Has(binding_line("sysUpTime.0", "TIME [0001 00:00:01.23]")));
    EXPECT_EQ(ss.req_id, 1u);
    EXPECT_EQ(ss.retry_count, 0u);
}

TEST_F(ExchangeTest, SeveralInstancesAndWidthsInOneGet) {
    uint32_t ticks = 0, in = 0;
    uint8_t type = 0;
    uint16_t index = 0;
    uint32_t addr = 0;
    char descr[16];
    uint32_t descr_len = 0;
    uint8_t phys[6];
    uint32_t phys_len = 0;
    char oid_text[64];
    uint32_t oid_len = 0;
    uint32_t code = Run(
        answer_each([](const std::vector<uint32_t>& oid) {
            std::string n = dotted(oid);
            if (n == "1.3.6.1.2.1.1.3.0") return vb_uint(n, 0x43, 5);
            if (n == "1.3.6.1.2.1.2.2.1.10.3") return vb_uint(n, 0x41, 3000000000u);
            if (n == "1.3.6.1.2.1.2.2.1.3.3") return vb_uint(n, 0x02, 6);
            if (n == "1.3.6.1.2.1.2.2.1.1.3") return vb_uint(n, 0x02, 3);
            if (n == "1.3.6.1.2.1.4.20.1.1.3") return vb_of(n, 0x40, {10, 1, 2, 3});
            if (n == "1.3.6.1.2.1.2.2.1.2.3") return vb_str(n, "eth0");
            if (n == "1.3.6.1.2.1.2.2.1.6.3") return vb_of(n, 0x04, {8, 0, 0x2B, 1, 2, 3});
            // Any name not matched above, which here is only ifSpecific.3, gets an OBJECT
            // IDENTIFIER (tag 0x06) whose text is 1.3.6.1.4.1.36.
            return vb_of(n, 0x06, oid_body({1, 3, 6, 1, 4, 1, 36}));
        }),
        [&](Snmp_State* s) {
            // The second @R sets instance 3 for every variable after it, so only sysUpTime takes
            // 0. %D, %S and %O each take a buffer, its size and a length to fill; the other forms
            // take one destination.
            snmp_get("mix", s, "public", "@R %4T  @R %4C %1N %2N %I %D %S %O", 0u, "sysUpTime", &ticks, 3u,
                     "ifInOctets", &in, "ifType", &type, "ifIndex", &index, "1.3.6.1.2.1.4.20.1.1", &addr,
                     "ifDescr", descr, unsigned{sizeof descr}, &descr_len, "ifPhysAddr", phys,
                     unsigned{sizeof phys}, &phys_len, "ifSpecific", oid_text, unsigned{sizeof oid_text}, &oid_len);
        });
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(ticks, 5u);
    EXPECT_EQ(in, 3000000000u);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(addr, 0x0A010203u);
    EXPECT_STREQ(descr, "eth0");
    // The length returned for %D leaves out the NUL that the buffer also receives.
    EXPECT_EQ(descr_len, 4u);
    EXPECT_EQ(phys_len, 6u);
    EXPECT_EQ(phys[2], 0x2B);
    EXPECT_STREQ(oid_text, "1.3.6.1.4.1.36");
    // 14 is the text length of "1.3.6.1.4.1.36", NUL not counted.
    EXPECT_EQ(oid_len, 14u);
    // Wire order is format order.
    auto reqs = Received();
    ASSERT_EQ(reqs[0].bindings.size(), 8u);
    EXPECT_EQ(dotted(reqs[0].bindings[0].oid), "1.3.6.1.2.1.1.3.0");
    // ifSpecific.3 is the eighth binding: column 22, instance 3.
    EXPECT_EQ(dotted(reqs[0].bindings[7].oid), "1.3.6.1.2.1.2.2.1.22.3");
    // Octets that are not all printable are logged as hex.
    EXPECT_TRUE(log.Has(binding_line("ifPhysAddr.3", "STRING [08002B010203] ")));
}

// One table entry. A walk writes entry k at entry 0's field address plus k × sizeof(Row), and each
// field's width must match the format: @W fills the uint16 inst, %1N the uint8 index, %D descr
// with its length.
struct Row {
    uint16_t inst;
    uint8_t index;
    char descr[8];
    uint32_t descr_len;
    uint32_t type;
};

TEST_F(ExchangeTest, TableWalkStoresEachRowAtItsInstance) {
    // The same 6-row table is walked with one and with four instances per request, and both must
    // give the same rows.
    for (uint8_t per_pdu : {1, 4}) {
        SCOPED_TRACE(per_pdu);
        // Eleven entries: index 0 plus the 10 that the call allows, so no write goes past the
        // vector.
        std::vector<Row> rows(11);
        uint32_t code = Run(if_table(6), [&](Snmp_State* s) {
            // The addresses are those of entry 0; 10 is the entry count and sizeof(Row) the
            // stride. With no @R the first request asks from instance 0, as the four-per-request
            // check below shows.
            snmp_get_table("ifTable", s, "public", 10, sizeof(Row), per_pdu, "@W %1N %D %eN", &rows[0].inst,
                           "ifIndex", &rows[0].index, "ifDescr", rows[0].descr, unsigned{sizeof rows[0].descr},
                           &rows[0].descr_len, "ifType", &rows[0].type);
        });
        ASSERT_EQ(code, 0u);
        for (uint16_t k = 1; k <= 6; ++k) {
            EXPECT_EQ(rows[k].inst, k);
            // ifIndex values are 100 + row, which still fits the uint8 field at row 6.
            EXPECT_EQ(rows[k].index, 100 + k);
            EXPECT_EQ(rows[k].descr, "if" + std::to_string(k));
            EXPECT_EQ(rows[k].type, 300u + k);
        }
        // Entry 0 and the entries past the last row keep their zero, since no answered row maps to
        // them.
        EXPECT_EQ(rows[7].inst, 0);
        EXPECT_EQ(rows[0].inst, 0);
        auto reqs = Received();
        int requests = Requests();
        if (per_pdu == 1) {
            EXPECT_EQ(requests, 7);  // six rows, then the one that leaves the columns
        } else {
            // Instances 0..3, then 4..7; the second answer leaves the columns
            // at its third row, so no third request is sent.
            ASSERT_EQ(requests, 2);
            // Three columns times four instances make 12 bindings, ordered column by column, so
            // the last one is ifType.3.
            ASSERT_EQ(reqs[0].bindings.size(), 12u);
            EXPECT_EQ(dotted(reqs[0].bindings[0].oid), "1.3.6.1.2.1.2.2.1.1.0");
            EXPECT_EQ(dotted(reqs[0].bindings[11].oid), "1.3.6.1.2.1.2.2.1.3.3");
            EXPECT_EQ(dotted(reqs[1].bindings[0].oid), "1.3.6.1.2.1.2.2.1.1.4");
        }
    }
}

TEST_F(ExchangeTest, GetNextLeavingTheColumnStoresNothing) {
    struct Case {
        const char* name;
        std::vector<uint32_t> answer;
    } cases[] = {
        {"next column", {1, 3, 6, 1, 2, 1, 2, 2, 1, 3, 1}},
        // A table indexed by two terms is another column for a one-term walk.
        {"one term more", {1, 3, 6, 1, 2, 1, 2, 2, 1, 2, 8, 1}},
        {"the bare column", {1, 3, 6, 1, 2, 1, 2, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t inst = 55;
        char descr[16] = "preset";
        uint32_t len = 99;
        std::vector<uint32_t> name = c.answer;
        uint32_t code = Run(answer_each([name](const std::vector<uint32_t>&) { return vb_str(dotted(name), "x"); }),
                            [&](Snmp_State* s) {
                                snmp_get_next("next", s, "public", "@R @W %D", 7u, &inst, "ifDescr", descr,
                                              unsigned{sizeof descr}, &len);
                            });
        // Leaving the column is not a failure: the code is 0, and inst, descr and len keep their
        // preset values.
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(inst, 55);
        EXPECT_STREQ(descr, "preset");
        EXPECT_EQ(len, 99u);
    }
}

TEST_F(ExchangeTest, GetNextStoresTheRowInstance) {
    uint16_t inst = 0;
    uint32_t type = 0;
    // Get-next from ifType.7 in a 9-row table answers ifType.8 with 308. @W stores the answered
    // row 8, not the asked row 7.
    uint32_t code = Run(if_table(9), [&](Snmp_State* s) {
        snmp_get_next("next", s, "public", "@R @W %eN", 7u, &inst, "ifType", &type);
    });
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(inst, 8);
    EXPECT_EQ(type, 308u);
}

// Every failure of a request: the worker's code and the one line before it.
TEST_F(ExchangeTest, FailuresEndTheWorkerWithTheirCodeAndLine) {
    struct Case {
        const char* name;
        Script script;
        std::function<void(Snmp_State*)> call;
        uint32_t code;
        const char* line;
    };
    // Destinations shared by all the cases. Each case ends its worker, so the values left in them
    // are never checked.
    uint32_t n = 0;
    uint8_t n8 = 0;
    uint16_t n16 = 0;
    static char buf[32];
    static uint32_t len = 0;
    auto get_ticks = [&n](Snmp_State* s) { snmp_get("t", s, "public", "@R %4T", 0u, "sysUpTime", &n); };
    // Answers every binding with a raw tag and raw content octets, so a case can hand back any
    // type and value it needs.
    auto value = [](uint8_t tag, Bytes v) {
        return answer_each([tag, v](const std::vector<uint32_t>& oid) { return vb_of(dotted(oid), tag, v); });
    };
    // Answers every binding with a string of that many 'a' octets.
    auto string_of = [](size_t octets) {
        return answer_each([octets](const std::vector<uint32_t>& oid) { return vb_str(dotted(oid), std::string(octets, 'a')); });
    };
    // Builds a well-formed answer with TimeTicks 1, then lets the case spoil one header field.
    auto header = [](std::function<void(Pdu&)> change) {
        return Script([change](const Pdu& req, int) {
            Pdu p = answer(req);
            p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 1);
            change(p);
            return std::vector<Reply>{reply(p)};
        });
    };
    // 40 terms, all 65535 except the leading 1.3, give a text of 3 + 38 × 6 = 231 characters.
    std::vector<uint32_t> long_oid(40, 65535);
    long_oid[0] = 1;
    long_oid[1] = 3;
    // Worked values: {0x01, 0x2C} is 300, over a uint8, and {0x01, 0x11, 0x70} is 70000, over a
    // uint16. 32 'a' octets fill a 32-byte %D buffer with no place for the NUL, while %S is
    // refused only at 33. 1.3.6.1.4.1.36.2.15.11.12.1 is 27 characters against a 16-byte buffer.
    const Case cases[] = {
        {"other instance", answer_each([](const std::vector<uint32_t>&) { return vb_uint("1.3.6.1.2.1.1.3.1", 0x43, 1); }),
         get_ticks, SNMP_EXIT_NAME_DIFF, "SNMP: parse_get_resp: rx name diff."},
        {"uint8", value(0x02, {0x01, 0x2C}), [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %1N", 1u, "ifType", &n8); },
         SNMP_EXIT_GT_UINT8, "SNMP: parse_get_resp: rx GT UINT8."},
        {"uint16", value(0x02, {0x01, 0x11, 0x70}),
         [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %2N", 1u, "ifType", &n16); }, SNMP_EXIT_GT_UINT16,
         "SNMP: parse_get_resp: rx GT UINT16."},
        {"counter for N", value(0x41, {5}), [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %N", 1u, "ifType", &n); },
         SNMP_EXIT_BAD_TYPE, "SNMP: parse_get_resp: NVP for %N bad."},
        {"integer for D", value(0x02, {5}),
         [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %D", 1u, "ifDescr", buf, 32u, &len); }, SNMP_EXIT_BAD_TYPE,
         "SNMP: parse_get_resp: rx NVP for %D is wrong."},
        {"integer for O", value(0x02, {5}),
         [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %O", 1u, "ifSpecific", buf, 32u, &len); },
         SNMP_EXIT_BAD_TYPE, "SNMP: parse_get_resp: rx NVP for %O is not OBJECT_ID."},
        {"D fills the buffer", string_of(32),
         [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %D", 1u, "ifDescr", buf, 32u, &len); },
         SNMP_EXIT_NO_NUL_ROOM, "SNMP: parse_get_resp: no room for disp str NUL."},
        {"S over the buffer", string_of(33),
         [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %S", 1u, "ifDescr", buf, 32u, &len); }, SNMP_EXIT_OS_LEN,
         "SNMP: parse_get_resp: rx OS len GT term's string len."},
        {"O over 120 characters", value(0x06, oid_body(long_oid)),
         [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %O", 1u, "ifSpecific", buf, 32u, &len); },
         SNMP_EXIT_OID_LEN, "SNMP: parse_get_resp: rx OID len GT term's string len."},
        {"O over the buffer", value(0x06, oid_body({1, 3, 6, 1, 4, 1, 36, 2, 15, 11, 12, 1})),
         [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %O", 1u, "ifSpecific", buf, 16u, &len); },
         SNMP_EXIT_OID_LEN, "SNMP: parse_get_resp: rx OID len GT term's string len."},
        {"left over", Script([](const Pdu& req, int) {
             Pdu p = answer(req);
             p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 1);
             // The copy makes two bindings come back for the one that was asked.
             p.bindings.push_back(p.bindings[0]);
             return std::vector<Reply>{reply(p)};
         }),
         get_ticks, SNMP_EXIT_LEFT_OVER, "SNMP: snmp_op: NV pairs left-over."},
        {"tooBig", Script([](const Pdu& req, int) { return std::vector<Reply>{reply(answer(req, {}, 1))}; }), get_ticks,
         SNMP_EXIT_MSG_ERROR, "SNMP: send_recv_and_check_snmp_msg: rx msg error: tooBig(1)."},
        {"status beyond the table", Script([](const Pdu& req, int) { return std::vector<Reply>{reply(answer(req, {}, 9))}; }),
         get_ticks, SNMP_EXIT_MSG_ERROR, "SNMP: send_recv_and_check_snmp_msg: rx msg error: 9."},
        {"noSuchName unarmed", Script([](const Pdu& req, int) { return std::vector<Reply>{reply(answer(req, {}, 2))}; }),
         get_ticks, SNMP_EXIT_MSG_ERROR, "SNMP: send_recv_and_check_snmp_msg: rx msg error: noSuchName(2)."},
        {"version", header([](Pdu& p) { p.version = 1; }), get_ticks, SNMP_EXIT_VERSION,
         "SNMP: send_recv_and_check_snmp_msg: rx msg version != 0."},
        {"community length", header([](Pdu& p) { p.community = "publi"; }), get_ticks, SNMP_EXIT_COMM_LEN,
         "SNMP: send_recv_and_check_snmp_msg: rx community len diff."},
        {"community", header([](Pdu& p) { p.community = "Public"; }), get_ticks, SNMP_EXIT_COMM,
         "SNMP: send_recv_and_check_snmp_msg: rx community diff."},
        {"cut response", Script([](const Pdu& req, int) {
             Pdu p = answer(req);
             p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 1);
             // Dropping the last octet makes the encoded lengths reach past the datagram's end.
             // The failure comes from the codec, so no line is checked.
             Bytes b = encode(p);
             b.pop_back();
             return std::vector<Reply>{Reply{b, 0, false}};
         }),
         get_ticks, CODEC_EXIT_LEN_PAST_END, nullptr},
        {"datagram over 1024 octets", Script([](const Pdu&, int) { return std::vector<Reply>{Reply{Bytes(1025, 0x30), 0, false}}; }),
         get_ticks, IO_EXIT_RECVFROM, "ERROR: IO: recvfrom (90): rx datagram of 1025 octets exceeds 1024."},
        // A datagram from another address is dropped and the wait goes on
        // within the same try: the agent's answer behind it ends the request.
        {"reply from another address, then the agent's", Script([](const Pdu& req, int) {
             Pdu p = answer(req);
             p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 1);
             // Both datagrams carry the right answer. The first is sent as from another address
             // and dropped; the second arrives 50 ms later, inside the 500 ms try.
             return std::vector<Reply>{Reply{encode(p), 0, true}, Reply{encode(p), 50, false}};
         }),
         get_ticks, 0, "IO: io_receive: rx from 127.0.0.2, not from 127.0.0.1: dropped."},
        // Only another address answers: the try runs out as if nothing came.
        {"reply from another address only", Script([](const Pdu& req, int) {
             Pdu p = answer(req);
             p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 1);
             // With the default 500 ms timeout and no retries, the single try ends with no
             // response.
             return std::vector<Reply>{Reply{encode(p), 0, true}};
         }),
         get_ticks, SNMP_EXIT_NO_RESPONSE, "timeout #0 "},
    };
    // Each case is a separate Run with its own agent and its own log mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = Run(c.script, c.call);
        EXPECT_EQ(code, c.code);
        // A case with no line checks only the code.
        if (c.line) {
            EXPECT_TRUE(log.Has(c.line)) << c.line;
        }
    }
    // A response without the bindings asked for.
    {
        SCOPED_TRACE("ran out");
        uint32_t code = Run(
            [](const Pdu& req, int) {
                Pdu p = answer(req);
                // Keeps only the first binding, so the second %4T finds nothing to read.
                p.bindings.resize(1);
                p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 1);
                return std::vector<Reply>{reply(p)};
            },
            [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %4T %4T", 0u, "sysUpTime", &n, "sysUpTime", &n); });
        EXPECT_EQ(code, SNMP_EXIT_RAN_OUT);
        EXPECT_TRUE(log.Has("SNMP: parse_get_resp: ran out of NV pairs."));
    }
}

TEST_F(ExchangeTest, WalkFailures) {
    // 41 entries: index 0 plus the 40 that the walk allows.
    std::vector<Row> rows(41);
    auto walk = [&](Snmp_State* s) {
        // Two instances per request, starting from instance 0, over ifIndex (column 1) and ifType
        // (column 3).
        snmp_get_table("w", s, "public", 40, sizeof(Row), 2, "@W %1N %eN", &rows[0].inst, "ifIndex", &rows[0].index,
                       "ifType", &rows[0].type);
    };
    // Answers each binding in its own column with instance inst(asked, column) and INTEGER 1, so a
    // case decides only which rows come back.
    auto rows_at = [](std::function<uint32_t(uint32_t asked, uint32_t column)> inst) {
        return Script([inst](const Pdu& req, int) {
            std::vector<Binding> out;
            for (const auto& b : req.bindings) {
                std::vector<uint32_t> n = b.oid;
                n.back() = inst(b.oid.back(), b.oid[b.oid.size() - 2]);
                out.push_back(vb_uint(dotted(n), 0x02, 1));
            }
            return std::vector<Reply>{reply(answer(req, out))};
        });
    };
    // Traced with two instances per request. For "earlier row", the first request asks 0 and 1 and
    // gets rows 1 and 2; the second asks 2 and 3 and gets 3, then 1, which does not follow 3. For
    // "instance past the entries", the first request gets 40 and 41, and only 41 is beyond the 40
    // entries. For "columns disagree", ifIndex answers asked + 1 and ifType asked + 3.
    struct Case {
        const char* name;
        Script script;
        uint32_t code;
        const char* line;
    } cases[] = {
        // An agent that hands back the row it was asked from would keep the
        // walk asking for ever.
        {"same row again", rows_at([](uint32_t asked, uint32_t) { return asked == 0 ? 1 : asked; }), SNMP_EXIT_WALK_STUCK,
         "SNMP: parse_get_resp: agent's get-next did not advance (inst 1 after 1)."},
        {"earlier row", rows_at([](uint32_t asked, uint32_t) { return asked < 3 ? asked + 1 : 1; }), SNMP_EXIT_WALK_STUCK,
         "SNMP: parse_get_resp: agent's get-next did not advance (inst 1 after 3)."},
        {"instance past the entries", rows_at([](uint32_t asked, uint32_t) { return asked + 40; }), SNMP_EXIT_INST_GT,
         "SNMP: parse_get_resp: rx inst > entries."},
        {"columns disagree", rows_at([](uint32_t asked, uint32_t column) { return asked + column; }), SNMP_EXIT_DIFF_INST,
         "SNMP: parse_get_resp: diff instance."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.script, walk), c.code);
        EXPECT_TRUE(log.Has(c.line)) << c.line;
    }
}

TEST_F(ExchangeTest, SetSendsTheValuesAndChecksTheWholeAnswer) {
    const std::string contact = "ops <ops@example.org>";
    {
        SCOPED_TRACE("echoed");
        uint32_t code = Run([](const Pdu& req, int) { return std::vector<Reply>{reply(answer(req))}; },
                            [&](Snmp_State* s) {
                                // In a set, each variable takes its value instead of a
                                // destination: 3 for the integer at instance 4, then the text for
                                // the contact at instance 0.
                                snmp_set("set", s, "private", "@R %1N @R %D", 4u, "chasSegType", 3u, 0u, kContact,
                                         contact.c_str());
                            });
        ASSERT_EQ(code, 0u);
        auto reqs = Received();
        ASSERT_EQ(reqs[0].bindings.size(), 2u);
        // 0xA3 is the set-request type. The integer 3 goes out as an INTEGER with one content
        // octet.
        EXPECT_EQ(reqs[0].type, 0xA3);
        EXPECT_EQ(reqs[0].bindings[0].tag, 0x02);
        EXPECT_EQ(reqs[0].bindings[0].value, Bytes{3});
        EXPECT_EQ(dotted(reqs[0].bindings[1].oid), "1.3.6.1.2.1.1.4.0");
        EXPECT_EQ(std::string(reqs[0].bindings[1].value.begin(), reqs[0].bindings[1].value.end()), contact);
    }
    // Echoes the request, then alters its first binding, which is the one each case sets.
    auto changed = [](std::function<void(Binding&)> f) {
        return Script([f](const Pdu& req, int) {
            Pdu p = answer(req);
            f(p.bindings[0]);
            return std::vector<Reply>{reply(p)};
        });
    };
    // "integer" and "other row" change the value 3 and the instance 4. The text cases shorten the
    // contact by one octet, change its first octet, or send NULL in its place.
    struct Case {
        const char* name;
        Script script;
        bool text;
        uint32_t code;
        const char* line;
    } cases[] = {
        {"integer", changed([](Binding& b) { b.value = {2}; }), false, SNMP_EXIT_SET_INT,
         "SNMP: parse_set_resp: integer diff than one set."},
        // The instance is part of the name: another row was not what was set.
        {"other row", changed([](Binding& b) { b.oid.back() = 5; }), false, SNMP_EXIT_NAME_DIFF,
         "SNMP: parse_set_resp: rx name does not match requested name."},
        {"integer type", changed([](Binding& b) { b.tag = 0x41; }), false, SNMP_EXIT_BAD_TYPE,
         "SNMP: parse_set_resp: rx NVP for %N is wrong."},
        {"text length", changed([](Binding& b) { b.value.pop_back(); }), true, SNMP_EXIT_SET_OS_LEN,
         "SNMP: parse_set_resp: OS len diff than one set."},
        {"text", changed([](Binding& b) { b.value[0] = 'X'; }), true, SNMP_EXIT_SET_OS,
         "SNMP: parse_set_resp: OS diff than one set."},
        {"text type", changed([](Binding& b) {
             b.tag = 0x05;
             b.value.clear();
         }),
         true, SNMP_EXIT_BAD_TYPE,
         "SNMP: parse_set_resp: rx NVP for %D is wrong."},
        {"left over", Script([](const Pdu& req, int) {
             Pdu p = answer(req);
             p.bindings.push_back(p.bindings[0]);
             return std::vector<Reply>{reply(p)};
         }),
         false, SNMP_EXIT_LEFT_OVER, "SNMP: parse_set_resp: NV pairs left-over."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = Run(c.script, [&](Snmp_State* s) {
            // text picks which single variable is set, so each change lands on a binding of the
            // matching form.
            if (c.text)
                snmp_set("set", s, "private", "@R %D", 0u, kContact, contact.c_str());
            else
                snmp_set("set", s, "private", "@R %1N", 4u, "chasSegType", 3u);
        });
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(log.Has(c.line)) << c.line;
    }
}

TEST_F(ExchangeTest, NoAnswerRetriesThenTimesOutWithTheBox) {
    uint32_t ticks = 0;
    // No answer ever comes. A 30 ms timeout with 2 retries sends the request three times.
    uint32_t code = Run([](const Pdu&, int) { return std::vector<Reply>{}; },
                        [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %4T", 0u, "sysUpTime", &ticks); }, 30, 2);
    EXPECT_EQ(code, SNMP_EXIT_NO_RESPONSE);
    auto sent = Received();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(encode(sent[0]), encode(sent[2]));  // the same request, the same id
    for (const char* line : {"timeout #0 ", "timeout #1 ", "timeout #2 "}) EXPECT_TRUE(log.Has(line)) << line;
    const char* text = "ERROR: Unable to communicate with 127.0.0.1. Exceeded max timeouts and retrys.";
    EXPECT_TRUE(log.Has(text));
    auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, text);
    EXPECT_EQ(shown[0].icon, BoxIcon::Exclamation);
    // retry_count counts the timeouts, here all three tries.
    EXPECT_EQ(ss.retry_count, 3u);
    // Three waits of 30 ms: at least 9 units of 10 ms, from the real time.
    EXPECT_GE(ss.retry_10msec, 9u);
    // No try was answered, so no wait time is counted.
    EXPECT_EQ(ss.wait_10msec, 0u);
    // Each try sends the same datagram, so the octets sent are three times the size of the last
    // one.
    EXPECT_EQ(ss.io_state.tx_octets, 3 * ss.most_recent_tx);
    io_close_status(&ss.io_state);
}

TEST_F(ExchangeTest, AnswerToTheFirstTryIsTakenDuringTheSecond) {
    uint32_t ticks = 0;
    uint32_t code = Run(
        [](const Pdu& req, int index) {
            if (index > 0) return std::vector<Reply>{};
            Pdu p = answer(req);
            p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 42);
            return std::vector<Reply>{reply(p, 150)};
        },
        [&](Snmp_State* s) { snmp_get("t", s, "public", "@R %4T", 0u, "sysUpTime", &ticks); }, 100, 3);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(ticks, 42u);
    // One timeout and two requests; the remaining retries are never sent.
    EXPECT_EQ(ss.retry_count, 1u);
    EXPECT_EQ(Requests(), 2);
}

// A late answer to an earlier request carries the earlier id: it is logged
// and dropped, and the wait goes on for the right one.
TEST_F(ExchangeTest, AnswerWithAnotherRequestIdIsDropped) {
    uint32_t first = 0, second = 0;
    auto stale = std::make_shared<Bytes>();
    uint32_t code = Run(
        [stale](const Pdu& req, int index) {
            Pdu p = answer(req);
            p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 100 + static_cast<uint32_t>(index));
            if (index == 0) {
                *stale = encode(p);
                return std::vector<Reply>{reply(p)};
            }
            return std::vector<Reply>{Reply{*stale, 0, false}, reply(p, 20)};
        },
        [&](Snmp_State* s) {
            snmp_get("a", s, "public", "@R %4T", 0u, "sysUpTime", &first);
            snmp_get("b", s, "public", "@R %4T", 0u, "sysUpTime", &second);
        });
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(second, 101u);
    EXPECT_TRUE(log.Has("SNMP: rx req_id=1 is not req_id=2: dropped."));
    // Dropping the stale answer does not end the try, so no retry is counted.
    EXPECT_EQ(ss.retry_count, 0u);
}

TEST_F(ExchangeTest, NoSuchNameEscapeCoversExactlyOneResponse) {
    auto no_such_name = [](const Pdu& req, int index) {
        // The first request is answered noSuchName, every later one too
        // unless it names sysUpTime.0.
        bool ok = index > 0 && dotted(req.bindings[0].oid) == "1.3.6.1.2.1.1.3.0";
        Pdu p = answer(req, {}, ok ? 0 : 2);
        if (ok) p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 7);
        return std::vector<Reply>{reply(p)};
    };
    {
        SCOPED_TRACE("armed, then spent");
        // Seeded with the opposite of the expected values, so the checks prove each one was
        // written.
        bool completed = true, armed_after = true;
        int level_before = -1, level_after = -2;
        uint32_t ticks = 0;
        uint32_t code = Run(no_such_name, [&](Snmp_State* s) {
            // level_before is read after log_down, and level_after must match it once the escape
            // has run.
            log_down();
            level_before = log.GetLogLevel();
            // The first request asks sysUpTime.1 and gets noSuchName. The escape absorbs it and
            // returns false instead of ending the worker.
            completed = snmp_escape_no_such_name([&] { snmp_get("e", s, "public", "@R %4T", 1u, "sysUpTime", &ticks); });
            level_after = log.GetLogLevel();
            // Taking one noSuchName disarms the escape.
            armed_after = snmp_no_such_name_armed();
            log_up();
            // Index 1 with instance 0 is answered 7. The next get, instance 1 outside any escape,
            // ends the worker with the message error.
            snmp_get("ok", s, "public", "@R %4T", 0u, "sysUpTime", &ticks);
            snmp_get("unarmed", s, "public", "@R %4T", 1u, "sysUpTime", &ticks);
        });
        EXPECT_FALSE(completed);
        EXPECT_FALSE(armed_after);
        EXPECT_EQ(level_after, level_before);
        EXPECT_EQ(ticks, 7u);
        EXPECT_EQ(code, SNMP_EXIT_MSG_ERROR);
        EXPECT_TRUE(log.Has("SNMP: send_recv_and_check_snmp_msg: rx msg error: noSuchName(2)."));
    }
    {
        SCOPED_TRACE("a good answer spends it too");
        // Starts false, and only a return from the escape could change it. The second get's
        // noSuchName ends the worker inside the escape.
        bool completed = false;
        uint32_t ticks = 0;
        uint32_t code = Run(
            [](const Pdu& req, int index) {
                // The first request is answered 7 with no error; every later one gets noSuchName.
                Pdu p = answer(req, {}, index == 0 ? 0 : 2);
                if (index == 0) p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 7);
                return std::vector<Reply>{reply(p)};
            },
            [&](Snmp_State* s) {
                // The good first answer spends the escape, so the second get's noSuchName is not
                // covered.
                completed = snmp_escape_no_such_name([&] {
                    snmp_get("covered", s, "public", "@R %4T", 0u, "sysUpTime", &ticks);
                    snmp_get("not covered", s, "public", "@R %4T", 0u, "sysUpTime", &ticks);
                });
            });
        EXPECT_EQ(code, SNMP_EXIT_MSG_ERROR);
        EXPECT_FALSE(completed);
        EXPECT_EQ(ticks, 7u);
    }
}

TEST_F(ExchangeTest, AbortRequestEndsAtTheNextEvent) {
    uint32_t ticks = 0;
    uint32_t code = Run([](const Pdu& req, int) { return std::vector<Reply>{reply(answer(req))}; },
                        [&](Snmp_State* s) {
                            // The abort is requested before any request goes out. The get then
                            // ends the worker with SNMP_EXIT_ABORTED.
                            CThreadBuffer::Current()->RequestThreadAbort();
                            snmp_get("t", s, "public", "@R %4T", 0u, "sysUpTime", &ticks);
                        });
    EXPECT_EQ(code, SNMP_EXIT_ABORTED);
    io_close_status(&ss.io_state);
}

TEST_F(ExchangeTest, CloseWritesTheSummary) {
    // No request is made; the counters are set by hand so that snmp_close has known values to
    // summarise.
    uint32_t code = Run([](const Pdu&, int) { return std::vector<Reply>{}; }, [](Snmp_State* s) {
        s->tx_octets = 1024;
        s->rx_octets = 1024;
        s->wait_10msec = 200;
        s->req_id = 12;
        s->retry_count = 3;
    });
    ASSERT_EQ(code, 0u);
    EXPECT_TRUE(log.Has("SNMP: close."));
    // 1024 octets each way show as 1.0 Kbytes.
    EXPECT_TRUE(log.Has("tx=1.0, rx=1.0 Kbytes;   retries=3, PDUs=12 "));
    EXPECT_TRUE(log.Has("10.0 Kbits/sec, (26%)."));
    // Closing clears the socket id but not the counters.
    EXPECT_EQ(ss.io_state.socket_id, 0u);
    EXPECT_EQ(ss.req_id, 12u);  // the counters stay
}

// An answer that takes a few milliseconds counts for what it took: the
// waiting of many short tries adds up to within one 10 ms unit of the time
// spent. Rounding each try on its own made a 4 ms answer count nothing and a
// 6 ms one a whole unit.
TEST_F(ExchangeTest, ShortAnswersAddUpToTheTimeSpent) {
    constexpr int kRequests = 40;
    for (int delay : {4, 6}) {
        SCOPED_TRACE(delay);
        // Measured around each get on the worker, so it covers sending, waiting and decoding.
        std::chrono::steady_clock::duration spent{};
        uint32_t ticks = 0;
        uint32_t code = Run(
            [delay](const Pdu& req, int) {
                Pdu p = answer(req);
                p.bindings[0] = vb_uint(dotted(req.bindings[0].oid), 0x43, 7);
                return std::vector<Reply>{reply(p, delay)};
            },
            [&](Snmp_State* s) {
                for (int i = 0; i < kRequests; ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    snmp_get("t", s, "public", "@R %4T", 0u, "sysUpTime", &ticks);
                    spent += std::chrono::steady_clock::now() - start;
                }
            });
        ASSERT_EQ(code, 0u);
        const int64_t spent_ms = std::chrono::duration_cast<std::chrono::milliseconds>(spent).count();
        // For 4 ms, 40 × 4 = 160, so wait_ms must reach at least 150, that is wait_10msec ≥ 15.
        const int64_t wait_ms = int64_t{ss.wait_10msec} * 10;
        // Every answer came at least `delay` after its request went out, and
        // no try waited longer than its whole request took.
        EXPECT_GE(wait_ms + 10, int64_t{kRequests} * delay);
        EXPECT_LE(wait_ms, spent_ms);
        // Every answer came within its try, so no retry time is counted.
        EXPECT_EQ(ss.retry_10msec, 0u);
    }
}

// ---- dumps ----

namespace {

// Returns the printed text of one value; every case's text fits the 300-character buffer.
std::string value_text(const Value_Struct& v) {
    char out[300];
    print_value_s(&v, out, sizeof out);
    return out;
}

// A value of type t whose integer field holds n; used for every numeric type and for NULL.
Value_Struct num(Value_Type t, uint32_t n) {
    Value_Struct v{};
    v.type = t;
    v.v.integer = n;
    return v;
}

// The octets are copied into a static list that is never cleared, so p_str stays valid after the
// caller's Bytes is gone. The length is cut to 16 bits.
Value_Struct str(const Bytes& b) {
    static std::vector<std::unique_ptr<Bytes>> keep;
    keep.push_back(std::make_unique<Bytes>(b));
    Value_Struct v{};
    v.type = OCTET_STRING;
    v.v.os.len = static_cast<uint16_t>(b.size());
    v.v.os.p_str = keep.back()->data();
    return v;
}

}  // namespace

// A format that contradicts the call is our bug: one line, and the process
// ends before anything is sent.
TEST(RequestFormatDeathTest, MisuseEndsTheProcess) {
    // "fast" runs each death statement in a child forked straight away.
    GTEST_FLAG_SET(death_test_style, "fast");
    CaptureLog log;
    // Makes log this thread's log, so the line written before the exit is captured.
    log.SetThreadLog();
    Snmp_State ss{};
    uint32_t v = 0;
    uint16_t w = 0;
    char buf[8];
    uint32_t len = 0;
    // A null name must be refused when the format is checked.
    const char* null_name = nullptr;
    // Each call is ended with exit code 1 by a check of the format or arguments. The checks cover
    // an unknown variable letter, an unknown directive, a variable before any @R, @W outside
    // get-next, %C or @W in a set, @R in a table walk, a null or unknown name, and 40 instances
    // per request.
    struct Case {
        const char* line;
        std::function<void()> call;
    } cases[] = {
        {"ERROR: SNMP: bad variable %X in format \"@R %4X\".",
         [&] { snmp_get("c", &ss, "public", "@R %4X", 0u, "sysUpTime", &v); }},
        {"ERROR: SNMP: bad directive @Q in format \"@Q %4T\".",
         [&] { snmp_get("c", &ss, "public", "@Q %4T", 0u, "sysUpTime", &v); }},
        {"ERROR: SNMP: name without instance in \"%4T\".", [&] { snmp_get("c", &ss, "public", "%4T", "sysUpTime", &v); }},
        {"ERROR: SNMP: @W outside get-next: \"@R @W %4T\".",
         [&] { snmp_get("c", &ss, "public", "@R @W %4T", 0u, &w, "sysUpTime", &v); }},
        {"ERROR: SNMP: %C in a set: \"@R %C\".", [&] { snmp_set("c", &ss, "public", "@R %C", 0u, "sysUpTime", 1u); }},
        {"ERROR: SNMP: @W in a set: \"@W %N\".", [&] { snmp_set("c", &ss, "public", "@W %N", &w, "sysUpTime", 1u); }},
        {"ERROR: SNMP: @R in a table walk: \"@R %D\".",
         [&] { snmp_get_table("c", &ss, "public", 4, 16, 2, "@R %D", 0u, "ifDescr", buf, 8u, &len); }},
        {"ERROR: SNMP: bad name in format \"@R %4T\".",
         [&] { snmp_get("c", &ss, "public", "@R %4T", 0u, null_name, &v); }},
        {"ERROR: NAME: name_to_oid: no translation: noSuchObject.",
         [&] { snmp_get("c", &ss, "public", "@R %4T", 0u, "noSuchObject", &v); }},
        {"ERROR: SNMP: snmp_op: per_pdu 40.",
         [&] { snmp_get_table("c", &ss, "public", 4, 16, 40, "%D", "ifDescr", buf, 8u, &len); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.Mark();
        // The empty pattern accepts any stderr; the line is checked in the log instead.
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), "");
        EXPECT_TRUE(log.Has(c.line));
    }
    // Clears this thread's log before the local log goes out of scope.
    CLog::SetCurrentThreadLog(nullptr);
}

// Workers of several sessions find the same dotted names at the same time:
// each gets the identifier its text says, whether it parsed the text or
// found it parsed by another thread.
TEST(DottedNames, SeveralThreadsFindTheSameIdentifiers) {
    auto text_of = [](int k) {
        // The texts cycle over 400 values of k. k = 14, for example, gives ...3.1.1.2.14 followed
        // by twelve more .1 terms.
        std::string text = "1.3.6.1.4.1.36.2.18.11.5.1.1.1.3.1.1." + std::to_string(k % 3) + "." + std::to_string(k);
        if (k % 7 == 0) text += ".1.1.1.1.1.1.1.1.1.1.1.1";  // past what the table keeps: parsed each time
        return text;
    };
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Four threads; thread t uses k = (i × (t + 1)) mod 400, so the threads meet on the same texts
    // in different orders.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const std::string text = text_of((i * (t + 1)) % 400);
                Oid got, want;
                name_to_oid(text.c_str(), &got);
                oid_init_from_string(&want, text.c_str());
                // Compares the whole term array, not only the first num_terms terms.
                if (got.num_terms != want.num_terms || std::memcmp(got.term, want.term, sizeof got.term) != 0)
                    wrong.fetch_add(1);
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Dump, ValueForms) {
    Bytes eleven_then_nul(12, 'a');
    eleven_then_nul[11] = 0;
    Bytes short_nul = {'a', 'b', 'c', 'd', 0};
    static Oid oid;
    // ifInOctets with instance 7, which the dump shows by name.
    oid_init_from_string(&oid, "1.3.6.1.2.1.2.2.1.10.7");
    Value_Struct objid{};
    objid.type = OBJECT_ID;
    objid.v.p_oid = &oid;
    struct Case {
        const char* name;
        Value_Struct v;
        const char* text;
    } cases[] = {
        {"integer", num(INTEGER, 4294967295u), "INTEGER 4294967295"},
        {"counter", num(COUNTER, 7), "COUNTER 7"},
        {"gauge", num(GUAGE, 10000000), "GAUGE 10000000"},
        {"ticks", num(TIME_TIX, 8640123), "TIME [0001 00:00:01.23]"},
        {"address", num(IP_ADDRESS, 0x7F000001), "IP_ADDR [127.0.0.1]"},
        {"text", str({'T', 'h', 'i', 'n', 'w', 'i', 'r', 'e'}), "STRING [Thinwire] "},
        {"physical address", str({8, 0, 0x2B, 1, 2, 3}), "STRING [08002B010203] "},
        {"late non-printable", str(eleven_then_nul), "STRING [aaaaaaaaaaa.] "},
        {"short with a zero", str(short_nul), "STRING [6162636400] "},
        {"empty", str({}), "STRING [] "},
        {"identifier", objid, "OBJ_ID ifInOctets.7"},
        {"null", num(NULL_TYPE, 0), "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value_text(c.v), c.text);
    }
    // Received strings are long at will: the text stays inside its buffer.
    Value_Struct big = str(Bytes(1000, 0x01));
    char small[40];
    print_value_s(&big, small, sizeof small);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

TEST(Dump, MessageLines) {
    CaptureLog log;
    // Returns the previous thread log, which is restored below before the lines are compared.
    CLog* saved = CLog::SetCurrentThreadLog(&log);
    Snmp_Msg_Struct* msg = new_snmp_msg("public", GET);
    msg->pdu.request_id = 7;
    // Names are added as sysUpTime.0 then ifDescr.3, and the dump must list them in that order.
    add_name_to_snmp_msg(msg, "sysUpTime", true, 0);
    add_name_to_snmp_msg(msg, "ifDescr", true, 3);
    print_snmp_msg(msg, false);
    free_snmp_msg(msg);
    CLog::SetCurrentThreadLog(saved);
    // The request's list is held in reverse; the dump shows wire order.
    std::vector<std::string> expected = {
        "0 SNMP get message, req_id=7",
        "1  +-------------------------------------------------------------",
        "1  | message ",
        "1  |    version 0 ",
        "1  |    community [public] ",
        "1  |    get: ",
        "1  |       request-id: 7 ",
        "1  |       error-status: noError(0) ",
        "1  |       error-index: 0 ",
        "1 " + binding_line("sysUpTime.0", "NULL"),
        "1 " + binding_line("ifDescr.3", "NULL"),
        "1  +-------------------------------------------------------------",
    };
    // Both bindings carry NULL values, as a get request does.
    EXPECT_EQ(log.RawLines(), expected);
}
