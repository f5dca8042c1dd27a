#include "cli/worker_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "log/Log.h"
#include "platform/HeadlessLoop.h"
#include "platform/MessageBox.h"
#include "worker/ThreadBuffer.h"

namespace {

// A console has nobody to click: a box is written to stderr and answered at
// once with its first button.
class CConsoleBoxes : public IMessageBoxes {
public:
    BoxAnswer Show(const std::string& text, const std::string&, BoxIcon, BoxButtons buttons) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel ? BoxAnswer::Yes : BoxAnswer::Ok;
    }
};

// The run's log goes to a private file that is read back at the end.
class CRunLog : public CLog {
public:
    CRunLog() : CLog("vxctl", "vxctl_") {
        char tmpl[] = "/tmp/vxctl_log_XXXXXX";
        int fd = ::mkstemp(tmpl);
        if (fd >= 0) ::close(fd);
        itsPath = tmpl;
        CreateLogFile(itsPath);
        SetDiscardLevel(kMaxLevel + 1);
    }
    ~CRunLog() override { std::remove(itsPath.c_str()); }
    bool IsLogReadyToSplit() override { return false; }
    uint32_t GetLogMaxTopEntries() override { return 1u << 30; }
    uint32_t GetLogMaxEntries() override { return 1u << 30; }
    const std::string& Path() const { return itsPath; }

private:
    std::string itsPath;
};

}  // namespace

Worker_Result run_on_worker(const std::function<void()>& body) {
    CHeadlessLoop loop;
    CConsoleBoxes boxes;
    SetMessageBoxes(&boxes);
    Worker_Result result;
    {
        CRunLog log;
        auto* buffer = new CThreadBuffer(&log, 0);
        bool started = buffer->BeginThread([&body](CThreadBuffer* b) {
            body();
            b->EndThread(0, 0, 0, 0);
        });
        if (!started) {
            delete buffer;
            SetMessageBoxes(nullptr);
            result.code = 0xFFFFFFFFu;
            result.error_line = "could not start a worker thread";
            return result;
        }
        // A worker that ends early posts nothing: its owner polls the code,
        // as the hub document's timer does.
        CPeriodicTimer poll;
        poll.Start(std::chrono::milliseconds(5), [] {});
        while (!loop.RunUntil([buffer] { return buffer->GetExitCode() != THREAD_STILL_ACTIVE; },
                              std::chrono::hours(1))) {
        }
        poll.Stop();
        result.code = buffer->GetExitCode();
        delete buffer;

        std::ifstream in(log.Path());
        std::string line;
        const std::string exit_line = "exit_snmp() with code ";
        while (std::getline(in, line)) {
            size_t sp = line.find(' ');
            std::string text = sp == std::string::npos ? line : line.substr(sp + 1);
            if (text.rfind(exit_line, 0) == 0 && !result.log_lines.empty()) {
                const std::string& prev = result.log_lines.back();
                size_t p = prev.find(' ');
                result.error_line = p == std::string::npos ? prev : prev.substr(p + 1);
            }
            result.log_lines.push_back(line);
        }
    }
    SetMessageBoxes(nullptr);
    return result;
}

std::string worker_exit_text(uint32_t code, const std::string& agent) {
    char text[160];
    switch (code) {
    case 0: return "";
    case 1: return "Stopped by the operator";
    case 2: std::snprintf(text, sizeof text, "Timeout talking to agent \"%s\"", agent.c_str()); return text;
    case 17: return "Out of memory";
    default:
        std::snprintf(text, sizeof text, "Internal SNMP error #%lu - refer to log file", static_cast<unsigned long>(code));
        return text;
    }
}
