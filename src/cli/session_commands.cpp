#include "cli/session_commands.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "cli/cli_app.h"
#include "cli/sample_printer.h"
#include "session/HubDoc.h"
#include "session/Move.h"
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
};

// The hub view of a console session: prints each sample, the countdown and
// the SNMP activity, and asks the confirmation question on the terminal.
class CConsoleView : public IHubView {
public:
    CConsoleView(CHubDoc& doc, const BalanceOptions& o) : itsDoc(doc), itsOptions(o) {}

    void OnDocumentChanged(int what) override {
        if (what == PollingLoad && itsDoc.IsLoadValid()) Print("sample");
        if (what == Moving && itsDoc.IsLoadValid()) Print("moves");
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
        Print("recommended");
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
        const uint64_t ticket = ++itsQuestion;
        std::thread([this, ticket] {
            std::string line;
            const bool yes = std::getline(std::cin, line) && !line.empty() && (line[0] == 'y' || line[0] == 'Y');
            QueueOnUiThread([this, ticket, yes] {
                if (ticket == itsQuestion && itsDoc.GetDocState() == Confirming)
                    itsDoc.OnConfirmMovesResponse(yes ? 1 : 0);
            });
        }).detach();
    }
    void OnConfirmClosed() override { ++itsQuestion; }
    void OnDocumentClosed() override { itsClosed = true; }

    bool Closed() const { return itsClosed; }

private:
    void Print(const std::string& what) {
        if (itsCountdownShown) {
            std::printf("\r                    \r");
            itsCountdownShown = false;
        }
        const std::string text = itsOptions.json ? FormatSampleJson(itsDoc, what) : FormatSampleTable(itsDoc, what);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    CHubDoc& itsDoc;
    const BalanceOptions& itsOptions;
    bool itsClosed = false;
    bool itsCountdownShown = false;
    std::atomic<uint64_t> itsQuestion{0};
};

int run_balance(const BalanceOptions& o) {
    CCliApp cli;
    if (!cli.OpenAgents()) return 1;
    if (!cli.Agents().FindAgentByName(o.name)) {
        std::fprintf(stderr, "vxctl: no agent named \"%s\" in Agents.cfg\n", o.name.c_str());
        return 2;
    }
    if (o.interval > 0) {
        cli.Agents().FindAgentByName(o.name)->config.settings.polling_interval = static_cast<uint8_t>(o.interval);
    }
    InstallInterruptHandler(cli.Loop());
    HubDocContext ctx;
    ctx.agents = &cli.Agents();
    ctx.masterLog = &cli.MasterLog();
    auto doc = std::make_unique<CHubDoc>(ctx);
    CConsoleView view(*doc, o);
    doc->SetView(&view);
    if (!doc->OnNewDocument(o.name)) return 1;
    doc->SetOperationalMode(o.mode == "active" ? Active : o.mode == "confirm" ? Confirm : Passive);
    doc->SetPollingMode(o.step ? Manual : Automatic);
    if (!o.json) std::fprintf(stderr, "data file: %s\n", doc->GetDataFilePath().c_str());

    const auto done = [&] { return doc->GetSamplesTaken() >= static_cast<uint64_t>(o.polls); };
    int rc = 0;
    for (;;) {
        cli.Loop().RunUntil(
            [&] {
                return InterruptRequested() || view.Closed() ||
                       (o.polls > 0 && done() && doc->GetDocState() == Idle) ||
                       (o.step && doc->GetDocState() == Idle && doc->GetSamplesTaken() > 0);
            },
            std::chrono::hours(24 * 365));
        if (InterruptRequested()) {
            doc->InterruptSNMP();
            rc = 130;
            break;
        }
        if (view.Closed()) {
            rc = 1;
            break;
        }
        if (o.polls > 0 && done() && doc->GetDocState() == Idle) break;
        if (o.step && doc->GetDocState() == Idle) doc->GetLoadData();
    }
    cli.Loop().RunUntil([&] { return doc->CanDestroy(); }, std::chrono::seconds(60));
    // The view hears of the last sample through a posted message.
    cli.Loop().ProcessPending();

    // Keep what the session did where the operator can find it.
    const std::string dataPath = doc->GetDataFilePath();
    if (!doc->GetMoves().empty() && !dataPath.empty()) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& m : doc->GetMoves()) rows.push_back(MoveRowTexts(*m));
        std::string error;
        const std::string movPath = dataPath.substr(0, dataPath.size() - 4) + ".mov";
        if (SaveMovesFile(movPath, rows, &error)) {
            if (!o.json) std::fprintf(stderr, "move history: %s\n", movPath.c_str());
        } else {
            std::fprintf(stderr, "vxctl: %s\n", error.c_str());
        }
    }
    if (!o.json) {
        if (CLog* log = doc->GetSessionLog()) std::fprintf(stderr, "session log: %s\n", log->GetFilePath().c_str());
        std::fprintf(stderr, "master log: %s\n", cli.MasterLog().GetFilePath().c_str());
    }
    doc.reset();
    return rc;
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
    balance->add_option("--polls", bo.polls, "stop after this many samples")->check(CLI::Range(1, 1000000));
    balance->add_flag("--json", bo.json, "one JSON object per sample");
    balance->add_flag("--yes", bo.yes, "confirm mode: accept every recommendation");
    balance->add_flag("--quiet", bo.quiet, "no countdown");
    balance->callback([exit_status] { *exit_status = run_balance(bo); });

    static std::string playPath;
    CLI::App* play = app.add_subcommand("play", "show a stored data file: summary and samples");
    play->add_option("FILE", playPath, "data file (.dat)")->required();
    play->callback([exit_status] {
        CCliApp cli;
        auto doc = open_file(cli, playPath);
        if (!doc) {
            *exit_status = 1;
            return;
        }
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
    exp->add_option("OUT", exportOut, "output file (.csv)")->required();
    exp->callback([exit_status] {
        CCliApp cli;
        auto doc = open_file(cli, exportPath);
        if (!doc || !doc->OnSaveDocument(exportOut)) {
            *exit_status = 1;
            return;
        }
        std::printf("%u samples written to %s\n", doc->GetLoadCount(), exportOut.c_str());
    });

    static std::string movesPath;
    CLI::App* moves = app.add_subcommand("moves", "show a session's move history file (.mov)");
    moves->add_option("FILE", movesPath, "move history file")->required()->check(CLI::ExistingFile);
    moves->callback([exit_status] {
        std::ifstream in(movesPath);
        if (!in) {
            std::fprintf(stderr, "vxctl: cannot read %s\n", movesPath.c_str());
            *exit_status = 1;
            return;
        }
        std::string line;
        while (std::getline(in, line)) std::printf("%s\n", line.c_str());
    });
}
