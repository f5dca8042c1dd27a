// The document of one hub window. Opened for an agent it runs a live
// session: configuration retrieval, filtering against the operator's
// choices, load polls, recording, recommendation and, by operating mode,
// showing, confirming or performing the moves. Opened on a data file it
// plays back the stored samples and never talks to a hub.
//
// Threads: everything here runs on the window thread; only the three thread
// procedures run on workers. A load or move worker reads and writes
// itsSessionData while it runs; the state machine starts nothing else
// meanwhile, and the document is not destroyed before the worker has ended
// (CanDestroy).
#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mgmt/move_progress.h"
#include "model/records.h"
#include "platform/EventLoop.h"
#include "platform/MessageTarget.h"
#include "session/AgentLock.h"
#include "session/DataFile.h"
#include "session/Move.h"
#include "session/Outcome.h"
#include "session/PackedRecord.h"
#include "session/UnwrittenBudget.h"

class CAgentListDoc;
class CLog;
class CScheduler;
class CThreadBuffer;
class CPollSessionBuffer;
class CPollLoadBuffer;
class CMovePortsBuffer;

enum DocStateType : int {
    Idle = 0,
    PollingSession = 1,
    PollingLoad = 2,
    Confirming = 3,
    Moving = 4,
    AbortingPollingSession = 5,
    AbortingPollingLoad = 6,
    AbortingMoving = 7,
    NewLoadSelected = 8,
};
enum PollingModeType : int { Manual = 0, Automatic = 1 };
enum OperationalModeType : int { Passive = 0, Active = 1, Confirm = 2 };

// What the document tells its first view. Every call comes on the window
// thread, from the document's own message target.
class IHubView {
public:
    virtual ~IHubView() = default;
    // WM_DOCUMENT_CHANGED: a DocStateType value telling what changed.
    virtual void OnDocumentChanged(int what) = 0;
    // WM_SCHEDULER_MESSAGE: seconds left before the next automatic poll.
    virtual void OnSchedulerMessage(int secondsLeft) { (void)secondsLeft; }
    // WM_SNMP_EVENT from the running worker.
    virtual void OnSnmpEvent(int event, int retry) { (void)event, (void)retry; }
    // Confirm mode: the moves of the current sample wait for an answer
    // (OnConfirmMovesResponse). The view shows its confirmation dialog.
    virtual void OnConfirmMoves() {}
    // The confirmation is over (answered, timed out or interrupted).
    virtual void OnConfirmClosed() {}
    // A load or move failed with `text` (already in the session log). True
    // when the view has told the operator; false leaves the box to the
    // document.
    virtual bool ShowFailure(const std::string& text) {
        (void)text;
        return false;
    }
    // The document has closed itself (failed retrieval, interrupt); the
    // owner destroys it once CanDestroy() holds.
    virtual void OnDocumentClosed() {}
    // A poll's outcome, once known: after a sample is recorded (and its
    // moves recommended, before any is carried out), or when the poll
    // failed, was interrupted, or recorded nothing.
    virtual void OnPollDone(const PollOutcome& outcome) { (void)outcome; }
    // A move operation's outcome, once known: every move it was to make,
    // each as it turned out; also moves rejected in confirm mode. Comes
    // after an interrupt too, while the document is closed.
    virtual void OnMovesDone(const MovesOutcome& outcome) { (void)outcome; }
    // The configuration was retrieved again (RetrieveAgain); one line per
    // difference from the one before.
    virtual void OnRetrieved(const std::vector<std::string>& differences) { (void)differences; }
};

// What the new-segment fields of a sample mean.
enum class SampleMoves {
    Recommended,  // moves still to come (or not made): "move X to Y"
    Made,         // made: the port is on its current segment and came from the other
    Unknown,      // a stored sample that may hold either (copied at a daily split)
};

// What a document needs from the application.
struct HubDocContext {
    CAgentListDoc* agents = nullptr;  // the agent list (not owned)
    CLog* masterLog = nullptr;        // the application's log (not owned)
    std::string dataDirectory;        // where data files go ("" = current directory)
    // Calendar time in seconds; tests inject their own.
    std::function<std::time_t()> clock;
    // A failed worker's message is also shown in a box. A front end that
    // reports every outcome itself (IHubView) turns the box off; the
    // message still goes to the log.
    bool failureBoxes = true;
    // Each move operation's outcome is appended to the session's history
    // file (".mov" beside the data file) as soon as it is known.
    bool historyFile = true;
    // The scheduler ticks on a one-second timer of its own. A front end that
    // runs many documents turns it off and ticks every scheduler from one
    // timer (CScheduler::OnTimer), rather than keeping a timer per document.
    bool schedulerTimer = true;
    // A session log the document writes into instead of opening one of its
    // own: a service that opens document after document for one agent (a
    // dead hub tried again at every interval) keeps all its attempts in one
    // log. Null: the document opens its own, as the desktop does.
    std::shared_ptr<CLog> sessionLog;
};

// What the files of a session still lack when it ends.
struct FileLosses {
    uint32_t samples = 0;        // samples (or moved samples' rewrites) not written to the data file
    // Of `samples`, those written to a data file that was then removed or
    // replaced during the session (lostFile: the last such file's name).
    uint32_t lostWithFile = 0;
    std::string lostFile;
    uint32_t moves = 0;          // moves not written to the history file
    bool sessionRecord = false;  // the data file's session record was never written
    std::string text;            // the last failure, for the operator
};

class CHubDoc : private CMessageTarget {
public:
    static constexpr uint32_t kMaxCurrentLoads = 10;

    explicit CHubDoc(HubDocContext context);
    ~CHubDoc() override;
    CHubDoc(const CHubDoc&) = delete;
    CHubDoc& operator=(const CHubDoc&) = delete;

    // ---- lifecycle ----
    // Opens a live session for the agent `name`, taking the agent's lock
    // (AgentLock.h) before anything is sent; false when the document must
    // not open (the agent held by another session: GetAgentLock() says by
    // whom, and no box is shown; invalid stored configuration, no data
    // file).
    bool OnNewDocument(const std::string& name);
    const CAgentLock& GetAgentLock() const { return itsAgentLock; }
    // Playback of a data file.
    bool OnOpenDocument(const std::string& path);
    // Export of every sample as comma-separated text.
    bool OnSaveDocument(const std::string& path);
    // Tries once more to write what the disk refused, and says what is
    // still unwritten. The destructor does the same and logs it.
    FileLosses FlushFiles();
    bool CanCloseFrame() const { return itsState == Idle; }
    // No worker holds pointers into the document any more.
    bool CanDestroy() const;
    bool IsClosed() const { return itsClosed; }
    // The exit code of the configuration worker that closed the document
    // (0: it was not closed by a failed retrieval).
    uint32_t GetCloseCode() const { return itsCloseCode; }

    void SetView(IHubView* view) { itsView = view; }
    // The window that receives worker completions and reports.
    WindowHandle GetWindow() const { return Handle(); }

    // ---- operations ----
    void GetSessionData();
    void GetLoadData();
    void MovePorts();
    void OnThreadComplete();
    void RecommendMoves();
    void ConfirmMoves();
    void OnConfirmMovesResponse(int accepted);
    void InterruptSNMP();
    // Retrieves the hub's configuration again in a running session (Idle
    // only): the stored choices are merged in as at the start, the
    // differences are logged and told to the view, and polling goes on. A
    // configuration that differs starts a new data file.
    void RetrieveAgain();
    // The confirmation was not answered within the polling interval.
    void ConfirmTimedOut();
    void SetPollingMode(PollingModeType mode);
    void SetOperationalMode(OperationalModeType mode);
    void AddMoves(Session_Data* session, Load_Data* load);
    void ClearMoves();
    int CountMoves();
    bool IsValidConfig(const std::string& name);
    void FilterSessionData();
    void SaveSession();
    void SaveLoad();
    void ResaveLoad();

    // ---- accessors ----
    bool IsSessionValid();
    bool IsLoadValid() const { return itsViewLoad != nullptr; }
    bool IsSegmentValid(int seg);
    bool IsSegmentLoadValid(int seg);
    bool IsSlotValid(int slot);
    bool IsSlotLoadValid(int slot);
    bool IsPortValid(int slot, int port);
    bool IsPortLoadValid(int slot, int port);
    int GetNumSegments() const { return MAX_SEGS; }
    std::string GetSegmentName(int seg) const;
    State GetSegmentState(int seg) const;
    float GetSegmentLoad(int seg) const;
    uint8_t GetModuleType(int slot) const;
    std::string GetSlotName(int slot) const;
    State GetSlotState(int slot) const;
    int GetSlotNumPorts(int slot) const;
    int GetSlotNumBanks(int) const { return 1; }
    std::string GetPortName(int slot, int port) const;
    State GetPortState(int slot, int port) const;
    float GetPortLoad(int slot, int port) const;
    int GetPortCurSegment(int slot, int port) const;
    int GetPortNewSegment(int slot, int port) const;
    const int32_t* GetLoadTime() const { return itsViewLoad ? &itsViewLoad->time : nullptr; }
    // The selected sample spans under a second of the agent's time: shown,
    // but too short to judge (nothing was recommended from it).
    bool IsSelectedSampleTooShort() const;
    // What the selected sample's new-segment fields mean.
    SampleMoves GetSelectedSampleMoves() const;
    // The last outcomes, for whoever asks after the view was told.
    const PollOutcome& GetLastPoll() const { return itsLastPoll; }
    const MovesOutcome& GetLastMoves() const { return itsLastMoves; }
    // The hub was changed by someone else (codes 11 to 13): every reading
    // fails until the configuration is retrieved again.
    bool NeedsRetrieval() const { return itsNeedsRetrieval; }
    uint32_t GetLoadCount() const { return itsLoadCount; }
    // Samples taken in this session, across daily splits.
    uint64_t GetSamplesTaken() const { return itsSamplesTaken; }
    uint32_t WhichLoadSelected() const;
    void SelectLoad(int64_t n);
    bool IsLatestLoadSelected() const;
    bool IsOldestLoadSelected() const;
    uint32_t GetSkipDistance() const;
    bool IsOldData() const { return itsOldDataFlag; }
    bool IsFileDataSelected() const { return itsFileLoad > 0; }
    bool IsPollingAutomatic() const { return itsPollingMode == Automatic; }
    OperationalModeType GetOperationalMode() const { return itsOperationalMode; }
    DocStateType GetDocState() const { return itsState; }
    // A move protocol is under way, the document's own or one an interrupt
    // left to run to its end.
    bool IsMoveUnderWay() const;
    const std::string& GetTitle() const { return itsTitle; }
    const Session_Data& GetSessionDataRecord() const { return itsSessionData; }
    const Load_Data* GetViewLoad() const { return itsViewLoad; }
    const std::vector<std::unique_ptr<CMove>>& GetMoves() const { return m_movesList; }
    std::string GetDataFileName() const { return itsFile.GetFileName(); }
    // The move history of the current data file; "" until its first move
    // outcome.
    const std::string& GetHistoryPath() const { return itsHistoryPath; }
    // The histories written this session, oldest first: one per data file
    // whose moves were written.
    const std::vector<std::string>& GetHistoryPaths() const { return itsHistoryPaths; }
    // Samples that wait in memory for the data file.
    uint32_t GetUnwrittenCount() const { return static_cast<uint32_t>(itsUnwritten.size()); }
    std::string GetDataFilePath() const { return itsFile.GetPath(); }
    CLog* GetSessionLog() const { return itsLog.get(); }
    // The same, for an owner that hands it to its next document
    // (HubDocContext::sessionLog).
    std::shared_ptr<CLog> ShareSessionLog() const { return itsLog; }
    std::time_t GetLastLoadTime() const { return m_lastLoadTime; }
    bool IsSimulated() const;

    // The scheduler's view of the document.
    int& PollIntervalCount() { return itsPollIntervalCount; }
    uint8_t GetPollingInterval() const { return itsSessionData.settings.polling_interval; }
    CThreadBuffer* GetRunningBuffer() const;
    // Delivers ID_THREAD_COMPLETE as a worker that ends normally does.
    void PostThreadComplete();
    void PostToView(uint32_t msg, uint64_t wParam);
    CScheduler* GetScheduler() const { return m_pScheduler.get(); }

private:
    void OnMessage(const Message& msg) override;
    bool CheckThresholds();
    std::time_t Now() const;
    bool GetSessionComplete();
    void GetLoadComplete();
    void MovePortsComplete();
    // `cause`: why the hub did not answer (the exchange's own message), said
    // in the same box before the failure's text.
    void ReportFailure(uint32_t code, int worker, const std::string& cause = {});
    void FinishPoll(PollOutcome outcome);
    void FinishMoves(CThreadBuffer* buffer, uint32_t code);
    void RecordMoves(const MovesOutcome& outcome);
    void RejectMoves(const char* why);
    MoveOutcome DescribeMove(int slot, int port, int from, int to) const;
    void ReapAbandoned();
    bool SessionRetrievedAgain(const Session_Data& before);
    void CloseSelf();
    // A new data file named for now, or for `notBefore` when that is later.
    bool CreateDataFile(std::time_t notBefore = 0);
    bool WritePendingLoads();
    // "" when a poll may record its sample; otherwise why it cannot.
    std::string CheckDataFileForPoll();
    void FileProblem(const std::string& text);
    void AppendHistory(const std::vector<std::vector<std::string>>& rows);
    bool WriteHistory();
    bool IsFileReadyToSplit();
    void SplitFile();
    // Ends the current history: the next move makes one beside the next
    // data file.
    void EndHistory();
    // The data file's name no longer names the open file: a new one takes
    // the session record and the samples still to write.
    bool StartOverLostFile();
    Load_Data RecordedSample(uint32_t k) const;
    bool ReadLoad(uint32_t n, Load_Data* out) const;
    uint32_t ReadLoads(uint32_t first, uint32_t count, Load_Data* out) const;
    void ShowBox(const std::string& text, int icon);
    void LogSession(bool stamp, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // A line one level below the owner's top-level entries.
    void LogSessionDetail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    Agent_Config* StoredConfig();

    HubDocContext itsContext;
    // Held from OnNewDocument to the end: declared first of the session's
    // state, so it is released last, after the data file is closed.
    CAgentLock itsAgentLock;
    IHubView* itsView = nullptr;

    Session_Data itsSessionData{};
    std::vector<std::unique_ptr<CMove>> m_movesList;
    std::time_t m_lastLoadTime = 0;
    bool itsSnmpFlag = false;
    std::shared_ptr<CLog> itsLog;  // shared only with the context's owner
    int itsPollIntervalCount = 0;
    CPollSessionBuffer* itsSessionBuffer = nullptr;
    CPollLoadBuffer* itsLoadBuffer = nullptr;
    CMovePortsBuffer* itsMoveBuffer = nullptr;
    bool m_prohibitMovesWarning = false;
    bool itsOldDataFlag = false;
    bool itsSessionValidFlag = false;
    bool itsInvalidSessionShown = false;
    uint32_t itsLoadCount = 0;   // samples of the current data file
    uint32_t itsSavedCount = 0;  // of them, written to the file (records 1..itsSavedCount)
    // Samples itsSavedCount + 1 to itsLoadCount, waiting for the disk.
    std::deque<Load_Data> itsUnwritten;
    CUnwrittenShare itsUnwrittenShare;  // joined while the document records samples
    // A moved sample whose rewrite the disk refused.
    bool itsRewriteWaiting = false;
    uint32_t itsRewriteNumber = 0;
    Load_Data itsRewrite{};
    bool itsSplitDue = false;
    uint32_t itsLostSamples = 0;  // dropped with a configuration that changed
    std::string itsFileError;
    std::string itsHistoryPath;  // beside the current data file, once it has a move
    std::vector<std::string> itsHistoryPaths;  // every history of the session, oldest first
    uint32_t itsLostMoves = 0;  // rows an old history could not take at the split
    uint32_t itsLostWithFile = 0;  // samples gone with a removed or replaced data file
    std::string itsLostFile;
    std::vector<std::vector<std::string>> itsHistoryWaiting;
    uint64_t itsSamplesTaken = 0;
    const Load_Data* itsViewLoad = nullptr;
    Load_Data itsFileLoadData{};
    uint32_t itsFileLoad = 0;
    std::unique_ptr<Load_Data> itsCurrentLoadData[kMaxCurrentLoads];
    // Per in-memory sample (same index): what the document knows of it.
    enum : uint8_t { kSampleTooShort = 1, kSampleMovesMade = 2 };
    uint8_t itsCurrentLoadFlags[kMaxCurrentLoads] = {};
    uint32_t itsCurrentLoadCount = 0;
    uint32_t itsCurrentLoad = 0;
    CDataFile itsFile;
    std::time_t itsFileTimeStamp = 0;
    bool itsFileErrorShown = false;
    std::string itsTitle;
    PollingModeType itsPollingMode = Manual;
    OperationalModeType itsOperationalMode = Passive;
    DocStateType itsState = Idle;
    std::time_t m_lastTime = 0;
    std::unique_ptr<CScheduler> m_pScheduler;
    bool itsClosed = false;
    bool itsDestroying = false;
    uint32_t itsCloseCode = 0;
    // The stored configuration validated when the session opened: filtering
    // uses it when the agent has meanwhile been removed from the list.
    // Packed (a service keeps a session per agent); unpacked into
    // itsOpenedCopy only when it is needed.
    CPackedRecord itsOpenedConfig;
    std::unique_ptr<Agent_Config> itsOpenedCopy;
    // Buffers given up by an interrupt whose workers still hold pointers into
    // this document; the reaper hands on each outcome once its worker ends.
    struct Abandoned {
        CThreadBuffer* buffer;
        DocStateType kind;  // PollingSession, PollingLoad or Moving
        bool reaped;
    };
    std::vector<Abandoned> itsAbandoned;
    CPeriodicTimer itsReaper;

    // When the running reading was started (steady clock), for its outcome.
    std::optional<std::chrono::steady_clock::time_point> itsPollStart;
    PollOutcome itsLastPoll;
    MovesOutcome itsLastMoves;
    bool itsNeedsRetrieval = false;
    bool itsRetrievingAgain = false;
    // A failed move whose session could not be brought in line with the hub
    // at once: the next reading does it first, for these moves.
    bool itsResyncPending = false;
    Move_Progress itsResyncMoves{};
};
