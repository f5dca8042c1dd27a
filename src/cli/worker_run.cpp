#include "cli/worker_run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli_app.h"
#include "log/Log.h"
#include "platform/HeadlessLoop.h"
#include "platform/RecordingMessageBoxes.h"
#include "platform/SafeFile.h"
#include "session/WriteAll.h"
#include "worker/ThreadBuffer.h"

namespace {

// A log that records every level and never rolls over.
class CRunLog : public CLog {
public:
    CRunLog() : CLog("vxctl", "vxctl_") { SetDiscardLevel(kMaxLevel + 1); }
    bool IsLogReadyToSplit() override { return false; }
    uint32_t GetLogMaxTopEntries() override { return 1u << 30; }
    uint32_t GetLogMaxEntries() override { return 1u << 30; }
};

// Reads the log back line by line as it grows, at an offset of its own
// (the writer's stays where it is), and copies what it reads to the --log
// file. A copy that fails is said once and given up: the run goes on, and
// nothing waits in memory for a file that may never take it.
class CLogTail {
public:
    CLogTail(int fd, int copyFd, std::string copyPath)
        : itsFd(fd), itsCopyFd(copyFd), itsCopyPath(std::move(copyPath)) {}
    ~CLogTail() {
        if (itsFd >= 0) ::close(itsFd);
        if (itsCopyFd >= 0) ::close(itsCopyFd);
    }
    bool CopyFailed() const { return itsCopyFailed; }
    // The whole lines written since the last call.
    std::vector<std::string> Read() {
        std::vector<std::string> lines;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::pread(itsFd, buf, sizeof buf, itsOffset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            itsOffset += n;
            itsPartial.append(buf, static_cast<size_t>(n));
            if (itsCopyFd >= 0 && !WriteAll(itsCopyFd, buf, static_cast<size_t>(n))) {
                std::fprintf(stderr, "vxctl: cannot write the log %s: %s; going on without it\n", itsCopyPath.c_str(),
                             std::strerror(errno));
                ::close(itsCopyFd);
                itsCopyFd = -1;
                itsCopyFailed = true;
            }
        }
        size_t start = 0;
        for (size_t nl = itsPartial.find('\n'); nl != std::string::npos; nl = itsPartial.find('\n', start)) {
            lines.push_back(itsPartial.substr(start, nl - start));
            start = nl + 1;
        }
        itsPartial.erase(0, start);
        return lines;
    }

private:
    int itsFd;
    off_t itsOffset = 0;
    std::string itsPartial;
    int itsCopyFd;
    std::string itsCopyPath;
    bool itsCopyFailed = false;
};

// "<level> <text>" as the log window shows it: indented by level.
std::string indented(const std::string& line) {
    const size_t sp = line.find(' ');
    if (sp == std::string::npos) return line;
    const int level = std::atoi(line.c_str());
    return std::string(static_cast<size_t>(level > 0 ? level : 0) * 2, ' ') + line.substr(sp + 1);
}

std::string text_of(const std::string& line) {
    const size_t sp = line.find(' ');
    return sp == std::string::npos ? line : line.substr(sp + 1);
}

// Makes the run's log, kept in memory, and a descriptor that reads it; -1
// on failure. A get writes no file, so no directory (an unusable TMPDIR)
// can make it fail; only a --log file that cannot be opened does.
int open_log(CRunLog& log, const Run_Options& options, int* copyFd, std::string* failure) {
    if (!options.log_path.empty()) {
        *copyFd = OpenStandardStream(options.log_path);
        if (*copyFd < 0) *copyFd = OpenFileForWriting(options.log_path, O_WRONLY | O_CREAT | O_TRUNC);
        if (*copyFd < 0) {
            *failure = "cannot write the log " + options.log_path + ": " + FileErrorText(errno);
            return -1;
        }
    }
    const int fd = ::memfd_create("vxctl-log", MFD_CLOEXEC);
    const int writer = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    if (writer < 0 || !log.AdoptLogFile(writer, "vxctl log")) {
        *failure = std::string("cannot make the run's log in memory: ") + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void COutputLines::Add(std::string line) {
    std::lock_guard<std::mutex> lock(itsLock);
    itsLines.push_back(std::move(line));
}

std::vector<std::string> COutputLines::Take() {
    std::lock_guard<std::mutex> lock(itsLock);
    std::vector<std::string> out;
    out.swap(itsLines);
    return out;
}

Worker_Result run_on_worker(const Run_Options& options, COutputLines& output, const std::function<void()>& body) {
    Worker_Result result;
    CHeadlessLoop loop;
    // The engine's only box is the time-out's; vxctl says that itself.
    CRecordingMessageBoxes boxes;
    CRunLog log;
    int copyFd = -1;
    const int fd = open_log(log, options, &copyFd, &result.failure);
    if (fd < 0) {
        if (copyFd >= 0) ::close(copyFd);
        return result;
    }
    CLogTail tail(fd, copyFd, options.log_path);

    // The log first: with `dump` a request's messages come before what was
    // made of them.
    const auto drain = [&] {
        for (std::string& line : tail.Read()) {
            if (options.dump) std::fprintf(stderr, "%s\n", indented(line).c_str());
            result.log_lines.push_back(std::move(line));
        }
        for (const std::string& line : output.Take()) std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };

    auto* buffer = new CThreadBuffer(&log, 0);
    InstallInterruptHandler(loop);
    if (!buffer->BeginThread([&body](CThreadBuffer* b) {
            body();
            b->EndThread(0, 0, 0, 0);
        })) {
        delete buffer;
        result.failure = "could not start a worker thread";
        return result;
    }
    // The worker ends without a message: its owner polls the code, and
    // prints what came meanwhile.
    bool abort_asked = false;
    CPeriodicTimer poll;
    poll.Start(std::chrono::milliseconds(5), [&] {
        drain();
        if (InterruptRequested() && !abort_asked) {
            // Ends within a 10 ms step of its wait (or at its next send or
            // reception), closing the state on its way out.
            buffer->RequestThreadAbort();
            abort_asked = true;
        }
    });
    while (!loop.RunUntil([buffer] { return buffer->GetExitCode() != THREAD_STILL_ACTIVE; }, std::chrono::hours(1))) {
    }
    poll.Stop();
    result.code = buffer->GetExitCode();
    result.interrupted = InterruptRequested();
    delete buffer;
    drain();
    result.log_failed = tail.CopyFailed();

    const std::string exit_line = "exit_snmp() with code ";
    for (size_t i = 1; i < result.log_lines.size(); ++i)
        if (text_of(result.log_lines[i]).rfind(exit_line, 0) == 0) result.error_line = text_of(result.log_lines[i - 1]);
    return result;
}

std::vector<std::string> summary_lines(const std::vector<std::string>& log_lines) {
    std::vector<std::string> out;
    size_t from = log_lines.size();
    for (size_t i = 0; i < log_lines.size(); ++i)
        if (text_of(log_lines[i]).rfind("IO: tx=", 0) == 0) from = i;
    for (size_t i = from; i < log_lines.size(); ++i) out.push_back(indented(log_lines[i]));
    return out;
}
