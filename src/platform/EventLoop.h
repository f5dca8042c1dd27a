// The UI thread's event loop, seen from the layers below the front ends.
// The GUI implements IEventLoop on its toolkit's loop, vxctl and the tests
// use CHeadlessLoop. One loop is installed per process; window messages
// (MessageTarget.h), timers and message boxes asked from workers all go
// through it.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

class IEventLoop {
public:
    virtual ~IEventLoop() = default;

    // Any thread: runs `task` on the UI thread after every task queued
    // before it. A task still queued when the loop goes away is destroyed
    // without being run.
    virtual void Queue(std::function<void()> task) = 0;

    // True on the thread that runs the loop.
    virtual bool IsUiThread() const = 0;

    // UI thread: calls `tick` on the UI thread every `period` until stopped.
    // Ids are never 0. A tick that is overdue by several periods is
    // delivered once, as window timers do.
    virtual uint64_t StartTimer(std::chrono::milliseconds period, std::function<void()> tick) = 0;
    // UI thread; may be called from the timer's own tick. Unknown ids are
    // ignored.
    virtual void StopTimer(uint64_t id) = 0;
};

// Installs the process's loop (not owned); nullptr uninstalls it. Waits for
// posts in progress on other threads, so a loop may be destroyed right after
// it has been uninstalled.
void SetEventLoop(IEventLoop* loop);
IEventLoop* GetEventLoop();

// Any thread: queues `task` on the installed loop; false, and `task`
// dropped, when no loop is installed.
bool QueueOnUiThread(std::function<void()> task);

// True on the loop's thread, or on any thread while no loop is installed
// (a program without a UI thread answers everything where it stands).
bool IsUiThread();

// A periodic timer owned by a window-thread object; stopped when destroyed.
// Ticks run on the UI thread. Without an installed loop Start does nothing
// and returns false.
class CPeriodicTimer {
public:
    CPeriodicTimer() = default;
    ~CPeriodicTimer();
    CPeriodicTimer(const CPeriodicTimer&) = delete;
    CPeriodicTimer& operator=(const CPeriodicTimer&) = delete;

    bool Start(std::chrono::milliseconds period, std::function<void()> tick);
    void Stop();
    bool IsRunning() const { return itsId != 0; }

private:
    IEventLoop* itsLoop = nullptr;
    uint64_t itsId = 0;
};
