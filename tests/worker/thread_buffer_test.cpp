#include "worker/ThreadBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include "log/logf.h"
#include "worker/exit_snmp.h"
#include "worker/report.h"
#include "worker/thread_alloc.h"
#include "worker_fixture.h"

using namespace workertest;

namespace {

using BufferTest = WorkerFixture;

TEST_F(BufferTest, NormalEndPostsTheCompletionAfterTheResults) {
    auto* buffer = new CPollLoadBuffer(log.get(), view->Handle(), session.get());
    struct Seen {
        CThreadBuffer* current = nullptr;
        CLog* log = nullptr;
        WindowHandle report = 0;
    } seen;
    ASSERT_TRUE(buffer->BeginThread([&seen](CThreadBuffer* b) {
        auto* load = static_cast<CPollLoadBuffer*>(b);
        seen = {CThreadBuffer::Current(), CLog::GetThreadLog(), get_report_window()};
        load->itsLoadData.time = 123456;
        load->itsSessionData->chas_conn_changes = 7;
        b->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
    }));
    ASSERT_TRUE(loop.RunUntil([&] { return !view->got.empty(); }));

    ASSERT_EQ(view->got.size(), 1u);
    EXPECT_EQ(view->got[0].msg, WM_COMMAND);
    EXPECT_EQ(view->got[0].wParam, ID_THREAD_COMPLETE);
    EXPECT_EQ(view->got[0].lParam, 0);
    // The completion handler reads the results and the code at once.
    EXPECT_EQ(buffer->GetExitCode(), 0u);
    EXPECT_EQ(buffer->itsLoadData.time, 123456u);
    EXPECT_EQ(session->chas_conn_changes, 7u);
    EXPECT_EQ(seen.current, buffer);
    EXPECT_EQ(seen.log, log.get());
    EXPECT_EQ(seen.report, view->Handle());
    delete buffer;
}

// Every early end leaves its code, posts nothing and resets the log to
// level 0 for its one line.
TEST_F(BufferTest, EarlyEndLeavesItsCodeAndPostsNothing) {
    const struct {
        const char* name;
        std::function<void()> body;
        uint32_t code;
    } cases[] = {
        {"no response", [] { exit_snmp(2); }, 2},
        {"stopped", [] { exit_snmp(1); }, 1},
        {"foreign change", [] { exit_snmp(12); }, 12},
        {"internal error", [] { exit_snmp(104); }, 104},
        {"private heap full", [] { thread_malloc(1 << 20); }, 17},
        {"calloc size wraps", [] { thread_calloc(SIZE_MAX / 2, 4); }, 17},
        {"process heap refused", [] { throw std::bad_alloc(); }, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran_on = false;
        auto* buffer = new CPollLoadBuffer(log.get(), view->Handle(), session.get());
        ASSERT_TRUE(buffer->BeginThread(
            [&](CThreadBuffer* b) {
                logf("Get Load Data");
                log_down();
                log_down();
                c.body();
                ran_on = true;
                b->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
            },
            4096, 64 * 1024));
        ASSERT_TRUE(wait_for_exit(buffer));
        EXPECT_EQ(buffer->GetExitCode(), c.code);
        EXPECT_FALSE(ran_on);
        loop.ProcessPending();
        EXPECT_TRUE(view->got.empty());
        EXPECT_EQ(log_lines().back(), "0 exit_snmp() with code " + std::to_string(c.code));
        delete buffer;
    }
}

// A worker's entries go under the entry its owner had open when it started
// it (the retrieval's "Retrieving configuration from ..."), at the owner's
// depth, whatever the owner writes meanwhile; where the owner's own lines
// came between, that entry is written again first.
TEST_F(BufferTest, WorkerNestsUnderTheEntryItsOwnerHadOpen) {
    log->Logf(0, "Retrieving configuration from 127.1.0.5");
    log->IncLogLevel();
    CGate go;
    auto* buffer = new CPollLoadBuffer(log.get(), view->Handle(), session.get());
    ASSERT_TRUE(buffer->BeginThread([&](CThreadBuffer* b) {
        go.Wait();
        logf("SNMP GET, req_id=1");
        log_down();
        logf("answered");
        log_up();
        b->EndThread(0, 0, 0, 0);
    }));
    // The owner goes on with an entry of its own before the worker writes.
    log->ResetLogLevel();
    log->Logf(0, "Agent hub-0002 opened");
    go.Open();
    ASSERT_TRUE(wait_for_exit(buffer));
    EXPECT_EQ(log->GetLogLevel(), 0);
    const std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), 4u);
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"0 Agent hub-0002 opened",
                                              "0 (continued) Retrieving configuration from 127.1.0.5",
                                              "1 SNMP GET, req_id=1", "2 answered"}));
    delete buffer;
}

// The owner gives the buffer up (a closing document) while its window may be
// gone; the worker ends normally or early, before or after that. Exactly one
// side frees the buffer, and a completion reaches only a live window of an
// owner that still held the buffer when the worker ended.
struct HandOff {
    const char* name;
    bool early_end;      // exit_snmp rather than EndThread
    bool window_gone;    // the window was destroyed before the end
    bool abandon_first;  // AbortThread before the worker ends
};

class HandOffTest : public WorkerFixture, public ::testing::WithParamInterface<HandOff> {};

TEST_P(HandOffTest, TheBufferIsFreedOnceAndPostsOnlyToALiveOwner) {
    const HandOff& c = GetParam();
    CGate go;
    auto* buffer = new CCountedBuffer(log.get(), view->Handle(), session.get());
    ASSERT_TRUE(buffer->BeginThread([&, early = c.early_end](CThreadBuffer* b) {
        go.Wait();
        thread_malloc(100);  // left for the arena to release
        if (early) exit_snmp(2);
        b->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
    }));
    if (c.window_gone) view->Destroy();

    if (c.abandon_first) {
        buffer->AbortThread();
        EXPECT_EQ(theDestroyed.load(), 0);  // the worker still runs
        go.Open();
        ASSERT_TRUE(spin_until([] { return theDestroyed.load() == 1; }));
    } else {
        go.Open();
        ASSERT_TRUE(wait_for_exit(buffer));
        EXPECT_EQ(theDestroyed.load(), 0);  // still the owner's
        buffer->AbortThread();
        EXPECT_EQ(theDestroyed.load(), 1);
    }
    // The completion is posted just after the code is published.
    const bool delivered = !c.early_end && !c.window_gone && !c.abandon_first;
    if (delivered) {
        ASSERT_TRUE(loop.RunUntil([&] { return !view->got.empty(); }));
    }
    loop.ProcessPending();
    EXPECT_EQ(view->got.size(), delivered ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Worker, HandOffTest,
    ::testing::Values(HandOff{"EndAfterAbandon", false, false, true},
                      HandOff{"EndAfterAbandonWindowGone", false, true, true},
                      HandOff{"EndBeforeAbandon", false, false, false},
                      HandOff{"EndBeforeAbandonWindowGone", false, true, false},
                      HandOff{"ExitAfterAbandon", true, false, true},
                      HandOff{"ExitAfterAbandonWindowGone", true, true, true},
                      HandOff{"ExitBeforeAbandon", true, false, false},
                      HandOff{"ExitBeforeAbandonWindowGone", true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BufferTest, WorkerPostsFailOnceItsWindowIsGone) {
    CGate destroyed;
    bool before = false, after = true;
    auto* buffer = new CPollLoadBuffer(log.get(), view->Handle(), session.get());
    ASSERT_TRUE(buffer->BeginThread([&](CThreadBuffer* b) {
        before = b->PostMessage(WM_DOCUMENT_CHANGED, 1, 0);
        destroyed.Wait();
        after = b->PostMessage(WM_DOCUMENT_CHANGED, 2, 0);
        b->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
    }));
    ASSERT_TRUE(loop.RunUntil([&] { return !view->got.empty(); }));
    view->Destroy();
    destroyed.Open();
    ASSERT_TRUE(wait_for_exit(buffer));
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    delete buffer;
}

TEST_F(BufferTest, AFailedStartIsReportedAndLeavesTheBufferToItsOwner) {
    auto* buffer = new CCountedBuffer(log.get(), view->Handle(), session.get());
    EXPECT_FALSE(buffer->BeginThread(nullptr));
    EXPECT_EQ(buffer->GetExitCode(), THREAD_STILL_ACTIVE);

    CGate go;
    ASSERT_TRUE(buffer->BeginThread([&](CThreadBuffer* b) {
        go.Wait();
        b->EndThread(0, 0, 0, 0);
    }));
    // One worker per buffer: a second start is refused, the first runs on.
    EXPECT_FALSE(buffer->BeginThread([](CThreadBuffer* b) { b->EndThread(5, 0, 0, 0); }));
    go.Open();
    ASSERT_TRUE(wait_for_exit(buffer));
    EXPECT_EQ(buffer->GetExitCode(), 0u);
    delete buffer;

    // A buffer that never ran is freed at once when given up.
    theDestroyed = 0;
    (new CCountedBuffer(log.get(), 0, session.get()))->AbortThread();
    EXPECT_EQ(theDestroyed.load(), 1);
}

TEST_F(BufferTest, SessionBufferCopiesTheSessionOrStartsEmpty) {
    session->chas_conn_changes = 9;
    CPollSessionBuffer copy(log.get(), 0, session.get());
    session->chas_conn_changes = 10;
    EXPECT_EQ(copy.itsSessionData.chas_conn_changes, 9u);

    // Without a session the copy is zero bytes, whatever the memory held.
    auto raw = std::make_unique<unsigned char[]>(sizeof(CPollSessionBuffer));
    std::memset(raw.get(), 0xA5, sizeof(CPollSessionBuffer));
    auto* empty = new (raw.get()) CPollSessionBuffer(log.get(), 0, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&empty->itsSessionData);
    EXPECT_EQ(std::count(bytes, bytes + sizeof(Session_Data), 0), long(sizeof(Session_Data)));
    empty->~CPollSessionBuffer();
}

TEST(WorkerOutside, ExitSnmpOnAnotherThreadThrowsItsCode) {
    // Callers that are no worker (tests, tools) catch the exit themselves.
    try {
        exit_snmp(13);
        FAIL() << "exit_snmp returned";
    } catch (const CWorkerExit& e) {
        EXPECT_EQ(e.code, 13u);
    }
    EXPECT_EQ(CThreadBuffer::Current(), nullptr);
    EXPECT_FALSE(CThreadBuffer::IsAbortRequested());
}

}  // namespace

namespace {

TEST(ThreadBufferDeath, DeletingTheBufferOfARunningWorkerEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CGate never;
            auto* buffer = new CPollLoadBuffer(nullptr, 0, nullptr);
            buffer->BeginThread([&](CThreadBuffer*) { never.Wait(); });
            delete buffer;
        },
        ::testing::ExitedWithCode(1), "deleted while its worker runs");
}

}  // namespace
