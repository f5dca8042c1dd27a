/*
 * Provides the console side of vxctl. Message boxes become stderr lines with an optional y/n
 * prompt. CCliApp owns the agent list document and the master log for one command and installs the
 * message-box sink while it lives. SIGINT and SIGTERM set a process-wide flag that the headless
 * loop polls, and a watcher thread wakes the loop once the flag is set.
 */
#include "cli/cli_app.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

BoxAnswer CConsoleMessageBoxes::Show(const std::string& text, const std::string& caption, BoxIcon,
                                     BoxButtons buttons) {
    // With no caption, a fixed title is used.
    const std::string title = caption.empty() ? "Veltrax" : caption;
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    // Ok and OkCancel are answered Ok without asking. Other button sets ask on a terminal: a line
    // starting with y or Y gives Yes and any other non-empty line No. An empty line, end of input
    // or no terminal gives itsDefaultYes.
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    if (buttons == BoxButtons::OkCancel) return BoxAnswer::Ok;
    if (isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "[y/n] ");
        std::string line;
        if (std::getline(std::cin, line) && !line.empty())
            return (line[0] == 'y' || line[0] == 'Y') ? BoxAnswer::Yes : BoxAnswer::No;
    }
    return itsDefaultYes ? BoxAnswer::Yes : BoxAnswer::No;
}

CCliApp::CCliApp(bool masterLog) : itsMasterLogOpen(masterLog) {
    // The console boxes are installed globally for this object's lifetime. The log document opens
    // only on request, and messages at level 2 and above are discarded.
    SetMessageBoxes(&itsBoxes);
    if (itsMasterLogOpen) itsMasterLog.OpenLogDocument();
    itsMasterLog.SetDiscardLevel(2);
    itsMasterLog.SetThreadLog();
    itsAgents = std::make_unique<CAgentListDoc>("");
}

CCliApp::~CCliApp() {
    // The agents document is destroyed first, while the log and boxes are still installed; then
    // the log is closed and the thread log and boxes are cleared.
    itsAgents.reset();
    if (itsMasterLogOpen) itsMasterLog.CloseLogDocument();
    itsMasterLog.AllowClose();
    CLog::SetCurrentThreadLog(nullptr);
    SetMessageBoxes(nullptr);
}

bool CCliApp::OpenAgents() {
    const std::string path = itsAgents->DefaultPathName();
    // A missing file is created before reading, so opening in an empty directory does not fail on
    // a missing file.
    CAgentListDoc::CreateAgentsFileIfMissing(path);
    return itsAgents->OnOpenDocument(path);
}

bool CCliApp::OpenAgentsForChange() {
    const std::string path = itsAgents->DefaultPathName();
    // The lock before the file: a file made or changed meanwhile is read.
    if (!itsAgents->LockAgentsFile(path)) return false;
    return OpenAgents();
}

bool CCliApp::SaveAgents() { return itsAgents->OnSaveDocument(itsAgents->DefaultPathName()); }

namespace {
// Set only by the signal handler and never cleared, so after one Ctrl-C, InterruptRequested stays
// true for the rest of the process.
std::atomic<bool> theInterrupt{false};
extern "C" void on_interrupt(int) { theInterrupt.store(true); }
}  // namespace

void InstallInterruptHandler(CHeadlessLoop&) {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    static std::atomic<bool> watching{false};
    // The handlers are installed on every call, but the exchange lets only the first call start
    // the watcher thread.
    if (watching.exchange(true)) return;
    // The thread polls every 100 ms. Once the flag is set, it queues an empty task so a waiting
    // loop wakes and its RunUntil predicate runs and sees the interrupt.
    std::thread([] {
        while (!theInterrupt.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Wakes whichever loop is installed then; none: nothing to wake.
        QueueOnUiThread([] {});
    }).detach();
}

bool InterruptRequested() { return theInterrupt.load(); }
