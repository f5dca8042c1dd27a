/*
 * A mutex-guarded task deque is filled from any thread and drained on the loop thread, next to a
 * map of periodic timers read from an injected clock. ProcessPending, RunUntil and AdvanceTime all
 * alternate RunOneTask and FireOneTimer. Only RunUntil sleeps, on a condition variable that Queue
 * signals. With a manual clock, time moves only when AdvanceTime sets it.
 */
#include "platform/HeadlessLoop.h"

#include <cstdio>
#include <cstdlib>

using std::chrono::milliseconds;

CHeadlessLoop::CHeadlessLoop() : itsClock(&itsSteadyClock), itsManualClock(nullptr) { Install(); }

CHeadlessLoop::CHeadlessLoop(CManualClock* clock) : itsClock(clock), itsManualClock(clock) {
    Install();
}

void CHeadlessLoop::Install() {
    itsThread = std::this_thread::get_id();
    // The owning thread is recorded before installing, and a second live loop ends the process at
    // once rather than replacing the first.
    if (GetEventLoop() != nullptr) {
        std::fprintf(stderr, "CHeadlessLoop: another event loop is installed\n");
        std::_Exit(1);
    }
    SetEventLoop(this);
}

CHeadlessLoop::~CHeadlessLoop() {
    // After this no thread can reach Queue; the tasks left die with the
    // deque (a message box still waited for is answered by its fallback).
    SetEventLoop(nullptr);
}

void CHeadlessLoop::Queue(std::function<void()> task) {
    {
        std::lock_guard lock(itsMutex);
        itsTasks.push_back(std::move(task));
    }
    itsWake.notify_one();
}

bool CHeadlessLoop::HasPendingTasks() const {
    std::lock_guard lock(itsMutex);
    return !itsTasks.empty();
}

bool CHeadlessLoop::IsUiThread() const { return std::this_thread::get_id() == itsThread; }

uint64_t CHeadlessLoop::StartTimer(milliseconds period, std::function<void()> tick) {
    // A zero or negative period would leave a timer permanently due after each tick, so it is
    // raised to 1 ms.
    if (period.count() <= 0) period = milliseconds(1);
    uint64_t id = ++itsLastTimerId;
    itsTimers.emplace(id, Timer{period, itsClock->Now() + period, std::move(tick)});
    return id;
}

void CHeadlessLoop::StopTimer(uint64_t id) { itsTimers.erase(id); }

bool CHeadlessLoop::RunOneTask() {
    std::function<void()> task;
    {
        std::lock_guard lock(itsMutex);
        if (itsTasks.empty()) return false;
        // The task is moved out and the lock released before it runs, so a task may Queue further
        // tasks without deadlocking.
        task = std::move(itsTasks.front());
        itsTasks.pop_front();
    }
    task();
    return true;
}

milliseconds CHeadlessLoop::NextDue() const {
    milliseconds next = milliseconds::max();
    for (const auto& [id, t] : itsTimers)
        if (t.due < next) next = t.due;
    return next;
}

bool CHeadlessLoop::FireOneTimer() {
    const milliseconds now = itsClock->Now();
    auto first = itsTimers.end();
    for (auto it = itsTimers.begin(); it != itsTimers.end(); ++it)
        if (it->second.due <= now && (first == itsTimers.end() || it->second.due < first->second.due))
            first = it;
    if (first == itsTimers.end()) return false;
    Timer& t = first->second;
    // For example, with period 100, due 100 and now 350, due becomes 200, which is still overdue,
    // so it is reset to 450 and the missed ticks are dropped.
    t.due += t.period;
    // Overdue by more than a period (a long task, a paused process): one
    // tick for all of it, the next a whole period on.
    if (t.due <= now) t.due = now + t.period;
    // A copy: the tick may stop its own timer.
    std::function<void()> tick = t.tick;
    tick();
    return true;
}

size_t CHeadlessLoop::ProcessPending() {
    size_t ran = 0;
    for (;;) {
        bool any = false;
        // Tasks are drained before each single tick, so work a tick queues runs before the next
        // tick.
        while (RunOneTask()) {
            ++ran;
            any = true;
        }
        if (FireOneTimer()) {
            ++ran;
            any = true;
        }
        if (!any) return ran;
    }
}

bool CHeadlessLoop::RunUntil(const std::function<bool()>& done, milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    if (done()) return true;
    for (;;) {
        while (RunOneTask() || FireOneTimer()) {
            if (done()) return true;
        }
        if (done()) return true;
        std::unique_lock lock(itsMutex);
        // Checking under the lock means a Queue made after the drain is not missed by the wait.
        if (!itsTasks.empty()) continue;
        auto wake = give_up;
        // Timer due times are on the loop's clock, so the gap is converted to a steady-clock
        // deadline. A manual clock never moves while waiting, so only tasks or the limit wake it.
        if (itsManualClock == nullptr && !itsTimers.empty()) {
            auto in = NextDue() - itsClock->Now();
            auto at = std::chrono::steady_clock::now() + in;
            if (at < wake) wake = at;
        }
        itsWake.wait_until(lock, wake, [this] { return !itsTasks.empty(); });
        if (itsTasks.empty() && std::chrono::steady_clock::now() >= give_up) {
            lock.unlock();
            return done();
        }
    }
}

int CHeadlessLoop::Run() {
    itsQuit = false;
    while (!RunUntil([this] { return itsQuit; }, std::chrono::hours(24 * 365))) {
    }
    return itsQuitCode;
}

void CHeadlessLoop::Quit(int code) {
    Queue([this, code] {
        itsQuit = true;
        itsQuitCode = code;
    });
}

void CHeadlessLoop::AdvanceTime(milliseconds d) {
    if (itsManualClock == nullptr) {
        std::fprintf(stderr, "CHeadlessLoop::AdvanceTime needs a manual clock\n");
        std::_Exit(1);
    }
    const milliseconds target = itsManualClock->Now() + d;
    ProcessPending();
    // For example, a 100 ms timer due at 100 and AdvanceTime(250) from 0 set the clock to 100 and
    // then 200 for two ticks, then to 250.
    for (milliseconds due = NextDue(); due <= target; due = NextDue()) {
        itsManualClock->Set(due);
        ProcessPending();
    }
    itsManualClock->Set(target);
    ProcessPending();
}
