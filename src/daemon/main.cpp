// vxd: balances every hub of an Agents.cfg unattended, as the desktop's
// "All active" would, and serves what it sees to Prometheus and to scripts.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "daemon/DaemonLog.h"
#include "daemon/FileLimit.h"
#include "daemon/Fleet.h"
#include "daemon/HttpServer.h"
#include "daemon/ListenAddress.h"
#include "daemon/Notify.h"
#include "daemon/Signals.h"
#include "daemon/Snapshot.h"
#include "daemon/daemon_exit.h"
#include "log/Log.h"
#include "model/version.h"
#include "platform/HeadlessLoop.h"
#include "platform/MessageBox.h"
#include "session/LockFile.h"
#include "session/UnwrittenBudget.h"

namespace {

// Loopback by default: the data is reachable from other hosts only when --listen names another
// address.
constexpr const char* kDefaultListen = "127.0.0.1:9731";

// Printed by --help as the app's description, with kVxdExitHelp as its footer.
constexpr const char* kDescription =
    "vxd - balance a whole site's hubs unattended, with Prometheus metrics\n"
    "\n"
    "DESCRIPTION\n"
    "  vxd runs every agent of Agents.cfg (or those named with --agent) as a live hub session, each\n"
    "  at its own polling interval and in the mode stored for it (vxctl agents mode NAME|--all\n"
    "  passive|active|confirm|stop; an agent with no mode stored runs passive). Confirm mode needs an\n"
    "  operator: vxd runs such an agent passive and says so. Data files, move histories (.mov) and\n"
    "  logs are written as the desktop program writes them, in --dir. A session that fails is tried\n"
    "  again at its interval; a hub changed by someone else has its configuration retrieved again,\n"
    "  at once and then with back-off.\n"
    "\n"
    "HTTP (read-only; nothing served changes a hub)\n"
    "  /metrics             Prometheus text format\n"
    "  /api/v1/agents       every agent as JSON; /api/v1/agents/NAME one, with every port\n"
    "  /healthz             200 while no session has failed since its hub last answered, 503 otherwise\n"
    "  Communities never appear in anything served. An address that is not loopback must be given\n"
    "  with --listen, and vxd warns that anyone who reaches the port can read the data.\n"
    "  Only GET and HEAD; a request body is never read (413, or 405 with Allow: GET, HEAD, at once).\n"
    "  A request must arrive whole within 5 s; at most 512 connections, the oldest idle dropped first.\n"
    "\n"
    "SIGNALS\n"
    "  SIGHUP   read Agents.cfg again: agents added start, removed stop, changed start again, a new\n"
    "           mode is applied, the others poll on without a gap. A file that cannot be read whole\n"
    "           changes nothing (said on stderr, and veltrax_config_last_reload_successful is 0).\n"
    "  SIGTERM, SIGINT  stop every session cleanly: a move in progress runs to its end or its own\n"
    "           failure; vxd exits within the longest SNMP time-out x tries.\n"
    "\n"
    "FILES\n"
    "  DIR/Agents.cfg, DIR/<agent> YYYYMMDD_HHMMSS.dat and .mov, DIR/log/ (or VX_LOG_DIRECTORY)\n"
    "  DIR/vxd.lock     held while vxd runs: one vxd per directory\n"
    "  DIR/.<agent>.lock  held by the session of each agent, in vxd, vxctl or veltrax: one session\n"
    "           per hub; an agent another program holds is shown as \"held\" and tried again at its\n"
    "           interval\n";

}  // namespace

// Steps run in a required order: signals are blocked, options parsed, --dir entered and locked,
// logs opened, agents loaded, and HTTP bound and started. Only then do the signal watcher and the
// one-second tick run, until a stop completes or its grace runs out. Each early return gives its
// own VxdExit status.
int main(int argc, char** argv) {
    // Before any thread: every thread inherits the mask, and one waits.
    CSignalWatcher::BlockSignals();
    // Every agent holds a few files open: as many as this machine allows.
    const FileLimit files = RaiseFileLimit();

    CLI::App app{kDescription, "vxd"};
    std::string dir = ".";
    std::vector<std::string> only;
    std::string listen = kDefaultListen;
    bool portMetrics = false;
    uint64_t backlogKb = kDefaultUnwrittenBudget / 1024;
    app.add_option("--dir", dir, "directory of Agents.cfg, the data files and the logs (default: the current one)");
    app.add_option("--agent", only, "run only this agent (repeatable)");
    app.add_option("--listen", listen, std::string("HTTP address HOST:PORT (default ") + kDefaultListen + ")");
    app.add_flag("--port-metrics", portMetrics, "veltrax_port_load_ratio and the other port series for every port");
    // CLI::Range keeps the value between 1 and 2^32 KiB, so backlogKb * 1024 is at most 2^42 and
    // cannot overflow uint64_t.
    app.add_option("--backlog-kb", backlogKb,
                   "memory for samples the disk refuses, KiB, shared equally by the agents (default 65536): an "
                   "agent whose share is full stops polling until the disk takes its samples")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 32));
    app.set_version_flag("--version", std::string("vxd ") + ProductVersionLine());
    app.footer(kVxdExitHelp);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // For --help and --version app.exit prints the text and returns 0, so they exit
        // VXD_EXIT_OK; a real parse error prints its message and exits VXD_EXIT_USAGE.
        return app.exit(e) == 0 ? VXD_EXIT_OK : VXD_EXIT_USAGE;
    }

    SetUnwrittenBudget(backlogKb * 1024);
    ListenAddress address;
    std::string error;
    // Checked before chdir and the lock, so a bad --listen fails without touching --dir.
    if (!ParseListenAddress(listen, &address, &error)) {
        std::fprintf(stderr, "vxd: --listen: %s\n", error.c_str());
        return VXD_EXIT_USAGE;
    }
    // From here on every relative path, vxd.lock and Agents.cfg included, resolves inside --dir.
    if (::chdir(dir.c_str()) != 0) {
        std::perror(("vxd: --dir " + dir).c_str());
        return VXD_EXIT_USAGE;
    }
    // One vxd per directory, held until the process ends: two would write
    // every agent's files twice and take turns retrieving each hub.
    CLockFile dirLock;
    // On Taken, dirLock keeps the lock until main returns. On Held, the holder's pid and how long
    // it has run are printed before exiting 5. On Failed, the lock file itself could not be used.
    switch (dirLock.Take("vxd.lock", "served")) {
    case CLockFile::Result::Taken: break;
    case CLockFile::Result::Held: {
        const LockHolder& h = dirLock.Holder();
        std::fprintf(stderr, "vxd: another vxd (pid %lld) runs in --dir %s since %s; stop it first (kill %lld)\n",
                     static_cast<long long>(h.pid), dir.c_str(), LockSinceText(h.since, std::time(nullptr)).c_str(),
                     static_cast<long long>(h.pid));
        return VXD_EXIT_DIR_HELD;
    }
    case CLockFile::Result::Failed:
        std::fprintf(stderr, "vxd: %s\n", dirLock.Error().c_str());
        return VXD_EXIT_USAGE;
    }

    CHeadlessLoop loop;
    CLog master("Master log", "Master");
    master.OpenLogDocument();
    master.SetDiscardLevel(2);
    master.SetThreadLog();
    CDaemonLog log(&master);
    // Message boxes now go to the daemon log; each return path from here resets them with
    // SetMessageBoxes(nullptr) before returning.
    SetMessageBoxes(&log);

    CSnapshotBoard board;
    FleetOptions options;
    // Repeated --agent names collapse into one entry.
    options.only = std::set<std::string>(only.begin(), only.end());
    int status = VXD_EXIT_OK;
    {
        // The block destroys the signal watcher, the HTTP server and then the fleet, in that
        // order, before the final log lines and the closing of the master log.
        CFleet fleet(options, &master, &log, &board);
        // A load failure exits 1 before the HTTP server is even created.
        if (!fleet.Load(&error)) {
            log.Say(error);
            SetMessageBoxes(nullptr);
            return VXD_EXIT_USAGE;
        }
        if (files.error != 0) log.Say(std::string("the open-file limit could not be raised: ") + std::strerror(files.error));
        // An empty warning means the limit obtained is enough for AgentCount() agents.
        const std::string tooFew = FileLimitWarning(files, fleet.AgentCount());
        if (!tooFew.empty()) log.Say(tooFew);
        CHttpServer http(&board, portMetrics);
        // Binding comes before Publish and Start, so a port already taken exits 2; fleet.Stop()
        // runs first on this path too.
        if (!http.Bind(address, &error)) {
            log.Say(error);
            fleet.Stop();
            SetMessageBoxes(nullptr);
            return VXD_EXIT_LISTEN;
        }
        // IPv6 hosts contain ':' and are bracketed: ::1 with port 9731 gives [::1]:9731. The port
        // is the one the server reports as bound.
        const std::string where = (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
                                  ":" + std::to_string(http.Port());
        if (!address.loopback)
            log.Say("warning: listening on " + where +
                    ", which is not a loopback address: anyone who can reach this port can read every agent's "
                    "data");
        // Published before Start, so the first scrape sees every agent rather than the board's
        // empty initial snapshot.
        fleet.Publish();
        if (!http.Start(&error)) {
            log.Say(error);
            fleet.Stop();
            SetMessageBoxes(nullptr);
            return VXD_EXIT_LISTEN;
        }
        log.Say("listening on http://" + where + "/ with " + std::to_string(fleet.AgentCount()) + " agents");
        // One machine-readable line, flushed at once because a piped stdout is fully buffered.
        std::printf("ready listen=%s agents=%zu\n", where.c_str(), fleet.AgentCount());
        std::fflush(stdout);

        // Both signal callbacks and the RunUntil predicate run on the loop thread, so stopping,
        // giveUp and stopLimit are plain locals shared by reference without locks.
        bool stopping = false;
        auto giveUp = std::chrono::steady_clock::time_point::max();
        // Each session's worker ends within its time-out × tries of its
        // current request; a move protocol runs to its end, and the others
        // get that long again once it has.
        const auto grace = [&] {
            // Never less than 10 s: a longest wait of 30 s gives 2 × 30 + 5 = 65 s.
            return std::chrono::seconds(std::max<int64_t>(10, 2 * fleet.LongestWaitSeconds() + 5));
        };
        // However long its agents' time-outs (a hand-made Agents.cfg may
        // hold up to 60 s × 101 tries), vxd ends within kStopGraceLimit of
        // the stop: the unit's TimeoutStopSec= is set above it, so the
        // service manager never kills vxd in the middle of a move.
        std::chrono::steady_clock::time_point stopLimit = std::chrono::steady_clock::time_point::max();
        // Signals that arrived earlier stayed pending under the mask, so the watcher collects them
        // as soon as it starts.
        CSignalWatcher signals(
            [&] {
                // Ignored once stopping, so a reload cannot start sessions while they are being
                // stopped.
                if (stopping) return;
                // RELOADING=1 and READY=1 bracket the reload, which runs to its end inside this
                // call.
                NotifyService("RELOADING=1");
                fleet.Reload();
                NotifyService("READY=1");
            },
            [&] {
                // A second SIGTERM or SIGINT does nothing: the first deadlines stand.
                if (stopping) return;
                stopping = true;
                NotifyService("STOPPING=1");
                log.Say("stopping: every session ends cleanly");
                stopLimit = std::chrono::steady_clock::now() + std::chrono::seconds(kStopGraceLimit);
                // Stopping at T with LongestWaitSeconds 30: giveUp = min(T + 245, T + 65) = T +
                // 65. The hard limit only decides when the grace exceeds 245 s.
                giveUp = std::min(stopLimit, std::chrono::steady_clock::now() + grace());
                fleet.Stop();
            });
        // One tick now, so the first round of work does not wait a second for the timer.
        fleet.Tick();
        NotifyService("READY=1");
        const uint64_t tick = loop.StartTimer(std::chrono::milliseconds(1000), [&] { fleet.Tick(); });
        // Before any stop, giveUp is time_point::max, so only a stop can end the loop. After one,
        // the loop ends when every session has stopped or when giveUp passes. The 100-year limit
        // is the loop's own time-out in name only.
        loop.RunUntil(
            [&] {
                if (stopping && fleet.Stopped()) return true;
                const auto now = std::chrono::steady_clock::now();
                // While a move runs, each check pushes giveUp to at least now + grace, so the move
                // is not cut off, but never past stopLimit.
                if (stopping && fleet.Moving()) giveUp = std::min(stopLimit, std::max(giveUp, now + grace()));
                return now >= giveUp;
            },
            std::chrono::hours(24 * 365 * 100));
        loop.StopTimer(tick);
        // Still running here means giveUp passed first: exit 3.
        if (!fleet.Stopped()) {
            log.Say("some sessions did not end in time; leaving them");
            status = VXD_EXIT_UNFINISHED;
        }

        const FileLosses losses = fleet.Losses();
        if (losses.sessionRecord || losses.samples > 0 || losses.moves > 0) {
            log.Say(std::to_string(losses.samples) + " samples and " + std::to_string(losses.moves) +
                    " moves could not be written (" + losses.text + ")");
            // Only replaces 0, so unfinished sessions (3) outrank lost writes (4).
            if (status == VXD_EXIT_OK) status = VXD_EXIT_FILE;
        }
        http.Stop();
        if (!fleet.Stopped()) {
            // Workers still hold pointers into their sessions: leave them be.
            std::fflush(nullptr);
            // _Exit skips every destructor, so the fleet is never torn down under workers still
            // using its sessions; stdio is flushed first because _Exit does not flush it.
            std::_Exit(status);
        }
    }
    // Reached only when every session stopped; the last line is said before the log closes.
    log.Say("stopped");
    SetMessageBoxes(nullptr);
    master.CloseLogDocument();
    master.AllowClose();
    // Clears the thread's pointer to master before master is destroyed at return.
    CLog::SetCurrentThreadLog(nullptr);
    return status;
}
