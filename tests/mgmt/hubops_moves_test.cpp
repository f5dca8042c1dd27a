// Moves against vx-hubsim: the verified protocol with its exact counter
// increments, its effect on the next reading, and every way it stops.
#include <gtest/gtest.h>

#include <string>

#include "hubops_fixture.h"
#include "mgmt/hub_ops.h"
#include "mgmt/mgmt_codes.h"
#include "platform/RecordingMessageBoxes.h"

using hubops_test::HubBench;

namespace {

double load_of(double fps, double octets) { return (fps * 16.0 + fps * octets * 0.8) / 10000.0; }

// A retrieved hub with one measured sample, ready for moves.
#define READY(b, ld)                          \
    ASSERT_TRUE((b).Ok()) << (b).Error();     \
    ASSERT_EQ((b).Retrieve(), 0u);            \
    Load_Data ld{};                           \
    ASSERT_EQ((b).Load(&ld), 0u)

TEST(Moves, BackplaneMove) {
    HubBench b("small");
    READY(b, ld);
    const uint32_t conn_before = b.sess.chas_conn_changes;
    ASSERT_EQ(ld.module[1].port[1].curr_seg, 2);
    ld.module[1].port[1].new_seg = 3;
    ASSERT_EQ(hubops_test::RunMoves(&b.log, &b.sess, &ld), 0u);
    EXPECT_EQ(b.sess.chas_conn_changes, conn_before + 5);
    EXPECT_EQ(b.sess.chas_port_last_change, 0u);
    EXPECT_EQ(b.sess.first_unused_conn_ix, 1);  // the freed row
    EXPECT_TRUE(b.log.Has("move bp 1.01 (port_ix=2): seg=2 (conn_ix=1) --> seg=3 (6)"));
    EXPECT_TRUE(b.log.Has("move completed."));

    // The next reading verifies the expected counters and sees the move.
    Load_Data next{};
    ASSERT_EQ(b.Load(&next), 0u);
    EXPECT_EQ(next.module[1].port[1].curr_seg, 3);
    EXPECT_EQ(b.sess.module[1].port[1].conn_tbl_ix, 6);
    EXPECT_NEAR(next.seg[2].load, 33.0 - load_of(200, 600), 0.05);
    EXPECT_NEAR(next.seg[3].load, 4.0 + load_of(200, 600), 0.05);
}

TEST(Moves, PortSwitchingMove) {
    HubBench b("small");
    READY(b, ld);
    const uint32_t pcom_before = b.sess.module[2].pcom_con_config_changes;
    const uint32_t conn_before = b.sess.chas_conn_changes;
    const float load_before = ld.module[2].port[1].load;
    ld.module[2].port[1].new_seg = 3;
    ASSERT_EQ(hubops_test::RunMoves(&b.log, &b.sess, &ld), 0u);
    EXPECT_EQ(b.sess.module[2].pcom_con_config_changes, pcom_before + 3);
    EXPECT_EQ(b.sess.chas_conn_changes, conn_before);
    EXPECT_EQ(b.sess.module[2].port[1].mux_just_moved, 1);
    EXPECT_EQ(b.sess.module[2].first_unused_pcom_assign_ix, 1);
    EXPECT_TRUE(b.log.Has("move mux 2.01 (pcom_con_ix=1): seg=2 (ilan=1)(assign_ix=1) --> seg=3 (ilan=2)(17)"));

    Load_Data next{};
    ASSERT_EQ(b.Load(&next), 0u);
    EXPECT_EQ(next.module[2].port[1].curr_seg, 3);
    EXPECT_EQ(b.sess.module[2].port[1].assign_ix, 17);
    // The moved port shows its load from before the move for one reading.
    EXPECT_EQ(next.module[2].port[1].load, load_before);
    EXPECT_EQ(b.sess.module[2].port[1].mux_just_moved, 0);
    EXPECT_NEAR(next.seg[2].load, 33.0 - load_of(40, 700), 0.05);
    EXPECT_NEAR(next.seg[3].load, 4.0 + load_of(40, 700), 0.05);
}

// Two backplane moves in one run: the second takes the row the first freed.
TEST(Moves, SecondBackplaneMoveUsesTheFreedRow) {
    HubBench b("two-thinwire");
    READY(b, ld);
    const uint32_t conn_before = b.sess.chas_conn_changes;
    ld.module[1].port[1].new_seg = 3;
    ld.module[2].port[1].new_seg = 2;
    ASSERT_EQ(hubops_test::RunMoves(&b.log, &b.sess, &ld), 0u);
    EXPECT_TRUE(b.log.Has("move bp 2.01 (port_ix=4): seg=3 (conn_ix=4) --> seg=2 (7)"));
    EXPECT_TRUE(b.log.Has("move bp 1.01 (port_ix=2): seg=2 (conn_ix=2) --> seg=3 (4)"));
    EXPECT_EQ(b.sess.chas_conn_changes, conn_before + 10);
    EXPECT_EQ(b.sess.first_unused_conn_ix, 2);
    Load_Data next{};
    ASSERT_EQ(b.Load(&next), 0u);
    EXPECT_EQ(next.module[1].port[1].curr_seg, 3);
    EXPECT_EQ(next.module[2].port[1].curr_seg, 2);
}

TEST(Moves, DelayedValidation) {
    struct Case {
        int delay;
        int slot;
        uint32_t code;
        const char* line;
    } cases[] = {
        {99, 1, 0, "move completed."},
        {99, 2, 0, "move completed."},
        {100, 1, MGMT_EXIT_CONN_NOT_VALID, "ERROR: do_moves: new ConnTbl entry would not validate."},
        {100, 2, MGMT_EXIT_ASSIGN_NOT_VALID, "ERROR: do_moves: new pcomConAssignTbl entry would not validate."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.delay) + " reads, slot " + std::to_string(c.slot));
        HubBench b("small");
        READY(b, ld);
        b.Control("fault delay-validation " + std::to_string(c.delay));
        ld.module[c.slot].port[1].new_seg = 3;
        EXPECT_EQ(hubops_test::RunMoves(&b.log, &b.sess, &ld), c.code);
        EXPECT_TRUE(b.log.Has(c.line));
        if (c.code == 0) {
            b.Control("clear all");
            Load_Data next{};
            ASSERT_EQ(b.Load(&next), 0u);
            EXPECT_EQ(next.module[c.slot].port[1].curr_seg, 3);
        }
    }
}

TEST(Moves, ForeignChangesStopTheMove) {
    struct Case {
        const char* command;
        uint32_t code;
        const char* line;
    } cases[] = {
        {"bump population", 11, "ERROR: slot population change"},
        {"bump conn", 12, "ERROR: unexplained backplane connection change"},
        {"move-bp 2 3", 12, "ERROR: unexplained backplane connection change"},
        {"bump pcom 2", 13, "ERROR: unexplained MUXswitch assignment change"},
        {"move-mux 2 5 2", 13, "ERROR: unexplained MUXswitch assignment change"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        HubBench b("small");
        READY(b, ld);
        ASSERT_EQ(b.Control(c.command).rfind("ok", 0), 0u);
        ld.module[1].port[1].new_seg = 3;
        const uint32_t req_before = b.sess.agent.snmp_state.req_id;
        EXPECT_EQ(hubops_test::RunMoves(&b.log, &b.sess, &ld), c.code);
        EXPECT_TRUE(b.log.Has(c.line));
        EXPECT_TRUE(b.log.Has("exit_snmp() with code " + std::to_string(c.code)));
        // Only the counters were read: one chassis request, nothing set.
        EXPECT_EQ(b.sess.agent.snmp_state.req_id, req_before + 1);
    }
}

// Someone else connected an internal LAN to another segment, and the
// counters do not show it (the first reading only records them): the
// reading ends with code 13, not the process.
TEST(Moves, InternalLanFoundElsewhereEndsTheReading) {
    HubBench b("small");
    ASSERT_TRUE(b.Ok()) << b.Error();
    ASSERT_EQ(b.Retrieve(), 0u);
    ASSERT_EQ(b.Control("move-bp 3 3").rfind("ok", 0), 0u);
    Load_Data ld{};
    EXPECT_EQ(hubops_test::RunWorker(&b.log, [&] { get_load_data(&b.sess, &ld, 0); }), 13u);
    EXPECT_TRUE(b.log.Has("ERROR: get_chas_conn_tbl: slot 2 int lan connenction changed!"));
}

// A current row that is not the one the session recorded (changed between
// the counter check and the read) stops the move before anything is set.
TEST(Moves, ReadBackContradictionHasItsOwnCode) {
    HubBench b("small");
    READY(b, ld);
    b.sess.module[1].port[1].conn_tbl_ix = 2;  // row 2 carries chassis port 3
    ld.module[1].port[1].new_seg = 3;
    const uint32_t conn_before = b.sess.chas_conn_changes;
    EXPECT_EQ(hubops_test::RunMoves(&b.log, &b.sess, &ld), MGMT_EXIT_CONN_ROW_DIFF);
    EXPECT_TRUE(b.log.Has(
        "ERROR: do_moves: ConnTbl entry 2 reads ix=2 seg=2 port=3 next=255, expected ix=2 seg=2 port=2 next=255."));
    EXPECT_EQ(b.sess.chas_conn_changes, conn_before);
    b.sess.module[1].port[1].conn_tbl_ix = 1;
    Load_Data next{};
    EXPECT_EQ(b.Load(&next), 0u);  // nothing was changed on the hub
}

TEST(Moves, MoveThatNoLongerFitsIsRefusedBeforeAnyRequest) {
    struct Case {
        int slot, port, new_seg;
    } cases[] = {
        {1, 1, 9},   // no such segment
        {1, 1, 2},   // already there
        {2, 1, 1},   // the ThinWire segment does not take part
    };
    for (const auto& c : cases) {
        HubBench b("small");
        READY(b, ld);
        ld.module[c.slot].port[c.port].new_seg = static_cast<uint8_t>(c.new_seg);
        const uint32_t req_before = b.sess.agent.snmp_state.req_id;
        EXPECT_EQ(hubops_test::RunMoves(&b.log, &b.sess, &ld), MGMT_EXIT_BAD_MOVE) << c.new_seg;
        EXPECT_EQ(b.sess.agent.snmp_state.req_id, req_before);
    }
}

TEST(Moves, SilentAgentGivesTwo) {
    CRecordingMessageBoxes boxes;
    // Long enough that the readings before the fault never time out on a
    // loaded machine under a sanitizer; the silent agent then costs 2 × 0.5 s.
    HubBench b("small", {}, 500, 1);
    READY(b, ld);
    b.Control("fault timeout");
    ld.module[1].port[1].new_seg = 3;
    EXPECT_EQ(hubops_test::RunMoves(&b.log, &b.sess, &ld), 2u);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(hubops_test::RunLoad(&b.log, &b.sess, &ld), 2u);
}

TEST(Moves, AbortRequestGivesOneAndMovesNothing) {
    HubBench b("small");
    READY(b, ld);
    const uint32_t conn_before = b.sess.chas_conn_changes;
    ld.module[1].port[1].new_seg = 3;
    EXPECT_EQ(hubops_test::RunMoves(&b.log, &b.sess, &ld, true), 1u);
    EXPECT_EQ(b.sess.chas_conn_changes, conn_before);
    Load_Data next{};
    ASSERT_EQ(b.Load(&next), 0u);
    EXPECT_EQ(next.module[1].port[1].curr_seg, 2);
    EXPECT_EQ(hubops_test::RunLoad(&b.log, &b.sess, &next, true), 1u);
}

TEST(Moves, SampleWithoutMovesSendsNothing) {
    HubBench b("full");
    READY(b, ld);
    uint32_t req[MAX_SLOTS + 1];
    for (int s = 1; s <= MAX_SLOTS; ++s) req[s] = b.sess.slot_agent[s].snmp_state.req_id;
    const uint32_t hub_req = b.sess.agent.snmp_state.req_id;
    ASSERT_EQ(hubops_test::RunMoves(&b.log, &b.sess, &ld), 0u);
    EXPECT_EQ(b.sess.agent.snmp_state.req_id, hub_req);
    for (int s = 1; s <= MAX_SLOTS; ++s) EXPECT_EQ(b.sess.slot_agent[s].snmp_state.req_id, req[s]) << s;
}

}  // namespace
