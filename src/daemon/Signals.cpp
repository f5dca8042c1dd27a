/*
 * Turns SIGHUP, SIGTERM and SIGINT into tasks queued on the loop thread. The signals stay blocked,
 * so no handler ever runs and a pending signal waits for sigtimedwait on a dedicated thread. That
 * thread checks an atomic quit flag at least every 200 ms, so the destructor's join returns within
 * about that long.
 */
#include "daemon/Signals.h"

#include <signal.h>

#include <ctime>

#include "platform/EventLoop.h"

namespace {

sigset_t watched() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void CSignalWatcher::BlockSignals() {
    const sigset_t set = watched();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CSignalWatcher::CSignalWatcher(std::function<void()> onReload, std::function<void()> onStop) {
    itsThread = std::thread([this, onReload = std::move(onReload), onStop = std::move(onStop)] {
        const sigset_t set = watched();
        // Wakes now and then to see whether it should end.
        const timespec wait{0, 200 * 1000 * 1000};
        while (!itsQuit.load()) {
            siginfo_t info;
            // Returns -1 on time-out; that and any other value fall through, and the loop checks
            // itsQuit again.
            const int sig = sigtimedwait(&set, &info, &wait);
            if (sig == SIGHUP)
                QueueOnUiThread(onReload);
            else if (sig == SIGTERM || sig == SIGINT)
                QueueOnUiThread(onStop);
        }
    });
}

CSignalWatcher::~CSignalWatcher() {
    itsQuit.store(true);
    itsThread.join();
}
