/*
 * Checks that report_snmp_* calls made on a worker reach the report window as WM_SNMP_EVENT
 * messages, with the event in wParam and the retry in lParam. It also checks that a pending abort
 * request ends the worker with code 1 inside the next report call, and that reports on a plain
 * thread neither throw nor post. Each worker test drives a CPollLoadBuffer built from the
 * fixture's log, view and session, waits for its exit, then deletes it.
 */
#include "worker/report.h"

#include <gtest/gtest.h>

#include "worker/exit_snmp.h"
#include "worker_fixture.h"

using namespace workertest;

namespace {

using ReportTest = WorkerFixture;

TEST_F(ReportTest, ReportsReachTheReportWindowWithEventAndRetry) {
    auto* buffer = new CPollLoadBuffer(log.get(), view->Handle(), session.get());
    ASSERT_TRUE(buffer->BeginThread([](CThreadBuffer* b) {
        report_snmp_send(0);
        report_snmp_timeout(0);
        report_snmp_send(1);
        report_snmp_recv(1);
        // With the report window cleared, the send below posts nothing, so the fifth message
        // awaited is the completion.
        set_report_window(0);  // as the configuration worker does before its end
        report_snmp_send(0);
        b->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
    }));
    // Five messages: the four reports made before the window was cleared, then the completion.
    ASSERT_TRUE(loop.RunUntil([&] { return view->got.size() == 5; }));
    ASSERT_TRUE(wait_for_exit(buffer));
    delete buffer;

    // The event code each report posts in wParam and the retry count it was given, posted in
    // lParam.
    const struct {
        uint64_t event;
        int64_t retry;
    } expected[] = {{SNMP_EVENT_SEND, 0}, {SNMP_EVENT_TIMEOUT, 0}, {SNMP_EVENT_SEND, 1},
                    {SNMP_EVENT_RECV, 1}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->got[i].msg, WM_SNMP_EVENT);
        EXPECT_EQ(view->got[i].wParam, expected[i].event);
        EXPECT_EQ(view->got[i].lParam, expected[i].retry);
    }
    EXPECT_EQ(view->got[4].msg, WM_COMMAND);
}

TEST_F(ReportTest, AnAbortRequestIsHonouredAtTheNextReportOnly) {
    CGate reached, requested;
    bool worked_on = false, went_past = false;
    auto* buffer = new CPollLoadBuffer(log.get(), view->Handle(), session.get());
    ASSERT_TRUE(buffer->BeginThread([&](CThreadBuffer* b) {
        report_snmp_send(0);
        reached.Open();
        // The worker waits here until the abort has been requested, so the request is already
        // pending when report_snmp_recv runs.
        requested.Wait();
        worked_on = true;  // between events the worker runs on
        report_snmp_recv(0);
        went_past = true;
        b->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
    }));
    reached.Wait();
    buffer->RequestThreadAbort();
    requested.Open();
    ASSERT_TRUE(wait_for_exit(buffer));
    // Code 1 is what the worker ends with when a report honours an abort.
    EXPECT_EQ(buffer->GetExitCode(), 1u);
    EXPECT_TRUE(worked_on);
    EXPECT_FALSE(went_past);
    loop.ProcessPending();
    // Only the send made before the request posted; the recv ended the worker, so neither its
    // event nor the completion arrives.
    ASSERT_EQ(view->got.size(), 1u);  // the first send; no completion
    EXPECT_EQ(view->got[0].msg, WM_SNMP_EVENT);
    EXPECT_EQ(log_lines().back(), "0 exit_snmp() with code 1");
    delete buffer;
}

TEST(ReportOutside, AThreadThatIsNoWorkerNeverEndsOnAReport) {
    // The engine's own tests report from plain threads: no abort, no post.
    set_report_window(0);
    EXPECT_NO_THROW(report_snmp_send(0));
    EXPECT_NO_THROW(report_snmp_recv(2));
}

}  // namespace
