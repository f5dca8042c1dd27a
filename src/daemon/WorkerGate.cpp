/*
 * Counts running workers against the limit and queues the sessions that wait for one. Held polls
 * are served before held starts. Every call comes from the loop thread, so there is no locking.
 */
#include "daemon/WorkerGate.h"

#include <algorithm>

// A negative count is clamped to 0, so Free compares a real count.
void CWorkerGate::SetRunning(int running) { itsStats.running = std::max(0, running); }

bool CWorkerGate::Take() {
    if (!Free()) return false;
    ++itsStats.running;
    return true;
}

void CWorkerGate::Hold(const std::string& name, bool poll) {
    if (poll) {
        itsHeldPolls.push_back(name);
    } else {
        itsHeldStarts.push_back(name);
        ++itsStats.startsHeld;
    }
}

bool CWorkerGate::NextHeld(std::string* name) {
    // Polls drain completely before any start is handed out; within each queue the oldest comes
    // first.
    std::deque<std::string>& queue = itsHeldPolls.empty() ? itsHeldStarts : itsHeldPolls;
    if (queue.empty()) return false;
    *name = std::move(queue.front());
    queue.pop_front();
    return true;
}

void CWorkerGate::PollStarted(int64_t lateMs, bool waited) {
    ++(waited ? itsStats.pollsWaited : itsStats.pollsImmediate);
    itsStats.pollLate.Observe(double(lateMs) / 1000.0);
}

void CWorkerGate::Ticked(int64_t lateMs) {
    itsStats.tickLate.Observe(double(lateMs) / 1000.0);
}
