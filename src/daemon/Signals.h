// SIGHUP, SIGTERM and SIGINT for vxd, without code in signal handlers: the
// three signals are blocked in every thread, and one thread waits for them
// and hands each to the loop thread as a task.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

class CSignalWatcher {
public:
    // Blocks the three signals in the calling thread; threads started
    // afterwards inherit the mask. Call first in main, before any thread.
    static void BlockSignals();

    // `onReload` (SIGHUP) and `onStop` (SIGTERM, SIGINT) run on the loop
    // thread.
    CSignalWatcher(std::function<void()> onReload, std::function<void()> onStop);
    ~CSignalWatcher();
    CSignalWatcher(const CSignalWatcher&) = delete;
    CSignalWatcher& operator=(const CSignalWatcher&) = delete;

private:
    std::atomic<bool> itsQuit{false};
    std::thread itsThread;
};
