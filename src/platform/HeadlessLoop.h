// An event loop in plain C++ for programs and tests without a window system:
// a queue of tasks run in order on the thread that made the loop, and
// periodic timers timed by an injectable clock.
//
// The loop installs itself as the process's loop (SetEventLoop) for its
// lifetime; only one loop may be installed at a time. Everything but Queue
// is for the loop's own thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/EventLoop.h"

class CHeadlessLoop : public IEventLoop {
public:
    // Timers follow the steady clock.
    CHeadlessLoop();
    // Timers follow `clock` (not owned) and tick only through AdvanceTime.
    explicit CHeadlessLoop(CManualClock* clock);
    // Uninstalls the loop; tasks still queued are destroyed without running.
    ~CHeadlessLoop() override;
    CHeadlessLoop(const CHeadlessLoop&) = delete;
    CHeadlessLoop& operator=(const CHeadlessLoop&) = delete;

    void Queue(std::function<void()> task) override;
    bool IsUiThread() const override;
    uint64_t StartTimer(std::chrono::milliseconds period, std::function<void()> tick) override;
    void StopTimer(uint64_t id) override;

    // Runs queued tasks and due timer ticks until none is ready; returns how
    // many ran. Never waits.
    size_t ProcessPending();

    // Runs tasks and ticks, waiting for posts from other threads, until
    // `done()` holds (checked after every step). False when `limit` of real
    // time passes first: a guard against a hung caller, not a timer.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Any thread: true while tasks wait to run.
    bool HasPendingTasks() const;

    // Runs until Quit; returns the code given to Quit.
    int Run();
    // Any thread (through Queue).
    void Quit(int code);

    // Manual clock only: moves time on by `d`, delivering each tick due on
    // the way in time order, each followed by the tasks it caused, as if
    // the time had really passed.
    void AdvanceTime(std::chrono::milliseconds d);

private:
    struct Timer {
        std::chrono::milliseconds period;
        std::chrono::milliseconds due;
        std::function<void()> tick;
    };

    void Install();
    bool RunOneTask();
    bool FireOneTimer();
    // Earliest due time among the timers, or max() without timers.
    std::chrono::milliseconds NextDue() const;

    CSteadyClock itsSteadyClock;
    IClock* itsClock;
    CManualClock* itsManualClock;
    std::thread::id itsThread;

    mutable std::mutex itsMutex;
    std::condition_variable itsWake;
    std::deque<std::function<void()>> itsTasks;

    std::map<uint64_t, Timer> itsTimers;  // loop thread only
    uint64_t itsLastTimerId = 0;

    bool itsQuit = false;  // loop thread only
    int itsQuitCode = 0;
};
