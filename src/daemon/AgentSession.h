// One agent of vxd: its hub session (a CHubDoc, exactly as the desktop and
// vxctl run one), kept running unattended. It opens the session, reopens it
// at the agent's interval when it fails, retrieves the hub's configuration
// again (with back-off) when someone else changed the hub, applies the
// stored mode, restarts the session when the agent's record changes, and
// counts every outcome for /metrics and /api/v1/agents.
//
// Threads: the loop thread only. The session's view callbacks come there
// too; what other threads see is the snapshot it hands out.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "daemon/Snapshot.h"
#include "daemon/WorkerGate.h"
#include "model/records.h"
#include "session/HubDoc.h"
#include "session/PackedRecord.h"

class CAgentListDoc;
class CDaemonLog;
class CLog;

// What every session of vxd shares.
struct SessionServices {
    CAgentListDoc* agents = nullptr;  // the agents as last read; sessions look themselves up by name
    CLog* masterLog = nullptr;
    CDaemonLog* log = nullptr;
    // Bounds the workers running at once: a session asks it before it starts
    // one (a retrieval or a scheduled poll). Null: no bound.
    CWorkerGate* gate = nullptr;
    // Something a reader should see at once (a poll's or a move's outcome)
    // changed: publish a new snapshot soon.
    std::function<void()> publishSoon;
    // A worker of the session may have ended: sessions waiting for one may
    // start soon.
    std::function<void()> workerFree;
};

// Adds what one session's files lacked to a sum of them.
void AddLosses(FileLosses* total, const FileLosses& more);

class CAgentSession : public IHubView {
public:
    CAgentSession(std::string name, SessionServices services);
    ~CAgentSession() override;
    CAgentSession(const CAgentSession&) = delete;
    CAgentSession& operator=(const CAgentSession&) = delete;

    // The agent's record as the agents file has it now (`now`: steady
    // seconds). The same record changes nothing; a new mode is applied to
    // the running session; anything else restarts the session once the old
    // one has ended.
    void Configure(const Agent_Config& record, int64_t now);
    // The agent has left the file, or vxd stops: the session ends cleanly (a
    // move in progress runs to its end or its own failure).
    void Remove();
    // Once a second (`dueMs`: the steady milliseconds this tick was due at).
    // Reaps ended sessions, reopens failed ones, retrieves a changed hub
    // again, and ticks the session's scheduler: scheduled polls start here
    // or, when no worker was free, in StartHeld.
    void Tick(int64_t now, int64_t dueMs);
    // A worker is free: starts what the session held back for one, if it is
    // still wanted (`nowMs`: steady milliseconds).
    void StartHeld(int64_t now, int64_t nowMs);
    // Workers of this agent that may be running now (its session's, and
    // those of sessions being ended).
    int Busy() const;
    // A move protocol of this agent is under way (in its session or in one
    // being ended): it runs to its end, however long its hub takes.
    bool Moving() const;
    // Removed, and nothing of the session is left running.
    bool Finished() const;
    const std::string& Name() const { return itsName; }
    // The longest an ending session may take: its time-out × tries.
    int64_t LongestWaitSeconds() const;
    // What the sessions' files could not take, summed over every session
    // this agent has had.
    const FileLosses& Losses() const { return itsLosses; }

    // The time of the newest sample the agent's data files held when vxd
    // started (seconds since the epoch): the last-sample time until the
    // session takes one of its own.
    void SetDiskSampleTime(int64_t time);

    // The current snapshot (rebuilt if anything changed since the last one).
    std::shared_ptr<const AgentSnapshot> Snapshot();

    // IHubView of the running session.
    void OnDocumentChanged(int) override { WorkerFree(); }
    void OnSnmpEvent(int event, int retry) override;
    void OnPollDone(const PollOutcome& outcome) override;
    void OnMovesDone(const MovesOutcome& outcome) override;
    void OnRetrieved(const std::vector<std::string>& differences) override;

private:
    enum class LastPoll { None, Ok, Failed };
    // What the session waits for a free worker to start.
    enum class Held { None, Open, Retrieval, Poll };

    // The view of a session being ended: its last outcomes (a poll
    // interrupted, a move that ran to its end) still count and are told.
    class CRetiredView : public IHubView {
    public:
        CRetiredView(CAgentSession& owner, CHubDoc& doc) : itsOwner(owner), itsDoc(doc) {}
        void OnDocumentChanged(int) override { itsOwner.WorkerFree(); }
        void OnSnmpEvent(int event, int retry) override { itsOwner.OnSnmpEvent(event, retry); }
        void OnPollDone(const PollOutcome& outcome) override {
            itsOwner.CountPoll(outcome);
            itsOwner.WorkerFree();
        }
        void OnMovesDone(const MovesOutcome& outcome) override {
            itsOwner.CountMoves(itsDoc, outcome);
            itsOwner.WorkerFree();
        }

    private:
        CAgentSession& itsOwner;
        CHubDoc& itsDoc;
    };
    struct Retiring {
        std::unique_ptr<CHubDoc> doc;
        std::unique_ptr<CRetiredView> view;
    };

    void CountPoll(const PollOutcome& outcome);
    void WorkerFree() {
        if (itsServices.workerFree) itsServices.workerFree();
    }
    void CountMoves(CHubDoc& doc, const MovesOutcome& outcome);

    Run_Mode Mode() const;  // the mode the session runs in: passive, active or stop
    // Whether a worker may start now; otherwise the session waits in the
    // gate's queue for `what`.
    bool TakeWorker(Held what);
    bool CanOpen() const;
    bool RetrievalDue(int64_t now) const;
    void Open(int64_t now);
    void Retrieve(int64_t now);
    void StartPoll(int64_t nowMs, bool waited);
    void Retire();
    void ReapRetired();
    void ApplyMode();
    void CaptureSample();
    void Fail(uint32_t code, const std::string& text);
    void Say(const std::string& text);
    void Changed(bool soon);
    std::string State() const;
    std::string Activity() const;

    const std::string itsName;
    SessionServices itsServices;
    // Of the agent's record: what the session reads of it, and the rest
    // packed for the comparison at the next reload (a whole record is 38 KB,
    // and a service runs a thousand agents).
    struct Record {
        struct {
            Agent agent;
            Settings settings;
        } config{};
        Run_Mode storedMode = RUN_MODE_UNSET;
        CPackedRecord session;  // the parts that make a session differ
    };
    Record itsRecord;
    bool itsConfigured = false;
    bool itsRemoved = false;
    std::string itsInvalid;  // why the stored configuration cannot run ("" it can)
    bool itsConfirmTold = false;

    std::unique_ptr<CHubDoc> itsDoc;
    std::vector<Retiring> itsRetiring;  // interrupted, waiting for their workers
    int64_t itsNextOpen = 0;      // steady seconds
    std::string itsDown;          // why the session is down ("" it is not)
    bool itsHeldElsewhere = false;  // down because another session holds the agent
    int64_t itsHolderPid = 0;       // that session's process, told once
    LastPoll itsLastPoll = LastPoll::None;
    // An attempt failed (refused, configuration not retrieved, poll failed)
    // and no poll has answered since: a session started again after it is
    // down, not starting, until its hub answers.
    bool itsFailedSinceAnswer = false;
    // One session log for the agent's session, whatever its attempts: every
    // document opened for it writes there. A new one when the record changes.
    std::shared_ptr<CLog> itsSessionLog;
    int64_t itsDiskSampleTime = 0;
    int itsRetrievals = 0;        // retrievals in a row without a sample since
    int64_t itsNextRetrieval = 0;
    FileLosses itsLosses;
    Held itsHeld = Held::None;
    int64_t itsPollDueMs = -1;  // the tick the waiting poll fell due at (-1: none waits)

    // Counters and the newest records, for the snapshot.
    AgentSnapshot itsCounts;
    std::shared_ptr<const SampleRecord> itsSample;
    bool itsDirty = true;
    std::string itsSnapshotActivity;
    std::shared_ptr<const AgentSnapshot> itsSnapshot;
};
