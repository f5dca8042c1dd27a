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
#include "session/AgentListDoc.h"
#include "session/Export.h"
#include "session/FilePurge.h"
#include "session/HubDocText.h"
#include "session/RecordText.h"
#include "session/Scheduler.h"
#include "session/SegmentOffer.h"
#include "sim/AgentData.h"
#include "worker/ThreadBuffer.h"
#include "worker/messages.h"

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
    auto* buffer = static_cast<CPollLoadBuffer*>(base);
    logf_timestamp("Retrieving load data");
    log_down();
    if (simulated(*buffer->itsSessionData))
        test_get_load_data(buffer->itsSessionData, &buffer->itsLoadData);
    else
        get_load_data(buffer->itsSessionData, &buffer->itsLoadData, 1);
    log_up();
    buffer->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
}

void ThreadMovePorts(CThreadBuffer* base) {
    auto* buffer = static_cast<CMovePortsBuffer*>(base);
    logf_timestamp("Moving ports");
    log_down();
    if (simulated(*buffer->itsSessionData))
        test_perform_moves(buffer->itsSessionData, buffer->itsLoadData);
    else
        perform_moves(buffer->itsSessionData, buffer->itsLoadData);
    log_up();
    buffer->EndThread(0, WM_COMMAND, ID_THREAD_COMPLETE, 0);
}

bool bad_threshold(float v) { return !(v > 0.0f) || std::isnan(v); }

}  // namespace

CHubDoc::CHubDoc(HubDocContext context) : itsContext(std::move(context)) {
    if (!itsContext.clock) itsContext.clock = [] { return std::time(nullptr); };
    itsSessionData.settings.polling_interval = 60;
    m_lastTime = Now();
}

CHubDoc::~CHubDoc() {
    m_pScheduler.reset();
    // Buffers whose workers have ended are ours to free; CanDestroy() holds
    // whenever the owner destroys the document.
    for (CThreadBuffer* b : itsAbandoned) delete b;
    delete itsSessionBuffer;
    delete itsLoadBuffer;
    delete itsMoveBuffer;
    if (itsLog) {
        itsLog->CloseLogDocument();
        itsLog->AllowClose();
    }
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
    char text[CLog::kMaxEntryChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    itsLog->AddLogEntry(text, stamp ? 1 : 0);
}

Agent_Config* CHubDoc::StoredConfig() {
    Agent_Config* cfg = itsContext.agents ? itsContext.agents->FindAgentByName(itsTitle) : nullptr;
    // The agent may have been removed or renamed while the session ran:
    // the configuration validated at opening stands in for it.
    return cfg ? cfg : itsOpenedConfig.get();
}

// ---- lifecycle ----

bool CHubDoc::OnNewDocument(const std::string& name) {
    if (!itsContext.agents) return false;
    Agent_Config* cfg = itsContext.agents->FindAgentByName(name);
    // A name not in the list opens nothing (a New with nothing chosen).
    if (!cfg) return false;
    itsTitle = name;
    if (!IsValidConfig(name)) return false;
    itsOpenedConfig = std::make_unique<Agent_Config>(*cfg);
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

    m_pScheduler = std::make_unique<CScheduler>(this);

    if (!IsSimulated()) {
        Agent& a = itsSessionData.agent;
        if (!snmp_open(&a.snmp_state, a.ip_addr, a.timeout, a.retries)) {
            ShowBox("Cannot open the SNMP endpoint for agent \"" + name + "\"", kIconStop);
            return false;
        }
        itsSnmpFlag = true;
    }

    itsLog = std::make_unique<CLog>(name + " Log", name + " ");
    itsLog->OpenLogDocument();
    itsLog->SetDiscardLevel(2);

    if (!CreateDataFile()) {
        ShowBox(itsFile.GetLastError(), kIconExclamation);
        return false;
    }
    LogSession(true, "Starting data file \"%s\"", itsFile.GetFileName().c_str());
    GetSessionData();
    return true;
}

bool CHubDoc::CreateDataFile() {
    itsFileTimeStamp = Now();
    return itsFile.CreateNew(itsContext.dataDirectory, itsTitle, &itsFileTimeStamp);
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
    itsLoadCount = itsSavedCount = itsFile.CountLoads();
    if (itsLoadCount == 0) {
        ShowBox("The data file does not contain any load data.", kIconExclamation);
        return false;
    }
    SelectLoad(1);
    if (itsView) {
        itsView->OnDocumentChanged(PollingSession);
        itsView->OnDocumentChanged(PollingLoad);
    }
    return true;
}

bool CHubDoc::OnSaveDocument(const std::string& path) {
    if (!IsLoadValid()) {
        ShowBox("There is no sample to export.", kIconExclamation);
        return false;
    }
    std::string error;
    const bool ok = ExportSamples(
        itsSessionData, itsLoadCount,
        LoadBlockReader([this](uint32_t first, uint32_t count, Load_Data* out) { return ReadLoads(first, count, out); }),
        path, &error);
    SelectLoad(itsLoadCount);
    if (!ok) ShowBox(error, kIconExclamation);
    return ok;
}

bool CHubDoc::CanDestroy() const {
    for (CThreadBuffer* b : itsAbandoned)
        if (b->GetExitCode() == THREAD_STILL_ACTIVE) return false;
    for (CThreadBuffer* b : {static_cast<CThreadBuffer*>(itsLoadBuffer),
                             static_cast<CThreadBuffer*>(itsMoveBuffer)})
        if (b && b->GetExitCode() == THREAD_STILL_ACTIVE) return false;
    return true;
}

void CHubDoc::CloseSelf() {
    itsClosed = true;
    m_pScheduler.reset();
    if (itsView) itsView->OnDocumentClosed();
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
    itsState = PollingLoad;
    if (itsLog) itsLog->ResetLogLevel();
    set_abort_req(&itsSessionData, false);
    itsLoadBuffer = new CPollLoadBuffer(itsLog.get(), Handle(), &itsSessionData);
    itsLoadBuffer->TakeNoResponseMessage();
    itsLoadBuffer->itsLoadData.time = static_cast<int32_t>(Now());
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
        ClearMoves();
        itsState = Idle;
        return;
    }
    if (itsCurrentLoadCount == 0) {
        itsState = Idle;
        return;
    }
    itsState = Moving;
    if (itsLog) itsLog->ResetLogLevel();
    itsMoveBuffer = new CMovePortsBuffer(itsLog.get(), Handle(), &itsSessionData,
                                         itsCurrentLoadData[0].get());
    itsMoveBuffer->TakeNoResponseMessage();
    if (!itsMoveBuffer->BeginThread(ThreadMovePorts)) {
        delete itsMoveBuffer;
        itsMoveBuffer = nullptr;
        itsState = Idle;
        ReportFailure(17, Moving);
        return;
    }
    AddMoves(&itsSessionData, itsCurrentLoadData[0].get());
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
        CloseSelf();
        ShowBox(shown, kIconStop);
    } else {
        if (itsLog) {
            itsLog->ResetLogLevel();
            itsLog->Logf(1, "%s", text.c_str());
        }
        if (!itsView || !itsView->ShowFailure(shown)) ShowBox(shown, kIconExclamation);
    }
}

bool CHubDoc::GetSessionComplete() {
    CPollSessionBuffer* buffer = itsSessionBuffer;
    const uint32_t code = buffer->GetExitCode();
    itsState = Idle;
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
    SaveSession();
    if (warn)
        ShowBox("Multiple repeater thinwire connections detected. Moves have been disabled to "
                "prevent repeater loops",
                kIconInformation);
    return true;
}

void CHubDoc::GetLoadComplete() {
    const uint32_t code = itsLoadBuffer->GetExitCode();
    if (code != 0) {
        itsState = Idle;
        const std::string cause = itsLoadBuffer->NoResponseMessage();
        delete itsLoadBuffer;
        itsLoadBuffer = nullptr;
        ReportFailure(code, PollingLoad, cause);
        return;
    }
    if (itsLog) itsLog->ResetLogLevel();
    LogSession(true, "Load data retrieval complete");
    m_lastLoadTime = Now();
    SaveLoad();
    SelectLoad(GetLoadCount());
    RecommendMoves();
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

void CHubDoc::MovePortsComplete() {
    const uint32_t code = itsMoveBuffer->GetExitCode();
    const std::string cause = itsMoveBuffer->NoResponseMessage();
    itsState = Idle;
    delete itsMoveBuffer;
    itsMoveBuffer = nullptr;
    if (code != 0) {
        ReportFailure(code, Moving, cause);
        return;
    }
    if (itsLog) itsLog->ResetLogLevel();
    LogSession(true, "Port moves complete");
    SelectLoad(GetLoadCount());
    if (itsCurrentLoadCount == 0) return;
    Load_Data* load = itsCurrentLoadData[0].get();
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = itsSessionData.module[slot];
        if (m.state != LB_OK) continue;
        for (int port = 1; port <= stored_num_ports(m); ++port) {
            if (m.port[port].state != LB_OK) continue;
            Load_Port& lp = load->module[slot].port[port];
            if (lp.new_seg == 0) continue;
            std::swap(lp.curr_seg, lp.new_seg);
        }
    }
    ResaveLoad();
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

template <typename F>
static void for_each_participating_port(const Session_Data& s, F&& f) {
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = s.module[slot];
        if (m.state != LB_OK) continue;
        for (int port = 1; port <= stored_num_ports(m); ++port)
            if (m.port[port].state == LB_OK) f(slot, port);
    }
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
        ClearMoves();
    }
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
        ClearMoves();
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
    if (itsSessionBuffer) itsAbandoned.push_back(itsSessionBuffer);
    itsSessionBuffer = nullptr;
    if (itsLoadBuffer) itsAbandoned.push_back(itsLoadBuffer);
    if (itsMoveBuffer) itsAbandoned.push_back(itsMoveBuffer);
    itsLoadBuffer = nullptr;
    itsMoveBuffer = nullptr;
    CloseSelf();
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
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        Hub_Segment& s = itsSessionData.seg[seg];
        // Only segments that can take part are matched: an absent segment
        // has an empty name like every absent stored one.
        if (s.state != LB_OK) continue;
        s.state = EXCLUDED;
        const std::string name = stored_text(s.name);
        if (name.empty()) continue;
        for (int k = 1; k <= MAX_SEGS; ++k) {
            if (stored_text(stored.seg[k].name) != name) continue;
            if (stored.seg[k].state == LB_OK) s.state = LB_OK;
            break;
        }
    }
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        Hub_Module& m = itsSessionData.module[slot];
        if (m.state != LB_OK) continue;
        const Hub_Module& sm = stored.module[slot];
        m.state = (sm.state == LB_OK || sm.state == EXCLUDED) ? sm.state : EXCLUDED;
        if (m.state != LB_OK) continue;
        if (sm.num_ports == m.num_ports && sm.mod_type == m.mod_type) {
            for (int port = 1; port <= stored_num_ports(m); ++port) {
                const State st = sm.port[port].state;
                if (m.port[port].state == LB_OK) m.port[port].state = st == LB_OK ? LB_OK : EXCLUDED;
            }
        } else {
            m.state = EXCLUDED;
            char text[96];
            std::snprintf(text, sizeof text, "Module in slot %d does not match configuration, excluding.",
                          slot);
            excluded.push_back(text);
        }
    }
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

uint32_t CHubDoc::WhichLoadSelected() const {
    if (itsFileLoad > 0) return itsFileLoad;
    return itsLoadCount - itsCurrentLoad;
}

bool CHubDoc::ReadLoad(uint32_t n, Load_Data* out) const {
    if (n < 1 || n > itsLoadCount) return false;
    if (!itsOldDataFlag && itsLoadCount - itsCurrentLoadCount < n) {
        *out = *itsCurrentLoadData[itsLoadCount - n];
        return true;
    }
    return itsFile.ReadLoad(n, out);
}

// Samples from the file in one read, the newest ones from memory as
// ReadLoad takes them.
uint32_t CHubDoc::ReadLoads(uint32_t first, uint32_t count, Load_Data* out) const {
    if (first < 1 || first > itsLoadCount) return 0;
    count = std::min(count, itsLoadCount - first + 1);
    const uint32_t in_file = itsOldDataFlag ? itsLoadCount : itsLoadCount - itsCurrentLoadCount;
    uint32_t got = 0;
    if (first <= in_file) {
        const uint32_t want = std::min(count, in_file - first + 1);
        got = itsFile.ReadLoads(first, want, out);
        if (got < want) return got;
    }
    while (got < count && ReadLoad(first + got, out + got)) ++got;
    return got;
}

void CHubDoc::SelectLoad(int64_t n) {
    if (itsLoadCount == 0) return;
    if (n > itsLoadCount) n = itsLoadCount;
    if (n < 1) n = 1;
    const uint32_t k = static_cast<uint32_t>(n);
    if (itsOldDataFlag || itsLoadCount - itsCurrentLoadCount >= k) {
        if (!itsFile.ReadLoad(k, &itsFileLoadData)) return;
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

// ---- data file ----

void CHubDoc::SaveSession() {
    std::memcpy(&itsSessionData, &itsSessionBuffer->itsSessionData, sizeof itsSessionData);
    delete itsSessionBuffer;
    itsSessionBuffer = nullptr;
    itsSessionValidFlag = true;
    FilterSessionData();
    if (!itsFile.WriteSession(itsSessionData)) ShowBox(itsFile.GetLastError(), kIconExclamation);
}

void CHubDoc::SaveLoad() {
    auto sample = std::make_unique<Load_Data>(itsLoadBuffer->itsLoadData);
    delete itsLoadBuffer;
    itsLoadBuffer = nullptr;
    if (itsCurrentLoadCount < kMaxCurrentLoads) ++itsCurrentLoadCount;
    for (uint32_t k = itsCurrentLoadCount - 1; k > 0; --k) itsCurrentLoadData[k] = std::move(itsCurrentLoadData[k - 1]);
    for_each_participating_port(itsSessionData, [&](int slot, int port) {
        Load_Port& lp = sample->module[slot].port[port];
        if (lp.new_seg != 0 && (lp.new_seg > MAX_SEGS || itsSessionData.seg[lp.new_seg].state != LB_OK))
            lp.new_seg = 0;
    });
    itsCurrentLoadData[0] = std::move(sample);
    ++itsLoadCount;
    ++itsSamplesTaken;
    WritePendingLoads();
    if (IsFileReadyToSplit()) SplitFile();
}

// Writes every sample the file still lacks. Samples that a failure kept in
// memory are written at the next chance; one that has dropped out of memory
// meanwhile is lost, and said so.
bool CHubDoc::WritePendingLoads() {
    if (!itsFile.IsOpen()) {
        // A failed split left no file: try again to start one.
        SplitFile();
        return itsFile.IsOpen();
    }
    while (itsSavedCount < itsLoadCount) {
        const uint32_t n = itsSavedCount + 1;
        if (itsLoadCount - itsCurrentLoadCount >= n) {
            LogSession(true, "Sample %u could not be kept for the data file", n);
            ++itsSavedCount;
            continue;
        }
        if (!itsFile.AppendLoad(*itsCurrentLoadData[itsLoadCount - n])) {
            if (!itsFileErrorShown) {
                itsFileErrorShown = true;
                LogSession(true, "%s", itsFile.GetLastError().c_str());
                ShowBox(itsFile.GetLastError(), kIconExclamation);
            }
            return false;
        }
        ++itsSavedCount;
    }
    itsFileErrorShown = false;
    return true;
}

void CHubDoc::ResaveLoad() {
    if (itsCurrentLoadCount == 0 || itsSavedCount < itsLoadCount) return;
    if (!itsFile.RewriteLoad(itsLoadCount, *itsCurrentLoadData[0]))
        ShowBox(itsFile.GetLastError(), kIconExclamation);
}

bool CHubDoc::IsFileReadyToSplit() {
    const std::time_t now = Now();
    std::tm a{}, b{};
    localtime_r(&now, &a);
    localtime_r(&m_lastTime, &b);
    const bool split = a.tm_mday != b.tm_mday;
    if (split && itsContext.agents) {
        const int days = itsSessionData.metrics.filePurgeInterval;
        const std::string pattern = std::string(" ") + fileSearchPattern;
        itsContext.agents->PurgeAgentFiles(days, itsTitle, pattern, "dat", false);
        itsContext.agents->PurgeAgentFiles(days, itsTitle, pattern, "log", false);
    }
    m_lastTime = now;
    return split;
}

void CHubDoc::SplitFile() {
    const std::string oldName = itsFile.GetFileName();
    itsFile.Close();
    if (!CreateDataFile()) {
        if (!itsFileErrorShown) {
            itsFileErrorShown = true;
            LogSession(true, "%s", itsFile.GetLastError().c_str());
            ShowBox("Error splitting file", kIconExclamation);
        }
        return;
    }
    itsFileErrorShown = false;
    if (itsLog) itsLog->ResetLogLevel();
    LogSession(true, "Switching to data file \"%s\"", itsFile.GetFileName().c_str());
    if (itsLog) itsLog->IncLogLevel();
    LogSession(false, "Old data file: \"%s\"", oldName.c_str());
    LogSession(false, "Saving last %d entries to new file", static_cast<int>(itsCurrentLoadCount));
    if (itsLog) itsLog->ResetLogLevel();
    bool ok = itsFile.WriteSession(itsSessionData);
    for (uint32_t k = itsCurrentLoadCount; ok && k > 0; --k) ok = itsFile.AppendLoad(*itsCurrentLoadData[k - 1]);
    itsLoadCount = itsCurrentLoadCount;
    itsSavedCount = ok ? itsLoadCount : 0;
    if (!ok) ShowBox(itsFile.GetLastError(), kIconExclamation);
    if (itsFileLoad > 0) SelectLoad(itsLoadCount);
}
