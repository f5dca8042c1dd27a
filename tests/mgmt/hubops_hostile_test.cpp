// Answers no emulator scenario can hold: a scripted agent serves tables
// whose numbers point outside every array. Each row that does not fit is
// logged and skipped; nothing ends the process or reads out of bounds.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hubops_fixture.h"
#include "mgmt/entity.h"
#include "mgmt/get_cnfg.h"
#include "mgmt/get_load.h"
#include "mgmt/snmp/snmp.h"
#include "mgmt/snmp/snmp_test_support.h"

namespace {

using namespace snmptest;

// A tiny agent over an ordered MIB: get finds, get-next takes the next
// object, past the end noSuchName.
class MibAgent {
public:
    // Each value is stored with the type tag its setter passes, and a get or get-next answers with
    // that tag.
    void Int(const std::string& oid, uint32_t v) { Put(oid, 0x02, uint_body(v)); }
    void Str(const std::string& oid, const std::string& v) { Put(oid, 0x04, Bytes(v.begin(), v.end())); }
    void Ip(const std::string& oid, uint32_t v) {
        Put(oid, 0x40, Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    // Runs on the responder's thread.
    std::vector<Reply> Answer(const Bytes& request) {
        // Tests add objects from their own thread while the responder answers on another. The same
        // mutex guards Put and this lookup, so a request never sees the map while it is being
        // changed.
        std::lock_guard<std::mutex> g(itsMutex);
        Pdu req = decode(request);
        std::vector<Binding> out;
        for (const auto& b : req.bindings) {
            // The map's keys are OID components compared lexicographically, which is OID order, so
            // upper_bound yields the next object for a get-next. Any request type other than 0xA0
            // is treated that way.
            auto it = req.type == 0xA0 ? itsMib.find(b.oid) : itsMib.upper_bound(b.oid);
            // A single binding with no answer makes the whole reply an error with no bindings,
            // even if earlier bindings of the same request were found.
            if (it == itsMib.end()) return {Reply{encode(answer(req, {}, 2))}};
            out.push_back(Binding{it->first, it->second.first, it->second.second});
        }
        return {Reply{encode(answer(req, out))}};
    }

private:
    // A second Put on the same OID replaces the earlier type and value.
    void Put(const std::string& oid, uint8_t tag, Bytes value) {
        std::lock_guard<std::mutex> g(itsMutex);
        itsMib[parse_oid(oid)] = {tag, std::move(value)};
    }
    std::mutex itsMutex;
    std::map<std::vector<uint32_t>, std::pair<uint8_t, Bytes>> itsMib;
};

struct Scripted {
    MibAgent mib;
    // Members are built in declaration order. The agent must exist before the responder that calls
    // it, and `port` uses the responder's port, so it must follow it.
    Responder responder{[this](const Bytes& r, int) { return mib.Answer(r); }};
    PortScope port{responder.Port()};
    hubops_test::CaptureLog log;
    Session_Data sess = hubops_test::NewSession(1000, 1);

    // Uses the same timeout and retry count given to NewSession.
    Scripted() { EXPECT_TRUE(snmp_open(&sess.agent.snmp_state, "127.0.0.1", 1000, 1)); }
    ~Scripted() { snmp_close(&sess.agent.snmp_state); }
    // A module in `slot` reached through a byte copy of the hub agent.
    Hub_Module& Module(int slot, uint8_t type, State state, uint8_t ports) {
        Hub_Module& m = sess.module[slot];
        m.mod_type = type;
        m.state = state;
        m.num_ports = ports;
        // The slot agent is a byte copy of the hub agent, open SNMP state included, so it reaches
        // the same scripted responder. Only the community differs, in the slot-suffixed form that
        // make_slot_comm_str also builds.
        sess.slot_agent[slot] = sess.agent;
        std::snprintf(sess.slot_agent[slot].comm_str, sizeof sess.slot_agent[slot].comm_str, "public-%d", slot);
        return m;
    }
    uint32_t Run(const std::function<void()>& body) { return hubops_test::RunWorker(&log, body); }
};

// Each full OID is one of these prefixes, then the column number, then "." and the row index.
const std::string kConn = "1.3.6.1.4.1.36.2.18.11.1.1.1.5.3.1.";
const std::string kAssign = "1.3.6.1.4.1.36.2.18.11.2.10.9.1.";
const std::string kPort = "1.3.6.1.4.1.36.2.18.11.1.1.1.6.2.1.";
const std::string kSeg = "1.3.6.1.4.1.36.2.18.11.1.1.1.4.1.1.";
const std::string kEnt = "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1.";

// Columns 1 to 5 of row `ix` get ix, seg, port, next, es. The test below reads a `next` other than
// 255 as a row that carries two ports.
void conn_row(MibAgent& m, int ix, int seg, int port, int next = 255, int es = 1) {
    const int v[] = {ix, seg, port, next, es};
    for (int c = 1; c <= 5; ++c) m.Int(kConn + std::to_string(c) + "." + std::to_string(ix), v[c - 1]);
}

TEST(HostileAnswers, ConnectionRowsOutsideTheArrays) {
    Scripted s;
    s.sess.seg[2].state = LB_OK;
    s.sess.seg[3].state = LB_OK;
    Hub_Module& rp = s.Module(1, 1, LB_OK, 1);
    rp.port[1].state = LB_OK;
    rp.port[1].port_tbl_ix = 7;
    // Only segments 2 and 3 are marked present, and only chassis port 7 belongs to a module port.
    // Row 3 is the sole row that fits: it gives port 1.1 segment 2 and connection index 3.
    conn_row(s.mib, 1, 200, 7);  // no such segment
    conn_row(s.mib, 2, 2, 0);    // no chassis port 0
    conn_row(s.mib, 3, 2, 7);    // the repeater on segment 2
    conn_row(s.mib, 4, 3, 250);  // a chassis port nobody has
    conn_row(s.mib, 6, 3, 7, 9);  // carries two ports: not a single connection
    // An object past the connection columns. A get-next from the last row lands here and leaves
    // the table, instead of ending in an error.
    s.mib.Int("1.3.6.1.4.1.36.2.18.11.1.1.1.6.1.0", 0);  // something after the table
    Load_Data ld{};
    ASSERT_EQ(s.Run([&] { get_chas_conn_tbl(&s.sess, &ld); }), 0u);
    EXPECT_EQ(ld.module[1].port[1].curr_seg, 2);
    EXPECT_EQ(rp.port[1].conn_tbl_ix, 3);
    // Rows 1 to 4 and 6 are present, even those that are ignored, so index 5 is the first gap.
    EXPECT_EQ(s.sess.first_unused_conn_ix, 5);
    EXPECT_TRUE(s.log.Has("chasConn 1: segment 200 outside 1..32, ignored."));
}

TEST(HostileAnswers, FullConnectionTableKeepsTheFreeRow) {
    Scripted s;
    s.sess.seg[2].state = LB_OK;
    // Rows 1 to 100 leave no gap. Their chassis ports 101 to 200 belong to no module.
    for (int ix = 1; ix <= 100; ++ix) conn_row(s.mib, ix, 2, 100 + ix);
    s.mib.Int("1.3.6.1.4.1.36.2.18.11.1.1.1.6.1.0", 0);
    // With no free row in the table, the value recorded before the walk must stay.
    s.sess.first_unused_conn_ix = 77;
    Load_Data ld{};
    ASSERT_EQ(s.Run([&] { get_chas_conn_tbl(&s.sess, &ld); }), 0u);
    EXPECT_EQ(s.sess.first_unused_conn_ix, 77);
}

TEST(HostileAnswers, AssignmentRowsOutsideTheArrays) {
    Scripted s;
    Hub_Module& mux = s.Module(2, 4, LB_OK, 16);
    mux.seg_int_lan_conn_to[2] = 3;
    // Each row is {index, group, internal LAN, fourth column}. Internal LAN 2 of the module is on
    // segment 3, so only row 4 (group 5, LAN 2) places a port: port 5, assignment index 4.
    const int rows[][4] = {{1, 40, 1, 1}, {2, 3, 13, 1}, {3, 0, 1, 1}, {4, 5, 2, 1}, {5, 200, 200, 1}};
    for (const auto& r : rows)
        for (int c = 1; c <= 4; ++c) s.mib.Int(kAssign + std::to_string(c) + "." + std::to_string(r[0]), r[c - 1]);
    s.mib.Int("1.3.6.1.4.1.36.2.18.11.5.1.1.1.1.8.0", 16);
    Load_Data ld{};
    ASSERT_EQ(s.Run([&] { get_pcom_assign_tbl(&s.sess, &ld, 2); }), 0u);
    EXPECT_EQ(ld.module[2].port[5].curr_seg, 3);
    EXPECT_EQ(mux.port[5].assign_ix, 4);
    // Row 3 names group 0, so port 3 is left at segment 0.
    EXPECT_EQ(ld.module[2].port[3].curr_seg, 0);
    EXPECT_TRUE(s.log.Has("pcomConAssign 2.1: group 40, internal LAN 1 out of range, ignored."));
    EXPECT_TRUE(s.log.Has("pcomConAssign 2.2: group 3, internal LAN 13 out of range, ignored."));
    EXPECT_TRUE(s.log.Has("pcomConAssign 2.5: group 200, internal LAN 200 out of range, ignored."));
}

// The chassis port table is the last object of this agent's view, and a
// switch reports more Ethernet chassis ports than it has ports.
TEST(HostileAnswers, ChassisPortRowsOutsideTheArrays) {
    Scripted s;
    Hub_Module& sw = s.Module(3, 9, LB_SWITCH, 6);
    // Port arrays run from 0 to MAX_PORTS. Only ports 1 to 6 exist.
    for (int p = 0; p <= MAX_PORTS; ++p) sw.port[p].state = p >= 1 && p <= 6 ? LB_SWITCH : NON_EXISTANT;
    struct Row {
        int ix, slot, type;
    } rows[] = {{1, 9, 2}, {2, 0, 2}, {3, 3, 2}, {4, 3, 2}, {5, 3, 2}, {6, 3, 2}, {7, 3, 2}, {8, 3, 2}, {9, 3, 2}, {10, 3, 2}};
    for (const auto& r : rows) {
        // Column 3 is never served. Rows 3 to 10 are eight slot-3 rows for a six-port switch.
        const int v[] = {r.ix, r.slot, r.type, 2, 5};
        const int col[] = {1, 2, 4, 5, 6};
        for (int c = 0; c < 5; ++c) s.mib.Int(kPort + std::to_string(col[c]) + "." + std::to_string(r.ix), v[c]);
    }
    ASSERT_EQ(s.Run([&] { get_chas_port_tbl(&s.sess); }), 0u);
    // The six ports take rows 3 to 8 in order. Rows 9 and 10 find no port, and port 7 stays at 0.
    for (int p = 1; p <= 6; ++p) EXPECT_EQ(sw.port[p].port_tbl_ix, p + 2) << p;
    EXPECT_EQ(sw.port[7].port_tbl_ix, 0);
    EXPECT_TRUE(s.log.Has("chasPort 1: slot 9 outside 1..8, ignored."));
    EXPECT_TRUE(s.log.Has("chasPort 2: slot 0 outside 1..8, ignored."));
}

TEST(HostileAnswers, SegmentRowsAboveThirtyTwo) {
    Scripted s;
    // Only row 2 lies in 1..32. Rows 33 and 40 must be logged and skipped, not written.
    for (int ix : {2, 33, 40}) {
        s.mib.Int(kSeg + "1." + std::to_string(ix), ix);
        s.mib.Str(kSeg + "2." + std::to_string(ix), "Seg " + std::to_string(ix));
        s.mib.Int(kSeg + "3." + std::to_string(ix), 2);
        s.mib.Int(kSeg + "4." + std::to_string(ix), 1);
        s.mib.Int(kSeg + "5." + std::to_string(ix), 1);
    }
    // An object after the segment columns, where the walk's last get-next lands.
    s.mib.Int("1.3.6.1.4.1.36.2.18.11.1.1.1.4.2.1.1.1", 1);
    ASSERT_EQ(s.Run([&] { get_chas_seg_tbl(&s.sess); }), 0u);
    EXPECT_EQ(s.sess.seg[2].state, LB_OK);
    EXPECT_STREQ(s.sess.seg[2].name, "Seg 2");
    EXPECT_TRUE(s.log.Has("chasSeg table: segment 33 is above 32, ignored."));
    EXPECT_TRUE(s.log.Has("chasSeg table: segment 40 is above 32, ignored."));
}

// An entity row whose index does not lie after the current one ends the
// search instead of walking for ever.
TEST(HostileAnswers, EntityWalkThatDoesNotAdvance) {
    Scripted s;
    s.Module(6, 13, LB_SWITCH, 13);
    for (int inst : {2, 3}) {
        std::string tail = ".6." + std::to_string(inst);
        s.mib.Int(kEnt + "14" + tail, 6);
        // Both instances report column 1 as 1, an index that does not lie after the one searched
        // from.
        s.mib.Int(kEnt + "1" + tail, 1);  // claims to be entry 1 again
        s.mib.Ip(kEnt + "11" + tail, 0x7F000002);
        s.mib.Str(kEnt + "10" + tail, "qx");
        s.mib.Int(kEnt + "12" + tail, 1);
        s.mib.Int(kEnt + "17" + tail, 1);
    }
    s.mib.Int("1.3.6.1.4.1.36.2.18.11.1.1.1.4.1.1.1.1", 1);
    // Both outputs are prefilled so the test can tell that the failed search wrote neither.
    char ip[16] = "unchanged";
    char comm[33] = "unchanged";
    // Starts as true so that the false result must come from the call.
    bool found = true;
    ASSERT_EQ(s.Run([&] { found = get_slot_ip_comm(&s.sess, 6, ip, comm); }), 0u);
    EXPECT_FALSE(found);
    EXPECT_EQ(s.sess.module[6].state, NO_IP);
    EXPECT_STREQ(ip, "unchanged");
}

}  // namespace
