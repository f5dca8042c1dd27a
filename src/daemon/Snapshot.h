// What vxd shows over HTTP: a snapshot of every session, made on the loop
// thread (where the sessions live) and published as a whole. The HTTP
// threads only ever read a published snapshot: each one is immutable, and
// an agent's part is shared between successive snapshots until that agent
// changes, so publishing costs a copy of pointers.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "daemon/DurationHistogram.h"
#include "daemon/WorkerGate.h"

struct SegmentLoad {
    int segment = 0;
    std::string name;
    float load = 0;  // percent, as recorded in the data file (/metrics gives a ratio)
};

struct PortLoad {
    int slot = 0;
    int port = 0;
    std::string name;
    float load = 0;   // percent, as recorded in the data file
    int segment = 0;  // the segment the port is on in that sample
};

// Indexes of the outcome counters: PollResult and MoveResult order.
inline constexpr std::array<const char*, 6> kPollResultLabels = {"sampled",     "too_short", "agent_restarted",
                                                                 "failed",      "interrupted", "not_started"};
inline constexpr std::array<const char*, 5> kMoveResultLabels = {"performed", "failed", "interrupted",
                                                                 "not_attempted", "rejected"};
// Every state a session can be in (AgentSnapshot::state), each a series of
// veltrax_session_state; and every mode it runs in.
inline constexpr std::array<const char*, 9> kSessionStates = {"starting", "polling", "failing", "retrieving", "down",
                                                              "held",     "stopped", "invalid", "stopping"};
inline constexpr std::array<const char*, 3> kSessionModes = {"passive", "active", "stop"};

// The newest sample of an agent, as recorded, with the thresholds it is
// judged by. Immutable once made: snapshots share it.
struct SampleRecord {
    int64_t time = 0;                   // seconds since the epoch
    std::vector<SegmentLoad> segments;  // participating segments
    std::vector<PortLoad> ports;        // participating ports
    float segmentHigh = 0, segmentLow = 0, portHigh = 0, portLow = 0;  // percent
    nlohmann::json json;                // as `vxctl balance --json` prints it
};

struct AgentSnapshot {
    std::string name;
    std::string address;     // the agent's IP address text; never its community
    std::string storedMode;  // as stored in the agents file ("" when not set)
    std::string mode;        // what the session runs in: passive, active or stop
    // starting, polling, failing, retrieving, down, held (another session
    // holds the agent), stopped, invalid, stopping
    std::string state;
    std::string heldBy;  // state "held": who holds it and what to do, else 
    // What the session does right now: none, retrieving, polling, moving, idle
    std::string activity;
    bool healthy = true;  // polling, starting (no attempt failed yet), or stopped by choice
    bool up = false;      // polling: a sample since the session opened, no failure since
    // The newest sample's time, or, before the session's first, the newest
    // on disk when vxd started; 0 when there is none.
    int64_t lastSampleTime = 0;
    int interval = 0;     // seconds between polls

    std::shared_ptr<const SampleRecord> sample;  // null until the first sample

    std::array<uint64_t, kPollResultLabels.size()> polls{};
    std::array<uint64_t, kMoveResultLabels.size()> moves{};
    uint64_t snmpRequests = 0, snmpRetries = 0, snmpTimeouts = 0;
    DurationHistogram pollSeconds;
    uint32_t unwritten = 0;  // samples waiting in memory for the data file

    // The JSON parts of /api/v1/agents/NAME (null when there is none yet).
    nlohmann::json lastPoll;     // the last poll's outcome
    nlohmann::json lastMoves;    // the last move operation's outcome
    nlohmann::json lastFailure;  // {code, text, time}
    std::string dataFile, historyFile;
};

struct FleetSnapshot {
    std::vector<std::shared_ptr<const AgentSnapshot>> agents;  // by name
    int64_t startTime = 0;  // seconds since the epoch
    // Reloads of the agents file (SIGHUP).
    bool lastReloadOk = true;
    int64_t lastReloadTime = 0;  // of the last successful load, the start's included
    std::string lastReloadError;
    uint64_t reloadsOk = 0, reloadsFailed = 0;
    SchedulerStats scheduling;
};

// The one published snapshot. Any thread.
class CSnapshotBoard {
public:
    CSnapshotBoard();
    void Publish(std::shared_ptr<const FleetSnapshot> snapshot);
    std::shared_ptr<const FleetSnapshot> Get() const;

private:
    mutable std::mutex itsMutex;
    std::shared_ptr<const FleetSnapshot> itsSnapshot;
};
