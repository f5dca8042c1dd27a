#include "worker/ThreadBuffer.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "log/Log.h"
#include "log/logf.h"
#include "platform/MessageTarget.h"
#include "worker/arena.h"
#include "worker/exit_snmp.h"
#include "worker/report.h"

// The running worker's buffer; null before its start and from its end on,
// so nothing reaches a buffer that may already be freed.
static thread_local CThreadBuffer* theCurrentBuffer = nullptr;

static std::atomic<size_t> theWorkerStackSize{CThreadBuffer::kDefaultWorkerStackSize};

CThreadBuffer::CThreadBuffer(CLog* log, WindowHandle wnd) : itsWindowHandle(wnd), itsLog(log) {}

CThreadBuffer::~CThreadBuffer() {
    if (StateOf(itsEndState.load(std::memory_order_acquire)) == kRunning) {
        // The worker would go on writing into freed memory.
        logf("Thread buffer deleted while its worker runs");
        std::fprintf(stderr, "Thread buffer deleted while its worker runs\n");
        std::_Exit(1);
    }
}

// ---- owner side ----

bool CThreadBuffer::BeginThread(ThreadProc proc, uint32_t heap_initial_size,
                                uint32_t heap_max_size) {
    uint64_t idle = Pack(kIdle, THREAD_STILL_ACTIVE);
    if (!proc || !itsEndState.compare_exchange_strong(idle, Pack(kRunning, THREAD_STILL_ACTIVE)))
        return false;
    itsHeapInitialSize = heap_initial_size;
    itsHeapMaxSize = heap_max_size;
    // Detached: the worker ends on its own and nobody waits for it; the
    // hand-off below decides who frees the buffer.
    // The worker's entries go under the entry its owner has open.
    auto start = std::make_unique<WorkerStart>(
        WorkerStart{this, std::move(proc), itsLog ? itsLog->GetNesting() : CLog::Nesting{}});
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc == 0) {
        rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        if (rc == 0) rc = pthread_attr_setstacksize(&attr, theWorkerStackSize.load(std::memory_order_relaxed));
        pthread_t thread;
        if (rc == 0) rc = pthread_create(&thread, &attr, &WorkerEntry, start.get());
        pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        itsEndState.store(Pack(kIdle, THREAD_STILL_ACTIVE));
        return false;
    }
    start.release();  // the worker's now
    return true;
}

void CThreadBuffer::SetWorkerStackSize(size_t bytes) { theWorkerStackSize.store(bytes, std::memory_order_relaxed); }

void* CThreadBuffer::WorkerEntry(void* arg) {
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(arg));
    Run(start->buffer, start->proc, std::move(start->nesting));
    return nullptr;
}

void CThreadBuffer::RequestThreadAbort() { itsAbortRequest.store(1, std::memory_order_release); }

void CThreadBuffer::AbortThread() {
    uint64_t prev = itsEndState.exchange(Pack(kAbandoned, THREAD_STILL_ACTIVE),
                                         std::memory_order_acq_rel);
    // A worker still running frees the buffer when it ends; otherwise the
    // owner is the second and last holder.
    if (StateOf(prev) != kRunning) delete this;
}

uint32_t CThreadBuffer::GetExitCode() const {
    return uint32_t(itsEndState.load(std::memory_order_acquire));
}

// ---- worker side ----

void CThreadBuffer::Run(CThreadBuffer* buffer, const ThreadProc& proc, CLog::Nesting nesting) {
    try {
        buffer->StartWorker(std::move(nesting));
        proc(buffer);
        if (theCurrentBuffer != nullptr) {
            // An owner would wait for this worker for ever.
            logf("Worker procedure returned without EndThread");
            std::fprintf(stderr, "Worker procedure returned without EndThread\n");
            std::_Exit(1);
        }
    } catch (const CWorkerExit& e) {
        // An exit after EndThread has nothing left to end.
        if (theCurrentBuffer != nullptr) theCurrentBuffer->Finish(e.code, 0, 0, 0);
    } catch (const std::bad_alloc&) {
        // The process heap refused where the worker did not ask through
        // thread_malloc: the same end as an exhausted private heap.
        if (theCurrentBuffer != nullptr) {
            log_reset();
            logf("exit_snmp() with code %d", 17);
            theCurrentBuffer->Finish(17, 0, 0, 0);
        }
    }
    set_report_window(0);
    CLog::SetCurrentThreadLog(nullptr);
}

void CThreadBuffer::StartWorker(CLog::Nesting nesting) {
    theCurrentBuffer = this;
    CLog::SetCurrentThreadLog(itsLog);
    if (itsLog) itsLog->AdoptNesting(std::move(nesting));
    set_report_window(itsWindowHandle);
    // Every worker gets its private heap, whatever the sizes: it is what
    // guarantees that nothing allocated through thread_malloc outlives it.
    itsHeap = std::make_unique<CArena>(itsHeapInitialSize, itsHeapMaxSize);
    set_thread_arena(itsHeap.get());
}

bool CThreadBuffer::KeepNoResponseMessage(const std::string& text) {
    if (!itsTakesNoResponseMessage) return false;
    itsNoResponseMessage = text;
    return true;
}

bool CThreadBuffer::PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (StateOf(itsEndState.load(std::memory_order_acquire)) == kAbandoned) return false;
    return ::PostMessage(itsWindowHandle, message, wParam, lParam);
}

void CThreadBuffer::EndThread(uint32_t code, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (theCurrentBuffer != this) {
        logf("EndThread called outside its worker");
        std::fprintf(stderr, "EndThread called outside its worker\n");
        std::_Exit(1);
    }
    Finish(code, message, wParam, lParam);
}

void CThreadBuffer::Finish(uint32_t code, uint32_t message, uint64_t wParam, int64_t lParam) {
    const WindowHandle wnd = itsWindowHandle;
    set_thread_arena(nullptr);
    itsHeap.reset();
    theCurrentBuffer = nullptr;

    uint64_t prev = itsEndState.exchange(Pack(kEnded, code), std::memory_order_acq_rel);
    if (StateOf(prev) == kAbandoned) {
        delete this;
        return;
    }
    // From here the owner may free the buffer at any moment: the post uses
    // copies only. A window that has gone gets nothing; the buffer then waits
    // for its owner to poll the code or give the buffer up.
    if (message != 0) ::PostMessage(wnd, message, wParam, lParam);
}

[[noreturn]] void CThreadBuffer::AbortThread(uint32_t code) { throw CWorkerExit{code}; }

bool CThreadBuffer::IsAbortRequested() {
    CThreadBuffer* b = theCurrentBuffer;
    return b != nullptr && b->itsAbortRequest.load(std::memory_order_acquire) != 0;
}

CThreadBuffer* CThreadBuffer::Current() { return theCurrentBuffer; }

// ---- buffer kinds ----

CPollSessionBuffer::CPollSessionBuffer(CLog* log, WindowHandle wnd, const Session_Data* session)
    : CThreadBuffer(log, wnd) {
    InitSessionData(session);
}

void CPollSessionBuffer::InitSessionData(const Session_Data* session) {
    if (session != nullptr)
        std::memcpy(&itsSessionData, session, sizeof itsSessionData);
    else
        std::memset(&itsSessionData, 0, sizeof itsSessionData);
}

CPollLoadBuffer::CPollLoadBuffer(CLog* log, WindowHandle wnd, Session_Data* session)
    : CThreadBuffer(log, wnd), itsSessionData(session) {
    std::memset(&itsLoadData, 0, sizeof itsLoadData);
}

CMovePortsBuffer::CMovePortsBuffer(CLog* log, WindowHandle wnd, Session_Data* session,
                                   Load_Data* load)
    : CThreadBuffer(log, wnd), itsSessionData(session), itsLoadData(load) {}
