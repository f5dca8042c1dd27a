// The bound on how many workers vxd's sessions run at once. A thousand
// agents opened together, or a thousand polls falling due in one second,
// would otherwise start a thousand threads, each with its socket and heap:
// past the bound a session holds its start back, in a queue served first
// come first served, and starts as soon as a worker is free. A poll that
// fell due goes before a session's start or retrieval: it has a time to
// keep, and a thousand sessions opening at once must not make it late. Also
// keeps the
// figures of how late that made the polls, and how late the one-second tick
// itself ran.
//
// Threads: the loop thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "daemon/DurationHistogram.h"

struct SchedulerStats {
    int limit = 0;
    int running = 0;           // workers counted at the last look
    // Automatic polls that fell due, by what became of them (each counted
    // once, when it is known): started in the tick they fell due in,
    // started once a worker was free, or dropped while waiting (the
    // session ended or changed meanwhile).
    uint64_t pollsImmediate = 0;
    uint64_t pollsWaited = 0;
    uint64_t pollsDropped = 0;
    uint64_t startsHeld = 0;       // retrievals held back for a free worker
    DurationHistogram pollLate;    // how late each due poll started after its tick was due
    DurationHistogram tickLate;    // how late each one-second tick ran
};

class CWorkerGate {
public:
    static constexpr int kDefaultLimit = 64;
    explicit CWorkerGate(int limit = kDefaultLimit) { itsStats.limit = limit < 1 ? 1 : limit; }

    // The workers running now, as the owner counted them.
    void SetRunning(int running);
    // A worker may start: true, and it is counted, if one is free.
    bool Take();
    // `name` waits for a free worker (once per wait) to start a due poll
    // (`poll`) or else a retrieval.
    void Hold(const std::string& name, bool poll);
    // The longest waiting poll first, then the longest waiting start; false
    // when none waits.
    bool NextHeld(std::string* name);
    bool Free() const { return itsStats.running < itsStats.limit; }

    // Where in a period of `period` ticks the next session opened makes its
    // first poll: sessions opened together (a thousand at start) would
    // otherwise all fall due in the same tick, every period. Counts round
    // the period, one step per session.
    int NextPhase(int period) { return period > 0 ? static_cast<int>(itsPhases++ % uint64_t(period)) : 0; }

    // A due poll started `lateMs` after the tick it fell due at was due,
    // at once or (`waited`) once a worker was free.
    void PollStarted(int64_t lateMs, bool waited);
    // A due poll that waited for a worker is no longer wanted.
    void PollDropped() { ++itsStats.pollsDropped; }
    // A tick ran `lateMs` after it was due.
    void Ticked(int64_t lateMs);

    const SchedulerStats& Stats() const { return itsStats; }

private:
    SchedulerStats itsStats;
    std::deque<std::string> itsHeldPolls;
    std::deque<std::string> itsHeldStarts;
    uint64_t itsPhases = 0;
};
