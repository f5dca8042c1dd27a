#include "log/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/SafeFile.h"

std::string CLog::theirNewTitle = "Log";

namespace {

thread_local CLog* theirThreadLog = nullptr;

// Each thread's nesting in each log it has written, by the log's serial.
thread_local std::unordered_map<uint64_t, CLog::Nesting> theirNesting;

std::atomic<uint64_t> theLogSerials{0};

// Marks an entry written again above a line of its group that other
// threads' lines had cut off from it.
constexpr char kContinued[] = "(continued) ";

// Longest line text: "%c " stamp (18 characters) + a full entry.
constexpr size_t kStampChars = 18;
// Room in front of a line's text for its level and blank ("19 ").
constexpr size_t kLevelChars = 3;

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::tm local_time(std::time_t t) {
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) {
        std::time_t zero = 0;
        ::localtime_r(&zero, &tm);
    }
    return tm;
}

// Copies at most kMaxEntryChars of `text`, with every CR or LF turned into a
// blank: text from a hub must not be able to forge a line of its own. An
// entry that is exactly one line break is written as it is (it reads back
// as an empty top-level line and a skipped empty line).
size_t clean_entry(const char* text, char* out) {
    size_t n = ::strnlen(text, CLog::kMaxEntryChars);
    std::memcpy(out, text, n);
    out[n] = '\0';
    bool one_break = (n == 1 && out[0] == '\n') || (n == 2 && out[0] == '\r' && out[1] == '\n');
    // Most entries hold neither: look with memchr before walking the text.
    if (!one_break && (std::memchr(out, '\n', n) || std::memchr(out, '\r', n))) {
        for (size_t i = 0; i < n; ++i)
            if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
    }
    return n;
}

}  // namespace

// Holds the log's lock; the outermost guard of a thread delivers the notices
// queued meanwhile, after the lock is released.
class CLog::Guard {
public:
    explicit Guard(CLog& log) : itsLog(log) {
        itsLog.itsCriticalSection.lock();
        ++itsLog.itsLockDepth;
    }
    ~Guard() {
        bool deliver = --itsLog.itsLockDepth == 0 && !itsLog.itsNotices.empty() &&
                       !itsLog.itsDelivering;
        itsLog.itsCriticalSection.unlock();
        if (deliver) itsLog.DeliverNotices();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    CLog& itsLog;
};

CLog::CLog(const std::string& title, const std::string& file_prefix)
    : itsTitle(title), itsFilePrefix(file_prefix), itsSerial(++theLogSerials) {}

CLog::~CLog() {
    SetLogObserver(nullptr);
    {
        Guard guard(*this);
        if (itsDocOpen && itsDocActive) {
            ThreadNesting().level = 0;
            AddLogEntryLocked("Log closed", 1);
        }
        CloseFileLocked();
        itsNotices.clear();
    }
    if (theirThreadLog == this) theirThreadLog = nullptr;
    // Other threads' entries go with their threads.
    theirNesting.erase(itsSerial);
}

CLog::Nesting& CLog::ThreadNesting() { return theirNesting[itsSerial]; }

CLog::Nesting CLog::GetNesting() { return ThreadNesting(); }

void CLog::AdoptNesting(Nesting nesting) { ThreadNesting() = std::move(nesting); }

bool CLog::IsLogReadyToSplit() { return false; }
uint32_t CLog::GetLogMaxTopEntries() { return 1000; }
uint32_t CLog::GetLogMaxEntries() { return 50000; }

std::time_t CLog::Now() { return itsClock ? itsClock() : std::time(nullptr); }

void CLog::SetClock(Clock clock) {
    Guard guard(*this);
    itsClock = std::move(clock);
}

std::string CLog::FormatLogTime(std::time_t t) {
    std::tm tm = local_time(t);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, "%m/%d/%y %H:%M:%S", &tm);
    return std::string(buf, n);
}

bool CLog::OpenLogDocument() {
    theirNewTitle = itsTitle;
    Guard guard(*this);
    int created = CreateLogFileLocked(MakeLogFileNameLocked());
    itsDocOpen = true;
    itsDocActive = true;
    std::string line = FormatLogTime(itsTimestamp) + " Log " + base_name(itsFilePath) + " started";
    const uint64_t before = itsLineCount;
    AddLogEntryLocked(line.c_str(), 0);
    // The start line heads the file, not a group of the opening thread's:
    // that thread's next nested line, after other threads' lines, must not
    // restate it as "(continued) ... started".
    Nesting& n = ThreadNesting();
    if (itsLineCount != before && !n.open.empty()) n.open.back().line = 0;
    return created != 0;
}

void CLog::AddLogEntry(const char* text, int theTimeFlag) {
    Guard guard(*this);
    AddLogEntryLocked(text, theTimeFlag);
}

void CLog::AddTopLogEntry(const char* text, int theTimeFlag) {
    Guard guard(*this);
    Nesting& n = ThreadNesting();
    // The group the thread has open is not closed by this line: its next
    // nested entry finds its parent again.
    Nesting saved = n;
    const bool splitting = itsSplitting;
    n.level = 0;
    // A group stays in one file: the rollover waits for its end.
    if (saved.level > 0) itsSplitting = true;
    AddLogEntryLocked(text, theTimeFlag);
    itsSplitting = splitting;
    n = std::move(saved);
}

void CLog::AddLogEntryLocked(const char* text, int theTimeFlag) {
    Nesting& n = ThreadNesting();
    if (n.level >= itsDiscardLevel) return;

    // Only before a top-level entry, so a nested group is never split.
    if (!itsSplitting &&
        (IsLogReadyToSplit() ||
         (n.level <= 0 && (itsTopEntryCount > GetLogMaxTopEntries() ||
                           itsEntryCount > GetLogMaxEntries())))) {
        SplitLogLocked();
    }

    // The line is built once, with room in front for the level and its
    // blank, which WriteLineLocked puts there.
    char buf[kLevelChars + kStampChars + CLog::kMaxEntryChars + 2];
    char* line = buf + kLevelChars;
    size_t pos = 0;
    if (theTimeFlag) {
        std::tm tm = local_time(Now());
        pos = std::strftime(line, kStampChars + 1, "%m/%d/%y %H:%M:%S ", &tm);
    }
    size_t len = pos + clean_entry(text ? text : "", line + pos);
    // Levels beyond what a reader shows are written at the deepest one; a
    // level below 0 (more ups than downs) is written and counted as the top.
    const int level = std::clamp(n.level, 0, kMaxLevel);
    if (level > 0) RestateLocked(n, level);
    const uint64_t number = EmitLocked(buf, len, level);
    // A line closes every deeper group of its thread.
    n.open.resize(size_t(level) + 1);
    n.open[size_t(level)].line = number;
    n.open[size_t(level)].text.assign(line, len);
}

void CLog::RestateLocked(Nesting& n, int level) {
    const size_t known = std::min(n.open.size(), size_t(level));
    size_t from = known;
    for (size_t k = 0; k < known; ++k)
        if (n.open[k].line != 0 && n.open[k].line != itsLastAtLevel[k]) {
            from = k;
            break;
        }
    for (size_t k = from; k < known; ++k) {
        Nesting::Open& o = n.open[k];
        if (o.line == 0) continue;
        char buf[kLevelChars + sizeof kContinued + kStampChars + CLog::kMaxEntryChars + 2];
        char* line = buf + kLevelChars;
        const size_t prefix = sizeof kContinued - 1;
        std::memcpy(line, kContinued, prefix);
        const size_t len = std::min(o.text.size(), kStampChars + CLog::kMaxEntryChars);
        std::memcpy(line + prefix, o.text.data(), len);
        o.line = EmitLocked(buf, prefix + len, int(k));
    }
}

uint64_t CLog::EmitLocked(char* buf, size_t len, int level) {
    WriteLineLocked(buf, len, level);
    const uint64_t number = ++itsLineCount;
    itsLastAtLevel[size_t(level)] = number;
    std::fill(itsLastAtLevel.begin() + level + 1, itsLastAtLevel.end(), 0);
    if (itsObserver) {
        if (level == 0) {
            PostNoticeLocked(Notice::Top, std::string(buf + kLevelChars, len), itsFileOffset);
            itsLastParent = ParentState::Childless;
        } else if (itsLastParent == ParentState::Childless) {
            PostNoticeLocked(Notice::Placeholder);
            itsLastParent = ParentState::HasChild;
        }
    }
    if (level == 0) ++itsTopEntryCount;
    ++itsEntryCount;
    return number;
}

int CLog::Logf(int theTimeFlag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = VLogf(theTimeFlag, format, args);
    va_end(args);
    return n;
}

int CLog::VLogf(int theTimeFlag, const char* format, va_list args) {
    if (IsDiscarding()) return 0;
    Guard guard(*this);
    // Text without a conversion, and a lone "%s" of a text, need no
    // formatting: the text is the entry (cut at 256 like any other).
    const char* text = format;
    size_t n = 0;
    char buf[kMaxEntryChars + 1];
    const bool lone_s = format[0] == '%' && format[1] == 's' && format[2] == '\0';
    va_list copy;
    va_copy(copy, args);
    const char* arg = lone_s ? va_arg(copy, const char*) : nullptr;
    va_end(copy);
    if (lone_s && arg) {
        text = arg;
        n = std::strlen(arg);
    } else if (!lone_s && !std::strchr(format, '%')) {
        n = std::strlen(format);
    } else {
        int r = std::vsnprintf(buf, sizeof buf, format, args);
        if (r < 0) return 0;
        text = buf;
        n = static_cast<size_t>(r);
    }
    AddLogEntryLocked(text, theTimeFlag);
    return static_cast<int>(std::min<size_t>(n, kMaxEntryChars));
}

// The level is the calling thread's alone: no lock.
int CLog::ResetLogLevel() { return std::exchange(ThreadNesting().level, 0); }

int CLog::IncLogLevel() { return ThreadNesting().level++; }

int CLog::DecLogLevel() { return ThreadNesting().level--; }

int CLog::ResumeLogLevel(int level) { return std::exchange(ThreadNesting().level, level); }

int CLog::GetLogLevel() { return ThreadNesting().level; }

int CLog::SetDiscardLevel(int level) {
    Guard guard(*this);
    int old = itsDiscardLevel;
    itsDiscardLevel = level;
    return old;
}

int CLog::GetDiscardLevel() {
    Guard guard(*this);
    return itsDiscardLevel;
}

int CLog::IsDiscarding() { return ThreadNesting().level >= itsDiscardLevel.load(std::memory_order_relaxed); }

void CLog::SplitLog() {
    Guard guard(*this);
    SplitLogLocked();
}

void CLog::SplitLogLocked() {
    Nesting& n = ThreadNesting();
    int old_level = n.level;
    n.level = 0;
    std::string old_name = base_name(itsFilePath);
    std::string new_path = MakeLogFileNameLocked();
    std::string new_name = base_name(new_path);

    itsSplitting = true;
    itsTopEntryCount = 0;
    itsEntryCount = 0;
    std::string end_line = "End of log, starting new log " + new_name;
    AddLogEntryLocked(end_line.c_str(), 1);

    CloseFileLocked();
    if (itsObserver) {
        PostNoticeLocked(Notice::Clear);
        itsLastParent = ParentState::None;
    }
    CreateLogFileLocked(new_path);
    // Nothing of the old file is a parent in the new one.
    itsLastAtLevel.fill(0);

    std::string start_line = FormatLogTime(itsTimestamp) + " Log " + new_name +
                             " started, continuing from log " + old_name;
    AddLogEntryLocked(start_line.c_str(), 0);
    for (int i = 0; i < old_level; ++i) {
        AddLogEntryLocked("Continued from previous log", 0);
        ++n.level;
    }
    itsSplitting = false;
}

void CLog::SetThreadLog() { theirThreadLog = this; }

CLog* CLog::GetThreadLog() { return theirThreadLog; }

CLog* CLog::SetCurrentThreadLog(CLog* log) {
    CLog* old = theirThreadLog;
    theirThreadLog = log;
    return old;
}

void CLog::CloseLogDocument() {
    {
        Guard guard(*this);
        std::string line = FormatLogTime(Now()) + " Log " + base_name(itsFilePath) + " closed";
        std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        ThreadNesting().level = 0;
        SaveLogEntryLocked(line.data(), line.size());
        itsDocOpen = false;
    }
    SetLogObserver(nullptr);
}

void CLog::AllowClose() {
    Guard guard(*this);
    itsDocActive = false;
}

namespace {

// Whether files can be made in `dir`, without making or touching one that
// has a name: a probe under a fixed name once emptied an operator's file of
// that name (and left it 0644). An unnamed file vanishes with its
// descriptor; a file system without unnamed files is asked by access().
bool LogDirectoryWritable(const char* dir) {
    const int fd = ::open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR) return false;
    struct stat st {};
    return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir, W_OK | X_OK) == 0;
}

}  // namespace

std::string CLog::MakeLogFileName() {
    Guard guard(*this);
    return MakeLogFileNameLocked();
}

std::string CLog::MakeLogFileNameLocked() {
    // A stamp never goes back behind this log's previous file: rollovers
    // within one second then find their name at once.
    std::time_t previous = itsTimestamp;
    itsTimestamp = Now();
    if (!itsFilePath.empty() && itsTimestamp <= previous) itsTimestamp = previous + 1;

    std::string dir = LogDirectoryWritable("log") ? "log/" : "";
    // Read whole: a long directory is used as given, not cut.
    const char* env = std::getenv("VX_LOG_DIRECTORY");
    if (env && *env) dir = env;

    // A name already taken (another file of this log made within the same
    // second, or any file left from before) moves the stamp on by a second,
    // so that no earlier log file is overwritten and the name keeps its
    // "%Y%m%d_%H%M%S" form.
    std::string path;
    for (int tries = 0;; ++tries) {
        std::tm tm = local_time(itsTimestamp);
        char stamp[64];
        size_t n = std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S.log", &tm);
        path = dir + itsFilePrefix + std::string(stamp, n);
        if (tries >= 100000 || (path != itsFilePath && !path_exists(path))) break;
        ++itsTimestamp;
    }
    return path;
}

int CLog::CreateLogFile(const std::string& file_name) {
    Guard guard(*this);
    return CreateLogFileLocked(file_name);
}

int CLog::AdoptLogFile(int fd, const std::string& name) {
    Guard guard(*this);
    return UseFileLocked(fd, name) ? 1 : 0;
}

bool CLog::UseFileLocked(int fd, const std::string& name) {
    CloseFileLocked();
    itsTopEntryCount = 0;
    itsEntryCount = 0;
    itsFileOffset = 0;
    itsFilePath = name;
    itsWriteFailureReported = false;
    if (fd < 0) return false;
    itsFile = ::fdopen(fd, "w+");
    if (!itsFile) ::close(fd);
    return itsFile != nullptr;
}

int CLog::CreateLogFileLocked(const std::string& file_name) {
    // The master log names the communities it retrieves with: the owner's
    // only (or a service's group's), whatever the umask; never through a
    // neighbour's link.
    const int fd = OpenFileForWriting(file_name, O_RDWR | O_CREAT | O_TRUNC);
    const int err = errno;
    if (!UseFileLocked(fd, file_name)) {
        if (!itsFileFailureReported) {
            itsFileFailureReported = true;
            std::fprintf(stderr, "%s: cannot create log file %s (%s); logging goes on without a file\n",
                         itsTitle.c_str(), file_name.c_str(), FileErrorText(fd < 0 ? err : errno).c_str());
        }
        return 0;
    }
    return 1;
}

void CLog::CloseFileLocked() {
    if (itsFile) {
        std::fclose(itsFile);
        itsFile = nullptr;
    }
}

void CLog::SaveLogEntry(const char* text) {
    // Text from outside (a file name made from an agent's name) gets the same
    // line-break treatment as any entry, but is not cut.
    std::string line(text ? text : "");
    bool one_break = line == "\n" || line == "\r\n";
    if (!one_break) std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    Guard guard(*this);
    SaveLogEntryLocked(line.data(), line.size());
}

void CLog::SaveLogEntryLocked(const char* text, size_t len) {
    std::string buf(kLevelChars, ' ');
    buf.append(text, len);
    buf.append(2, '\0');
    // Levels beyond what a reader shows are written at the deepest one;
    // a level below 0 (more ups than downs) at the top.
    WriteLineLocked(buf.data(), len, std::clamp(ThreadNesting().level, 0, kMaxLevel));
}

void CLog::WriteLineLocked(char* buf, size_t len, int level) {
    if (!itsFile) return;
    // "%d %s\n" built by hand around the text at buf + kLevelChars and
    // written with one system call: each line is on disk as a whole before
    // the next (the file is never written through stdio's buffer).
    char* start = buf + kLevelChars;
    *--start = ' ';
    *--start = static_cast<char>('0' + level % 10);
    if (level >= 10) *--start = static_cast<char>('0' + level / 10);
    char* end = buf + kLevelChars + len;
    *end++ = '\n';
    const int fd = ::fileno(itsFile);
    for (const char* p = start; p < end;) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(end - p));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Said once: a full disk would otherwise say it for every line.
            // The line is lost; nothing waits in memory for a disk that may
            // never take it.
            if (!itsWriteFailureReported) {
                itsWriteFailureReported = true;
                std::fprintf(stderr, "%s: cannot write log file %s (%s); lines are lost until it can be written\n",
                             itsTitle.c_str(), itsFilePath.c_str(), std::strerror(n == 0 ? ENOSPC : errno));
            }
            break;
        }
        p += n;
        itsFileOffset += static_cast<uint64_t>(n);
    }
}

std::string CLog::GetFilePath() {
    Guard guard(*this);
    return itsFilePath;
}

bool CLog::HasFile() {
    Guard guard(*this);
    return itsFile != nullptr;
}

uint32_t CLog::GetTopEntryCount() {
    Guard guard(*this);
    return itsTopEntryCount;
}

uint32_t CLog::GetEntryCount() {
    Guard guard(*this);
    return itsEntryCount;
}

std::vector<LogTreeNode> CLog::ExpandLogItem(uint64_t nested_offset) {
    Guard guard(*this);
    std::vector<LogTreeNode> nodes;
    if (!itsFile || itsFileOffset <= nested_offset) return nodes;
    // A reader of its own: the writer's position stays where it is, and every
    // line was flushed whole under this lock.
    if (std::FILE* in = std::fopen(itsFilePath.c_str(), "re")) {
        nodes = read_log_nested(in, nested_offset);
        std::fclose(in);
    }
    return nodes;
}

void CLog::SetLogObserver(ILogObserver* observer) {
    {
        std::unique_lock<std::recursive_mutex> lock(itsCriticalSection);
        ILogObserver* old = itsObserver;
        // From here on no notice starts in the old observer (the deliverer
        // reads the observer afresh for each notice); only one already
        // running may be waited for, so a busy log cannot starve this call.
        itsObserver = observer;
        itsNotices.clear();
        itsLastParent = ParentState::None;
        // A new observer first gets what the current file already holds
        // (the start line, and whatever was written before the window was
        // made), read under the lock so that the entries written after it
        // follow in order, none twice and none missing.
        if (observer && observer != old) QueueFileBacklogLocked();
        // The thread that delivers may detach from inside a notice: it must
        // not wait for itself.
        if (old && old != observer && itsDeliveringThread != std::this_thread::get_id())
            itsObserverIdle.wait(lock, [this, old] { return itsCalledObserver != old; });
    }
    DeliverNotices();
}

void CLog::QueueFileBacklogLocked() {
    if (!itsFile || itsFileOffset == 0) return;
    // A reader of its own: the writer's position stays where it is, and
    // every line was flushed whole under the lock.
    std::FILE* in = std::fopen(itsFilePath.c_str(), "re");
    if (!in) return;
    const std::vector<LogTopItem> items = read_log_top_items(in);
    std::fclose(in);
    for (const LogTopItem& item : items) {
        PostNoticeLocked(Notice::Top, item.text, item.nested_offset);
        if (item.has_nested) PostNoticeLocked(Notice::Placeholder);
    }
    if (!items.empty()) itsLastParent = items.back().has_nested ? ParentState::HasChild : ParentState::Childless;
}

void CLog::PostNoticeLocked(Notice::Kind kind, std::string text, uint64_t offset) {
    itsNotices.push_back(Notice{kind, std::move(text), offset});
}

void CLog::DeliverNotices() {
    // One thread at a time drains the queue, so notices arrive in writing
    // order; a writer that finds another thread draining leaves its notices
    // to it and never waits.
    std::unique_lock<std::recursive_mutex> lock(itsCriticalSection);
    if (itsDelivering) return;
    itsDelivering = true;
    itsDeliveringThread = std::this_thread::get_id();
    while (!itsNotices.empty()) {
        Notice notice = std::move(itsNotices.front());
        itsNotices.pop_front();
        ILogObserver* observer = itsObserver;
        if (!observer) continue;
        itsCalledObserver = observer;
        lock.unlock();
        switch (notice.kind) {
        case Notice::Top: observer->OnLogTopEntry(notice.text, notice.offset); break;
        case Notice::Placeholder: observer->OnLogPlaceholder(); break;
        case Notice::Clear: observer->OnLogCleared(); break;
        }
        lock.lock();
        itsCalledObserver = nullptr;
        itsObserverIdle.notify_all();
    }
    itsDelivering = false;
    itsDeliveringThread = std::thread::id();
}
