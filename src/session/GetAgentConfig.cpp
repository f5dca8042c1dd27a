/*
 * Runs one configuration retrieval on a worker thread and reports its end on the window thread.
 * Start copies nothing more but builds the session buffer over the agent record copied at
 * construction, then starts the worker and a one-second watch. A worker that finishes posts
 * WM_THREAD_COMPLETE, which OnMessage hands to OnThreadComplete. A worker ending with a nonzero
 * code is caught by OnTimer, which posts that message itself. Every end passes through Finish,
 * which sets the result before calling onDone. On Ok the buffer stays alive, so that
 * GetSessionData can hand out its session.
 */
#include "session/GetAgentConfig.h"

#include <chrono>
#include <cstring>

#include "log/Log.h"
#include "mgmt/hub_ops.h"
#include "mgmt/snmp/snmp.h"
#include "platform/MessageBox.h"
#include "session/HubDocText.h"
#include "session/SegmentOffer.h"
#include "sim/AgentData.h"
#include "worker/ThreadBuffer.h"
#include "worker/messages.h"

CGetAgentConfig::CGetAgentConfig(std::string name, const Session_Data* agent, CLog* masterLog)
    : itsName(std::move(name)), itsMasterLog(masterLog) {
    // The caller's record is copied here, so it may change or go once this object exists.
    std::memcpy(&itsAgent, agent, sizeof itsAgent);
}

CGetAgentConfig::~CGetAgentConfig() {
    itsTimer.Stop();
    if (itsSessionBuffer) {
        // A retrieval still running when its dialog goes: the worker frees
        // its buffer when it ends.
        if (itsSessionBuffer->GetExitCode() == THREAD_STILL_ACTIVE) {
            set_abort_req(&itsSessionBuffer->itsSessionData, true);
            itsSessionBuffer->RequestThreadAbort();
            itsSessionBuffer->AbortThread();
        } else {
            // A worker that has ended leaves its buffer here, including the one kept after Ok.
            delete itsSessionBuffer;
        }
    }
}

void CGetAgentConfig::ThreadGetConfig(CPollSessionBuffer* buffer) {
    Session_Data* s = &buffer->itsSessionData;
    if (is_simulated_agent(s)) {
        test_get_hub_data(s);
    } else {
        Agent& a = s->agent;
        snmp_open(&a.snmp_state, a.ip_addr, a.timeout, a.retries);
        try {
            get_hub_data(s);
        } catch (...) {
            // The state opened above is closed on every way out.
            snmp_close(&a.snmp_state);
            throw;
        }
        snmp_close(&a.snmp_state);
    }
    // These fixed thresholds are set after the retrieval, so they are what the new agent starts
    // with.
    s->metrics.lanHighUtil = 35.0f;
    s->metrics.lanLowUtil = 20.0f;
    s->metrics.portHighLoad = 15.0f;
    s->metrics.portLowLoad = 2.0f;
    MarkSegmentsNotOffered(s);
    // Exit code 0; a worker that throws never gets here, and OnTimer notices its nonzero code
    // instead.
    buffer->EndThread(0, WM_THREAD_COMPLETE, 0, 0);
}

void CGetAgentConfig::Start() {
    if (itsMasterLog) {
        itsMasterLog->ResetLogLevel();
        itsMasterLog->Logf(1, "Retrieving configuration from %.16s, %.33s", itsAgent.agent.ip_addr,
                           itsAgent.agent.comm_str);
        itsMasterLog->IncLogLevel();
    }
    itsSessionBuffer = new CPollSessionBuffer(itsMasterLog, Handle(), &itsAgent);
    itsSessionBuffer->TakeNoResponseMessage();
    // The watch starts before the worker, so it is already running however early the worker ends.
    itsTimer.Start(std::chrono::milliseconds(1000), [this] { OnTimer(); });
    if (!itsSessionBuffer->BeginThread(
            [](CThreadBuffer* b) { ThreadGetConfig(static_cast<CPollSessionBuffer*>(b)); })) {
        // Nothing runs that could ever end the wait: fail at once.
        itsTimer.Stop();
        itsExitCode = 17;
        // onDone hears Cancelled before the box is shown.
        Finish(Cancelled);
        const std::string text = FailureMessage(17, 1, itsName);
        delete itsSessionBuffer;
        itsSessionBuffer = nullptr;
        if (itsMasterLog) {
            itsMasterLog->ResetLogLevel();
            itsMasterLog->Logf(1, "%s", text.c_str());
        }
        VxMessageBox(text, "", BoxIcon::Stop, BoxButtons::Ok);
    }
}

void CGetAgentConfig::Cancel() {
    // Does nothing before Start or after the end; the log line below is written at most once,
    // however often Cancel is called.
    if (itsResult != Running || !itsSessionBuffer) return;
    set_abort_req(&itsSessionBuffer->itsSessionData, true);
    itsSessionBuffer->RequestThreadAbort();
    if (itsMasterLog && !itsCancelLogged) {
        itsCancelLogged = true;
        // The level is saved and restored around the entry, so the log keeps the depth the worker
        // reached.
        const int level = itsMasterLog->ResetLogLevel();
        itsMasterLog->Logf(0, "Configuration retrieval cancelled by user.");
        itsMasterLog->ResumeLogLevel(level);
    }
}

void CGetAgentConfig::OnTimer() {
    if (!itsSessionBuffer || itsResult != Running) return;
    const uint32_t code = itsSessionBuffer->GetExitCode();
    // THREAD_STILL_ACTIVE means the worker is running, and 0 means it ended normally and posts its
    // own message; any other code gets a message posted here.
    if (code != THREAD_STILL_ACTIVE && code != 0) {
        itsTimer.Stop();
        PostMessage(Handle(), WM_THREAD_COMPLETE, 0, 0);
    }
}

void CGetAgentConfig::OnMessage(const Message& msg) {
    if (msg.msg == WM_THREAD_COMPLETE) {
        OnThreadComplete();
    } else if (msg.msg == WM_SNMP_EVENT) {
        if (onSnmpEvent) onSnmpEvent(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
    }
}

void CGetAgentConfig::OnThreadComplete() {
    // A second completion, from both the worker and the watch, finds the result no longer Running
    // and is ignored.
    if (itsResult != Running || !itsSessionBuffer) return;
    itsTimer.Stop();
    const uint32_t code = itsSessionBuffer->GetExitCode();
    itsExitCode = code;
    if (itsMasterLog) itsMasterLog->ResetLogLevel();
    if (code == 0) {
        if (itsMasterLog) itsMasterLog->Logf(1, "Configuration retrieval complete");
        Finish(Ok);
        return;
    }
    // Code 1 is the cancel requested by Cancel; every other code gets the failure text.
    const std::string text = code == 1 ? std::string("Retrieval cancelled by user")
                                       : FailureMessage(code, 1, itsName);
    if (itsMasterLog) itsMasterLog->Logf(1, "%s", text.c_str());
    // One box says both why the hub did not answer and what failed.
    const std::string cause = itsSessionBuffer->NoResponseMessage();
    const std::string shown = cause.empty() ? text : cause + "\n" + text;
    delete itsSessionBuffer;
    itsSessionBuffer = nullptr;
    Finish(Cancelled);
    VxMessageBox(shown, "", BoxIcon::Stop, BoxButtons::Ok);
}

void CGetAgentConfig::Finish(Result result) {
    itsResult = result;
    if (onDone) onDone(result);
}

const Session_Data* CGetAgentConfig::GetSessionData() const {
    // Null unless the retrieval ended Ok with its buffer kept.
    return itsResult == Ok && itsSessionBuffer ? &itsSessionBuffer->itsSessionData : nullptr;
}
