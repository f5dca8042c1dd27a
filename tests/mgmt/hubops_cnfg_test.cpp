// Configuration retrieval against vx-hubsim: each shipped scenario, then
// changed copies that show one rule or one mended fault each.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <string>
#include <thread>

#include "hubops_fixture.h"
#include "mgmt/mod_info.h"
#include "mgmt/snmp/snmp.h"

using hubops_test::HubBench;
using hubops_test::LoadScenario;
using hubops_test::WriteScenario;

namespace {

constexpr uint32_t bits(std::initializer_list<int> segs) {
    uint32_t m = 0;
    for (int n : segs) m |= seg_bit(n);
    return m;
}

#define START_BENCH(b)                          \
    ASSERT_TRUE((b).Ok()) << (b).Error();       \
    ASSERT_EQ((b).Retrieve(), 0u)

TEST(Retrieval, FullChassis) {
    HubBench b("full");
    START_BENCH(b);
    const Session_Data& s = b.sess;

    // Segments: ThinWire left out, four measured Ethernet segments of flavour IMB.
    EXPECT_EQ(s.seg[1].state, EXCLUDED);
    EXPECT_STREQ(s.seg[1].name, "Thinwire");
    const char* names[] = {"", "", "Eth-A", "Eth-B", "Eth-C", "Eth-D"};
    for (int n = 2; n <= 5; ++n) {
        EXPECT_EQ(s.seg[n].state, LB_OK) << n;
        EXPECT_STREQ(s.seg[n].name, names[n]);
    }
    for (int n = 6; n <= MAX_SEGS; ++n) EXPECT_EQ(s.seg[n].state, NON_EXISTANT) << n;
    EXPECT_EQ(s.seg_imb6_mask, bits({2, 3, 4, 5}));
    EXPECT_EQ(s.seg_imb2_mask, 0u);

    struct SlotWant {
        int slot;
        uint8_t type;
        State state;
        int ports;
    } slots[] = {{1, 3, LB_OK, 32},     {2, 1, LB_OK, 1},        {3, 5, LB_OK, 6},       {4, 0, NON_EXISTANT, 0},
                 {5, 0, NON_EXISTANT, 0}, {6, 13, LB_SWITCH, 13}, {7, 9, LB_SWITCH, 6}, {8, 0, NON_EXISTANT, 0}};
    for (const auto& w : slots) {
        SCOPED_TRACE(w.slot);
        EXPECT_EQ(s.module[w.slot].mod_type, w.type);
        EXPECT_EQ(s.module[w.slot].state, w.state);
        EXPECT_EQ(s.module[w.slot].num_ports, w.ports);
    }

    // Slot agents: byte copies with the slot community, the QXswitch its own.
    for (int slot : {1, 2, 3, 7}) {
        EXPECT_STREQ(s.slot_agent[slot].ip_addr, "127.0.0.1");
        EXPECT_EQ(std::string(s.slot_agent[slot].comm_str), "public-" + std::to_string(slot));
        EXPECT_EQ(s.slot_agent[slot].snmp_state.io_state.socket_id, s.agent.snmp_state.io_state.socket_id);
    }
    EXPECT_STREQ(s.slot_agent[6].ip_addr, "127.0.0.2");
    EXPECT_STREQ(s.slot_agent[6].comm_str, "qx-public");
    // Opened for the retrieval's own use and closed again.
    EXPECT_EQ(s.slot_agent[6].snmp_state.io_state.socket_id, 0u);

    // Slot 1: port-switching, 32 named ports on internal LANs 1..4.
    const Hub_Module& mux = s.module[1];
    EXPECT_STREQ(mux.port[1].name, "Office 1");
    EXPECT_STREQ(mux.port[13].name, "Lab 13");
    for (int p = 1; p <= 32; ++p) {
        EXPECT_EQ(mux.port[p].state, LB_OK);
        EXPECT_EQ(mux.port[p].pcom_con_ix, p);
        EXPECT_EQ(mux.port[p].connectivity_mask, bits({2, 3, 4, 5})) << p;
    }
    const uint8_t mux_bp[] = {0, 1, 2, 3, 4, 0, 0};
    const uint8_t mux_seg[] = {0, 2, 3, 4, 5, 0, 0};
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(mux.int_lan_bp_port_ix[k], mux_bp[k]) << k;
        EXPECT_EQ(mux.seg_int_lan_conn_to[k], mux_seg[k]) << k;
    }

    // Slot 2: the repeater's backplane port 9 on Eth-B through row 2.
    const Hub_Port& rp = s.module[2].port[1];
    EXPECT_EQ(rp.state, LB_OK);
    EXPECT_STREQ(rp.name, "Workshop 1");
    EXPECT_EQ(rp.port_tbl_ix, 9);
    EXPECT_EQ(rp.conn_tbl_ix, 2);
    EXPECT_EQ(rp.connectivity_mask, bits({2, 3, 4, 5}));
    EXPECT_EQ(s.module[2].port[2].state, NON_EXISTANT);

    // Slot 3: FP banks named from both ports, internal LANs 1 and 2 on Eth-A, Eth-C.
    const Hub_Module& fp = s.module[3];
    EXPECT_STREQ(fp.port[1].name, "Bank 1 A / Bank 1 B");
    EXPECT_STREQ(fp.port[6].name, "Bank 6 A / Bank 6 B");
    EXPECT_EQ(fp.int_lan_bp_port_ix[1], 10);
    EXPECT_EQ(fp.int_lan_bp_port_ix[2], 11);
    EXPECT_EQ(fp.seg_int_lan_conn_to[1], 2);
    EXPECT_EQ(fp.seg_int_lan_conn_to[2], 4);
    EXPECT_EQ(fp.port[4].connectivity_mask, bits({2, 4}));

    // Slot 6: qxbus port 1 (unsupported), Ethernet ports 2..13 from chassis port 18 on.
    const Hub_Module& qx = s.module[6];
    EXPECT_EQ(qx.port[1].state, UNSUPPORTED);
    EXPECT_EQ(qx.port[1].port_tbl_ix, 17);
    for (int p = 2; p <= 13; ++p) {
        EXPECT_EQ(qx.port[p].state, LB_SWITCH) << p;
        EXPECT_EQ(qx.port[p].port_tbl_ix, 16 + p) << p;
    }
    EXPECT_STREQ(qx.port[2].name, "QX Ethernet port 2");
    for (int p = 1; p <= 6; ++p) EXPECT_EQ(s.module[7].port[p].port_tbl_ix, 29 + p) << p;

    EXPECT_EQ(s.first_unused_conn_ix, 14);
    EXPECT_EQ(s.prohibit_moves, 0);
    // The first reading recorded the change counters.
    EXPECT_EQ(s.chas_population_changes, 2u);
    EXPECT_EQ(s.chas_conn_changes, 13u);
    EXPECT_TRUE(b.log.Has("For slot #6 use: IP=127.0.0.2, COMM=qx-public  "));
}

TEST(Retrieval, TwoThinWirePortsProhibitMoves) {
    HubBench b("two-thinwire");
    START_BENCH(b);
    EXPECT_EQ(b.sess.prohibit_moves, 1);
    HubBench one("small");
    START_BENCH(one);
    EXPECT_EQ(one.sess.prohibit_moves, 0);
}

TEST(Retrieval, UnknownModulesAreUnsupported) {
    HubBench b("unknown-module");
    START_BENCH(b);
    for (int slot : {4, 5}) {
        EXPECT_EQ(b.sess.module[slot].state, UNSUPPORTED) << slot;
        EXPECT_EQ(b.sess.module[slot].mod_type, 0) << slot;
    }
    EXPECT_EQ(b.sess.module[1].state, LB_OK);
    EXPECT_EQ(b.sess.seg[2].state, LB_OK);
    EXPECT_EQ(b.sess.seg[3].state, LB_OK);
}

TEST(Retrieval, ModuleStatesFromOperStatus) {
    auto doc = LoadScenario("small");
    // Slot 1 disabled, slot 2 non-fatal error, slot 3 fatal error.
    doc["slots"][0]["oper_status"] = 2;
    doc["slots"][1]["oper_status"] = 5;
    doc["slots"][2]["oper_status"] = 4;
    HubBench b(WriteScenario(doc));
    START_BENCH(b);
    EXPECT_EQ(b.sess.module[1].state, LB_BAD);
    EXPECT_EQ(b.sess.module[2].state, LB_OK);
    EXPECT_EQ(b.sess.module[3].state, LB_BAD);
}

// A segment no switch port measures cannot take part: it becomes unsupported
// and loses its name. A subtype selection of 0, or naming an invalid subtype
// row, gives no flavour bit.
TEST(Retrieval, UnmeasuredSegmentAndBadSubtypes) {
    auto doc = LoadScenario("small");
    doc["segments"].push_back({{"index", 4}, {"name", "Eth-C"}, {"type", "ethernet"}, {"subtype", 2}});
    doc["segments"].push_back({{"index", 5}, {"name", "Eth-D"}, {"type", "ethernet"}, {"subtype", 0}});
    doc["segments"].push_back({{"index", 6}, {"name", "Eth-E"}, {"type", "ethernet"}, {"subtype", 3}});
    doc["subtypes"].push_back({{"index", 3}, {"flavor", "imb"}, {"speed", 10000}, {"status", "invalid"}});
    // Eth-D and Eth-E are measured by the switch (interfaces 3 and 4).
    doc["connections"].push_back({{"index", 6}, {"segment", 5}, {"port", 12}});
    doc["connections"].push_back({{"index", 7}, {"segment", 6}, {"port", 13}});
    HubBench b(WriteScenario(doc));
    START_BENCH(b);
    const Session_Data& s = b.sess;
    EXPECT_EQ(s.seg[4].state, UNSUPPORTED);
    EXPECT_STREQ(s.seg[4].name, "");
    EXPECT_EQ(s.seg[5].state, LB_OK);
    EXPECT_EQ(s.seg[6].state, LB_OK);
    EXPECT_EQ(s.seg_imb6_mask, bits({2, 3, 4}));
    EXPECT_TRUE(b.log.Has("chasSegSt: segment 5 names subtype 0, outside 1..40: no flavour."));
    EXPECT_TRUE(b.log.Has("chasSegSt: segment 6 names subtype 3, which is not valid: no flavour."));
    // The repeater can only reach segments of a flavour it can use.
    EXPECT_EQ(s.module[1].port[1].connectivity_mask, bits({2, 3, 4}));
}

// The entity walk: entries with the hub's own address or without write
// access are skipped; a shorter community after a longer one is used exactly.
TEST(Retrieval, EntityWalkFindsQxAgent) {
    auto doc = LoadScenario("full");
    doc["entities"] = nlohmann::json::array();
    doc["entities"].push_back({{"slot", 6}, {"index", 1}, {"ip", "hub"}, {"rights", "read-write"}, {"access", 3}});
    doc["entities"].push_back({{"slot", 6},
                               {"index", 2},
                               {"ip", "127.0.0.9"},
                               {"community", "a-rather-long-read-only-community"},
                               {"rights", "read"},
                               {"access", 1}});
    doc["entities"].push_back(
        {{"slot", 6}, {"index", 4}, {"ip", "127.0.0.2"}, {"community", "qx"}, {"rights", "read-write"}, {"access", 3}});
    HubBench b(WriteScenario(doc));
    START_BENCH(b);
    EXPECT_EQ(b.sess.module[6].state, LB_SWITCH);
    EXPECT_STREQ(b.sess.slot_agent[6].ip_addr, "127.0.0.2");
    EXPECT_STREQ(b.sess.slot_agent[6].comm_str, "qx");
    EXPECT_EQ(b.sess.module[6].port[2].state, LB_SWITCH);
}

TEST(Retrieval, EntityWalkWithoutUsableRowGivesNoIp) {
    struct Case {
        const char* name;
        nlohmann::json entities;
    } cases[] = {
        {"only the hub's own address",
         {{{"slot", 6}, {"index", 1}, {"ip", "hub"}, {"rights", "read-write"}, {"access", 3}}}},
        {"no write access, then another slot",
         {{{"slot", 6}, {"index", 2}, {"ip", "127.0.0.2"}, {"community", "qx"}, {"rights", "read-write"}, {"access", 1}},
          {{"slot", 7}, {"index", 3}, {"ip", "127.0.0.2"}, {"community", "qx"}, {"rights", "read-write"}, {"access", 3}}}},
        {"community too long to send",
         {{{"slot", 6},
           {"index", 2},
           {"ip", "127.0.0.2"},
           {"community", std::string(40, 'q')},
           {"rights", "read-write"},
           {"access", 3}}}},
        {"no entries at all", nlohmann::json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = LoadScenario("full");
        doc["entities"] = c.entities;
        HubBench b(WriteScenario(doc));
        START_BENCH(b);
        EXPECT_EQ(b.sess.module[6].state, NO_IP);
        EXPECT_STREQ(b.sess.slot_agent[6].ip_addr, "");
        // The segment the QXswitch measured alone is still measured by slot 7.
        EXPECT_EQ(b.sess.seg[5].state, LB_OK);
    }
}

TEST(Retrieval, SwitchInterfaceAbovePortCountChangesNothing) {
    auto doc = LoadScenario("small");
    auto& ifs = doc["slots"][2]["interfaces"];
    // ZELswitch 470EE follows 6 interfaces; the 7th and 8th are ignored.
    ifs.push_back({{"descr", "extra 7"}, {"type", 6}, {"speed", 10000000}});
    ifs.push_back({{"descr", "extra 8"}, {"type", 6}, {"speed", 10000000}});
    HubBench b(WriteScenario(doc));
    START_BENCH(b);
    EXPECT_EQ(b.sess.module[3].num_ports, 6);
    EXPECT_EQ(b.sess.module[3].port[6].state, LB_SWITCH);
    EXPECT_EQ(b.sess.module[3].port[7].state, NON_EXISTANT);
    EXPECT_STREQ(b.sess.module[3].port[7].name, "");
}

// A session that already holds a retrieval is retrieved again: the ThinWire
// ports are counted anew and the port-switching masks rebuilt, so the result
// equals a first retrieval's.
TEST(Retrieval, RepeatedRetrievalRebuildsMasksAndThinWireCount) {
    for (const char* scenario : {"full", "two-thinwire"}) {
        SCOPED_TRACE(scenario);
        HubBench b(scenario);
        START_BENCH(b);
        Session_Data first = b.sess;
        ASSERT_EQ(b.Retrieve(), 0u);
        EXPECT_EQ(b.sess.prohibit_moves, first.prohibit_moves);
        EXPECT_EQ(b.sess.seg_imb6_mask, first.seg_imb6_mask);
        for (int slot = 1; slot <= MAX_SLOTS; ++slot)
            for (int p = 1; p <= MAX_PORTS; ++p) {
                EXPECT_EQ(b.sess.module[slot].port[p].connectivity_mask, first.module[slot].port[p].connectivity_mask)
                    << slot << "." << p;
                EXPECT_EQ(b.sess.module[slot].port[p].port_tbl_ix, first.module[slot].port[p].port_tbl_ix);
            }
        if (std::string(scenario) == "full") {
            EXPECT_EQ(b.sess.module[1].port[5].connectivity_mask, bits({2, 3, 4, 5}));
        }
    }
}

// Two workers retrieving at once, each finding another QXswitch address:
// no result leaks into the other.
TEST(Retrieval, TwoWorkersAtOnceKeepTheirOwnAddresses) {
    auto doc = LoadScenario("full");
    doc["slots"].push_back({{"slot", 5},
                            {"kind", "qxswitch"},
                            {"module_type", "1.3.6.1.4.1.36.2.15.11.13.1"},
                            {"interfaces", doc["slots"][3]["interfaces"]}});
    doc["entities"].push_back(
        {{"slot", 5}, {"index", 2}, {"ip", "127.0.0.3"}, {"community", "qx5"}, {"rights", "read-write"}, {"access", 3}});
    HubBench b(WriteScenario(doc));
    ASSERT_TRUE(b.Ok()) << b.Error();
    // Each retrieval talks to the hub through a socket of its own, as two
    // documents do.
    Session_Data s1 = hubops_test::NewSession(), s2 = hubops_test::NewSession();
    ASSERT_TRUE(snmp_open(&s1.agent.snmp_state, "127.0.0.1", 1000, 1));
    ASSERT_TRUE(snmp_open(&s2.agent.snmp_state, "127.0.0.1", 1000, 1));
    uint32_t c1 = 99, c2 = 99;
    std::thread t1([&] { c1 = hubops_test::RunRetrieval(&b.log, &s1); });
    std::thread t2([&] { c2 = hubops_test::RunRetrieval(&b.log, &s2); });
    t1.join();
    t2.join();
    snmp_close(&s1.agent.snmp_state);
    snmp_close(&s2.agent.snmp_state);
    ASSERT_EQ(c1, 0u);
    ASSERT_EQ(c2, 0u);
    for (const Session_Data* s : {&s1, &s2}) {
        EXPECT_STREQ(s->slot_agent[5].ip_addr, "127.0.0.3");
        EXPECT_STREQ(s->slot_agent[5].comm_str, "qx5");
        EXPECT_STREQ(s->slot_agent[6].ip_addr, "127.0.0.2");
        EXPECT_STREQ(s->slot_agent[6].comm_str, "qx-public");
    }
}

}  // namespace

namespace {

size_t open_fds() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// The QXswitch's own agent is opened for the retrieval and closed again,
// on success and when the retrieval ends in the middle of reading it (its
// interface descriptions make an answer too big for the agent).
TEST(Retrieval, OwnAgentClosedOnEveryPath) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing" : "succeeding");
        auto doc = LoadScenario("full");
        if (fail)
            for (auto& i : doc["slots"][3]["interfaces"]) i["descr"] = std::string(200, 'x');
        HubBench b(WriteScenario(doc), {"--max-response", "1000"});
        ASSERT_TRUE(b.Ok()) << b.Error();
        const size_t before = open_fds();
        EXPECT_EQ(b.Retrieve(), fail ? 120u : 0u);
        EXPECT_EQ(open_fds(), before);
        EXPECT_EQ(b.sess.slot_agent[6].snmp_state.io_state.socket_id, 0u);
        // The shared socket of the byte copies is still the hub agent's, open.
        EXPECT_NE(b.sess.agent.snmp_state.io_state.socket_id, 0u);
    }
}

}  // namespace
