#include "cli/agents_bulk.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "cli/agents_commands.h"
#include "cli/cli_app.h"
#include "cli/exit_status.h"
#include "cli/text_escape.h"
#include "log/Log.h"
#include "session/AgentChecks.h"
#include "session/GetAgentConfig.h"
#include "session/HubDocText.h"
#include "session/RecordText.h"

namespace {

// Each agent's outcome is one line of vxctl's own: the texts the checks and
// the retrievals show in boxes are kept here instead of printed. Boxes are
// shown on the loop's thread; the lock only makes that not matter.
class CKeptBoxes : public IMessageBoxes {
public:
    BoxAnswer Show(const std::string& text, const std::string&, BoxIcon, BoxButtons buttons) override {
        std::lock_guard<std::mutex> lock(itsMutex);
        itsLast = text;
        return buttons == BoxButtons::Ok || buttons == BoxButtons::OkCancel ? BoxAnswer::Ok : BoxAnswer::No;
    }
    std::string TakeLast() {
        std::lock_guard<std::mutex> lock(itsMutex);
        return std::move(itsLast);
    }

private:
    std::mutex itsMutex;
    std::string itsLast;
};

enum class Fate { Waiting, Running, Added, Kept, Failed, Cancelled };

struct Entry {
    NewAgent row;
    Fate fate = Fate::Waiting;
    int status = VX_EXIT_OK;
    std::unique_ptr<Agent_Config> config;
    std::unique_ptr<CGetAgentConfig> get;
};

// "agents.csv:7 lab-3 127.1.0.3", escaped: names and addresses may come
// from a file.
std::string who(const NewAgent& row) {
    std::string out = row.where;
    for (const std::string* part : {&row.name, &row.address})
        if (!part->empty()) out += (out.empty() ? "" : " ") + EscapeText(*part);
    return out;
}

// One entry of the master log for one agent's outcome.
void log_outcome(const NewAgent& row, const std::string& outcome) {
    if (CLog* master = CLog::GetThreadLog()) {
        master->ResetLogLevel();
        master->Logf(1, "Agent \"%.32s\" (%.15s): %s", row.name.c_str(), row.address.c_str(), outcome.c_str());
    }
}

void fail(Entry& e, int status, const std::string& reason) {
    e.fate = Fate::Failed;
    e.status = status;
    std::fprintf(stderr, "vxctl: failed %s: %s\n", who(e.row).c_str(), EscapeText(reason).c_str());
    log_outcome(e.row, reason);
}

// The checks `agents add` makes before it sends anything, and the ones a
// batch needs besides: a name given twice, and a name already in the list
// (kept as it is when it stands for the same agent, so that a batch
// interrupted or partly failed can simply be run again).
void check(Entry& e, CAgentListDoc& agents, std::set<std::string>& names, CKeptBoxes& boxes) {
    const NewAgent& r = e.row;
    if (!r.refused.empty()) return fail(e, VX_EXIT_USAGE, r.refused);
    if (!names.insert(r.name).second) return fail(e, VX_EXIT_USAGE, "the name comes twice in this batch");
    if (const Agent_Config* known = agents.FindAgentByName(r.name)) {
        const std::string address = stored_text(known->config.agent.ip_addr);
        if (address == r.address && stored_text(known->config.agent.comm_str) == r.community) {
            e.fate = Fate::Kept;
            std::printf("kept %s: already in the list\n", who(r).c_str());
            return;
        }
        return fail(e, VX_EXIT_USAGE, "the name is already in use, by the agent at " + address);
    }
    if (!ValidateIPAddress(r.address)) return fail(e, VX_EXIT_USAGE, "Invalid IP address");
    if (!IsNameValid(agents, r.name, "") || !IsIpAddressValid(r.address) || !IsCommunityStringValid(r.community))
        return fail(e, VX_EXIT_USAGE, boxes.TakeLast());
    e.config = agents.NewConfig(r.name, r.address, r.community, r.timeout * 1000, r.retries);
}

// A retrieval that has ended: its agent is kept for the list, or its
// failure told.
void finish(Entry& e, bool all) {
    if (const Session_Data* s = e.get->GetSessionData()) {
        e.config->config = *s;
        ChooseNewAgentParticipants(e.config.get(), all);
        e.fate = Fate::Added;
        std::printf("added %s\n", who(e.row).c_str());
        log_outcome(e.row, "configuration retrieved");
    } else {
        const uint32_t code = e.get->GetExitCode();
        if (code == 1 && InterruptRequested()) {
            e.fate = Fate::Cancelled;
            e.status = VX_EXIT_INTERRUPTED;
            std::printf("cancelled %s\n", who(e.row).c_str());
            log_outcome(e.row, "retrieval cancelled by user");
        } else {
            // These workers log nothing: no log file holds the detail.
            std::string text = FailureMessage(code, 1, e.row.name);
            const size_t refer = text.find(" - refer to log file");
            if (refer != std::string::npos) text.erase(refer);
            fail(e, code == 2 ? VX_EXIT_NO_ANSWER : VX_EXIT_ERROR, text);
        }
        e.config.reset();
    }
    e.get.reset();
    std::fflush(stdout);
}

}  // namespace

int AddAgentsInBulk(std::vector<NewAgent> rows, int jobs, bool all) {
    // Both outlive the application object, which uninstalls whichever is in.
    CConsoleMessageBoxes console;
    CKeptBoxes kept;
    CCliApp cli;
    if (!cli.OpenAgents()) return VX_EXIT_FILE;
    SetMessageBoxes(&kept);

    std::vector<Entry> entries(rows.size());
    std::set<std::string> names;
    std::vector<size_t> queue;
    for (size_t i = 0; i < rows.size(); ++i) {
        entries[i].row = std::move(rows[i]);
        check(entries[i], cli.Agents(), names, kept);
        if (entries[i].config) queue.push_back(i);
    }

    // The loop runs every retrieval's messages and timers; after each step
    // the ended ones are collected and the next ones started, at most `jobs`
    // at once. Ctrl-C starts nothing more and cancels what runs.
    // Retrievals side by side would share the master log's nesting level
    // (one level per log, whatever the thread) and write each other's detail
    // at the wrong depth, top-level entries that roll the log over: their
    // workers log nowhere, and each agent's outcome is one master log entry
    // instead. `vxctl agents add NAME` retrieves one with its detail.
    cli.MasterLog().ResetLogLevel();
    cli.MasterLog().Logf(1, "Adding %zu agents, %d retrievals at a time", queue.size(), jobs);

    InstallInterruptHandler(cli.Loop());
    size_t next = 0, running = 0;
    auto step = [&] {
        for (size_t i : queue) {
            Entry& e = entries[i];
            if (e.fate == Fate::Running && e.get->GetResult() != CGetAgentConfig::Running) {
                finish(e, all);
                --running;
            }
        }
        if (InterruptRequested()) {
            for (size_t i : queue)
                if (entries[i].fate == Fate::Running) entries[i].get->Cancel();
            return running == 0;
        }
        while (running < static_cast<size_t>(jobs) && next < queue.size()) {
            Entry& e = entries[queue[next++]];
            e.get = std::make_unique<CGetAgentConfig>(e.row.name, &e.config->config, nullptr);
            e.fate = Fate::Running;
            ++running;
            e.get->Start();
        }
        return running == 0 && next == queue.size();
    };
    cli.Loop().RunUntil(step, std::chrono::hours(24 * 365));
    SetMessageBoxes(&console);
    // The retrieved agents join the file as it is now, read again under its
    // lock: what another program saved meanwhile stays, and a name it added
    // meanwhile is kept as it is.
    const bool anyAdded = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.fate == Fate::Added; });
    if (anyAdded && !cli.OpenAgentsForChange()) return VX_EXIT_FILE;
    size_t added = 0, keptCount = 0, failed = 0, cancelled = 0, untried = 0;
    int status = VX_EXIT_OK;
    for (Entry& e : entries) {
        switch (e.fate) {
            case Fate::Added:
                if (cli.Agents().FindAgentByName(e.row.name)) {
                    ++keptCount;
                    continue;
                }
                ++added;
                cli.Agents().AddAgent(std::move(e.config));
                continue;
            case Fate::Kept: ++keptCount; continue;
            case Fate::Failed: ++failed; break;
            case Fate::Cancelled: ++cancelled; break;
            case Fate::Waiting:
            case Fate::Running: ++untried; break;
        }
        if (status == VX_EXIT_OK) status = e.status;
    }
    if (InterruptRequested()) status = VX_EXIT_INTERRUPTED;
    std::printf("%zu added, %zu already in the list, %zu failed", added, keptCount, failed);
    if (cancelled + untried > 0) std::printf(", %zu cancelled, %zu not tried", cancelled, untried);
    std::printf("\n");
    if (added > 0) {
        cli.Agents().SetModifiedFlag();
        if (!cli.SaveAgents()) {
            std::fprintf(stderr, "vxctl: Agents.cfg was not written: the %zu agents retrieved are not in it\n",
                         added);
            return VX_EXIT_FILE;
        }
    }
    return status;
}

void add_agents_bulk_commands(CLI::App& app, int* exit_status) {
    CLI::App* agents = app.get_subcommand("agents");

    static const char* const kBulkHelp =
        "\nEach agent's configuration is retrieved as `vxctl agents add` retrieves it,\n"
        "--jobs at a time; nothing takes part until chosen (--all: everything).\n"
        "One line per agent as it ends: \"added NAME ADDRESS\" or \"kept NAME ADDRESS:\n"
        "already in the list\" (same name, address and community: a batch can be run\n"
        "again after a failure or Ctrl-C) on standard output, \"vxctl: failed ...:\n"
        "REASON\" on standard error; then a summary. Agents.cfg is written once, at\n"
        "the end, with every agent retrieved, Ctrl-C included. These retrievals log\n"
        "only their outcomes: `vxctl agents add` retrieves one agent with its detail.\n\n"
        "Exit status: 0 when every agent is in the list; otherwise that of the first\n"
        "agent that is not, in the order given: 1 bad row or name, 2 no answer,\n"
        "3 error answer; 130 after Ctrl-C; 4 when Agents.cfg could not be written.\n";

    static std::string prefix, from, rangeCommunity = "vemtak";
    static int count = 0, rangeJobs = 16;
    static NewAgent rangeLike;
    static bool rangeAll = false;
    CLI::App* range = agents->add_subcommand(
        "add-range", "add COUNT agents named PREFIX-0001, PREFIX-0002, ... at consecutive addresses");
    range->add_option("PREFIX", prefix, "the names' first part")->required();
    range->add_option("--from", from, "the first agent's address (127.1.0.255 is followed by 127.1.1.0)")->required();
    range->add_option("--count", count, "how many agents (more than 9999: five digits or more)")
        ->required()
        ->check(CLI::Range(1, 65536));
    range->add_option("--community", rangeCommunity, "read-write community of every agent");
    range->add_option("--timeout", rangeLike.timeout, "reply time-out of one try, seconds")->check(CLI::Range(1, 20));
    range->add_option("--retries", rangeLike.retries, "retransmissions after the first try")->check(CLI::Range(1, 5));
    range->add_option("--jobs", rangeJobs, "retrievals at once (16)")->check(CLI::Range(1, 256));
    range->add_flag("--all", rangeAll, "make every segment, slot and port participate");
    range->footer(kBulkHelp);
    range->callback([exit_status] {
        rangeLike.community = rangeCommunity;
        std::vector<NewAgent> rows;
        const std::string error = MakeAgentRange(prefix, from, count, rangeLike, &rows);
        if (!error.empty()) {
            std::fprintf(stderr, "vxctl: %s\n", EscapeText(error).c_str());
            *exit_status = VX_EXIT_USAGE;
            return;
        }
        *exit_status = AddAgentsInBulk(std::move(rows), rangeJobs, rangeAll);
    });

    static std::string file;
    static int importJobs = 16;
    static NewAgent importLike;
    static bool importAll = false;
    CLI::App* import = agents->add_subcommand(
        "import", "add the agents of a CSV file: name,address,community[,timeout[,retries]] per line");
    import->add_option("FILE", file, "the file (- for standard input)")->required();
    import->add_option("--timeout", importLike.timeout, "time-out of rows without one, seconds")
        ->check(CLI::Range(1, 20));
    import->add_option("--retries", importLike.retries, "retries of rows without them")->check(CLI::Range(1, 5));
    import->add_option("--jobs", importJobs, "retrievals at once (16)")->check(CLI::Range(1, 256));
    import->add_flag("--all", importAll, "make every segment, slot and port participate");
    import->footer(std::string(
                       "\nFields may be quoted (\"a,b\"; \"\" is a quote). Blank lines, lines starting\n"
                       "with # and a first line starting with the field name are skipped. A bad line\n"
                       "is reported with its number and the others are added.\n") +
                   kBulkHelp);
    import->callback([exit_status] {
        std::ifstream in;
        if (file != "-") {
            // A directory opens as a stream that reads nothing: "0 added",
            // status 0, for a mistyped name.
            std::error_code ec;
            if (std::filesystem::is_directory(file, ec)) {
                std::fprintf(stderr, "vxctl: %s is a directory, not a CSV file\n", EscapeText(file).c_str());
                *exit_status = VX_EXIT_USAGE;
                return;
            }
            in.open(file);
            if (!in) {
                std::fprintf(stderr, "vxctl: cannot read %s\n", EscapeText(file).c_str());
                *exit_status = VX_EXIT_USAGE;
                return;
            }
        }
        std::vector<NewAgent> rows = ReadAgentsCsv(file == "-" ? std::cin : in, file, importLike);
        *exit_status = AddAgentsInBulk(std::move(rows), importJobs, importAll);
    });
}
