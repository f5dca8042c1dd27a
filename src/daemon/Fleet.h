// Every agent vxd runs: the agents file read at start and at each reload,
// one CAgentSession per agent, the one-second tick that drives them all, and
// the snapshot published for the HTTP side.
//
// Threads: the loop thread only; the board is the one thing other threads
// reach.
#pragma once
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "daemon/AgentSession.h"
#include "daemon/Snapshot.h"
#include "daemon/WorkerGate.h"
#include "session/AgentListDoc.h"

class CDaemonLog;
class CLog;

struct FleetOptions {
    std::string agentsPath = "Agents.cfg";
    // Run only these agents (--agent); empty: every agent of the file.
    std::set<std::string> only;
};

class CFleet {
public:
    CFleet(FleetOptions options, CLog* masterLog, CDaemonLog* log, CSnapshotBoard* board);
    ~CFleet();
    CFleet(const CFleet&) = delete;
    CFleet& operator=(const CFleet&) = delete;

    // Reads the agents file at start. False, with the reason, when it cannot
    // be read whole or names an --agent that is not in it: vxd then does
    // not start.
    bool Load(std::string* error);
    // SIGHUP: reads the file again. Agents added start, agents removed stop,
    // agents changed start again, a new mode is applied, and the others run
    // on untouched. A file that cannot be read whole changes nothing: the
    // error is said and exported, and the agents as they were run on.
    void Reload();
    // Once a second.
    void Tick();
    // The bound on workers running at once, and how late polls started.
    const SchedulerStats& Scheduling() const { return itsGate.Stats(); }
    // SIGTERM or SIGINT: every session ends cleanly.
    void Stop();
    bool Stopped() const { return itsSessions.empty(); }
    // Some session is in the middle of a move protocol.
    bool Moving() const;
    // The longest any session may still need to end (its time-out × tries).
    int64_t LongestWaitSeconds() const;
    // What the data files and histories could not take, summed.
    FileLosses Losses() const;
    size_t AgentCount() const { return itsSessions.size(); }

    // Builds and publishes the snapshot now.
    void Publish();

private:
    bool ReadAgents(Agent_List* records, std::string* error);
    void Apply(Agent_List records);
    int64_t Now() const;
    void PublishSoon();
    // Counts the running workers and starts waiting sessions while workers
    // are free.
    void Drain(int64_t now);
    void DrainSoon();

    FleetOptions itsOptions;
    CLog* itsMasterLog;
    CDaemonLog* itsLog;
    CSnapshotBoard* itsBoard;
    // The agents as last read; sessions find their records here by name.
    CAgentListDoc itsAgents;
    std::map<std::string, std::unique_ptr<CAgentSession>> itsSessions;
    bool itsStopping = false;
    bool itsPublishQueued = false;
    bool itsDrainQueued = false;
    CWorkerGate itsGate;
    int64_t itsNextTickMs = -1;  // when the next one-second tick is due (steady ms)
    FileLosses itsEndedLosses;  // of sessions already gone

    int64_t itsStartTime;
    bool itsLastReloadOk = true;
    int64_t itsLastReloadTime = 0;
    std::string itsLastReloadError;
    uint64_t itsReloadsOk = 0, itsReloadsFailed = 0;
};
