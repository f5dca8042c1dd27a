/*
 * Runs every agent of the agents file as one CAgentSession, keyed by name. Load reads the file at
 * start and Reload reads it on each later request; both pass the records to Apply, which ends the
 * sessions of vanished agents, creates sessions for new ones and reconfigures the rest. Tick keeps
 * a one-second grid, hands free workers to waiting sessions through the gate, ticks each session
 * and erases finished ones. Sessions ask for a drain or a publish through callbacks that queue a
 * single call on the loop thread, and Publish hands a fresh snapshot to the board.
 */
#include "daemon/Fleet.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "daemon/DaemonLog.h"
#include "daemon/DiskSamples.h"
#include "platform/EventLoop.h"
#include "session/AgentRepair.h"
#include "session/AgentsFile.h"

namespace {

// Empty means usable. A loaded file with bytes after its last whole record is still refused, so 12
// such bytes give "12 bytes after the last whole agent…".
std::string read_error(const Agents_File_Contents& c) {
    switch (c.status) {
    case Agents_Read_Status::Loaded:
        if (c.extra_bytes > 0)
            return std::to_string(c.extra_bytes) + " bytes after the last whole agent (the file is cut inside a record)";
        return {};
    case Agents_Read_Status::OpenFailed: return std::string("cannot be opened: ") + std::strerror(c.error);
    case Agents_Read_Status::ReadFailed: return std::string("read error: ") + std::strerror(c.error);
    case Agents_Read_Status::ShortHeader: return "the file is shorter than its header";
    case Agents_Read_Status::OldVersion: return "an earlier format (version 100 or 101) that is no longer read";
    case Agents_Read_Status::OtherVersion: return "unknown format version " + std::to_string(c.major_version);
    }
    // Reached only by a status outside the listed cases.
    return "unreadable";
}

// Milliseconds on the monotonic clock, so a change of wall time never shifts the tick grid.
int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CFleet::CFleet(FleetOptions options, CLog* masterLog, CDaemonLog* log, CSnapshotBoard* board)
    : itsOptions(std::move(options)),
      itsMasterLog(masterLog),
      itsLog(log),
      itsBoard(board),
      itsStartTime(std::time(nullptr)) {}

CFleet::~CFleet() = default;

// Session timing uses steady seconds; only the start and reload times use wall time.
int64_t CFleet::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// On failure only *error is set and nothing is appended.
bool CFleet::ReadAgents(Agent_List* records, std::string* error) {
    Agents_File_Contents contents = read_agents_file(itsOptions.agentsPath);
    const std::string why = read_error(contents);
    if (!why.empty()) {
        *error = "\"" + itsOptions.agentsPath + "\": " + why;
        return false;
    }
    // The names the file holds, first record first (as every lookup takes
    // the first): a later record of the same name is never run.
    std::set<std::string> seen;
    for (auto& record : contents.records) {
        const std::string name = AgentRecordName(*record);
        if (!seen.insert(name).second) {
            itsLog->Say("Agents.cfg holds a second agent named \"" + name + "\": only the first is run");
            continue;
        }
        // A nonzero result means values were replaced; the repaired record still runs.
        if (repair_agent_config(record.get()) != 0)
            itsLog->Say("impossible values in Agents.cfg were replaced for agent \"" + name + "\"; please check it");
        records->push_back(std::move(record));
    }
    return true;
}

bool CFleet::Load(std::string* error) {
    Agent_List records;
    if (!ReadAgents(&records, error)) return false;
    // Checked before Apply, so a misspelt --agent stops the start before any session exists.
    for (const std::string& name : itsOptions.only) {
        bool found = false;
        for (const auto& r : records) found = found || AgentRecordName(*r) == name;
        if (!found) {
            *error = "no agent named \"" + name + "\" in " + itsOptions.agentsPath;
            return false;
        }
    }
    itsLastReloadTime = std::time(nullptr);
    Apply(std::move(records));
    return true;
}

void CFleet::Reload() {
    // After Stop, a reload would recreate sessions that are ending.
    if (itsStopping) return;
    Agent_List records;
    std::string error;
    if (!ReadAgents(&records, &error)) {
        itsLog->Say("reload refused: " + error + "; the agents run on as they were");
        itsLastReloadOk = false;
        itsLastReloadError = error;
        ++itsReloadsFailed;
        // Published at once so the HTTP side exports the refusal without waiting for a tick.
        Publish();
        return;
    }
    itsLog->Say("reloading " + itsOptions.agentsPath);
    Apply(std::move(records));
    itsLastReloadOk = true;
    itsLastReloadError.clear();
    itsLastReloadTime = std::time(nullptr);
    ++itsReloadsOk;
    Publish();
}

void CFleet::Apply(Agent_List records) {
    const int64_t now = Now();
    // Only the agents asked for (--agent); one that has left the file stops.
    Agent_List chosen;
    for (auto& r : records)
        if (itsOptions.only.empty() || itsOptions.only.count(AgentRecordName(*r))) chosen.push_back(std::move(r));

    std::set<std::string> names;
    for (const auto& r : chosen) names.insert(AgentRecordName(*r));
    // Remove only starts the end; the session stays in the map until a tick finds it finished and
    // erases it.
    for (auto& [name, session] : itsSessions)
        if (!names.count(name)) {
            if (!session->Finished()) itsLog->Say("agent \"" + name + "\" has left Agents.cfg: its session ends");
            session->Remove();
        }

    SessionServices services;
    services.agents = &itsAgents;
    services.masterLog = itsMasterLog;
    services.log = itsLog;
    // These callbacks only queue work on the loop thread, so session state is still touched there
    // alone.
    services.publishSoon = [this] { PublishSoon(); };
    services.workerFree = [this] { DrainSoon(); };
    services.gate = &itsGate;
    std::set<std::string> added;
    for (const auto& r : chosen) {
        const std::string name = AgentRecordName(*r);
        auto it = itsSessions.find(name);
        if (it == itsSessions.end()) {
            it = itsSessions.emplace(name, std::make_unique<CAgentSession>(name, services)).first;
            added.insert(name);
        }
        // Known agents are configured again with their new record; the session itself decides
        // whether anything changed.
        it->second->Configure(*r, now);
    }
    // Data files are in the current directory (--dir).
    for (const auto& [name, time] : NewestSampleTimes("", added)) itsSessions[name]->SetDiskSampleTime(time);

    // The list the sessions look their records up in (when they open, from
    // the next tick on). A session of an agent that has left it goes on with
    // the record it opened with. Moved, not copied: a record is 38 KB.
    while (itsAgents.GetAgentCount() > 0) itsAgents.RemoveAgent(AgentRecordName(*itsAgents.GetAgent(itsAgents.GetAgentCount() - 1)));
    // Refilled only after the old records are gone, so each name appears once.
    for (auto& r : chosen) itsAgents.AddAgent(std::move(r));
}

void CFleet::Tick() {
    const int64_t now = Now();
    // The loop's timer keeps a fixed one-second grid; a tick later than a
    // whole second is followed by the next a second after it, as the loop
    // does.
    const int64_t nowMs = steady_ms();
    // The first tick fixes the grid's origin.
    if (itsNextTickMs < 0) itsNextTickMs = nowMs;
    const int64_t dueMs = itsNextTickMs;
    // Lateness in milliseconds, never negative.
    itsGate.Ticked(std::max<int64_t>(0, nowMs - dueMs));
    itsNextTickMs = dueMs + 1000;
    // With 5000 due and now at 7300, 6000 has already passed, so the next tick is due at 8300;
    // missed ticks are skipped, not run in a burst.
    if (itsNextTickMs <= nowMs) itsNextTickMs = nowMs + 1000;
    // Those that waited for a worker go first.
    Drain(now);
    for (auto it = itsSessions.begin(); it != itsSessions.end();) {
        it->second->Tick(now, dueMs);
        if (it->second->Finished()) {
            // Kept so that Losses() does not shrink when a session goes away.
            AddLosses(&itsEndedLosses, it->second->Losses());
            it = itsSessions.erase(it);
        } else {
            ++it;
        }
    }
    Publish();
}

void CFleet::Stop() {
    if (itsStopping) return;
    itsStopping = true;
    // Stopped() turns true once later ticks have erased every finished session.
    for (auto& [name, session] : itsSessions) session->Remove();
    Publish();
}

bool CFleet::Moving() const {
    for (const auto& [name, session] : itsSessions)
        if (session->Moving()) return true;
    return false;
}

int64_t CFleet::LongestWaitSeconds() const {
    int64_t longest = 0;
    // Zero when there are no sessions.
    for (const auto& [name, session] : itsSessions) longest = std::max(longest, session->LongestWaitSeconds());
    return longest;
}

FileLosses CFleet::Losses() const {
    FileLosses total = itsEndedLosses;
    for (const auto& [name, session] : itsSessions) AddLosses(&total, session->Losses());
    return total;
}

void CFleet::Drain(int64_t now) {
    int running = 0;
    // Recounted on each drain rather than tracked, so a missed worker-free callback cannot skew
    // the count.
    for (const auto& [name, session] : itsSessions) running += session->Busy();
    itsGate.SetRunning(running);
    const int64_t nowMs = steady_ms();
    std::string name;
    // A held name whose session is gone is taken from the queue and skipped.
    while (itsGate.Free() && itsGate.NextHeld(&name)) {
        auto it = itsSessions.find(name);
        if (it != itsSessions.end()) it->second->StartHeld(now, nowMs);
    }
}

void CFleet::DrainSoon() {
    // Any number of calls before the queued one runs produce a single drain. The flag is cleared
    // before Drain, so a call made during it queues another.
    if (itsDrainQueued) return;
    itsDrainQueued = true;
    QueueOnUiThread([this] {
        itsDrainQueued = false;
        Drain(Now());
    });
}

void CFleet::PublishSoon() {
    if (itsPublishQueued) return;
    itsPublishQueued = true;
    QueueOnUiThread([this] {
        itsPublishQueued = false;
        Publish();
    });
}

void CFleet::Publish() {
    // A new object each time: a reader still holding the previous snapshot keeps it unchanged.
    auto fleet = std::make_shared<FleetSnapshot>();
    fleet->agents.reserve(itsSessions.size());
    for (auto& [name, session] : itsSessions) fleet->agents.push_back(session->Snapshot());
    fleet->startTime = itsStartTime;
    fleet->lastReloadOk = itsLastReloadOk;
    fleet->lastReloadTime = itsLastReloadTime;
    fleet->lastReloadError = itsLastReloadError;
    fleet->reloadsOk = itsReloadsOk;
    fleet->reloadsFailed = itsReloadsFailed;
    fleet->scheduling = itsGate.Stats();
    itsBoard->Publish(std::move(fleet));
}
