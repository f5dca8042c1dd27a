#include "daemon/WorkerGate.h"

#include <algorithm>

void CWorkerGate::SetRunning(int running) { itsStats.running = std::max(0, running); }

bool CWorkerGate::Take() {
    if (!Free()) return false;
    ++itsStats.running;
    return true;
}

bool CWorkerGate::NextHeld(std::string* name) {
    if (itsHeld.empty()) return false;
    *name = std::move(itsHeld.front());
    itsHeld.pop_front();
    return true;
}

void CWorkerGate::PollStarted(int64_t lateMs) {
    ++itsStats.pollsStarted;
    itsStats.pollLateMaxMs = std::max(itsStats.pollLateMaxMs, lateMs);
}

void CWorkerGate::Ticked(int64_t lateMs) {
    ++itsStats.ticks;
    itsStats.tickLateMaxMs = std::max(itsStats.tickLateMaxMs, lateMs);
}
