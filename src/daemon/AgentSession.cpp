/*
 * Keeps one agent's hub session (a CHubDoc) running on the loop thread without an operator.
 * Configure compares each new record with the last, by its packed session parts and stored mode:
 * either it applies the new mode to the running document, or it retires the document and schedules
 * a reopen. Tick, called once a second, reaps retired documents, then reopens, retrieves or polls.
 * When the worker gate refuses, the wanted step is parked in itsHeld until StartHeld runs it.
 * Outcomes come back through the IHubView callbacks, from this object while the document is live
 * or from a CRetiredView once it is retired; they update itsCounts, the sample and the dirty flag
 * that Snapshot uses to decide on a rebuild.
 */
#include "daemon/AgentSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "daemon/DaemonLog.h"
#include "frontend/SessionJson.h"
#include "frontend/text_escape.h"
#include "log/Log.h"
#include "session/AgentChecks.h"
#include "session/HubDocText.h"
#include "session/RunMode.h"
#include "session/Scheduler.h"
#include "worker/report.h"

namespace {

// A hub changed by someone else is retrieved again at once, then, while it
// keeps changing, after the interval, twice the interval, ... up to an hour.
constexpr int64_t kMaxRetrievalDelay = 3600;

// Reads a fixed-size char field up to its first NUL, or all `size` bytes if there is none, so a
// field that fills its array is never read past its end.
std::string text_of(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The parts of a record that make a session differ. The stored mode is
// applied to a running session; the display ranges and the database flag
// (which the desktop's list sets in every record) mean nothing to it.
CPackedRecord session_part(const Agent_Config& record) {
    // Copied to the heap because the record is large; the zeroed fields then compare equal
    // whatever they held, so Configure sees no session change when only they differ.
    auto r = std::make_unique<Agent_Config>(record);
    r->port_hist_max = 0;
    r->seg_hist_max = 0;
    r->config.settings.run_mode = 0;
    r->config.metrics.syncToDatabase = 0;
    return CPackedRecord::Of(*r);
}

}  // namespace

// Counts add up and the session-record flag stays set once any session set it; the text is
// replaced only by a non-empty one, so the sum keeps the latest explanation.
void AddLosses(FileLosses* total, const FileLosses& more) {
    total->samples += more.samples;
    total->moves += more.moves;
    total->sessionRecord = total->sessionRecord || more.sessionRecord;
    if (!more.text.empty()) total->text = more.text;
}

CAgentSession::CAgentSession(std::string name, SessionServices services)
    : itsName(std::move(name)), itsServices(std::move(services)) {}

// Views are detached before the member documents are destroyed, so that no callback reaches this
// object or a retired view during their teardown.
CAgentSession::~CAgentSession() {
    // The owner destroys a session only once Finished(); nothing runs.
    if (itsDoc) itsDoc->SetView(nullptr);
    for (Retiring& r : itsRetiring) r.doc->SetView(nullptr);
}

void CAgentSession::Say(const std::string& text) { itsServices.log->Say("agent \"" + itsName + "\": " + text); }

// The dirty flag alone makes the next Snapshot rebuild; `soon` also asks the owner to publish
// without waiting for the tick.
void CAgentSession::Changed(bool soon) {
    itsDirty = true;
    if (soon && itsServices.publishSoon) itsServices.publishSoon();
}

Run_Mode CAgentSession::Mode() const {
    switch (itsRecord.storedMode) {
    case RUN_MODE_ACTIVE: return RUN_MODE_ACTIVE;
    case RUN_MODE_STOP: return RUN_MODE_STOP;
    case RUN_MODE_UNSET:
    case RUN_MODE_PASSIVE:
    case RUN_MODE_CONFIRM: break;
    }
    // Nothing stored runs passive: vxd changes no hub unless told to.
    return RUN_MODE_PASSIVE;
}

int64_t CAgentSession::LongestWaitSeconds() const {
    const Agent& a = itsRecord.config.agent;
    // Timeout over all tries (retries + 1), in milliseconds, rounded up to whole seconds: timeout
    // 1500 and retries 2 give 4500 ms, so (4500 + 999) / 1000 = 5 s.
    return (int64_t(a.timeout) * (int64_t(a.retries) + 1) + 999) / 1000;
}

void CAgentSession::Configure(const Agent_Config& record, int64_t now) {
    const bool first = !itsConfigured;
    Record next;
    next.config.agent = record.config.agent;
    next.config.settings = record.config.settings;
    next.storedMode = StoredRunMode(record);
    next.session = session_part(record);
    // The previous record is kept only to compare against the new one.
    const Record old = std::exchange(itsRecord, std::move(next));
    itsConfigured = true;
    // Back in the file before its last session had ended: it starts again.
    const bool back = std::exchange(itsRemoved, false);
    // On the first call both comparisons are false, so a new agent always takes the session-start
    // path below.
    const bool sameSession = !first && !back && old.session == itsRecord.session;
    const bool sameMode = !first && old.storedMode == itsRecord.storedMode;
    if (sameSession && sameMode) return;

    // Told once for this object's life, since nothing resets itsConfirmTold.
    if (itsRecord.storedMode == RUN_MODE_CONFIRM && !itsConfirmTold) {
        Say("confirm mode needs an operator to answer, and vxd has none: the agent runs passive");
        itsConfirmTold = true;
    }
    // Only the mode changed. With no open document, itsNextOpen = now lets the next tick open it,
    // for example after going from stop to passive.
    if (sameSession) {
        Say(std::string("now runs ") + RunModeName(Mode()));
        ApplyMode();
        if (!itsDoc) itsNextOpen = now;
        Changed(true);
        return;
    }

    // A new agent, or one whose record changed: its session starts (again).
    std::string invalid;
    // A non-empty itsInvalid blocks CanOpen; the reason is said only when it differs from the one
    // already said.
    if (!IsPlainAgentName(itsName))
        invalid = "the name is not a plain file name; the agent is not run";
    else
        invalid = ValidateConfigText(record.config, itsName);
    if (!invalid.empty() && invalid != itsInvalid) Say("cannot run: " + invalid);
    itsInvalid = invalid;
    if (!first) Say("changed in Agents.cfg: its session starts again");
    // The old document is retired rather than destroyed. CanOpen waits until itsRetiring is empty,
    // so the new session opens only after the old worker ends.
    if (itsDoc) Retire();
    itsDown.clear();
    itsNextOpen = now;
    itsLastPoll = LastPoll::None;
    itsFailedSinceAnswer = false;
    // Dropping the shared log makes the first document of the new record create its own; the
    // retrieval back-off also starts over.
    itsSessionLog.reset();
    itsRetrievals = 0;
    itsNextRetrieval = 0;
    Changed(true);
}

void CAgentSession::Remove() {
    if (itsRemoved) return;
    itsRemoved = true;
    if (itsDoc) Retire();
    Changed(true);
}

// True only after Remove, once neither the live document nor any retired one remains.
bool CAgentSession::Finished() const { return itsRemoved && !itsDoc && itsRetiring.empty(); }

// Stop only switches polling to manual and leaves the operational mode as it was; other modes set
// the mode and automatic polling, each only when it differs.
void CAgentSession::ApplyMode() {
    if (!itsDoc) return;
    const Run_Mode mode = Mode();
    if (mode == RUN_MODE_STOP) {
        // As the agent list's All stop: the session stays, and polls no more.
        if (itsDoc->IsPollingAutomatic()) itsDoc->SetPollingMode(Manual);
        return;
    }
    const OperationalModeType op = mode == RUN_MODE_ACTIVE ? Active : Passive;
    if (itsDoc->GetOperationalMode() != op) itsDoc->SetOperationalMode(op);
    if (!itsDoc->IsPollingAutomatic()) itsDoc->SetPollingMode(Automatic);
}

void CAgentSession::Open(int64_t now) {
    // Clears any box text left by an earlier attempt, so the text read after a refused
    // OnNewDocument belongs to this attempt.
    itsServices.log->TakeLastBox();
    HubDocContext ctx;
    ctx.agents = itsServices.agents;
    ctx.masterLog = itsServices.masterLog;
    // Every outcome is told here (IHubView), and the sessions share one tick.
    ctx.failureBoxes = false;
    ctx.schedulerTimer = false;
    ctx.sessionLog = itsSessionLog;
    auto doc = std::make_unique<CHubDoc>(ctx);
    doc->SetView(this);
    // At least 1 s, so a zero or negative setting never retries within the same tick.
    const int interval = std::max<int>(1, itsRecord.config.settings.polling_interval);
    if (!doc->OnNewDocument(itsName)) {
        // Refused before any worker started: nothing holds the document.
        if (doc->GetAgentLock().HeldElsewhere()) {
            // Another session drives the hub: said once per holder, tried
            // again at the interval until it lets go.
            const std::string why = doc->GetAgentLock().RefusalText();
            // The holder's pid decides whether the refusal is said again: a different holder is
            // told once more.
            const int64_t holder = doc->GetAgentLock().Holder().pid;
            doc->SetView(nullptr);
            doc.reset();
            if (!itsHeldElsewhere || holder != itsHolderPid)
                Say("held elsewhere: " + why + "; tried again every " + std::to_string(interval) + " s");
            itsHeldElsewhere = true;
            itsHolderPid = holder;
            itsDown = why;
            itsNextOpen = now + interval;
            Changed(true);
            return;
        }
        std::string why = itsServices.log->TakeLastBox();
        if (why.empty()) why = "the session could not be opened";
        doc->SetView(nullptr);
        doc.reset();
        itsDown = why;
        itsFailedSinceAnswer = true;
        // Code 0 marks a failure that carries no SNMP code.
        Fail(0, why);
        Say("not started; tried again in " + std::to_string(interval) + " s");
        itsNextOpen = now + interval;
        Changed(true);
        return;
    }
    itsDoc = std::move(doc);
    // The first document's log becomes the agent's and is handed to every later attempt through
    // ctx.sessionLog.
    if (!itsSessionLog) itsSessionLog = itsDoc->ShareSessionLog();
    if (itsHeldElsewhere) Say("no longer held elsewhere");
    itsHeldElsewhere = false;
    itsHolderPid = 0;
    // The scheduler counts idle ticks up to the interval and polls on the
    // next (interval + 1 ticks a period): a count already part of the way
    // there puts this session's polls at its own point of the period.
    if (itsServices.gate) itsDoc->PollIntervalCount() = itsServices.gate->NextPhase(interval + 1);
    itsDown.clear();
    itsLastPoll = LastPoll::None;
    ApplyMode();
    Say(std::string("session started, ") + RunModeName(Mode()) + ", every " + std::to_string(interval) +
        " s; data file \"" + itsDoc->GetDataFilePath() + "\"");
    Changed(true);
}

void CAgentSession::Retire() {
    // The view is owned next to the document in Retiring and is set before the interrupt, so the
    // outcome of the interrupted work is counted through it.
    auto view = std::make_unique<CRetiredView>(*this, *itsDoc);
    itsDoc->SetView(view.get());
    // An interrupt lets a move in progress run to its end or its own
    // failure; the document lives on until its worker has ended.
    if (!itsDoc->IsClosed()) itsDoc->InterruptSNMP();
    itsRetiring.push_back({std::move(itsDoc), std::move(view)});
}

void CAgentSession::ReapRetired() {
    for (auto it = itsRetiring.begin(); it != itsRetiring.end();) {
        // CanDestroy is false while the document's worker runs; such a document is kept and
        // checked again next tick.
        if (!it->doc->CanDestroy()) {
            ++it;
            continue;
        }
        // Whatever the files could not take is said and added to the agent's total before the
        // document goes.
        const FileLosses losses = it->doc->FlushFiles();
        if (losses.sessionRecord || losses.samples > 0 || losses.moves > 0) {
            Say("the session ended with " + std::to_string(losses.samples) + " samples and " +
                std::to_string(losses.moves) + " moves not written (" + losses.text + ")");
            AddLosses(&itsLosses, losses);
        }
        it->doc->SetView(nullptr);
        // Erasing destroys the document and its view together; the view was detached first.
        it = itsRetiring.erase(it);
        Changed(true);
    }
}

bool CAgentSession::TakeWorker(Held what) {
    // With no gate every request is granted. A refusal records `what` and queues the name, flagged
    // as a poll or not, for StartHeld.
    if (itsHeld != Held::None) return false;  // it waits in the queue already
    if (!itsServices.gate || itsServices.gate->Take()) return true;
    itsHeld = what;
    itsServices.gate->Hold(itsName, what == Held::Poll);
    return false;
}

bool CAgentSession::CanOpen() const {
    // A restart waits for the old session's end: two sessions never talk to
    // one hub at once.
    return !itsRemoved && !itsDoc && itsRetiring.empty() && itsInvalid.empty() && Mode() != RUN_MODE_STOP;
}

// Besides the document's need, back-off must have run out: itsNextRetrieval is 0 after a success,
// so a first retrieval is due at once.
bool CAgentSession::RetrievalDue(int64_t now) const {
    return itsDoc && !itsDoc->IsClosed() && itsDoc->NeedsRetrieval() && itsDoc->GetDocState() == Idle &&
           now >= itsNextRetrieval;
}

// The live document counts 1 while polling, moving or aborting, and each retired document whose
// worker has not ended counts 1: one polling plus two ending gives 3.
int CAgentSession::Busy() const {
    int n = 0;
    if (itsDoc) {
        switch (itsDoc->GetDocState()) {
        case PollingSession:
        case PollingLoad:
        case DocStateType::Moving:
        case AbortingPollingSession:
        case AbortingPollingLoad:
        case AbortingMoving: n = 1; break;
        default: break;
        }
    }
    for (const Retiring& r : itsRetiring) n += r.doc->CanDestroy() ? 0 : 1;
    return n;
}

bool CAgentSession::Moving() const {
    if (itsDoc && itsDoc->IsMoveUnderWay()) return true;
    for (const Retiring& r : itsRetiring)
        if (r.doc->IsMoveUnderWay()) return true;
    return false;
}

void CAgentSession::StartHeld(int64_t now, int64_t nowMs) {
    // Cleared first so TakeWorker, which refuses while something is held, can run; a refusal there
    // queues the same step again.
    const Held held = std::exchange(itsHeld, Held::None);
    switch (held) {
    case Held::None: return;
    case Held::Open:
        if (CanOpen() && now >= itsNextOpen && TakeWorker(Held::Open)) Open(now);
        return;
    case Held::Retrieval:
        if (RetrievalDue(now) && TakeWorker(Held::Retrieval)) Retrieve(now);
        return;
    case Held::Poll:
        // A poll no longer wanted is reported dropped only if a due time was recorded for it.
        if (itsRemoved || !itsDoc || itsDoc->IsClosed() || itsDoc->NeedsRetrieval() ||
            !itsDoc->GetScheduler()->PollDue()) {
            if (itsServices.gate && itsPollDueMs >= 0) itsServices.gate->PollDropped();
            itsPollDueMs = -1;
        } else if (TakeWorker(Held::Poll)) {
            StartPoll(nowMs, true);
        }  // else back in the queue, still due
        return;
    }
}

void CAgentSession::StartPoll(int64_t nowMs, bool waited) {
    itsDoc->GetScheduler()->OnTimer();
    // Wait in milliseconds from the tick it fell due at, never negative: due at 10000 and started
    // at 10250 gives 250; `waited` says whether it sat in the queue.
    if (itsServices.gate && itsPollDueMs >= 0)
        itsServices.gate->PollStarted(std::max<int64_t>(0, nowMs - itsPollDueMs), waited);
    itsPollDueMs = -1;
}

void CAgentSession::Tick(int64_t now, int64_t dueMs) {
    // Reaping runs before the early returns, so a removed agent's retired documents still end.
    ReapRetired();
    if (itsRemoved) return;
    // Waiting for a worker: the queue starts it, first come first served.
    if (itsHeld != Held::None) return;
    if (!itsDoc) {
        if (CanOpen() && now >= itsNextOpen && TakeWorker(Held::Open)) Open(now);
        return;
    }
    const int interval = std::max<int>(1, itsRecord.config.settings.polling_interval);
    // The document closed because the configuration could not be read: the failure is recorded and
    // the document retired, and a reopen is set for one interval later.
    if (itsDoc->IsClosed()) {
        // The configuration could not be retrieved (at the start, or again).
        const uint32_t code = itsDoc->GetCloseCode();
        const std::string text = FailureMessage(code, PollingSession, itsName);
        Fail(code, text);
        itsDown = text;
        itsFailedSinceAnswer = true;
        Say(text + "; the session starts again in " + std::to_string(interval) + " s");
        if (itsSessionLog)
            itsSessionLog->AddTopLogEntry(("Tried again in " + std::to_string(interval) + " s").c_str(), 1);
        Retire();
        itsNextOpen = now + interval;
        Changed(true);
        return;
    }
    // While a retrieval is pending and the document is idle, the scheduler is not ticked, even
    // when back-off makes the retrieval not yet due.
    if (itsDoc->NeedsRetrieval() && itsDoc->GetDocState() == Idle) {
        // Every reading fails until the configuration is read again: no
        // poll is started meanwhile.
        if (RetrievalDue(now) && TakeWorker(Held::Retrieval)) Retrieve(now);
        return;
    }
    CScheduler* scheduler = itsDoc->GetScheduler();
    if (scheduler->PollDue()) {
        // Recorded before TakeWorker, so a poll left in the queue keeps the tick's due time for
        // the wait reported in StartPoll.
        itsPollDueMs = dueMs;
        if (TakeWorker(Held::Poll)) {
            const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count();
            StartPoll(nowMs, false);
        }
        return;
    }
    // No poll due: the scheduler's own count advances.
    scheduler->OnTimer();
}

void CAgentSession::Retrieve(int64_t now) {
    const int interval = std::max<int>(1, itsRecord.config.settings.polling_interval);
    ++itsRetrievals;
    // Back-off doubles from the interval, capped at an hour; the shift is capped at 20 to keep it
    // from overflowing. With interval 60 the retrievals are followed by waits of 60, 120, 240, ...
    // s, and the 7th (3840) is cut to 3600.
    const int64_t delay = std::min<int64_t>(kMaxRetrievalDelay, int64_t(interval) << std::min(itsRetrievals - 1, 20));
    // The reason shown is the text of the last recorded failure, empty if there is none.
    const std::string why = itsCounts.lastFailure.is_object() ? itsCounts.lastFailure.value("text", "") : "";
    Say("the hub was changed by someone else (" + why + "): retrieving its configuration again (" +
        (itsRetrievals == 1 ? std::string("at once") : "attempt " + std::to_string(itsRetrievals)) +
        "; the next attempt no sooner than " + std::to_string(delay) + " s after it)");
    itsNextRetrieval = now + delay;
    itsDoc->RetrieveAgain();
    Changed(true);
}

// Replaces the previous failure and stamps it with wall-clock time, not the steady seconds used
// for scheduling.
void CAgentSession::Fail(uint32_t code, const std::string& text) {
    nlohmann::json f;
    f["code"] = code;
    f["text"] = text;
    f["time"] = Iso8601(std::time(nullptr));
    itsCounts.lastFailure = f;
}

void CAgentSession::CountPoll(const PollOutcome& outcome) {
    // A result outside the counter array is not counted, but it still becomes lastPoll.
    const size_t i = static_cast<size_t>(outcome.result);
    if (i < itsCounts.polls.size()) ++itsCounts.polls[i];
    // Only positive durations reach the histogram.
    if (outcome.seconds > 0) itsCounts.pollSeconds.Observe(outcome.seconds);
    nlohmann::json j;
    j["result"] = PollResultName(outcome.result);
    if (outcome.time != 0) j["time"] = Iso8601(outcome.time);
    if (outcome.sample != 0) j["sample"] = outcome.sample;
    if (outcome.code != 0) j["code"] = outcome.code;
    if (!outcome.text.empty()) j["text"] = outcome.text;
    j["seconds"] = outcome.seconds;
    itsCounts.lastPoll = j;
    Changed(true);
}

void CAgentSession::OnPollDone(const PollOutcome& outcome) {
    CountPoll(outcome);
    WorkerFree();
    // A sample (even a short one) or a restart ends a run of failures and resets the retrieval
    // back-off; an interrupted poll changes no state beyond its count.
    switch (outcome.result) {
    case PollResult::Sampled:
    case PollResult::TooShort:
        CaptureSample();
        [[fallthrough]];
    case PollResult::Restarted:
        if (itsLastPoll == LastPoll::Failed) Say("polls again");
        itsLastPoll = LastPoll::Ok;
        itsFailedSinceAnswer = false;
        itsRetrievals = 0;
        itsNextRetrieval = 0;
        break;
    case PollResult::Failed:
    case PollResult::NotStarted:
        Fail(outcome.code, outcome.text);
        // Said once per run of failures; each one is in the session log.
        if (itsLastPoll != LastPoll::Failed)
            Say("poll failed: " + outcome.text + (outcome.code ? " (code " + std::to_string(outcome.code) + ")" : ""));
        itsLastPoll = LastPoll::Failed;
        itsFailedSinceAnswer = true;
        break;
    case PollResult::Interrupted:
        break;
    }
}

void CAgentSession::CountMoves(CHubDoc& doc, const MovesOutcome& outcome) {
    for (const MoveOutcome& m : outcome.moves) {
        const size_t i = static_cast<size_t>(m.result);
        if (i < itsCounts.moves.size()) ++itsCounts.moves[i];
        char port[16];
        // For example slot 3, port 7 gives "3.07".
        std::snprintf(port, sizeof port, "%d.%02d", m.slot, m.port);
        const std::string what =
            std::string("port ") + port + " (" + m.portName + ") from " + m.fromName + " to " + m.toName;
        switch (m.result) {
        case MoveResult::Performed: Say("moved " + what); break;
        case MoveResult::Rejected: Say("did not move " + what + ": " + outcome.text); break;
        case MoveResult::Failed:
        case MoveResult::Interrupted:
        case MoveResult::NotAttempted:
            // Where the port ended is judged by the segment the hub reported: the target, the
            // source, or neither.
            Say(std::string("move of ") + what + " " + MoveResultName(m.result) + ": " + outcome.text +
                (m.hubSegment == m.to     ? "; the port is on " + m.toName
                 : m.hubSegment == m.from ? "; the port stayed on " + m.fromName
                                          : std::string("; where the port is could not be read")));
            break;
        }
    }
    // Holds only the newest outcome; a failure is recorded only when the outcome has a non-zero
    // code.
    itsCounts.lastMoves = MovesJson(doc, outcome);
    if (outcome.code != 0) Fail(outcome.code, outcome.text);
    Changed(true);
}

void CAgentSession::OnMovesDone(const MovesOutcome& outcome) {
    // Only the live document calls this: a retired one reports through its CRetiredView.
    CountMoves(*itsDoc, outcome);
    WorkerFree();
    // The sample now shows where the ports went.
    CaptureSample();
}

void CAgentSession::OnRetrieved(const std::vector<std::string>& differences) {
    WorkerFree();
    Say(differences.empty() ? std::string("configuration retrieved again, as before")
                            : "configuration retrieved again: " + std::to_string(differences.size()) +
                                  " differences (see its session log); a new data file starts");
    Changed(true);
}

void CAgentSession::OnSnmpEvent(int event, int retry) {
    // The first send of a request counts as a request, any later send as a retry.
    if (event == SNMP_EVENT_SEND) {
        if (retry == 0)
            ++itsCounts.snmpRequests;
        else
            ++itsCounts.snmpRetries;
    } else if (event == SNMP_EVENT_TIMEOUT) {
        ++itsCounts.snmpTimeouts;
    }
    // Seen at the next tick's snapshot: not worth one of its own.
    itsDirty = true;
}

void CAgentSession::CaptureSample() {
    // The newest load has the index equal to the load count; only segments, slots and ports whose
    // state is LB_OK go into the sample, over slots 1 to 8.
    if (!itsDoc || itsDoc->GetLoadCount() == 0) return;
    CHubDoc& doc = *itsDoc;
    doc.SelectLoad(doc.GetLoadCount());
    const int32_t* t = doc.GetLoadTime();
    if (!t) return;
    auto s = std::make_shared<SampleRecord>();
    s->time = *t;
    for (int seg = 1; seg <= doc.GetNumSegments(); ++seg)
        if (doc.GetSegmentState(seg) == LB_OK) s->segments.push_back({seg, doc.GetSegmentName(seg), doc.GetSegmentLoad(seg)});
    for (int slot = 1; slot <= 8; ++slot) {
        if (doc.GetSlotState(slot) != LB_OK) continue;
        for (int port = 1; port <= doc.GetSlotNumPorts(slot); ++port)
            if (doc.GetPortState(slot, port) == LB_OK)
                s->ports.push_back({slot, port, doc.GetPortName(slot, port), doc.GetPortLoad(slot, port),
                                    doc.GetPortCurSegment(slot, port)});
    }
    const Metrics& m = doc.GetSessionDataRecord().metrics;
    s->segmentHigh = m.lanHighUtil;
    s->segmentLow = m.lanLowUtil;
    s->portHigh = m.portHighLoad;
    s->portLow = m.portLowLoad;
    s->json = SampleJson(doc, "sample");
    itsSample = std::move(s);
    Changed(true);
}

std::string CAgentSession::Activity() const {
    // With no live document, an agent whose retired documents have not ended shows as stopping.
    if (!itsDoc) return itsRetiring.empty() ? "none" : "stopping";
    switch (itsDoc->GetDocState()) {
    case PollingSession: return "retrieving";
    case PollingLoad: return "polling";
    case DocStateType::Moving: return "moving";
    case Confirming: return "confirming";
    default: break;
    }
    return "idle";
}

// The first state that applies wins: invalid, then removed, then stop mode, then no document (held
// or down if a reason is set), then retrieval, closure, and the last poll's result.
std::string CAgentSession::State() const {
    if (!itsInvalid.empty()) return "invalid";
    if (itsRemoved) return "stopping";
    if (Mode() == RUN_MODE_STOP) return "stopped";
    if (!itsDoc) return itsDown.empty() ? "starting" : itsHeldElsewhere ? "held" : "down";
    if (itsDoc->NeedsRetrieval()) return "retrieving";
    if (itsDoc->IsClosed()) return "down";
    switch (itsLastPoll) {
    case LastPoll::None: return itsFailedSinceAnswer ? "down" : "starting";
    case LastPoll::Failed: return "failing";
    case LastPoll::Ok: break;
    }
    return "polling";
}

void CAgentSession::SetDiskSampleTime(int64_t time) {
    itsDiskSampleTime = time;
    Changed(false);
}

std::shared_ptr<const AgentSnapshot> CAgentSession::Snapshot() {
    const std::string activity = Activity();
    // The activity is compared as well because it comes from the document's state, which changes
    // without setting itsDirty.
    if (itsSnapshot && !itsDirty && activity == itsSnapshotActivity) return itsSnapshot;
    // Starts from a copy of the counters, so the published snapshot is not changed by later
    // counting.
    auto s = std::make_shared<AgentSnapshot>(itsCounts);
    s->name = itsName;
    s->address = text_of(itsRecord.config.agent.ip_addr, sizeof itsRecord.config.agent.ip_addr);
    s->storedMode = RunModeName(itsRecord.storedMode);
    s->mode = RunModeName(Mode());
    s->state = State();
    if (s->state == "held") s->heldBy = itsDown;
    s->activity = activity;
    // Up only with a sample since the session (re)opened; healthy unless it
    // fails: a first attempt still under way is not yet a failure, but once
    // an attempt has failed the session is down until its hub answers.
    s->up = s->state == "polling";
    s->healthy = s->state == "polling" || s->state == "starting" || s->state == "stopped" || s->state == "stopping";
    // Until the session takes its own sample, the time found in the data files at startup is
    // shown.
    s->lastSampleTime = itsSample ? itsSample->time : itsDiskSampleTime;
    s->interval = std::max<int>(1, itsRecord.config.settings.polling_interval);
    s->sample = itsSample;
    if (itsDoc) {
        s->unwritten = itsDoc->GetUnwrittenCount();
        s->dataFile = itsDoc->GetDataFilePath();
        s->historyFile = itsDoc->GetHistoryPath();
    }
    // An invalid configuration with no failure yet recorded shows as a failure with code 0.
    if (!itsInvalid.empty() && s->lastFailure.is_null()) s->lastFailure = {{"code", 0}, {"text", itsInvalid}};
    itsSnapshot = std::move(s);
    itsSnapshotActivity = activity;
    itsDirty = false;
    return itsSnapshot;
}
