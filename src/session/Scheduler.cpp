/*
 * Drives a hub document from a one-second tick, branching each time on the document's state. While
 * the document is idle or confirming, the tick counts polling intervals. While a session, load or
 * move runs, it checks the running worker's exit code instead. The count lives in the document
 * (PollIntervalCount) and is shared with PollDue, so both see the same countdown.
 */
#include "session/Scheduler.h"

#include <chrono>

#include "session/HubDoc.h"
#include "worker/ThreadBuffer.h"
#include "worker/messages.h"

CScheduler::CScheduler(CHubDoc* doc, bool ownTimer) : pDoc(doc) {
    if (ownTimer) itsTimer.Start(std::chrono::milliseconds(1000), [this] { OnTimer(); });
}

void CScheduler::PostThreadComplete() { pDoc->PostThreadComplete(); }

bool CScheduler::PollDue() const {
    return pDoc->GetDocState() == Idle && pDoc->IsPollingAutomatic() &&
           pDoc->PollIntervalCount() >= pDoc->GetPollingInterval();
}

void CScheduler::OnTimer() {
    const int interval = pDoc->GetPollingInterval();
    int& count = pDoc->PollIntervalCount();
    switch (pDoc->GetDocState()) {
        case Idle:
            if (!pDoc->IsPollingAutomatic()) break;
            {
                // The count is tested before it is incremented. With interval 3, the ticks see 0,
                // 1, 2 and 3, and the fourth tick after a reset starts the poll and sets the count
                // back to 0.
                const int remembered = count++;
                if (interval <= remembered) {
                    count = 0;
                    pDoc->GetLoadData();
                    pDoc->PostToView(WM_DOCUMENT_CHANGED, Idle);
                }
            }
            pDoc->PostToView(WM_SCHEDULER_MESSAGE, static_cast<uint64_t>(interval - count));
            break;
        case PollingSession:
        case PollingLoad:
        case Moving:
            if (CThreadBuffer* b = pDoc->GetRunningBuffer()) {
                const uint32_t code = b->GetExitCode();
                if (code != THREAD_STILL_ACTIVE && code != 0) PostThreadComplete();
            }
            break;
        case Confirming:
            pDoc->PostToView(WM_SCHEDULER_MESSAGE, static_cast<uint64_t>(interval - count));
            if (pDoc->IsPollingAutomatic()) {
                const int remembered = count++;
                if (interval <= remembered) pDoc->ConfirmTimedOut();
            }
            break;
        default:
            break;
    }
}
