// Soak run: ten hub sessions in one process, five against the simulated hub
// (active mode) and five against vx-hubsim over real SNMP (passive mode,
// since they share one emulated chassis), each polling every second, for a
// given time. At the end every session's samples are counted in its data
// file, the process's threads must be back to where they started (no worker
// left behind), and resident memory is reported over the run.
//
//   vx-soak HUBSIM_EXE [SECONDS]        (default 600)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/Log.h"
#include "platform/HeadlessLoop.h"
#include "platform/RecordingMessageBoxes.h"
#include "session/AgentListDoc.h"
#include "session/DataFile.h"
#include "session/GetAgentConfig.h"
#include "session/HubDoc.h"

namespace fs = std::filesystem;

namespace {

// Returns the number after the first line of /proc/self/status that starts with `field`; atol
// skips the tab, so a line "Threads:\t5" gives 5. VmRSS is in kB. Returns -1 when no line matches
// or the file cannot be read.
long status_field(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// Starts the simulator on an ephemeral port and learns which port it bound from its first stdout
// line. Returns -1 when the pipe cannot be made or that line does not parse. This includes a
// failed exec, where the child exits with 127 and the read sees end of file.
pid_t start_hubsim(const char* exe, uint16_t* port) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's stdout becomes the pipe's write end, so its "ready port=N" line reaches the
        // parent.
        dup2(out[1], 1);
        close(out[0]);
        execl(exe, exe, "--scenario", "full", "--port", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char buf[128] = {};
    size_t got = 0;
    // One byte of buf is never read into, so the zeroed buffer stays terminated for strchr and
    // sscanf. Reading stops at the first newline, at end of file or when the buffer is full.
    while (got < sizeof buf - 1) {
        const ssize_t n = read(out[0], buf + got, sizeof buf - 1 - got);
        if (n <= 0 || std::strchr(buf, '\n')) break;
        got += static_cast<size_t>(n);
    }
    close(out[0]);
    unsigned p = 0;
    if (std::sscanf(buf, "ready port=%u", &p) != 1) return -1;
    *port = static_cast<uint16_t>(p);
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vx-soak HUBSIM_EXE [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 600;
    char tmpl[] = "/tmp/vx_soak_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = std::string(tmpl) + "/";
    fs::create_directory(dir + "log");
    setenv("VX_LOG_DIRECTORY", (dir + "log/").c_str(), 1);

    uint16_t port = 0;
    const pid_t hubsim = start_hubsim(argv[1], &port);
    if (hubsim < 0) {
        std::fprintf(stderr, "vx-soak: vx-hubsim did not start\n");
        return 1;
    }
    // Set before any session exists, so the passive sessions' SNMP traffic goes to the simulator's
    // port.
    setenv("VX_SNMP_PORT", std::to_string(port).c_str(), 1);

    // Counted before the loop, the logs and any worker exist; the end of main compares against
    // this number.
    const long threadsAtStart = status_field("Threads:");
    int failures = 0;
    {
        CHeadlessLoop loop;
        CRecordingMessageBoxes boxes;
        CLog master("Master log", "Master");
        master.OpenLogDocument();
        master.SetDiscardLevel(2);
        master.SetThreadLog();
        CAgentListDoc agents(dir);

        struct Session {
            const char* name;
            const char* ip;
            OperationalModeType mode;
        };
        const Session sessions[] = {
            {"sim1", "1.1.1.1", Active},    {"sim2", "1.1.1.2", Active},    {"saw1", "1.2.0.1", Active},
            {"saw2", "1.2.0.2", Active},    {"saw3", "1.3.0.1", Active},    {"real1", "127.0.0.1", Passive},
            {"real2", "127.0.0.1", Passive}, {"real3", "127.0.0.1", Passive}, {"real4", "127.0.0.1", Passive},
            {"real5", "127.0.0.1", Passive},
        };
        // Each configuration is fetched synchronously by spinning the headless loop until the
        // fetch is no longer Running. A session without one is counted as a failure and never
        // added, so the document loop below skips it.
        for (const Session& s : sessions) {
            auto cfg = agents.NewConfig(s.name, s.ip, "public", 2000, 2);
            CGetAgentConfig get(s.name, &cfg->config, &master);
            get.Start();
            loop.RunUntil([&] { return get.GetResult() != CGetAgentConfig::Running; });
            if (!get.GetSessionData()) {
                std::fprintf(stderr, "vx-soak: no configuration for %s\n", s.name);
                ++failures;
                continue;
            }
            cfg->config = *get.GetSessionData();
            cfg->config.settings.polling_interval = 1;
            // Turns excluded segments back on when they have a name, other than one named
            // "Thinwire", so that polls cover them.
            for (auto& seg : cfg->config.seg)
                if (seg.state == EXCLUDED && seg.name[0] && std::strcmp(seg.name, "Thinwire") != 0) seg.state = LB_OK;
            agents.AddAgent(std::move(cfg));
        }

        HubDocContext ctx;
        ctx.agents = &agents;
        ctx.masterLog = &master;
        ctx.dataDirectory = dir;
        std::vector<std::unique_ptr<CHubDoc>> docs;
        for (const Session& s : sessions) {
            if (!agents.FindAgentByName(s.name)) continue;
            auto doc = std::make_unique<CHubDoc>(ctx);
            if (!doc->OnNewDocument(s.name)) {
                ++failures;
                continue;
            }
            doc->SetOperationalMode(s.mode);
            doc->SetPollingMode(Automatic);
            docs.push_back(std::move(doc));
        }

        const long rssStart = status_field("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        long rssAt60 = -1;
        // Each pass runs the loop up to the next whole minute, or to the end of the run, and then
        // reports. For seconds = 150 the passes end at 60, 120 and 150 s, and the third breaks.
        // The first pass's reading is reported as "after 1 min".
        for (int minute = 1;; ++minute) {
            const auto until = start + std::chrono::seconds(std::min(seconds, minute * 60));
            loop.RunUntil([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    until - std::chrono::steady_clock::now()));
            const long rss = status_field("VmRSS:");
            if (minute == 1) rssAt60 = rss;
            std::printf("t=%4ds rss=%ld kB threads=%ld\n", std::min(seconds, minute * 60), rss,
                        status_field("Threads:"));
            std::fflush(stdout);
            if (minute * 60 >= seconds) break;
        }
        // Let every session come to rest, then count.
        for (auto& d : docs) d->SetPollingMode(Manual);
        loop.RunUntil([&] {
            for (auto& d : docs)
                if (d->GetDocState() != Idle) return false;
            return true;
        });
        std::printf("%-6s %8s %8s %8s\n", "agent", "taken", "in file", "moves");
        for (auto& d : docs) {
            CDataFile f;
            f.OpenForReading(d->GetDataFilePath());
            const uint64_t inFile = f.CountLoads();
            std::printf("%-6s %8llu %8llu %8zu\n", d->GetTitle().c_str(),
                        static_cast<unsigned long long>(d->GetSamplesTaken()),
                        static_cast<unsigned long long>(inFile), d->GetMoves().size());
            // Any sample taken but not found in the data file counts as a failure.
            if (inFile != d->GetSamplesTaken()) ++failures;
        }
        std::printf("messages shown: %zu\n", boxes.Count());
        for (const auto& b : boxes.Boxes()) std::printf("  %s\n", b.text.c_str());
        std::printf("rss: start %ld kB, after 1 min %ld kB, end %ld kB\n", rssStart, rssAt60,
                    status_field("VmRSS:"));
        // The documents go and the thread's log is detached while the master log, the agent list
        // and the loop still exist, before the scope ends.
        docs.clear();
        CLog::SetCurrentThreadLog(nullptr);
    }
    // Workers end right after their last post; give them a moment to go.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long threadsAtEnd = status_field("Threads:");
    std::printf("threads: %ld at start, %ld at end\n", threadsAtStart, threadsAtEnd);
    // A thread count different from the one at start counts as a failure.
    if (threadsAtEnd != threadsAtStart) ++failures;

    // The simulator is terminated and reaped before the temporary directory, logs included, is
    // removed.
    kill(hubsim, SIGTERM);
    waitpid(hubsim, nullptr, 0);
    fs::remove_all(dir);
    std::printf("%s\n", failures ? "SOAK FAILED" : "soak passed");
    return failures ? 1 : 0;
}
