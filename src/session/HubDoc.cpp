#include "session/HubDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "alg/lb_alg.h"
#include "log/Log.h"
#include "log/logf.h"
#include "mgmt/hub_ops.h"
#include "mgmt/mod_info.h"
#include "mgmt/snmp/snmp.h"
#include "platform/MessageBox.h"
#include "session/AgentChecks.h"
#include "session/AgentListDoc.h"
#include "session/DataFileName.h"
#include "session/Export.h"
#include "session/FilePurge.h"
#include "session/HubBuffers.h"
#include "session/HubDocText.h"
#include "session/RecordText.h"
#include "session/Retrieval.h"
#include "session/Scheduler.h"
#include "session/SegmentOffer.h"
#include "sim/AgentData.h"
#include "worker/ThreadBuffer.h"
#include "worker/exit_snmp.h"
#include "worker/messages.h"
#include "worker/report.h"

namespace {

enum { kIconStop = 0, kIconExclamation = 1, kIconInformation = 2 };

bool simulated(const Session_Data& s) { return is_simulated_agent(&s); }

// ---- thread procedures (workers) ----

void ThreadGetSessionData(CThreadBuffer* base) {
    auto* buffer = static_cast<CPollSessionBuffer*>(base);
    logf_timestamp("Retrieving session data and initial counters");
    log_down();
    if (simulated(buffer->itsSessionData)) {
        test_get_hub_data(&buffer->itsSessionData);
    } else {
        get_hub_data(&buffer->itsSessionData);
        Load_Data scratch{};
        get_load_data(&buffer->itsSessionData, &scratch, 0);
    }
    log_up();
    buffer->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
}

void ThreadGetLoadData(CThreadBuffer* base) {
    auto* buffer = static_cast<CHubLoadBuffer*>(base);
    logf_timestamp("Retrieving load data");
    log_down();
    if (simulated(*buffer->itsSessionData)) {
        test_get_load_data(buffer->itsSessionData, &buffer->itsLoadData);
    } else {
        if (buffer->itsResyncFirst) resync_after_failed_moves(buffer->itsSessionData, &buffer->itsResync);
        get_load_data(buffer->itsSessionData, &buffer->itsLoadData, 1, &buffer->itsReading);
    }
    log_up();
    buffer->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
}

// A failed move run may have left part of a move on the hub (a row under
// creation, a switch whose answer never came) and the session's expected
// counters behind the hub's. Foreign changes need a new retrieval instead,
// and an interrupt stops before a move changes anything.
bool needs_resync(uint32_t code, const Move_Progress& p) {
    if (code == 1 || (code >= 11 && code <= 13)) return false;
    for (int i = 0; i < p.count; ++i)
        if (p.move[i].stage >= MOVE_CREATING && p.move[i].stage < MOVE_DONE) return true;
    return false;
}

void ThreadMovePorts(CThreadBuffer* base) {
    auto* buffer = static_cast<CHubMoveBuffer*>(base);
    logf_timestamp("Moving ports");
    log_down();
    if (simulated(*buffer->itsSessionData)) {
        test_perform_moves(buffer->itsSessionData, buffer->itsLoadData, &buffer->itsProgress);
    } else {
        try {
            perform_moves(buffer->itsSessionData, buffer->itsLoadData, &buffer->itsProgress);
        } catch (const CWorkerExit& e) {
            if (needs_resync(e.code, buffer->itsProgress)) {
                // Before the document hears of the failure, so that what it
                // reports is where the hub has the port. Bounded like any
                // reading; an abort waits for it.
                CAbortDeferral defer;
                try {
                    resync_after_failed_moves(buffer->itsSessionData, &buffer->itsProgress);
                } catch (const CWorkerExit& again) {
                    logf("The hub could not be read back (code %u): the next reading does it first.", again.code);
                }
            }
            throw;
        }
    }
    log_up();
    buffer->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
}

bool bad_threshold(float v) { return !(v > 0.0f) || std::isnan(v); }

// One log entry's text, cut to what an entry holds.
std::string FormatEntry(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
std::string FormatEntry(const char* format, va_list args) {
    char text[CLog::kMaxEntryChars + 1];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

template <typename F>
void for_each_participating_port(const Session_Data& s, F&& f) {
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = s.module[slot];
        if (m.state != LB_OK) continue;
        for (int port = 1; port <= stored_num_ports(m); ++port)
            if (m.port[port].state == LB_OK) f(slot, port);
    }
}

}  // namespace

CHubDoc::CHubDoc(HubDocContext context) : itsContext(std::move(context)) {
    if (!itsContext.clock) itsContext.clock = [] { return std::time(nullptr); };
    itsSessionData.settings.polling_interval = 60;
    m_lastTime = Now();
}

CHubDoc::~CHubDoc() {
    m_pScheduler.reset();
    itsReaper.Stop();
    itsDestroying = true;
    if (!itsOldDataFlag && itsSessionValidFlag) {
        const FileLosses losses = FlushFiles();
        if (losses.sessionRecord) LogSession(true, "The data file's session record was never written");
        if (losses.lostWithFile > 0)
            LogSession(true, "%u samples were lost with the data file \"%s\", removed or replaced during the session",
                       losses.lostWithFile, losses.lostFile.c_str());
        if (losses.samples > losses.lostWithFile)
            LogSession(true, "%u samples could not be written to the data file \"%s\"",
                       losses.samples - losses.lostWithFile, itsFile.GetFileName().c_str());
        if (losses.moves > 0)
            LogSession(true, "%u moves could not be written to the move history \"%s\"", losses.moves,
                       itsHistoryPath.c_str());
    }
    // Buffers whose workers have ended are ours to free; CanDestroy() holds
    // whenever the owner destroys the document.
    for (const Abandoned& a : itsAbandoned) delete a.buffer;
    delete itsSessionBuffer;
    delete itsLoadBuffer;
    delete itsMoveBuffer;
    // Closed here unless the context's owner holds it for its next document.
    itsLog.reset();
    if (itsOldDataFlag) {
        itsFile.Close();
    } else if (itsSnmpFlag) {
        snmp_close(&itsSessionData.agent.snmp_state);
    }
}

std::time_t CHubDoc::Now() const { return itsContext.clock(); }

bool CHubDoc::IsSimulated() const { return simulated(itsSessionData); }

void CHubDoc::ShowBox(const std::string& text, int icon) {
    const BoxIcon i = icon == kIconStop          ? BoxIcon::Stop
                      : icon == kIconExclamation ? BoxIcon::Exclamation
                                                 : BoxIcon::Information;
    VxMessageBox(text, "", i, BoxButtons::Ok);
}

void CHubDoc::LogSession(bool stamp, const char* format, ...) {
    if (!itsLog) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatEntry(format, args);
    va_end(args);
    // At the session's own level, whatever depth a worker has reached.
    itsLog->AddTopLogEntry(text.c_str(), stamp ? 1 : 0);
}

void CHubDoc::LogSessionDetail(const char* format, ...) {
    if (!itsLog) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatEntry(format, args);
    va_end(args);
    itsLog->IncLogLevel();
    itsLog->AddLogEntry(text.c_str(), 0);
    itsLog->DecLogLevel();
}

Agent_Config* CHubDoc::StoredConfig() {
    Agent_Config* cfg = itsContext.agents ? itsContext.agents->FindAgentByName(itsTitle) : nullptr;
    // The agent may have been removed or renamed while the session ran:
    // the configuration validated at opening stands in for it.
    if (cfg) return cfg;
    if (!itsOpenedCopy) itsOpenedCopy = itsOpenedConfig.Unpack<Agent_Config>();
    return itsOpenedCopy.get();
}

// ---- lifecycle ----

namespace {

// A new session log for the agent `name`: title, file prefix, discard level
// 2; closed when its last holder lets it go.
std::shared_ptr<CLog> open_session_log(const std::string& name) {
    std::shared_ptr<CLog> log(new CLog(name + " Log", name + " "), [](CLog* l) {
        l->CloseLogDocument();
        l->AllowClose();
        delete l;
    });
    log->OpenLogDocument();
    log->SetDiscardLevel(2);
    return log;
}

}  // namespace

bool CHubDoc::OnNewDocument(const std::string& name) {
    if (!itsContext.agents) return false;
    Agent_Config* cfg = itsContext.agents->FindAgentByName(name);
    // A name not in the list opens nothing (a New with nothing chosen).
    if (!cfg) return false;
    // The name comes from the agents file and becomes the first part of the
    // data and log file names: one with a directory part would put them
    // elsewhere. It gets the check a typed name gets.
    if (!IsPlainAgentName(name)) {
        ShowBox("The agent name \"" + name + "\" in the agents file is not a valid name; it is not opened.",
                kIconStop);
        return false;
    }
    // One live session per hub: refused before anything is sent. Who holds
    // it is the front end's to say (GetAgentLock): a box, a status, a state.
    if (!itsAgentLock.Take(itsContext.dataDirectory, name, "balanced")) {
        if (!itsAgentLock.HeldElsewhere()) ShowBox(itsAgentLock.Error(), kIconStop);
        return false;
    }
    itsTitle = name;
    if (!IsValidConfig(name)) return false;
    itsOpenedConfig = CPackedRecord::Of(*cfg);
    itsOpenedCopy.reset();
    std::memset(&itsSessionData, 0, sizeof itsSessionData);
    itsSessionData.agent = cfg->config.agent;
    itsSessionData.metrics = cfg->config.metrics;
    itsSessionData.settings = cfg->config.settings;
    // The address and community are texts from a file: terminate them.
    itsSessionData.agent.ip_addr[sizeof itsSessionData.agent.ip_addr - 1] = '\0';
    itsSessionData.agent.comm_str[sizeof itsSessionData.agent.comm_str - 1] = '\0';
    if (itsSessionData.settings.polling_interval == 0) itsSessionData.settings.polling_interval = 1;
    // Thresholds are checked once, when the session opens.
    if (!CheckThresholds()) return false;

    m_pScheduler = std::make_unique<CScheduler>(this, itsContext.schedulerTimer);

    if (!IsSimulated()) {
        Agent& a = itsSessionData.agent;
        if (!snmp_open(&a.snmp_state, a.ip_addr, a.timeout, a.retries)) {
            ShowBox("Cannot open the SNMP endpoint for agent \"" + name + "\"", kIconStop);
            return false;
        }
        itsSnmpFlag = true;
    }

    itsLog = itsContext.sessionLog ? itsContext.sessionLog : open_session_log(name);

    if (!CreateDataFile()) {
        ShowBox(itsFile.GetLastError(), kIconExclamation);
        return false;
    }
    LogSession(true, "Starting data file \"%s\"", itsFile.GetFileName().c_str());
    GetSessionData();
    return true;
}

bool CHubDoc::OnOpenDocument(const std::string& path) {
    itsTitle = path;
    itsOldDataFlag = true;
    if (!itsFile.OpenForReading(path)) {
        ShowBox(itsFile.GetLastError(), kIconExclamation);
        return false;
    }
    const std::string corrupt = "Error opening" + path + ".\nThe data file is corrupt.";
    if (!itsFile.ReadSession(&itsSessionData)) {
        ShowBox(corrupt, kIconExclamation);
        return false;
    }
    itsSessionValidFlag = true;
    if (!IsSessionValid()) {
        ShowBox(corrupt, kIconExclamation);
        return false;
    }
    SanitizeStoredSession(&itsSessionData);
    // The file's creation time tells the samples recorded in it from those
    // copied into it at a daily split; a renamed file tells nothing.
    if (!GetDataFileTime(itsFile.GetFileName(), &itsFileTimeStamp)) itsFileTimeStamp = 0;
    itsLoadCount = itsSavedCount = itsFile.CountLoads();
    // A session that ended before its first poll (a service restarted at
    // once) leaves its session record and no sample: a file like any
    // other, which shows the hub and no load.
    if (itsLoadCount > 0) SelectLoad(1);
    if (itsView) {
        itsView->OnDocumentChanged(PollingSession);
        if (itsLoadCount > 0) itsView->OnDocumentChanged(PollingLoad);
    }
    return true;
}

bool CHubDoc::OnSaveDocument(const std::string& path) {
    // A stored file without samples exports its column headings; a live
    // session has nothing to export before its first sample.
    if (!IsLoadValid() && !(itsOldDataFlag && itsLoadCount == 0)) {
        ShowBox("There is no sample to export.", kIconExclamation);
        return false;
    }
    std::string error;
    const bool ok = ExportSamples(
        itsSessionData, itsLoadCount,
        LoadBlockReader([this](uint32_t first, uint32_t count, Load_Data* out) { return ReadLoads(first, count, out); }),
        path, &error);
    if (itsLoadCount > 0) SelectLoad(itsLoadCount);
    if (!ok) ShowBox(error, kIconExclamation);
    return ok;
}

bool CHubDoc::CanDestroy() const {
    for (const Abandoned& a : itsAbandoned)
        if (!a.reaped) return false;
    for (CThreadBuffer* b : {static_cast<CThreadBuffer*>(itsLoadBuffer),
                             static_cast<CThreadBuffer*>(itsMoveBuffer)})
        if (b && b->GetExitCode() == THREAD_STILL_ACTIVE) return false;
    return true;
}

bool CHubDoc::IsMoveUnderWay() const {
    if (itsState == Moving) return true;
    for (const Abandoned& a : itsAbandoned)
        if (a.kind == Moving && !a.reaped) return true;
    return false;
}

void CHubDoc::CloseSelf() {
    itsClosed = true;
    m_pScheduler.reset();
    // An abandoned worker ends through its early exit and posts nothing: the
    // reaper looks for its end, so that its outcome is told and whoever
    // waits for CanDestroy is woken within a tick.
    if (!itsAbandoned.empty() && !itsReaper.IsRunning())
        itsReaper.Start(std::chrono::milliseconds(50), [this] { ReapAbandoned(); });
    if (itsView) itsView->OnDocumentClosed();
}

void CHubDoc::ReapAbandoned() {
    bool all = true;
    for (Abandoned& a : itsAbandoned) {
        if (a.reaped) continue;
        const uint32_t code = a.buffer->GetExitCode();
        if (code == THREAD_STILL_ACTIVE) {
            all = false;
            continue;
        }
        a.reaped = true;
        if (a.kind == Moving) {
            FinishMoves(a.buffer, code);
        } else if (a.kind == PollingLoad) {
            PollOutcome out;
            out.result = PollResult::Interrupted;
            out.code = code;
            out.text = FailureMessage(code == 0 ? 1 : code, PollingLoad, itsTitle);
            out.time = static_cast<CPollLoadBuffer*>(a.buffer)->itsLoadData.time;
            FinishPoll(out);
        }
    }
    if (all) itsReaper.Stop();
}

// ---- messages ----

void CHubDoc::OnMessage(const Message& msg) {
    if (msg.msg == WM_COMMAND && msg.wParam == ID_THREAD_COMPLETE) {
        OnThreadComplete();
    } else if (msg.msg == WM_DOCUMENT_CHANGED) {
        if (itsView) itsView->OnDocumentChanged(static_cast<int>(msg.wParam));
    } else if (msg.msg == WM_SCHEDULER_MESSAGE) {
        if (itsView) itsView->OnSchedulerMessage(static_cast<int>(msg.wParam));
    } else if (msg.msg == WM_SNMP_EVENT) {
        if (itsView) itsView->OnSnmpEvent(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
    }
}

void CHubDoc::PostToView(uint32_t msg, uint64_t wParam) {
    if (!itsClosed) PostMessage(Handle(), msg, wParam, 0);
}

void CHubDoc::PostThreadComplete() { PostMessage(Handle(), WM_COMMAND, ID_THREAD_COMPLETE, 0); }

CThreadBuffer* CHubDoc::GetRunningBuffer() const {
    switch (itsState) {
        case PollingSession: return itsSessionBuffer;
        case PollingLoad: return itsLoadBuffer;
        case Moving: return itsMoveBuffer;
        default: return nullptr;
    }
}

// ---- starting workers ----

void CHubDoc::GetSessionData() {
    if (itsState != Idle || itsClosed) return;
    itsState = PollingSession;
    if (itsLog) itsLog->ResetLogLevel();
    set_abort_req(&itsSessionData, false);
    itsSessionBuffer = new CPollSessionBuffer(itsLog.get(), Handle(), &itsSessionData);
    itsSessionBuffer->TakeNoResponseMessage();
    if (!itsSessionBuffer->BeginThread(ThreadGetSessionData)) {
        delete itsSessionBuffer;
        itsSessionBuffer = nullptr;
        itsState = Idle;
        ReportFailure(17, PollingSession);
    }
}

void CHubDoc::GetLoadData() {
    if (itsState != Idle || itsClosed) return;
    // Nothing is recorded before the session record is on the disk, and no
    // sample is dropped for want of disk space: a poll that could not
    // record its sample waits.
    if (const std::string why = CheckDataFileForPoll(); !why.empty()) {
        PollOutcome out;
        out.result = PollResult::NotStarted;
        out.text = why;
        out.time = static_cast<int32_t>(Now());
        FinishPoll(out);
        return;
    }
    itsState = PollingLoad;
    if (itsLog) itsLog->ResetLogLevel();
    set_abort_req(&itsSessionData, false);
    auto* buffer = new CHubLoadBuffer(itsLog.get(), Handle(), &itsSessionData);
    if (itsResyncPending) {
        buffer->itsResyncFirst = true;
        buffer->itsResync = itsResyncMoves;
    }
    buffer->TakeNoResponseMessage();
    itsLoadBuffer = buffer;
    itsLoadBuffer->itsLoadData.time = static_cast<int32_t>(Now());
    itsPollStart = std::chrono::steady_clock::now();
    if (!itsLoadBuffer->BeginThread(ThreadGetLoadData)) {
        delete itsLoadBuffer;
        itsLoadBuffer = nullptr;
        itsState = Idle;
        ReportFailure(17, PollingLoad);
    }
}

void CHubDoc::MovePorts() {
    if ((itsState != PollingLoad && itsState != Confirming) || itsClosed) return;
    if (itsSessionData.prohibit_moves) {
        // Moves could close a repeater loop on this hub: never carried out.
        LogSession(true, "Moves are prohibited on this hub; no port moved");
        RejectMoves("not made: moves are prohibited on this hub");
        itsState = Idle;
        return;
    }
    if (itsCurrentLoadCount == 0) {
        itsState = Idle;
        return;
    }
    itsState = Moving;
    if (itsLog) itsLog->ResetLogLevel();
    // The moves are recorded when their outcome is known (FinishMoves).
    itsMoveBuffer = new CHubMoveBuffer(itsLog.get(), Handle(), &itsSessionData, itsCurrentLoadData[0].get());
    itsMoveBuffer->TakeNoResponseMessage();
    if (!itsMoveBuffer->BeginThread(ThreadMovePorts)) {
        delete itsMoveBuffer;
        itsMoveBuffer = nullptr;
        itsState = Idle;
        RejectMoves("no worker could be started");
        ReportFailure(17, Moving);
    }
}

// ---- completion ----

void CHubDoc::OnThreadComplete() {
    switch (itsState) {
        case PollingSession:
            if (GetSessionComplete()) {
                GetLoadData();
                PostToView(WM_DOCUMENT_CHANGED, PollingSession);
            }
            break;
        case PollingLoad:
            GetLoadComplete();
            PostToView(WM_DOCUMENT_CHANGED, PollingLoad);
            break;
        case Moving:
            MovePortsComplete();
            PostToView(WM_DOCUMENT_CHANGED, Moving);
            break;
        default:
            // A completion for a worker already handled (the scheduler and the
            // worker both delivered): nothing is left to do.
            break;
    }
}

void CHubDoc::ReportFailure(uint32_t code, int worker, const std::string& cause) {
    const std::string text = FailureMessage(code, worker, itsTitle);
    // One box says both why the hub did not answer and what failed.
    const std::string shown = cause.empty() ? text : cause + "\n" + text;
    if (worker == PollingSession) {
        if (CLog* master = itsContext.masterLog) {
            master->ResetLogLevel();
            master->Logf(1, "%s", text.c_str());
        }
        itsCloseCode = code;
        CloseSelf();
        if (itsContext.failureBoxes) ShowBox(shown, kIconStop);
    } else {
        if (itsLog) {
            itsLog->ResetLogLevel();
            itsLog->Logf(1, "%s", text.c_str());
        }
        if (itsContext.failureBoxes && (!itsView || !itsView->ShowFailure(shown))) ShowBox(shown, kIconExclamation);
    }
}

bool CHubDoc::GetSessionComplete() {
    CPollSessionBuffer* buffer = itsSessionBuffer;
    const uint32_t code = buffer->GetExitCode();
    itsState = Idle;
    const bool again = itsRetrievingAgain;
    itsRetrievingAgain = false;
    if (code != 0) {
        itsSessionBuffer = nullptr;
        const std::string cause = buffer->NoResponseMessage();
        delete buffer;
        ReportFailure(code, PollingSession, cause);
        return false;
    }
    if (itsLog) itsLog->ResetLogLevel();
    LogSession(true, "Session data retrieval complete");
    bool warn = false;
    if (buffer->itsSessionData.prohibit_moves && !m_prohibitMovesWarning) {
        itsOperationalMode = Passive;
        m_prohibitMovesWarning = true;
        warn = true;
    }
    if (again) {
        const Session_Data before = itsSessionData;
        if (!SessionRetrievedAgain(before)) return false;
        if (warn)
            ShowBox("Multiple repeater thinwire connections detected. Moves have been disabled to "
                    "prevent repeater loops",
                    kIconInformation);
        return true;
    }
    SaveSession();
    if (warn)
        ShowBox("Multiple repeater thinwire connections detected. Moves have been disabled to "
                "prevent repeater loops",
                kIconInformation);
    return true;
}

void CHubDoc::GetLoadComplete() {
    auto* buffer = static_cast<CHubLoadBuffer*>(itsLoadBuffer);
    const uint32_t code = buffer->GetExitCode();
    PollOutcome out;
    out.time = buffer->itsLoadData.time;
    if (code != 0) {
        itsState = Idle;
        const std::string cause = buffer->NoResponseMessage();
        itsLoadBuffer = nullptr;
        delete buffer;
        out.result = code == 1 ? PollResult::Interrupted : PollResult::Failed;
        out.code = code;
        out.text = FailureMessage(code, PollingLoad, itsTitle);
        if (code >= 11 && code <= 13) itsNeedsRetrieval = true;
        out.needsRetrieval = itsNeedsRetrieval;
        // The outcome is told before the box, whose own loop lets later
        // polls finish while it is up.
        FinishPoll(out);
        ReportFailure(code, PollingLoad, cause);
        return;
    }
    if (itsLog) itsLog->ResetLogLevel();
    LogSession(true, "Load data retrieval complete");
    m_lastLoadTime = Now();
    if (buffer->itsResyncFirst) itsResyncPending = false;
    const Load_Reading reading = buffer->itsReading;
    out.ticks = reading.timed ? reading.min_ticks : 0;
    if (reading.restarted) {
        // Counters begun again from zero measure nothing over this
        // interval: they are the next reading's base, and no sample with
        // every load at 0 goes into the file or the charts.
        itsState = Idle;
        itsLoadBuffer = nullptr;
        delete buffer;
        out.result = PollResult::Restarted;
        if (reading.restarted == LOAD_HUB_RESTARTED) {
            // Its change counters began again too: not a module inserted
            // or removed (code 11), the same hub starting over.
            LogSessionDetail("The hub restarted since the previous reading (its change counters went back): no "
                             "sample stored; its counters are the base of the next reading.");
            out.text = "The hub restarted since the previous reading: no sample recorded";
        } else {
            LogSessionDetail("An agent restarted since the previous reading (its sysUpTime went back): no sample "
                             "stored; its counters are the base of the next reading.");
            out.text = "An agent of the hub restarted since the previous reading: no sample recorded";
        }
        FinishPoll(out);
        return;
    }
    SaveLoad();
    SelectLoad(GetLoadCount());
    out.sample = GetLoadCount();
    // A few hundredths of a second of counters are noise: shown and kept,
    // but nothing is recommended or moved on their account.
    if (reading.timed && reading.min_ticks < 100) {
        itsCurrentLoadFlags[0] |= kSampleTooShort;
        ClearMoves();
        LogSessionDetail("Sample %u spans %.2f s of the agent's time, under one second: too short to judge; no "
                         "moves recommended.",
                         out.sample, reading.min_ticks / 100.0);
        itsState = Idle;
        out.result = PollResult::TooShort;
        FinishPoll(out);
        return;
    }
    RecommendMoves();
    FinishPoll(out);
    if (itsOperationalMode == Passive) {
        itsState = Idle;
    } else if (CountMoves() > 0) {
        if (itsOperationalMode == Active)
            MovePorts();
        else
            ConfirmMoves();
    } else {
        LogSession(false, "No moves recommended");
        itsState = Idle;
    }
}

void CHubDoc::FinishPoll(PollOutcome outcome) {
    if (itsPollStart) {
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - *itsPollStart).count();
        itsPollStart.reset();
    }
    outcome.needsRetrieval = itsNeedsRetrieval;
    outcome.unwritten = GetUnwrittenCount();
    itsLastPoll = outcome;
    if (itsView) itsView->OnPollDone(itsLastPoll);
}

void CHubDoc::MovePortsComplete() {
    CThreadBuffer* buffer = itsMoveBuffer;
    const uint32_t code = buffer->GetExitCode();
    itsState = Idle;
    itsMoveBuffer = nullptr;
    if (itsLog) itsLog->ResetLogLevel();
    if (code == 0) LogSession(true, "Port moves complete");
    SelectLoad(GetLoadCount());
    FinishMoves(buffer, code);
    delete buffer;
}

MoveOutcome CHubDoc::DescribeMove(int slot, int port, int from, int to) const {
    MoveOutcome m;
    m.slot = slot;
    m.port = port;
    m.from = stored_seg(static_cast<uint8_t>(from));
    m.to = stored_seg(static_cast<uint8_t>(to));
    m.portName = stored_text(itsSessionData.module[slot].port[port].name);
    if (m.portName.empty()) m.portName = "Port " + std::to_string(port);
    if (m.from) m.fromName = stored_text(itsSessionData.seg[m.from].name);
    if (m.to) m.toName = stored_text(itsSessionData.seg[m.to].name);
    return m;
}

// What the move worker's run came to, move by move: told to the view,
// written into the history and into the sample the moves were taken from.
// A port the hub shows on its new segment is shown there in the sample
// (current and new segment swapped, as after a made move) and one that
// stayed loses its recommendation, so that sample, file, history and hub
// agree on where every port is.
void CHubDoc::FinishMoves(CThreadBuffer* base, uint32_t code) {
    const Move_Progress& progress = static_cast<CHubMoveBuffer*>(base)->itsProgress;
    MovesOutcome out;
    out.code = code;
    if (code != 0) out.text = FailureMessage(code, Moving, itsTitle);
    if (code >= 11 && code <= 13) itsNeedsRetrieval = true;
    out.needsRetrieval = itsNeedsRetrieval;
    Load_Data* load = itsCurrentLoadCount > 0 ? itsCurrentLoadData[0].get() : nullptr;
    if (load) {
        out.time = load->time;
        out.sample = itsLoadCount;
    }
    bool unsure = false;
    for (int i = 0; i < progress.count && i < MOVE_PROGRESS_MAX; ++i) {
        const Move_Entry& e = progress.move[i];
        if (e.slot < 1 || e.slot > MAX_SLOTS || e.port < 1 || e.port > MAX_PORTS) continue;
        MoveOutcome m = DescribeMove(e.slot, e.port, e.from_seg, e.to_seg);
        if (e.stage == MOVE_DONE) {
            m.result = MoveResult::Performed;
            m.hubSegment = m.to;
            m.readBack = e.read_back != 0;
        } else if (e.stage == MOVE_PENDING) {
            m.result = code == 1 ? MoveResult::Interrupted : MoveResult::NotAttempted;
            m.hubSegment = m.from;
        } else {
            m.result = code == 1 && e.stage == MOVE_CHECKING ? MoveResult::Interrupted : MoveResult::Failed;
            if (progress.resynced)
                m.hubSegment = stored_seg(e.hub_seg);
            else if (e.stage == MOVE_CHECKING)
                m.hubSegment = m.from;  // nothing was sent that changes the hub
            else if (e.stage == MOVE_SWITCHED)
                m.hubSegment = m.to;  // the switch was answered
            else
                unsure = true;  // read back before the next reading
        }
        out.moves.push_back(std::move(m));
    }
    std::sort(out.moves.begin(), out.moves.end(), [](const MoveOutcome& a, const MoveOutcome& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.port < b.port;
    });
    if (unsure && !simulated(itsSessionData)) {
        itsResyncPending = true;
        itsResyncMoves = progress;
    }
    if (load) {
        for (const MoveOutcome& m : out.moves) {
            Load_Port& lp = load->module[m.slot].port[m.port];
            if (m.hubSegment != 0 && m.hubSegment == m.to) {
                lp.curr_seg = static_cast<uint8_t>(m.to);
                lp.new_seg = static_cast<uint8_t>(m.from);
            } else {
                if (m.hubSegment != 0) lp.curr_seg = static_cast<uint8_t>(m.hubSegment);
                lp.new_seg = 0;
            }
        }
        itsCurrentLoadFlags[0] |= kSampleMovesMade;
        ResaveLoad();
    }
    RecordMoves(out);
    itsLastMoves = out;
    const bool report = code != 0 && !itsClosed;
    if (code != 0 && itsClosed && itsLog) itsLog->Logf(1, "%s", out.text.c_str());
    if (itsView) itsView->OnMovesDone(itsLastMoves);
    // After the view: the box's own loop lets later polls and moves in.
    if (report) ReportFailure(code, Moving, base->NoResponseMessage());
}

// Each move of an operation in the history, as it turned out; moves that
// were not made stay listed, marked.
void CHubDoc::RecordMoves(const MovesOutcome& outcome) {
    const std::time_t t = outcome.time;
    std::tm tm{};
    localtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%m/%d/%y %H:%M:%S", &tm);
    std::vector<std::vector<std::string>> rows;
    for (const MoveOutcome& m : outcome.moves) {
        auto move = std::make_unique<CMove>(when, m.slot, m.portName, m.fromName, m.toName, outcome.sample,
                                            itsFile.GetFileName());
        move->m_outcome = MoveHistoryOutcome(m, outcome.code, outcome.text);
        rows.push_back(MoveRowTexts(*move));
        m_movesList.push_back(std::move(move));
    }
    // On the disk before anyone is told of them.
    AppendHistory(rows);
}

void CHubDoc::RejectMoves(const char* why) {
    if (itsCurrentLoadCount == 0) return;
    MovesOutcome out;
    out.text = why;
    out.sample = itsLoadCount;
    out.time = itsCurrentLoadData[0]->time;
    const Load_Data* load = itsCurrentLoadData[0].get();
    for_each_participating_port(itsSessionData, [&](int slot, int port) {
        const Load_Port& lp = load->module[slot].port[port];
        if (lp.new_seg == 0) return;
        MoveOutcome m = DescribeMove(slot, port, lp.curr_seg, lp.new_seg);
        m.result = MoveResult::Rejected;
        m.hubSegment = m.from;
        out.moves.push_back(std::move(m));
    });
    ClearMoves();
    if (out.moves.empty()) return;
    out.needsRetrieval = itsNeedsRetrieval;
    itsLastMoves = out;
    if (itsView) itsView->OnMovesDone(itsLastMoves);
}

// ---- recommending, confirming, moves ----

void CHubDoc::RecommendMoves() {
    CLog* previous = CLog::GetThreadLog();
    CLog::SetCurrentThreadLog(itsLog.get());
    ClearMoves();
    logf_timestamp("Recommending port moves");
    log_down();
    if (itsCurrentLoadCount > 0) {
        Load_Data* list[kMaxCurrentLoads + 1] = {};
        for (uint32_t k = 0; k < itsCurrentLoadCount; ++k) list[k + 1] = itsCurrentLoadData[k].get();
        if (IsSimulated())
            test_recommend_moves(&itsSessionData, list, static_cast<unsigned char>(itsCurrentLoadCount));
        else
            recommend_moves(&itsSessionData, list, static_cast<unsigned char>(itsCurrentLoadCount));
    }
    log_up();
    CLog::SetCurrentThreadLog(previous);
}

int CHubDoc::CountMoves() {
    if (itsCurrentLoadCount == 0) return 0;
    int n = 0;
    const Load_Data* load = itsCurrentLoadData[0].get();
    for_each_participating_port(itsSessionData, [&](int slot, int port) {
        if (load->module[slot].port[port].new_seg != 0) ++n;
    });
    return n;
}

void CHubDoc::ClearMoves() {
    if (itsCurrentLoadCount == 0) return;
    Load_Data* load = itsCurrentLoadData[0].get();
    for_each_participating_port(itsSessionData,
                                [&](int slot, int port) { load->module[slot].port[port].new_seg = 0; });
}

void CHubDoc::ConfirmMoves() {
    itsState = Confirming;
    if (itsLog) itsLog->ResetLogLevel();
    if (itsView) itsView->OnConfirmMoves();
}

void CHubDoc::OnConfirmMovesResponse(int accepted) {
    if (itsState != Confirming) return;
    if (accepted == 1) {
        LogSession(true, "User accepted port moves");
        MovePorts();
    } else {
        LogSession(true, "User rejected port moves");
        itsState = Idle;
        RejectMoves("rejected by the operator");
    }
    if (itsView) itsView->OnConfirmClosed();
}

void CHubDoc::ConfirmTimedOut() {
    if (itsState != Confirming) return;
    LogSession(true, "User rejected port moves");
    LogSessionDetail("The confirmation was not answered within the polling interval.");
    itsState = Idle;
    RejectMoves("rejected by time-out");
    if (itsView) itsView->OnConfirmClosed();
}

void CHubDoc::AddMoves(Session_Data* session, Load_Data* load) {
    const std::time_t t = load->time;
    std::tm tm{};
    localtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%m/%d/%y %H:%M:%S", &tm);
    // The moves come from the newest sample, whatever the operator looks at.
    const uint32_t number = itsLoadCount;
    for_each_participating_port(*session, [&](int slot, int port) {
        const Load_Port& lp = load->module[slot].port[port];
        if (lp.new_seg == 0) return;
        std::string portName = stored_text(session->module[slot].port[port].name);
        if (portName.empty()) portName = "Port " + std::to_string(port);
        const int cur = stored_seg(lp.curr_seg), nxt = stored_seg(lp.new_seg);
        m_movesList.push_back(std::make_unique<CMove>(
            when, slot, portName, cur ? stored_text(session->seg[cur].name) : std::string(),
            nxt ? stored_text(session->seg[nxt].name) : std::string(), number,
            itsFile.GetFileName()));
    });
}

void CHubDoc::InterruptSNMP() {
    if (itsState == Confirming) {
        // The open confirmation ends as a rejection before the document goes.
        LogSession(true, "User rejected port moves");
        RejectMoves("rejected: the session was interrupted");
        if (itsView) itsView->OnConfirmClosed();
    }
    if (itsState == PollingSession && itsSessionBuffer) {
        set_abort_req(&itsSessionBuffer->itsSessionData, true);
        itsSessionBuffer->RequestThreadAbort();
        if (itsView) itsView->OnDocumentChanged(AbortingPollingSession);
    } else {
        set_abort_req(&itsSessionData, true);
        if (itsLoadBuffer) {
            itsLoadBuffer->RequestThreadAbort();
            if (itsView) itsView->OnDocumentChanged(AbortingPollingLoad);
        }
        if (itsMoveBuffer) {
            itsMoveBuffer->RequestThreadAbort();
            if (itsView) itsView->OnDocumentChanged(AbortingMoving);
        }
    }
    itsState = Idle;
    if (itsLog) itsLog->ResetLogLevel();
    // Every worker still running holds the session log as its current log,
    // and the load and move workers hold pointers into this document: the
    // document lives on (CanDestroy) until each has ended, and frees their
    // buffers then.
    if (itsSessionBuffer) itsAbandoned.push_back({itsSessionBuffer, PollingSession, false});
    itsSessionBuffer = nullptr;
    if (itsLoadBuffer) itsAbandoned.push_back({itsLoadBuffer, PollingLoad, false});
    if (itsMoveBuffer) itsAbandoned.push_back({itsMoveBuffer, Moving, false});
    itsLoadBuffer = nullptr;
    itsMoveBuffer = nullptr;
    CloseSelf();
}

void CHubDoc::RetrieveAgain() {
    if (itsState != Idle || itsClosed || itsOldDataFlag || !itsSessionValidFlag) return;
    LogSession(true, "Retrieving the configuration again");
    itsRetrievingAgain = true;
    GetSessionData();
}

// The configuration retrieved again replaces the session's: the stored
// choices are merged in, the differences logged and told, and the change
// counters read with it are the new expectations. A configuration whose
// participants changed starts a new data file, since the session record at
// the head of the current one describes its samples.
bool CHubDoc::SessionRetrievedAgain(const Session_Data& before) {
    std::memcpy(&itsSessionData, &itsSessionBuffer->itsSessionData, sizeof itsSessionData);
    delete itsSessionBuffer;
    itsSessionBuffer = nullptr;
    FilterSessionData();
    itsNeedsRetrieval = false;
    itsResyncPending = false;
    const std::vector<std::string> differences = ConfigDifferences(before, itsSessionData);
    if (differences.empty()) LogSessionDetail("The configuration is as before.");
    for (const std::string& d : differences) LogSessionDetail("%s", d.c_str());
    if (!differences.empty()) {
        // The samples in memory describe the old configuration; any the old
        // file could not take yet are lost with it, and counted.
        WritePendingLoads();
        itsLostSamples += static_cast<uint32_t>(itsUnwritten.size());
        for (auto& l : itsCurrentLoadData) l.reset();
        for (auto& f : itsCurrentLoadFlags) f = 0;
        itsCurrentLoadCount = 0;
        itsCurrentLoad = 0;
        itsViewLoad = nullptr;
        itsFileLoad = 0;
        itsLoadCount = 0;
        itsSavedCount = 0;
        SplitFile();
    }
    if (itsView) itsView->OnRetrieved(differences);
    return true;
}

// The modes change from the view's commands and from the agent list's
// buttons alike: the view is told either way, so that its state line, icon,
// countdown and check marks follow at once rather than at the next poll.
void CHubDoc::SetPollingMode(PollingModeType mode) {
    itsPollingMode = mode;
    LogSession(true, mode == Automatic ? "Automatic polling selected" : "Manual polling selected");
    PostToView(WM_DOCUMENT_CHANGED, Idle);
}

void CHubDoc::SetOperationalMode(OperationalModeType mode) {
    if (mode == Active && itsSessionData.prohibit_moves) {
        itsOperationalMode = Passive;
        LogSession(true, "Passive mode selected");
        PostToView(WM_DOCUMENT_CHANGED, Idle);
        ShowBox("Multiple repeater thinwire connections detected. Moves have been disabled to "
                "prevent repeater loops",
                kIconInformation);
        return;
    }
    itsOperationalMode = mode;
    LogSession(true, mode == Active    ? "Active mode selected"
                     : mode == Confirm ? "Confirm mode selected"
                                       : "Passive mode selected");
    PostToView(WM_DOCUMENT_CHANGED, Idle);
}

// ---- validation and filtering ----

bool CHubDoc::IsValidConfig(const std::string& name) {
    Agent_Config* cfg = itsContext.agents ? itsContext.agents->FindAgentByName(name) : nullptr;
    if (!cfg) return false;
    const std::string text = ValidateConfigText(cfg->config, name);
    if (text.empty()) return true;
    ShowBox(text, kIconStop);
    return false;
}

void CHubDoc::FilterSessionData() {
    Agent_Config* cfg = StoredConfig();
    if (!cfg) return;
    const Session_Data& stored = cfg->config;
    // Said rather than silently ignored: a choice the hub cannot honour.
    const std::vector<std::string> notOffered = ChosenSegmentsNotOffered(stored, itsSessionData);
    std::vector<std::string> excluded;
    MergeStoredChoices(&itsSessionData, stored, &excluded);
    if (!notOffered.empty()) {
        const std::string text = SegmentsNotOfferedText(notOffered);
        for (const std::string& name : notOffered)
            LogSession(true, "%s", SegmentsNotOfferedText({name}).c_str());
        excluded.push_back(text);
    }
    for (const std::string& text : excluded) ShowBox(text, kIconExclamation);
}

// ---- accessors ----

bool CHubDoc::CheckThresholds() {
    const Metrics& m = itsSessionData.metrics;
    if (bad_threshold(m.lanHighUtil) || bad_threshold(m.lanLowUtil) || bad_threshold(m.portHighLoad) ||
        bad_threshold(m.portLowLoad) || m.portLowLoad > m.portHighLoad) {
        // Shown once per document: every accessor asks, and a box per
        // accessor call would bury the operator.
        if (!itsInvalidSessionShown) {
            itsInvalidSessionShown = true;
            ShowBox("Invalid session\n", kIconExclamation);
        }
        return false;
    }
    return true;
}

bool CHubDoc::IsSessionValid() { return CheckThresholds() && itsSessionValidFlag; }

bool CHubDoc::IsSegmentValid(int seg) { return IsSessionValid() && seg >= 1 && seg <= MAX_SEGS; }
bool CHubDoc::IsSegmentLoadValid(int seg) {
    return IsLoadValid() && IsSegmentValid(seg) && itsSessionData.seg[seg].state != LB_BAD;
}
bool CHubDoc::IsSlotValid(int slot) { return IsSessionValid() && slot >= 1 && slot <= MAX_SLOTS; }
bool CHubDoc::IsSlotLoadValid(int slot) {
    return IsLoadValid() && IsSlotValid(slot) && itsSessionData.module[slot].state != LB_BAD;
}
bool CHubDoc::IsPortValid(int slot, int port) {
    return IsSlotValid(slot) && port >= 1 && port <= stored_num_ports(itsSessionData.module[slot]);
}
bool CHubDoc::IsPortLoadValid(int slot, int port) {
    return IsPortValid(slot, port) && IsSlotLoadValid(slot) &&
           itsSessionData.module[slot].port[port].state != LB_BAD;
}

static bool seg_ok(int seg) { return seg >= 1 && seg <= MAX_SEGS; }
static bool slot_ok(int slot) { return slot >= 1 && slot <= MAX_SLOTS; }
static bool port_ok(int port) { return port >= 1 && port <= MAX_PORTS; }

std::string CHubDoc::GetSegmentName(int seg) const {
    return seg_ok(seg) ? stored_text(itsSessionData.seg[seg].name) : std::string();
}
State CHubDoc::GetSegmentState(int seg) const { return seg_ok(seg) ? itsSessionData.seg[seg].state : UNDEF; }
float CHubDoc::GetSegmentLoad(int seg) const {
    return itsViewLoad && seg_ok(seg) ? itsViewLoad->seg[seg].load : 0.0f;
}
uint8_t CHubDoc::GetModuleType(int slot) const { return slot_ok(slot) ? itsSessionData.module[slot].mod_type : 0; }
std::string CHubDoc::GetSlotName(int slot) const { return module_name(GetModuleType(slot)); }
State CHubDoc::GetSlotState(int slot) const { return slot_ok(slot) ? itsSessionData.module[slot].state : UNDEF; }
int CHubDoc::GetSlotNumPorts(int slot) const {
    return slot_ok(slot) ? stored_num_ports(itsSessionData.module[slot]) : 0;
}
std::string CHubDoc::GetPortName(int slot, int port) const {
    return slot_ok(slot) && port_ok(port) ? stored_text(itsSessionData.module[slot].port[port].name)
                                          : std::string();
}
State CHubDoc::GetPortState(int slot, int port) const {
    return slot_ok(slot) && port_ok(port) ? itsSessionData.module[slot].port[port].state : UNDEF;
}
float CHubDoc::GetPortLoad(int slot, int port) const {
    return itsViewLoad && slot_ok(slot) && port_ok(port) ? itsViewLoad->module[slot].port[port].load : 0.0f;
}
int CHubDoc::GetPortCurSegment(int slot, int port) const {
    return itsViewLoad && slot_ok(slot) && port_ok(port)
               ? stored_seg(itsViewLoad->module[slot].port[port].curr_seg)
               : 0;
}
int CHubDoc::GetPortNewSegment(int slot, int port) const {
    return itsViewLoad && slot_ok(slot) && port_ok(port)
               ? stored_seg(itsViewLoad->module[slot].port[port].new_seg)
               : 0;
}

bool CHubDoc::IsSelectedSampleTooShort() const {
    return itsViewLoad && !itsOldDataFlag && itsFileLoad == 0 && itsCurrentLoad < itsCurrentLoadCount &&
           (itsCurrentLoadFlags[itsCurrentLoad] & kSampleTooShort) != 0;
}

SampleMoves CHubDoc::GetSelectedSampleMoves() const {
    if (itsOldDataFlag) {
        // Samples are written before their recommendations and rewritten
        // only after moves, so a stored new segment is a made move, except
        // in the samples a daily split copied from memory into a new file:
        // those were taken before the file was made and may carry a
        // passive session's recommendations.
        if (!itsViewLoad || itsFileTimeStamp == 0 || itsViewLoad->time < itsFileTimeStamp)
            return SampleMoves::Unknown;
        return SampleMoves::Made;
    }
    if (itsFileLoad > 0) return SampleMoves::Made;
    return itsCurrentLoad < itsCurrentLoadCount && (itsCurrentLoadFlags[itsCurrentLoad] & kSampleMovesMade)
               ? SampleMoves::Made
               : SampleMoves::Recommended;
}

uint32_t CHubDoc::WhichLoadSelected() const {
    if (itsFileLoad > 0) return itsFileLoad;
    return itsLoadCount - itsCurrentLoad;
}

void CHubDoc::SelectLoad(int64_t n) {
    if (itsLoadCount == 0) return;
    if (n > itsLoadCount) n = itsLoadCount;
    if (n < 1) n = 1;
    const uint32_t k = static_cast<uint32_t>(n);
    if (itsOldDataFlag || itsLoadCount - itsCurrentLoadCount >= k) {
        // From the file, or from the samples still waiting for it.
        if (!ReadLoad(k, &itsFileLoadData)) return;
        itsFileLoad = k;
        itsViewLoad = &itsFileLoadData;
    } else {
        itsFileLoad = 0;
        itsCurrentLoad = itsLoadCount - k;
        itsViewLoad = itsCurrentLoadData[itsCurrentLoad].get();
    }
}

bool CHubDoc::IsLatestLoadSelected() const {
    if (itsOldDataFlag) return itsFileLoad == itsLoadCount;
    return itsFileLoad == 0 && itsCurrentLoad == 0;
}

bool CHubDoc::IsOldestLoadSelected() const {
    if (itsOldDataFlag) return itsFileLoad == 1;
    return itsFileLoad == 1 || (itsFileLoad == 0 && itsCurrentLoad + 1 == itsLoadCount);
}

uint32_t CHubDoc::GetSkipDistance() const {
    const uint32_t c = itsLoadCount;
    if (c <= 20) return 2;
    if (c <= 100) return c / 10;
    if (c <= 500) return c / 20;
    if (c <= 1000) return 25;
    return 50;
}
