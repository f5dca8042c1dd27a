#include "cli/session_commands.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli_app.h"
#include "cli/exit_status.h"
#include "cli/move_text.h"
#include "cli/sample_printer.h"
#include "cli/text_escape.h"
#include "platform/SafeFile.h"
#include "session/HubDoc.h"
#include "session/HubDocText.h"
#include "session/Move.h"
#include "session/UnwrittenBudget.h"
#include "worker/report.h"

namespace {

struct BalanceOptions {
    std::string name;
    std::string mode = "passive";
    int interval = 0;
    bool step = false;
    int polls = 0;
    bool json = false;
    bool yes = false;
    bool quiet = false;
    bool reretrieve = false;
    uint64_t backlogKb = kDefaultUnwrittenBudget / 1024;
};

// The status a worker's failure code gives: no answer, or an error answer.
int status_of_code(uint32_t code) {
    if (code == 1) return VX_EXIT_INTERRUPTED;
    if (code == 2) return VX_EXIT_NO_ANSWER;
    if (code >= 11 && code <= 13) return VX_EXIT_RETRIEVE;
    return VX_EXIT_ERROR;
}

// When several things went wrong the status names the one that most needs
// the operator: an interrupt, a hub to retrieve again, a file not written,
// an error answer, no answer.
int worse(int a, int b) {
    static const int order[] = {VX_EXIT_INTERRUPTED, VX_EXIT_RETRIEVE, VX_EXIT_FILE, VX_EXIT_ERROR,
                                VX_EXIT_NO_ANSWER, VX_EXIT_USAGE, VX_EXIT_OK};
    for (int s : order)
        if (a == s || b == s) return s;
    return a;
}

// The lines typed on the terminal, read by one thread for the whole session
// and handed to the window thread one by one: a question takes the next
// line typed after it was asked. (A reader per question would leave the
// reader of a withdrawn question waiting, and it would take the next
// question's answer.)
class CTerminalLines {
public:
    // `onLine` runs on the window thread.
    explicit CTerminalLines(std::function<void(const std::string&)> onLine)
        : itsShared(std::make_shared<Shared>()) {
        itsShared->onLine = std::move(onLine);
    }
    ~CTerminalLines() {
        std::lock_guard lock(itsShared->mutex);
        itsShared->onLine = nullptr;
    }
    void Start() {
        if (itsStarted) return;
        itsStarted = true;
        // Detached: a read of the terminal cannot be cancelled; the thread
        // holds only the shared part, which outlives this object.
        std::thread([shared = itsShared] {
            std::string line;
            while (std::getline(std::cin, line)) {
                QueueOnUiThread([shared, line] {
                    std::function<void(const std::string&)> f;
                    {
                        std::lock_guard lock(shared->mutex);
                        f = shared->onLine;
                    }
                    if (f) f(line);
                });
            }
        }).detach();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::function<void(const std::string&)> onLine;
    };
    std::shared_ptr<Shared> itsShared;
    bool itsStarted = false;
};

// The hub view of a console session: prints each outcome as it is told,
// the countdown and the SNMP activity, and asks the confirmation question
// on the terminal. It keeps the exit status the session has earned.
class CConsoleView : public IHubView {
public:
    CConsoleView(CHubDoc& doc, const BalanceOptions& o)
        : itsDoc(doc), itsOptions(o), itsTerminal([this](const std::string& l) { OnTerminalLine(l); }) {}

    // Each outcome comes through its own call below.
    void OnDocumentChanged(int) override {}
    void OnPollDone(const PollOutcome& outcome) override {
        ++itsPolls;
        switch (outcome.result) {
        case PollResult::Sampled:
        case PollResult::TooShort:
            Print(itsOptions.json ? FormatSampleJson(itsDoc, "sample") : FormatSampleTable(itsDoc, "sample"));
            break;
        case PollResult::NotStarted:
            // The data file could not take a sample.
            Raise(VX_EXIT_FILE);
            itsWaitedForDisk = true;
            Print(itsOptions.json ? FormatPollJson(itsDoc, outcome) : FormatPollTable(itsDoc, outcome));
            break;
        case PollResult::Failed:
        case PollResult::Interrupted:
            // A foreign change that --reretrieve recovers from leaves a
            // failed poll behind, not a hub to retrieve.
            Raise(outcome.needsRetrieval && itsOptions.reretrieve ? VX_EXIT_ERROR : status_of_code(outcome.code));
            [[fallthrough]];
        default:
            Print(itsOptions.json ? FormatPollJson(itsDoc, outcome) : FormatPollTable(itsDoc, outcome));
            break;
        }
    }
    void OnMovesDone(const MovesOutcome& outcome) override {
        if (itsQuestionOpen) {
            itsQuestionOpen = false;
            if (!itsOptions.json) std::fprintf(stderr, "\n");
        }
        if (outcome.code != 0) Raise(outcome.code == 1 ? VX_EXIT_INTERRUPTED : status_of_code(outcome.code));
        for (const MoveOutcome& m : outcome.moves)
            if (m.result == MoveResult::Failed) Raise(worse(VX_EXIT_ERROR, status_of_code(outcome.code)));
        Print(itsOptions.json ? FormatMovesJson(itsDoc, outcome) : FormatMovesTable(itsDoc, outcome));
    }
    void OnRetrieved(const std::vector<std::string>& differences) override {
        Print(itsOptions.json ? FormatRetrievedJson(itsDoc, differences) : FormatRetrievedTable(differences));
    }
    void OnSchedulerMessage(int left) override {
        if (itsOptions.json || itsOptions.quiet || !isatty(STDOUT_FILENO)) return;
        std::printf("\rnext poll in %3d s ", left);
        std::fflush(stdout);
        itsCountdownShown = true;
    }
    void OnSnmpEvent(int event, int retry) override {
        if (event == SNMP_EVENT_TIMEOUT && !itsOptions.json)
            std::fprintf(stderr, "time-out waiting for the agent (retry %d)\n", retry);
    }
    void OnConfirmMoves() override {
        if (itsOptions.yes) {
            QueueOnUiThread([this] { itsDoc.OnConfirmMovesResponse(1); });
            return;
        }
        if (!isatty(STDIN_FILENO)) {
            // Nobody to ask: under automatic polling the scheduler says no
            // when the interval runs out; under manual polling say it now.
            if (!itsDoc.IsPollingAutomatic()) QueueOnUiThread([this] { itsDoc.OnConfirmMovesResponse(0); });
            return;
        }
        std::fprintf(stderr, "Move ports? [y/n] ");
        std::fflush(stderr);
        itsQuestionOpen = true;
        itsTerminal.Start();
    }
    void OnConfirmClosed() override { itsQuestionOpen = false; }
    void OnDocumentClosed() override { itsClosed = true; }

    bool Closed() const { return itsClosed; }
    int Polls() const { return itsPolls; }
    // True once after a poll the data file could not take.
    bool TakeWaitedForDisk() { return std::exchange(itsWaitedForDisk, false); }
    int Status() const { return itsStatus; }
    void Raise(int status) { itsStatus = worse(itsStatus, status); }

private:
    void OnTerminalLine(const std::string& line) {
        // A line typed while no question is open answers nothing.
        if (!itsQuestionOpen || itsDoc.GetDocState() != Confirming) return;
        itsQuestionOpen = false;
        const bool yes = !line.empty() && (line[0] == 'y' || line[0] == 'Y');
        itsDoc.OnConfirmMovesResponse(yes ? 1 : 0);
    }

    void Print(const std::string& text) {
        if (itsCountdownShown) {
            std::printf("\r                    \r");
            itsCountdownShown = false;
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    CHubDoc& itsDoc;
    const BalanceOptions& itsOptions;
    CTerminalLines itsTerminal;
    bool itsClosed = false;
    bool itsCountdownShown = false;
    bool itsQuestionOpen = false;
    bool itsWaitedForDisk = false;
    int itsPolls = 0;
    int itsStatus = VX_EXIT_OK;
};

int run_balance(const BalanceOptions& o) {
    SetUnwrittenBudget(o.backlogKb * 1024);
    CCliApp cli;
    if (!cli.OpenAgents()) return VX_EXIT_FILE;
    if (!cli.Agents().FindAgentByName(o.name)) {
        std::fprintf(stderr, "vxctl: no agent named \"%s\" in Agents.cfg\n", EscapeText(o.name).c_str());
        return VX_EXIT_USAGE;
    }
    if (o.interval > 0) {
        cli.Agents().FindAgentByName(o.name)->config.settings.polling_interval = static_cast<uint8_t>(o.interval);
    }
    InstallInterruptHandler(cli.Loop());
    HubDocContext ctx;
    ctx.agents = &cli.Agents();
    ctx.masterLog = &cli.MasterLog();
    // The view prints every outcome: no box repeats it.
    ctx.failureBoxes = false;
    auto doc = std::make_unique<CHubDoc>(ctx);
    CConsoleView view(*doc, o);
    doc->SetView(&view);
    if (!doc->OnNewDocument(o.name)) {
        // Refused before anything was sent; a data file that could not be
        // made is a file not written.
        if (doc->GetAgentLock().HeldElsewhere()) {
            std::fprintf(stderr, "vxctl: %s\n", doc->GetAgentLock().RefusalText().c_str());
            return VX_EXIT_HELD;
        }
        return doc->GetDataFilePath().empty() ? VX_EXIT_USAGE : VX_EXIT_FILE;
    }
    doc->SetOperationalMode(o.mode == "active" ? Active : o.mode == "confirm" ? Confirm : Passive);
    doc->SetPollingMode(o.step ? Manual : Automatic);
    // Named at the end, once it is known whether it was made: a data file
    // is created with its first whole record. A session past midnight
    // goes on in a new one.
    const std::string firstDataFile = doc->GetDataFilePath();

    // --polls counts polls attempted, whatever each came to.
    const auto done = [&] { return o.polls > 0 && view.Polls() >= o.polls; };
    int stepped = 0;
    for (;;) {
        cli.Loop().RunUntil(
            [&] {
                if (InterruptRequested() || view.Closed()) return true;
                if (doc->GetDocState() != Idle) return false;
                return done() || doc->NeedsRetrieval() || (o.step && view.Polls() > stepped);
            },
            std::chrono::hours(24 * 365));
        if (InterruptRequested()) {
            // A move is never stopped halfway: say so at once, and how long
            // a hub that stopped answering can make it take (the request
            // under way, the read-back of a set, the first read of the
            // resync after the failure: each a time-out per try), instead of
            // seconds of silence.
            if (doc->IsMoveUnderWay()) {
                const Agent& a = doc->GetSessionDataRecord().agent;
                const double wait = a.timeout / 1000.0 * (a.retries + 1);
                std::fprintf(stderr,
                             "vxctl: interrupted: the move in progress is being finished first; at most %.0f s if "
                             "the hub has stopped answering\n",
                             std::ceil(3 * wait));
            }
            doc->InterruptSNMP();
            view.Raise(VX_EXIT_INTERRUPTED);
            break;
        }
        if (view.Closed()) {
            const uint32_t code = doc->GetCloseCode();
            if (code != 0) {
                const std::string text = FailureMessage(code, PollingSession, o.name);
                std::fprintf(stderr, "vxctl: %s\n", text.c_str());
                view.Raise(status_of_code(code));
            }
            break;
        }
        if (done()) break;
        if (doc->NeedsRetrieval()) {
            if (o.reretrieve) {
                doc->RetrieveAgain();
                continue;
            }
            std::fprintf(stderr,
                         "vxctl: the hub of \"%s\" was changed by someone else; nothing can be read from it until its "
                         "configuration is retrieved again: run `vxctl agents retrieve %s` and start the session "
                         "again, or balance with --reretrieve\n",
                         o.name.c_str(), o.name.c_str());
            view.Raise(VX_EXIT_RETRIEVE);
            break;
        }
        if (o.step) {
            // A disk that refused the last sample gets a second before the
            // next poll, as the scheduler would give it.
            if (view.TakeWaitedForDisk())
                cli.Loop().RunUntil([] { return InterruptRequested(); }, std::chrono::seconds(1));
            if (InterruptRequested()) continue;
            stepped = view.Polls();
            doc->GetLoadData();
        }
    }
    // An interrupted worker ends through its early exit within one SNMP
    // wait; the document's reaper sees it and tells its outcome.
    cli.Loop().RunUntil([&] { return doc->CanDestroy(); }, std::chrono::seconds(120));
    cli.Loop().ProcessPending();

    // What the disk never took is said, and counted, whatever the output.
    const FileLosses losses = doc->FlushFiles();
    if (losses.sessionRecord)
        std::fprintf(stderr, "vxctl: the session record of %s could not be written (%s)\n",
                     doc->GetDataFilePath().c_str(), losses.text.c_str());
    if (losses.lostWithFile > 0)
        std::fprintf(stderr, "vxctl: %u samples were lost with the data file %s, removed or replaced during the session\n",
                     losses.lostWithFile, losses.lostFile.c_str());
    if (losses.samples > losses.lostWithFile)
        std::fprintf(stderr, "vxctl: %u samples could not be written to %s (%s)\n", losses.samples - losses.lostWithFile,
                     doc->GetDataFilePath().c_str(), losses.text.c_str());
    if (losses.moves > 0)
        std::fprintf(stderr, "vxctl: %u moves could not be written to the move history %s (%s)\n", losses.moves,
                     doc->GetHistoryPath().c_str(), losses.text.c_str());
    if (losses.sessionRecord || losses.samples > 0 || losses.moves > 0) view.Raise(VX_EXIT_FILE);
    if (!o.json) {
        std::vector<std::string> dataFiles{firstDataFile};
        if (doc->GetDataFilePath() != firstDataFile) dataFiles.push_back(doc->GetDataFilePath());
        bool named = false;
        for (const std::string& path : dataFiles) {
            // An empty file is a name reserved by a session that never
            // wrote its record.
            std::error_code ec;
            if (path.empty() || std::filesystem::file_size(path, ec) == 0 || ec) continue;
            // A file put in its place is someone else's.
            if (path != doc->GetDataFilePath() && std::filesystem::path(path).filename() == losses.lostFile) continue;
            std::fprintf(stderr, "data file: %s\n", path.c_str());
            named = true;
        }
        if (!named) std::fprintf(stderr, "data file: none written\n");
        for (const std::string& path : doc->GetHistoryPaths())
            std::fprintf(stderr, "move history: %s\n", path.c_str());
        if (CLog* log = doc->GetSessionLog()) std::fprintf(stderr, "session log: %s\n", log->GetFilePath().c_str());
        std::fprintf(stderr, "master log: %s\n", cli.MasterLog().GetFilePath().c_str());
    }
    doc.reset();
    return view.Status();
}

std::unique_ptr<CHubDoc> open_file(CCliApp& cli, const std::string& path) {
    HubDocContext ctx;
    ctx.agents = &cli.Agents();
    ctx.masterLog = &cli.MasterLog();
    auto doc = std::make_unique<CHubDoc>(ctx);
    if (!doc->OnOpenDocument(path)) return nullptr;
    return doc;
}

}  // namespace

void add_session_commands(CLI::App& app, int* exit_status) {
    static BalanceOptions bo;
    CLI::App* balance = app.add_subcommand("balance", "run a live balancing session for an agent");
    balance->add_option("NAME", bo.name, "agent name in Agents.cfg")->required();
    balance->add_option("--mode", bo.mode, "passive, confirm or active")
        ->check(CLI::IsMember({"passive", "confirm", "active"}));
    auto* interval = balance->add_option("--interval", bo.interval, "seconds between automatic polls")
                         ->check(CLI::Range(1, 255));
    balance->add_flag("--step", bo.step, "poll again as soon as the previous poll is done")->excludes(interval);
    balance->add_option("--polls", bo.polls, "stop after this many polls, whatever each came to")
        ->check(CLI::Range(1, 1000000));
    balance->add_flag("--json", bo.json, "one JSON object per event");
    balance->add_flag("--yes", bo.yes, "confirm mode: accept every recommendation");
    balance->add_flag("--quiet", bo.quiet, "no countdown");
    balance->add_flag("--reretrieve", bo.reretrieve,
                      "when the hub was changed by someone else, retrieve its configuration again (merging the "
                      "stored choices) and go on, instead of ending with status 5");
    balance
        ->add_option("--backlog-kb", bo.backlogKb,
                     "memory for samples the disk refuses, KiB (default 65536): once full, polling stops until the "
                     "disk takes them")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 32));
    balance->footer(std::string(kBalanceEventsHelp) + "\n" + kVxctlExitHelp);
    balance->callback([exit_status] { *exit_status = run_balance(bo); });

    static std::string playPath;
    CLI::App* play = app.add_subcommand("play", "show a stored data file: summary and samples");
    play->add_option("FILE", playPath, "data file (.dat)")->required();
    static bool playLog = false;
    play->add_flag("--log", playLog, "keep a master log of this run (a command that changes nothing writes none)");
    play->callback([exit_status] {
        CCliApp cli(playLog);
        auto doc = open_file(cli, playPath);
        if (!doc) {
            *exit_status = VX_EXIT_USAGE;
            return;
        }
        if (doc->GetLoadCount() == 0)
            std::printf("%s: no samples\n", playPath.c_str());
        else
            std::printf("%s: %u samples\n", playPath.c_str(), doc->GetLoadCount());
        for (uint32_t n = 1; n <= doc->GetLoadCount(); ++n) {
            doc->SelectLoad(n);
            const std::string text = FormatSampleTable(*doc, "sample");
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
    });

    static std::string exportPath, exportOut;
    CLI::App* exp = app.add_subcommand("export", "export every sample of a data file as comma-separated text");
    exp->add_option("FILE", exportPath, "data file (.dat)")->required();
    exp->add_option("OUT", exportOut, "output file (.csv), - for standard output")->required();
    static bool exportLog = false;
    exp->add_flag("--log", exportLog, "keep a master log of this run (a command that changes nothing writes none)");
    exp->callback([exit_status] {
        CCliApp cli(exportLog);
        auto doc = open_file(cli, exportPath);
        if (!doc) {
            *exit_status = VX_EXIT_USAGE;
            return;
        }
        if (!doc->OnSaveDocument(exportOut)) {
            *exit_status = VX_EXIT_FILE;
            return;
        }
        // On standard output the text is the export: the count goes aside.
        std::FILE* said = NamesStandardStream(exportOut) ? stderr : stdout;
        if (doc->GetLoadCount() == 0)
            std::fprintf(said, "no samples: %s holds the column headings only\n", exportOut.c_str());
        else
            std::fprintf(said, "%u samples written to %s\n", doc->GetLoadCount(), exportOut.c_str());
    });

    static std::string movesPath;
    CLI::App* moves = app.add_subcommand("moves", "show a session's move history file (.mov)");
    moves->add_option("FILE", movesPath, "move history file")->required()->check(CLI::ExistingFile);
    moves->callback([exit_status] {
        std::ifstream in(movesPath);
        if (!in) {
            std::fprintf(stderr, "vxctl: cannot read %s\n", EscapeText(movesPath).c_str());
            *exit_status = VX_EXIT_USAGE;
            return;
        }
        const std::string text = MoveHistoryText(in);
        std::fwrite(text.data(), 1, text.size(), stdout);
    });
}
