// Thread buffers: one heap object per worker run that carries the worker's
// inputs and results, its private heap, the abort request, the exit code
// and the window to notify when the worker ends.
//
// Ownership. The owner (a window-thread object) creates the buffer with new
// and starts the worker with BeginThread. Afterwards exactly one side frees
// the buffer:
//  - the owner, after the worker has ended (its completion message arrived,
//    or GetExitCode() no longer returns THREAD_STILL_ACTIVE), with delete;
//  - or, when the owner gives the buffer up with AbortThread(), whichever of
//    owner and worker comes second through the hand-off. After AbortThread()
//    the owner must not touch the buffer again.
// The exit code is the worker's last access to its buffer, so an owner that
// sees it may delete the buffer at once.
//
// Threads. Owner-side functions run on the window thread; worker-side ones
// on the buffer's own worker. The owner reads the exit code and the worker
// the abort request without locks (atomics).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "log/Log.h"
#include "model/records.h"
#include "platform/Message.h"
#include "worker/messages.h"

class CArena;
class CLog;

class CThreadBuffer {
public:
    // The procedure a worker runs. It starts with the buffer already in place
    // (see BeginThread), does its work and ends with EndThread; an early end
    // is exit_snmp(code) anywhere below it. It never catches CWorkerExit.
    using ThreadProc = std::function<void(CThreadBuffer* buffer)>;

    // Heap sizes every owner passes.
    static constexpr uint32_t kDefaultHeapInitialSize = 4096;
    static constexpr uint32_t kDefaultHeapMaxSize = 0;

    // `log` (not owned) becomes the worker's current log; `wnd` receives the
    // completion and the SNMP activity reports (0: none).
    CThreadBuffer(CLog* log, WindowHandle wnd);
    // Deleting a buffer whose worker still runs is a bug that ends the
    // process (status 1).
    virtual ~CThreadBuffer();
    CThreadBuffer(const CThreadBuffer&) = delete;
    CThreadBuffer& operator=(const CThreadBuffer&) = delete;

    // ---- owner side (window thread) ----

    // Starts the worker running `proc` with this buffer. Before `proc` runs
    // the worker has this buffer as Current(), itsLog as its current log
    // (nested where the calling thread is nested in it now),
    // itsWindowHandle in its report window slot and a private heap of at
    // most `heap_max_size` bytes (0: unlimited) behind thread_malloc. Returns false when no thread could be started (or the buffer was
    // started before): the buffer then stays with the owner, exit code
    // THREAD_STILL_ACTIVE, and the owner must handle the failure itself.
    bool BeginThread(ThreadProc proc, uint32_t heap_initial_size = kDefaultHeapInitialSize,
                     uint32_t heap_max_size = kDefaultHeapMaxSize);
    // The stack of every worker started from now on (default
    // kDefaultWorkerStackSize). Workers take it explicitly, never the
    // process's default thread attributes, which a library may change: a
    // size no thread can get makes BeginThread fail and touches no other
    // thread of the process.
    static void SetWorkerStackSize(size_t bytes);
    static constexpr size_t kDefaultWorkerStackSize = size_t{8} << 20;
    // Asks the worker to stop at its next SNMP activity report.
    void RequestThreadAbort();
    // Before the start: the owner says itself why an exchange got no answer,
    // in its own failure message, instead of the worker showing a box of
    // its own first (one box for one time-out). The worker then keeps the
    // text (KeepNoResponseMessage) for NoResponseMessage.
    void TakeNoResponseMessage() { itsTakesNoResponseMessage = true; }
    // After the worker has ended: the kept text, or "".
    const std::string& NoResponseMessage() const { return itsNoResponseMessage; }
    // Gives the buffer up: the worker posts nothing more and the buffer is
    // freed by whichever side comes second (at once if the worker has
    // ended or never started). The owner must not touch the buffer after.
    virtual void AbortThread();
    // THREAD_STILL_ACTIVE while the worker runs; its end code afterwards
    // (0 success, otherwise the code it ended with).
    uint32_t GetExitCode() const;

    // ---- worker side (this buffer's worker) ----

    // True, with `text` kept for the owner, when the owner takes the
    // no-response message (TakeNoResponseMessage); false: show it here.
    bool KeepNoResponseMessage(const std::string& text);
    // Posts to itsWindowHandle; false, nothing posted, when the buffer has
    // been given up or the window no longer exists.
    bool PostMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    // The last call of a thread procedure: sets the exit code, releases the
    // private heap, then posts `message` (0: none) to the window. The buffer
    // may be gone when this returns: touch nothing of it afterwards.
    void EndThread(uint32_t code, uint32_t message, uint64_t wParam, int64_t lParam);

    // Ends the calling worker at once with `code` (throws CWorkerExit, which
    // the worker's start catches): no message is posted and the owner finds
    // the code by polling. exit_snmp is the usual way in.
    [[noreturn]] static void AbortThread(uint32_t code);
    // The calling worker's abort request; false on threads that are no
    // worker.
    static bool IsAbortRequested();
    // The calling worker's buffer, or null.
    static CThreadBuffer* Current();

    WindowHandle itsWindowHandle;
    CLog* itsLog;
    uint32_t itsHeapInitialSize = 0;
    uint32_t itsHeapMaxSize = 0;

private:
    // Who holds the buffer, and the exit code, in one word so that the
    // worker's end is a single atomic step and its last access: the owner
    // moves Running to Abandoned, the worker Running to Ended with its code;
    // whoever finds the other's mark frees the buffer.
    enum : uint32_t { kIdle, kRunning, kEnded, kAbandoned };
    static constexpr uint64_t Pack(uint32_t state, uint32_t code) {
        return uint64_t{state} << 32 | code;
    }
    static constexpr uint32_t StateOf(uint64_t word) { return uint32_t(word >> 32); }

    // What a new worker thread is handed: its buffer and procedure.
    // What a new worker thread is handed: its buffer, procedure, and where
    // its owner was nested in the log when it started it.
    struct WorkerStart {
        CThreadBuffer* buffer;
        ThreadProc proc;
        CLog::Nesting nesting;
    };
    static void* WorkerEntry(void* start);
    static void Run(CThreadBuffer* buffer, const ThreadProc& proc, CLog::Nesting nesting);
    void StartWorker(CLog::Nesting nesting);
    // Every end of a worker comes here; `message` 0 posts nothing.
    void Finish(uint32_t code, uint32_t message, uint64_t wParam, int64_t lParam);

    // Set by the owner before the start; written by the worker before its
    // end, read by the owner after it (the end state orders both).
    bool itsTakesNoResponseMessage = false;
    std::string itsNoResponseMessage;
    std::atomic<uint64_t> itsEndState{Pack(kIdle, THREAD_STILL_ACTIVE)};
    std::atomic<uint32_t> itsAbortRequest{0};
    std::unique_ptr<CArena> itsHeap;
};

// Configuration retrieval: works on its own copy of the session.
class CPollSessionBuffer : public CThreadBuffer {
public:
    // Copies `session` whole, or zero-fills the copy when it is null.
    CPollSessionBuffer(CLog* log, WindowHandle wnd, const Session_Data* session);
    void InitSessionData(const Session_Data* session);

    Session_Data itsSessionData;
};

// Load polling: the document's session (not owned; the document leaves it
// alone while the worker runs) and the new sample, owned.
class CPollLoadBuffer : public CThreadBuffer {
public:
    // The owner sets itsLoadData.time before the start.
    CPollLoadBuffer(CLog* log, WindowHandle wnd, Session_Data* session);

    Session_Data* itsSessionData;
    Load_Data itsLoadData;
};

// Port moves: the document's session and its current sample, whose
// new-segment fields name the moves; neither owned.
class CMovePortsBuffer : public CThreadBuffer {
public:
    CMovePortsBuffer(CLog* log, WindowHandle wnd, Session_Data* session, Load_Data* load);

    Session_Data* itsSessionData;
    Load_Data* itsLoadData;
};
