/*
 * Tests for the headless message loop. PostMessage from any thread only queues a message, and the
 * loop thread delivers it when it drains the queue: in posting order for each thread, and only to
 * targets that still exist. Handles are never reused. Each test creates its own CHeadlessLoop on
 * the test thread, which makes that thread the UI thread. The fixture tests hand the loop a
 * CManualClock, so AdvanceTime fires CPeriodicTimer ticks in time order, interleaved with posts.
 * One test instead uses the loop's own clock and Run.
 */
#include "platform/HeadlessLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageTarget.h"
#include "recorder.h"

using namespace std::chrono_literals;

namespace {

// Each poster puts its index in wParam and a running count in lParam. Different posters may
// interleave in any way, so the check keeps one expected counter per poster: the third message
// from poster 1 must carry lParam 2.
TEST(Posting, DeliversOnTheLoopThreadInPostingOrderPerThread) {
    CHeadlessLoop loop;
    CRecorder target;
    constexpr int kThreads = 3, kEach = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(PostMessage(target.Handle(), WM_USER, uint64_t(t), i));
        });
    // All posters are joined before the drain, so ProcessPending sees all 600 messages instead of
    // racing the posters.
    for (auto& p : posters) p.join();
    loop.ProcessPending();

    ASSERT_EQ(target.got.size(), size_t(kThreads * kEach));
    std::vector<int64_t> next(kThreads, 0);
    for (size_t i = 0; i < target.got.size(); ++i) {
        const Message& m = target.got[i];
        EXPECT_EQ(m.lParam, next[m.wParam]++) << "from poster " << m.wParam;
        // Delivery must happen on the thread that drains the queue, never on a posting thread.
        EXPECT_EQ(target.threads[i], std::this_thread::get_id());
    }
}

// Posting only queues. Nothing arrives until ProcessPending, which delivers the id and both
// parameters unchanged.
TEST(Posting, NothingIsDeliveredOutsideTheLoop) {
    CHeadlessLoop loop;
    CRecorder target;
    ASSERT_TRUE(PostMessage(target.Handle(), WM_USER + 7, 1, 2));
    EXPECT_TRUE(target.got.empty());
    loop.ProcessPending();
    ASSERT_EQ(target.got.size(), 1u);
    EXPECT_EQ(target.got[0].msg, WM_USER + 7);
    EXPECT_EQ(target.got[0].wParam, 1u);
    EXPECT_EQ(target.got[0].lParam, 2);
}

TEST(Posting, ToADestroyedTargetFailsFromAnotherThread) {
    CHeadlessLoop loop;
    auto target = std::make_unique<CRecorder>();
    const WindowHandle wnd = target->Handle();
    target.reset();

    bool posted = true;
    // posted starts true, so only a real false returned by the worker passes.
    std::thread([&] { posted = PostMessage(wnd, WM_USER, 0, 0); }).join();
    EXPECT_FALSE(posted);
    EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
}

// Both posts are queued while doomed is alive, and doomed is gone before the drain. The handle
// must be looked up at delivery, so the stale message is skipped while the one for other still
// arrives.
TEST(Posting, AMessageQueuedBeforeItsTargetWentIsDropped) {
    CHeadlessLoop loop;
    CRecorder other;
    {
        CRecorder doomed;
        ASSERT_TRUE(PostMessage(doomed.Handle(), WM_USER, 0, 0));
        ASSERT_TRUE(PostMessage(other.Handle(), WM_USER, 1, 0));
    }
    loop.ProcessPending();  // would reach a destroyed object if looked up early
    ASSERT_EQ(other.got.size(), 1u);
}

// A target created after another is destroyed gets a fresh handle, so a stale handle cannot reach
// the wrong object.
TEST(Posting, HandlesAreNeverReused) {
    CHeadlessLoop loop;
    WindowHandle old;
    {
        CRecorder first;
        old = first.Handle();
    }
    CRecorder second;
    EXPECT_NE(second.Handle(), old);
    EXPECT_FALSE(PostMessage(old, WM_USER, 0, 0));
    EXPECT_FALSE(IsMessageTarget(old));
}

// With no loop on the stack, a post has no queue to go to and fails.
TEST(Posting, FailsWithoutALoop) {
    CRecorder target;
    EXPECT_FALSE(PostMessage(target.Handle(), WM_USER, 0, 0));
    // A send needs no loop: it is a call on the UI thread.
    EXPECT_TRUE(SendMessage(target.Handle(), WM_USER, 3, 0));
    ASSERT_EQ(target.got.size(), 1u);
}

// The first delivery calls Destroy, which ends the handle while the second message still waits.
// That message must be dropped, so seen stays 1, and later posts fail. The object itself is still
// on the stack.
TEST(Posting, ATargetMayDestroyItselfWhileMessagesForItWait) {
    CHeadlessLoop loop;
    struct SelfDestroying : CMessageTarget {
        int seen = 0;
        void OnMessage(const Message&) override {
            ++seen;
            Destroy();
        }
    } target;
    const WindowHandle wnd = target.Handle();
    ASSERT_TRUE(PostMessage(wnd, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessage(wnd, WM_USER, 0, 0));
    loop.ProcessPending();
    EXPECT_EQ(target.seen, 1);
    EXPECT_FALSE(PostMessage(wnd, WM_USER, 0, 0));
}

TEST(Loop, RunUntilWaitsForPostsFromAnotherThread) {
    CHeadlessLoop loop;
    CRecorder target;
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i) PostMessage(target.Handle(), WM_USER, 0, i);
    });
    // RunUntil delivers posts as they come until the predicate holds; the poster may still be
    // running at this point.
    EXPECT_TRUE(loop.RunUntil([&] { return target.got.size() == 5; }));
    poster.join();
}

TEST(Loop, RunReturnsTheCodeGivenToQuitFromAnyThread) {
    CHeadlessLoop loop;
    // Quit may come from another thread before Run starts; Run still returns the code it was
    // given.
    std::thread([&] { loop.Quit(3); }).join();
    EXPECT_EQ(loop.Run(), 3);
}

TEST(Loop, IsUiThreadOnlyOnTheLoopsThread) {
    EXPECT_TRUE(IsUiThread());  // no loop: everything answers where it stands
    CHeadlessLoop loop;
    EXPECT_TRUE(IsUiThread());
    bool other = true;
    // Once a loop exists, a worker thread is no longer the UI thread. other starts true, so only a
    // real false passes.
    std::thread([&] { other = IsUiThread(); }).join();
    EXPECT_FALSE(other);
}

// ---- timers under the manual clock ----

class TimerTest : public ::testing::Test {
protected:
    // Declared before loop, so it is built first and outlives the loop that holds a pointer to it.
    CManualClock clock;
    CHeadlessLoop loop{&clock};
    std::vector<std::string> ticks;
};

// The first tick is due at 1000 ms, so 999 ms fires nothing. The extra 1 ms fires it, and the
// further 2500 ms (to 3500) fires only 2000 and 3000. Each tick records the clock, which shows
// AdvanceTime stepping to each due time.
TEST_F(TimerTest, OneSecondTimerTicksOncePerElapsedSecond) {
    CPeriodicTimer timer;
    ASSERT_TRUE(timer.Start(1000ms, [&] { ticks.push_back(std::to_string(clock.Now().count())); }));
    loop.AdvanceTime(999ms);
    EXPECT_TRUE(ticks.empty());
    loop.AdvanceTime(1ms);
    loop.AdvanceTime(2500ms);
    EXPECT_EQ(ticks, (std::vector<std::string>{"1000", "2000", "3000"}));
}

// slow is due at 1000 and 2000; fast at 400, 800, 1200, 1600 and 2000. fast records how many slow
// posts view has received, so the post from the tick at 1000 is seen at 1200.
TEST_F(TimerTest, TicksOfSeveralTimersComeInTimeOrderWithTheirPosts) {
    CRecorder view;
    CPeriodicTimer slow, fast;
    slow.Start(1000ms, [&] {
        ticks.push_back("slow");
        PostMessage(view.Handle(), WM_USER, 0, 0);
    });
    fast.Start(400ms, [&] {
        // The post of the previous slow tick has already arrived.
        ticks.push_back("fast" + std::to_string(view.got.size()));
    });
    loop.AdvanceTime(2000ms);
    // At 2000 both are due: the one started first ticks first.
    EXPECT_EQ(ticks, (std::vector<std::string>{"fast0", "fast0", "slow", "fast1", "fast1", "slow",
                                               "fast2"}));
}

TEST_F(TimerTest, ATickMayStopItsOwnTimer) {
    CPeriodicTimer timer;
    timer.Start(1000ms, [&] {
        ticks.push_back("tick");
        timer.Stop();
    });
    loop.AdvanceTime(5000ms);
    EXPECT_EQ(ticks.size(), 1u);
    EXPECT_FALSE(timer.IsRunning());
}

// The clock moves without the loop. One tick fires at 5500 rather than five catch-up ticks, and
// the next one comes a full period later, at 6500.
TEST_F(TimerTest, AnOverdueTimerTicksOnceThenAPeriodLater) {
    CPeriodicTimer timer;
    timer.Start(1000ms, [&] { ticks.push_back(std::to_string(clock.Now().count())); });
    clock.Advance(5500ms);  // the loop was busy elsewhere
    loop.ProcessPending();
    loop.AdvanceTime(1000ms);
    EXPECT_EQ(ticks, (std::vector<std::string>{"5500", "6500"}));
}

TEST_F(TimerTest, ADestroyedTimerNeverTicks) {
    {
        CPeriodicTimer timer;
        timer.Start(1000ms, [&] { ticks.push_back("tick"); });
    }
    loop.AdvanceTime(3000ms);
    EXPECT_TRUE(ticks.empty());
}

// With the real clock, Run must wake for the timer alone. Its third tick quits with code 0.
TEST(Timers, RunWakesForTimersOfTheSteadyClock) {
    // vxctl's loop: nothing is posted, only the timer can end the wait.
    CHeadlessLoop loop;
    int ticks = 0;
    CPeriodicTimer timer;
    timer.Start(1ms, [&] {
        if (++ticks == 3) loop.Quit(0);
    });
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_EQ(ticks, 3);
}

TEST(Timers, StartFailsWithoutALoop) {
    CPeriodicTimer timer;
    // Like a post, Start needs a loop: without one it returns false and the timer stays stopped.
    EXPECT_FALSE(timer.Start(1000ms, [] {}));
    EXPECT_FALSE(timer.IsRunning());
}

}  // namespace
