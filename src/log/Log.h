// One log: a text file of nested entries ("<level> <text>" per line), with a
// nesting level per thread, a discard level, rollover to a new file after too
// many entries, and a per-thread "current log" that the free functions of
// logf.h write to.
//
// Threads: every operation may be called from any thread. Each thread nests
// on its own: a worker's log_down never moves another thread's entries, and
// a worker starts at the level its owner had when it started it. Where
// another thread's lines came between a thread's entry and the group it
// belongs to, the open entries of that group are written again first, as
// "(continued) <entry>", so that every nested line is read under its own
// parent. One lock per log guards the file, the counts, the rollover and the
// observer notices; the observer (LogObserver.h) is never called with it
// held.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/LogObserver.h"
#include "log/LogReader.h"

class CLog {
public:
    // Formatted text of one entry is cut to this many characters.
    static constexpr int kMaxEntryChars = 256;
    // Deepest level written to the file; the readers show levels 0..19 only.
    static constexpr int kMaxLevel = 19;
    // Discard level of a new log: levels 0..9 are recorded.
    static constexpr int kDefaultDiscardLevel = 10;

    // Seconds since the epoch; converted to local time for names and stamps.
    using Clock = std::function<std::time_t()>;

    // The title of the next log document to open ("Log" at start-up); set by
    // OpenLogDocument, read by the log window. Window thread only.
    static std::string theirNewTitle;

    // Opens nothing: the file comes with OpenLogDocument.
    CLog(const std::string& title, const std::string& file_prefix);
    virtual ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // Rollover tuning points. Called with the log's lock held: an override
    // must not log or block.
    virtual bool IsLogReadyToSplit();
    virtual uint32_t GetLogMaxTopEntries();
    virtual uint32_t GetLogMaxEntries();

    // Makes the file name, creates the file and writes the start line
    // ("<time> Log <name> started"). Returns false when the file could not
    // be created; logging then goes on without a file (said once on stderr).
    bool OpenLogDocument();

    // The core write: dropped while discarding; may roll over first (only
    // before a top-level entry); time-stamped when theTimeFlag is non-zero.
    // Text past 256 characters is cut; CR or LF inside it is written as a
    // blank so that no text can forge a line of its own.
    void AddLogEntry(const char* text, int theTimeFlag);

    // An entry of the log's owner at level 0, whatever depth a worker writing
    // into the same log has reached: the owner's lines ("Confirm mode
    // selected") are its own top-level entries and must not be filed, or
    // dropped, at the worker's level. The shared level is left as it was,
    // and no rollover splits the worker's open group.
    void AddTopLogEntry(const char* text, int theTimeFlag);

    // A thread's place in this log: its level and, for each level above it,
    // the entry its next deeper entries belong under.
    struct Nesting {
        struct Open {
            uint64_t line = 0;  // the entry's number in this log (0: none known)
            std::string text;   // as written, time stamp included
        };
        int level = 0;
        std::vector<Open> open;  // open[k]: the last entry at level k
    };
    // The calling thread's nesting, to hand to a worker it starts.
    Nesting GetNesting();
    // The calling thread carries on in the nesting of another (a worker in
    // its owner's).
    void AdoptNesting(Nesting nesting);

    // printf-style entry. Returns 0 without formatting while discarding, else
    // the number of characters kept (at most 256).
    int Logf(int theTimeFlag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int VLogf(int theTimeFlag, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    // Level changes; each returns the previous level. The level is the
    // calling thread's own.
    int ResetLogLevel();
    int IncLogLevel();
    int DecLogLevel();
    int ResumeLogLevel(int level);
    int GetLogLevel();

    // Entries are dropped while the level is at or above the discard level:
    // 0 records nothing, 2 records levels 0 and 1.
    int SetDiscardLevel(int level);
    int GetDiscardLevel();
    int IsDiscarding();

    // Rollover: end line into the old file, new file with its start line,
    // then one "Continued from previous log" per open level.
    void SplitLog();

    // Makes this log the calling thread's current log. A log must outlive
    // every thread that holds it as current; its destructor clears only the
    // destroying thread's slot.
    void SetThreadLog();
    // The calling thread's current log, or null.
    static CLog* GetThreadLog();
    // Sets the calling thread's current log to `log` (may be null: entries of
    // the free functions are then dropped); returns the previous one.
    static CLog* SetCurrentThreadLog(CLog* log);

    // Writes "<time> Log <name> closed" at level 0 (not counted, not shown,
    // not discarded) and detaches the observer. The file stays open until
    // the log is destroyed.
    void CloseLogDocument();
    // The log's document may really close: the destructor then writes no
    // "Log closed" line.
    void AllowClose();

    // Sets the time stamp to now and returns the full path of a new file:
    // directory ("log/" if writable, or VX_LOG_DIRECTORY as a plain prefix)
    // + prefix + "%Y%m%d_%H%M%S.log". A name that is already taken (two files
    // within one second) moves the stamp on by a second: an earlier file is
    // never overwritten.
    std::string MakeLogFileName();
    // Resets the counts and creates (truncating) the file; non-zero on success.
    // The file is opened by the rule of platform/SafeFile.h (no neighbour's
    // link followed; a device written where it is).
    int CreateLogFile(const std::string& file_name);
    // The same with a file the caller opened (`fd` is taken), known as
    // `name`; for a log kept in memory, which no directory can refuse.
    int AdoptLogFile(int fd, const std::string& name);
    // Writes one line "<level> <text>" and flushes it, under the lock.
    void SaveLogEntry(const char* text);

    // Attaches (or with null detaches) the tree observer. Pending notices for
    // a previous observer are dropped; waits for a notice in progress on
    // another thread, so a detached observer may be destroyed at once. A
    // new observer is told first about every top-level entry the current
    // file holds, so that a window made after the log opened shows the
    // same entries as the file.
    void SetLogObserver(ILogObserver* observer);

    // Clock for file names and time stamps (default: the system clock).
    void SetClock(Clock clock);

    // Reads the nested entries of a top-level item of the live file, under
    // the lock, so that no half-written line is seen. Empty when the file is
    // no longer than `nested_offset` or there is no file.
    std::vector<LogTreeNode> ExpandLogItem(uint64_t nested_offset);

    const std::string& GetTitle() const { return itsTitle; }
    const std::string& GetFilePrefix() const { return itsFilePrefix; }
    // Full path of the current file ("" before OpenLogDocument).
    std::string GetFilePath();
    // True while a file is open for writing.
    bool HasFile();
    uint32_t GetTopEntryCount();
    uint32_t GetEntryCount();

    // "%c" in the system's sense, the same on every locale:
    // month/day/two-digit year and 24-hour time (12/05/99 14:03:07).
    static std::string FormatLogTime(std::time_t t);

private:
    class Guard;
    struct Notice {
        enum Kind { Top, Placeholder, Clear } kind;
        std::string text;
        uint64_t offset;
    };
    enum class ParentState { None, Childless, HasChild };

    std::time_t Now();
    // The calling thread's nesting in this log.
    Nesting& ThreadNesting();
    void AddLogEntryLocked(const char* text, int theTimeFlag);
    // Writes again the entries of `n` above `level` that other threads'
    // lines have cut off from it.
    void RestateLocked(Nesting& n, int level);
    // Writes, counts and notifies one line at `level` (0..kMaxLevel); its
    // number.
    uint64_t EmitLocked(char* buf, size_t len, int level);
    void SaveLogEntryLocked(const char* text, size_t len);
    // Writes the line of `len` characters at buf + 3 (kLevelChars in
    // Log.cpp), with its level in front, into the 3 characters before it,
    // and its line ending after it, into the one after it.
    void WriteLineLocked(char* buf, size_t len, int level);
    void SplitLogLocked();
    std::string MakeLogFileNameLocked();
    int CreateLogFileLocked(const std::string& file_name);
    // Makes `fd` (taken, -1 for none) the current file; false without one.
    bool UseFileLocked(int fd, const std::string& name);
    void CloseFileLocked();
    void PostNoticeLocked(Notice::Kind kind, std::string text = {}, uint64_t offset = 0);
    void QueueFileBacklogLocked();
    void DeliverNotices();

    // Guards everything below it.
    std::recursive_mutex itsCriticalSection;
    int itsLockDepth = 0;  // nesting of the owning thread

    uint32_t itsTopEntryCount = 0;
    uint32_t itsEntryCount = 0;
    std::time_t itsTimestamp = 0;
    const std::string itsTitle;
    const std::string itsFilePrefix;
    std::FILE* itsFile = nullptr;
    std::string itsFilePath;
    uint64_t itsFileOffset = 0;  // bytes written to the current file
    bool itsFileFailureReported = false;
    bool itsWriteFailureReported = false;  // once per file
    bool itsDocOpen = false;
    bool itsDocActive = false;
    // Read without the lock too: an entry that is discarded costs no lock.
    std::atomic<int> itsDiscardLevel{kDefaultDiscardLevel};
    // Names this log in every thread's nesting table (an address may be
    // reused by a later log).
    const uint64_t itsSerial;
    uint64_t itsLineCount = 0;  // lines written, all files
    // The number of the latest line at each level of the current file; 0
    // where a shallower line has closed it since.
    std::array<uint64_t, kMaxLevel + 1> itsLastAtLevel{};
    bool itsSplitting = false;
    Clock itsClock;

    ILogObserver* itsObserver = nullptr;
    ParentState itsLastParent = ParentState::None;
    std::deque<Notice> itsNotices;
    bool itsDelivering = false;      // one thread drains the notices at a time
    ILogObserver* itsCalledObserver = nullptr;  // the observer in a notice right now
    std::thread::id itsDeliveringThread;
    std::condition_variable_any itsObserverIdle;
};

// Makes a log the calling thread's current log for a scope and restores the
// previous one after it (code on the window thread that logs into a session
// log).
class CThreadLogScope {
public:
    explicit CThreadLogScope(CLog* log) : itsSaved(CLog::SetCurrentThreadLog(log)) {}
    ~CThreadLogScope() { CLog::SetCurrentThreadLog(itsSaved); }
    CThreadLogScope(const CThreadLogScope&) = delete;
    CThreadLogScope& operator=(const CThreadLogScope&) = delete;

private:
    CLog* itsSaved;
};
