/*
 * Registers the `agents` subcommands on a CLI11 app and runs each one in its callback. Every
 * callback builds its own CCliApp, reads the agents file and writes its result through the shared
 * exit-status pointer. Commands that change the list open the file with OpenAgentsForChange, which
 * locks it and reads it again. They then change a record or a copy of it, set the modified flag
 * and save. Every settings and participant change goes through apply_edit, and add and retrieve
 * run a CGetAgentConfig on the headless loop through retrieve.
 */
#include "cli/agents_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/agent_rows.h"
#include "cli/agent_text.h"
#include "cli/agents_mode.h"
#include "cli/cli_app.h"
#include "cli/exit_status.h"
#include "cli/text_escape.h"
#include "mgmt/mod_info.h"
#include "session/AgentChecks.h"
#include "session/AgentLock.h"
#include "session/AgentSheetPages.h"
#include "session/GetAgentConfig.h"
#include "session/HubDocText.h"
#include "session/RecordText.h"
#include "session/Retrieval.h"
#include "session/SegmentOffer.h"

namespace {

// The ranges the agent sheet's Settings page allows.
CLI::Range Range(SettingsField field) {
    // The field's low and high bounds become an inclusive CLI11 check, so an out-of-range value is
    // refused while the command line is parsed, before any callback runs.
    const SettingsRange r = SettingsFieldRange(field);
    return CLI::Range(r.low, r.high);
}

// A name that is not in the list is bad input.
void say_no_agent(const std::string& name, int* exit_status) {
    // The name goes through EscapeText before it is printed, and the status is set to
    // VX_EXIT_USAGE, not returned.
    std::fprintf(stderr, "vxctl: no agent named \"%s\"\n", EscapeText(name).c_str());
    *exit_status = VX_EXIT_USAGE;
}

// Looks the name up in the list as last read. On a miss the reason is printed and the status is
// already set, so the caller only has to stop when it gets null.
Agent_Config* find_agent(CCliApp& cli, const std::string& name, int* exit_status) {
    Agent_Config* a = cli.Agents().FindAgentByName(name);
    if (!a) say_no_agent(name, exit_status);
    return a;
}

// With details this is the long form printed by show, add and edit; without, it is the one-line
// form of list.
void print_agent(const Agent_Config& a, bool details) {
    const std::string text = FormatAgent(a, details);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// "2,5,7" or "all" into a set of numbers within 1..max; false on bad text.
bool parse_list(const std::string& text, int max, std::vector<int>* out) {
    out->clear();
    // "all" gives every number from 1 to max, for example 1 to 8 for slots.
    if (text == "all") {
        for (int i = 1; i <= max; ++i) out->push_back(i);
        return true;
    }
    size_t start = 0;
    // `start <= size` lets a trailing comma yield a final empty piece, which is refused. "2,5,7"
    // with max 32 gives {2,5,7}, while "", "3,", "2,,5", "x" and "40" all fail. Duplicates such as
    // "2,2" are kept.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const long v = std::strtol(piece.c_str(), &end, 10);
        if (piece.empty() || *end != '\0' || v < 1 || v > max) return false;
        out->push_back(static_cast<int>(v));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Participation: a retrieved element that may take part (LB_OK or EXCLUDED)
// becomes LB_OK when chosen and EXCLUDED otherwise.
void set_choice(State* state, bool chosen) {
    // Any other state is left as it is, so a choice can never make an element take part that was
    // not retrieved as able to.
    if (*state == LB_OK || *state == EXCLUDED) *state = chosen ? LB_OK : EXCLUDED;
}

// The ThinWire segment never takes part, and a nameless segment cannot be
// matched when the configuration is retrieved again.
bool choosable_segment(const Hub_Segment& g) {
    const std::string name = stored_text(g.name);
    // The comparison is exact: only a segment stored under the name "Thinwire" is refused by name.
    return !name.empty() && name != "Thinwire";
}

// The agents file keeps 32 characters: a longer community was cut on save,
// and every retrieval with it then timed out for no visible reason.
bool community_fits(const std::string& community) {
    // An empty community passes, so apply_edit can call this even when --community was not given.
    if (community.size() <= kMaxCommunity) return true;
    std::fprintf(stderr, "vxctl: --community: a community has at most %zu characters (this one has %zu)\n",
                 kMaxCommunity, community.size());
    return false;
}

// Steps run in a fixed order: community length, address, plain settings, thresholds, then --all,
// --segments, --slots and --ports. A later list narrows what --all chose: --all --slots 5 leaves
// slot 5 as the only participating slot. The first refusal returns at once, with the earlier steps
// already written to the agent.
int apply_edit(Agent_Config* a, const EditOptions& o) {
    Session_Data& s = a->config;
    if (!community_fits(o.community)) return VX_EXIT_USAGE;
    if (!o.ip.empty()) {
        if (!ValidateIPAddress(o.ip)) {
            VxMessageBox("Invalid IP address");
            return VX_EXIT_USAGE;
        }
        std::snprintf(s.agent.ip_addr, sizeof s.agent.ip_addr, "%s", o.ip.c_str());
    }
    if (!o.community.empty()) std::snprintf(s.agent.comm_str, sizeof s.agent.comm_str, "%s", o.community.c_str());
    // Seconds are stored multiplied by 1000: --timeout 5 stores 5000. CLI11 limits the option to
    // 1..20, so the largest value, 20000, fits the uint16_t.
    if (o.timeout >= 0) s.agent.timeout = static_cast<uint16_t>(o.timeout * 1000);
    if (o.retries >= 0) s.agent.retries = static_cast<uint8_t>(o.retries);
    if (o.poll >= 0) s.settings.polling_interval = static_cast<uint8_t>(o.poll);
    // One --moves value sets both moves_per_cycle and maxMoves.
    if (o.moves >= 0) s.settings.moves_per_cycle = s.settings.maxMoves = static_cast<uint8_t>(o.moves);
    if (o.purge >= 0) s.metrics.filePurgeInterval = static_cast<uint8_t>(o.purge);
    // Thresholds are changed on a copy and written back only after the order check passes, so a
    // refused combination leaves the stored metrics untouched.
    Metrics m = s.metrics;
    // Fractions are dropped before the check: --seg-high 80.7 becomes 80.
    if (o.segHigh >= 0) m.lanHighUtil = static_cast<float>(std::trunc(o.segHigh));
    if (o.segLow >= 0) m.lanLowUtil = static_cast<float>(std::trunc(o.segLow));
    if (o.portHigh >= 0) m.portHighLoad = static_cast<float>(std::trunc(o.portHigh));
    if (o.portLow >= 0) m.portLowLoad = static_cast<float>(std::trunc(o.portLow));
    // The sheet's check and words: contradicting thresholds make the
    // algorithm recommend moves that worsen the balance.
    const std::string order = ThresholdOrderText(m.portHighLoad, m.portLowLoad, m.lanHighUtil, m.lanLowUtil);
    // ThresholdOrderText returns empty text when the four values are in an accepted order.
    // Otherwise that text is the reason shown.
    if (!order.empty()) {
        VxMessageBox(order, "", BoxIcon::Exclamation);
        return VX_EXIT_USAGE;
    }
    s.metrics = m;
    std::vector<int> list;
    // Sets LB_OK, where set_choice allows it, on every named segment other than Thinwire. It does
    // the same for every slot that is a repeater or mux switch or already LB_OK or EXCLUDED, and
    // for all of that slot's ports.
    if (o.all) {
        for (int seg = 1; seg <= MAX_SEGS; ++seg)
            if (choosable_segment(s.seg[seg])) set_choice(&s.seg[seg].state, true);
        for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
            Hub_Module& mod = s.module[slot];
            if (!module_isa_repeater(mod.mod_type) && !module_isa_muxswitch(mod.mod_type) &&
                mod.state != LB_OK && mod.state != EXCLUDED)
                continue;
            set_choice(&mod.state, true);
            for (int port = 1; port <= stored_num_ports(mod); ++port) set_choice(&mod.port[port].state, true);
        }
    }
    if (!o.segments.empty()) {
        // `list` is reused by the segment, slot and port steps; parse_list clears it each time.
        if (!parse_list(o.segments, MAX_SEGS, &list)) {
            VxMessageBox("Segments are numbers 1 to 32, separated by commas, or all");
            return VX_EXIT_USAGE;
        }
        // A segment the hub does not offer can never take part: leaving it
        // out silently made the operator believe it would. Nothing is
        // changed, and every such segment is named.
        std::string refused;
        // Every listed segment is checked before anything changes, so one refused number leaves
        // all segments as they were. With --segments 2,9, where segment 9 has no name, the message
        // names "segment 9".
        for (int seg : list) {
            const Hub_Segment& g = s.seg[seg];
            if (choosable_segment(g) && (g.state == LB_OK || g.state == EXCLUDED)) continue;
            const std::string name = stored_text(g.name);
            refused += (refused.empty() ? "" : ", ") +
                       (name.empty() ? "segment " + std::to_string(seg) : SegmentLabel(name));
        }
        if (!refused.empty()) {
            VxMessageBox("Not offered for balancing by the hub: " + refused +
                         "; nothing was changed (`vxctl agents show` lists the segments it offers)");
            return VX_EXIT_USAGE;
        }
        // Listed segments become LB_OK and every other choosable segment EXCLUDED: the list
        // replaces the earlier choice instead of adding to it.
        for (int seg = 1; seg <= MAX_SEGS; ++seg)
            if (choosable_segment(s.seg[seg]))
                set_choice(&s.seg[seg].state, std::find(list.begin(), list.end(), seg) != list.end());
    }
    if (!o.slots.empty()) {
        if (!parse_list(o.slots, MAX_SLOTS, &list)) {
            VxMessageBox("Slots are numbers 1 to 8, separated by commas, or all");
            return VX_EXIT_USAGE;
        }
        // Slots get no offered check. A listed slot whose state is neither LB_OK nor EXCLUDED
        // simply stays as it is, and every unlisted slot that can take part becomes EXCLUDED.
        for (int slot = 1; slot <= MAX_SLOTS; ++slot)
            set_choice(&s.module[slot].state, std::find(list.begin(), list.end(), slot) != list.end());
    }
    if (!o.ports.empty()) {
        // SLOT:LIST, e.g. 5:1,2,3 or 5:all
        const size_t colon = o.ports.find(':');
        char* end = nullptr;
        // The text before the colon is the slot: "5:1,2,3" gives slot 5 and ports {1,2,3}, and
        // "5:all" gives every port up to MAX_PORTS. Text with no colon is always refused.
        const long slot = std::strtol(o.ports.substr(0, colon).c_str(), &end, 10);
        if (colon == std::string::npos || *end != '\0' || slot < 1 || slot > MAX_SLOTS ||
            !parse_list(o.ports.substr(colon + 1), MAX_PORTS, &list)) {
            VxMessageBox("Ports are given as SLOT:LIST, for example 5:1,2,3 or 5:all");
            return VX_EXIT_USAGE;
        }
        Hub_Module& mod = s.module[slot];
        // Only that slot's ports up to stored_num_ports change, listed ones to LB_OK and the rest
        // to EXCLUDED. Listed numbers above the module's port count are accepted and ignored.
        for (int port = 1; port <= stored_num_ports(mod); ++port)
            set_choice(&mod.port[port].state, std::find(list.begin(), list.end(), port) != list.end());
    }
    return 0;
}

// Runs a retrieval to its end on the console, Ctrl-C cancelling it; the
// retrieved session, or null.
const Session_Data* retrieve(CCliApp& cli, CGetAgentConfig& get) {
    // The handler is installed before Start so that a Ctrl-C during the retrieval is seen. The
    // predicate runs each time the loop wakes: it cancels on an interrupt and ends the wait once
    // the result is no longer Running, or after one hour.
    InstallInterruptHandler(cli.Loop());
    get.Start();
    cli.Loop().RunUntil(
        [&] {
            if (InterruptRequested()) get.Cancel();
            return get.GetResult() != CGetAgentConfig::Running;
        },
        std::chrono::hours(1));
    // Null when the retrieval produced no session; the caller asks GetExitCode why.
    return get.GetSessionData();
}

int retrieve_agent(const std::string& name) {
    CCliApp cli;
    // This first read is unlocked and only finds the record whose config seeds the retrieval.
    if (!cli.OpenAgents()) return VX_EXIT_FILE;
    Agent_Config* a = cli.Agents().FindAgentByName(name);
    if (!a) {
        std::fprintf(stderr, "vxctl: no agent named \"%s\"\n", EscapeText(name).c_str());
        return VX_EXIT_USAGE;
    }
    // A retrieval is a session of its own: never beside another one.
    CAgentLock lock;
    // Take fails in two ways: the lock is held by another holder, giving VX_EXIT_HELD with its
    // refusal text, or some other error, giving VX_EXIT_FILE.
    if (!lock.Take("", name, "retrieved")) {
        if (lock.HeldElsewhere()) {
            std::fprintf(stderr, "vxctl: %s\n", lock.RefusalText().c_str());
            return VX_EXIT_HELD;
        }
        std::fprintf(stderr, "vxctl: %s\n", lock.Error().c_str());
        return VX_EXIT_FILE;
    }
    CGetAgentConfig get(name, &a->config, &cli.MasterLog());
    const Session_Data* s = retrieve(cli, get);
    if (!s) {
        const uint32_t code = get.GetExitCode();
        // Exit code 1 maps to VX_EXIT_INTERRUPTED, 2 to VX_EXIT_NO_ANSWER, and any other code to
        // VX_EXIT_ERROR.
        return code == 1 ? VX_EXIT_INTERRUPTED : code == 2 ? VX_EXIT_NO_ANSWER : VX_EXIT_ERROR;
    }
    // The record as the file has it now, under its lock: an edit saved
    // while the hub answered is kept.
    if (!cli.OpenAgentsForChange()) return VX_EXIT_FILE;
    // The record is looked up again in what was just read under the lock, not taken from the
    // earlier read.
    a = cli.Agents().FindAgentByName(name);
    if (!a) {
        std::fprintf(stderr, "vxctl: no agent named \"%s\": it was removed meanwhile\n", name.c_str());
        return VX_EXIT_USAGE;
    }
    Session_Data fresh = *s;
    std::vector<std::string> messages;
    // The stored participant choices are carried into the fresh hub data. Any messages the merge
    // produces go to stderr.
    MergeStoredChoices(&fresh, a->config, &messages);
    for (const std::string& m : messages) std::fprintf(stderr, "%s\n", m.c_str());
    // What the operator set stays; the hub's side is the fresh one.
    fresh.agent = a->config.agent;
    fresh.metrics = a->config.metrics;
    fresh.settings = a->config.settings;
    // Differences are computed after the operator's fields are copied back, so they count only
    // hub-side changes and the effect of the merge.
    const std::vector<std::string> differences = ConfigDifferences(a->config, fresh);
    CLog& master = cli.MasterLog();
    // One header line is logged, then each difference one level below it, and the level is reset
    // so later entries start from the base level again.
    master.ResetLogLevel();
    master.Logf(1, "Configuration of \"%s\" retrieved again: %zu differences", name.c_str(), differences.size());
    master.IncLogLevel();
    for (const std::string& d : differences) master.Logf(0, "%s", d.c_str());
    master.ResetLogLevel();
    std::printf("configuration of %s retrieved again: %s\n", name.c_str(),
                differences.empty() ? "as before" : (std::to_string(differences.size()) + " differences").c_str());
    for (const std::string& d : differences) std::printf("  %s\n", EscapeText(d).c_str());
    a->config = fresh;
    cli.Agents().SetModifiedFlag();
    if (!cli.SaveAgents()) return VX_EXIT_FILE;
    // Validation runs after the save and only warns: the status stays VX_EXIT_OK.
    const std::string invalid = ValidateConfigText(a->config, name);
    if (!invalid.empty()) std::fprintf(stderr, "vxctl: %s\n", invalid.c_str());
    return VX_EXIT_OK;
}

void add_edit_options(CLI::App* cmd, EditOptions* o) {
    // Shared by add and edit: the time-out is 1..20 seconds and the retries 1..5.
    cmd->add_option("--timeout", o->timeout, "reply time-out of one try, seconds")->check(CLI::Range(1, 20));
    cmd->add_option("--retries", o->retries, "retransmissions after the first try")->check(CLI::Range(1, 5));
}

void add_participant_options(CLI::App* cmd, EditOptions* o) {
    cmd->add_option("--segments", o->segments, "participating segments: 2,3,5 or all (one the hub does not offer is refused)");
    cmd->add_option("--slots", o->slots, "participating slots: 1,5 or all");
    cmd->add_option("--ports", o->ports, "participating ports of one slot: 5:1,2,3 or 5:all");
    cmd->add_flag("--all", o->all, "make every segment, slot and port participate");
}

// A retrieved hub starts with nothing taking part, as in the desktop
// program's Add: the operator chooses.
void exclude_everything(Session_Data& s) {
    // Only segment and slot states change here; port states are not touched.
    for (int seg = 1; seg <= MAX_SEGS; ++seg) set_choice(&s.seg[seg].state, false);
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) set_choice(&s.module[slot].state, false);
}

}  // namespace

// The public entry point is apply_edit unchanged, including its partial changes on refusal.
int ApplyAgentEdit(Agent_Config* agent, const EditOptions& options) { return apply_edit(agent, options); }

void AddAgentEditOptions(CLI::App* edit, EditOptions* o) {
    edit->add_option("--ip", o->ip, "address of the hub's agent");
    edit->add_option("--community", o->community, "read-write community");
    add_edit_options(edit, o);
    edit->add_option("--poll", o->poll, "seconds between automatic polls")->check(Range(SettingsField::PollFreq));
    edit->add_option("--moves", o->moves, "moves per cycle")->check(Range(SettingsField::MovesPerCycle));
    edit->add_option("--purge", o->purge, "days data and log files are kept")->check(Range(SettingsField::PurgeInterval));
    edit->add_option("--seg-high", o->segHigh, "segment high utilisation, %")->check(Range(SettingsField::SegHiLoad));
    edit->add_option("--seg-low", o->segLow, "segment low utilisation, %")->check(Range(SettingsField::SegLoLoad));
    edit->add_option("--port-high", o->portHigh, "port high load, %")->check(Range(SettingsField::PortHiLoad));
    edit->add_option("--port-low", o->portLow, "port low load, %")->check(Range(SettingsField::PortLoLoad));
    add_participant_options(edit, o);
}

void ChooseNewAgentParticipants(Agent_Config* agent, bool all) {
    // After exclude_everything nothing takes part; with `all`, apply_edit then makes every
    // choosable segment, slot and port take part.
    exclude_everything(agent->config);
    EditOptions choice;
    choice.all = all;
    // Choosing every participant changes no threshold: it cannot be refused.
    apply_edit(agent, choice);
}

void add_agents_commands(CLI::App& app, int* exit_status) {
    CLI::App* agents = app.add_subcommand("agents", "list, show, add, edit, remove agents in Agents.cfg and set the mode vxd runs them in");
    agents->require_subcommand(1);

    // Values are static because CLI11 writes parsed values into them after this function returns,
    // and the callbacks read them later.
    static bool listLog = false;
    CLI::App* list = agents->add_subcommand("list", "one line per agent");
    list->add_flag("--log", listLog, "keep a master log of this run (a command that changes nothing writes none)");
    list->callback([exit_status] {
        CCliApp cli(listLog);
        if (!cli.OpenAgents()) {
            *exit_status = VX_EXIT_USAGE;
            return;
        }
        for (size_t i = 0; i < cli.Agents().GetAgentCount(); ++i) print_agent(*cli.Agents().GetAgent(i), false);
    });

    static std::string showName;
    CLI::App* show = agents->add_subcommand("show", "an agent's settings and participants");
    show->add_option("NAME", showName, "agent name")->required();
    static bool showLog = false;
    show->add_flag("--log", showLog, "keep a master log of this run (a command that changes nothing writes none)");
    show->callback([exit_status] {
        CCliApp cli(showLog);
        cli.OpenAgents();
        Agent_Config* a = find_agent(cli, showName, exit_status);
        if (!a) return;
        print_agent(*a, true);
    });

    static std::string addName, addIp, addCommunity = "vemtak";
    static EditOptions addOpts;
    // Defaults of 5 seconds and 3 retries are set before parsing, so --timeout and --retries
    // override them.
    addOpts.timeout = 5;
    addOpts.retries = 3;
    CLI::App* add = agents->add_subcommand("add", "add an agent, retrieving its hub's configuration");
    add->add_option("NAME", addName, "agent name")->required();
    add->add_option("--ip", addIp, "address of the hub's agent (1.x.x.x: the simulated hub)")->required();
    add->add_option("--community", addCommunity, "read-write community");
    add_edit_options(add, &addOpts);
    add_participant_options(add, &addOpts);
    add->callback([exit_status] {
        CCliApp cli;
        cli.OpenAgents();
        // The address is checked before any retrieval, so a bad address never reaches a hub.
        if (!ValidateIPAddress(addIp)) {
            VxMessageBox("Invalid IP address");
            *exit_status = VX_EXIT_USAGE;
            return;
        }
        if (!IsNameValid(cli.Agents(), addName, "") || !IsIpAddressValid(addIp) ||
            !IsCommunityStringValid(addCommunity) || !community_fits(addCommunity)) {
            *exit_status = VX_EXIT_USAGE;
            return;
        }
        // The time-out is passed in milliseconds, as apply_edit stores it: the default 5 becomes
        // 5000.
        auto cfg = cli.Agents().NewConfig(addName, addIp, addCommunity, addOpts.timeout * 1000, addOpts.retries);
        CGetAgentConfig get(addName, &cfg->config, &cli.MasterLog());
        const Session_Data* s = retrieve(cli, get);
        if (!s) {
            // The reason was shown as the retrieval ended.
            const uint32_t code = get.GetExitCode();
            *exit_status = code == 1 && InterruptRequested() ? VX_EXIT_INTERRUPTED
                           : code == 2                       ? VX_EXIT_NO_ANSWER
                                                             : VX_EXIT_ERROR;
            return;
        }
        // Under the file's lock, read again: another program may have saved
        // it (or taken the name) while the hub answered.
        if (!cli.OpenAgentsForChange()) {
            *exit_status = VX_EXIT_FILE;
            return;
        }
        if (!IsNameValid(cli.Agents(), addName, "")) {
            *exit_status = VX_EXIT_USAGE;
            return;
        }
        // The retrieved session replaces the new record's config. Everything is then excluded and
        // only the participant options are applied, since address, community, time-out and retries
        // went to NewConfig.
        cfg->config = *s;
        exclude_everything(cfg->config);
        EditOptions rest;
        rest.all = addOpts.all;
        rest.segments = addOpts.segments;
        rest.slots = addOpts.slots;
        rest.ports = addOpts.ports;
        if (int rc = apply_edit(cfg.get(), rest)) {
            *exit_status = rc;
            return;
        }
        // AddAgent takes the record by move, so cfg is empty afterwards and the record is found
        // again by name for printing.
        cli.Agents().AddAgent(std::move(cfg));
        cli.Agents().SetModifiedFlag();
        if (!cli.SaveAgents()) {
            *exit_status = VX_EXIT_FILE;
            return;
        }
        const Agent_Config& added = *cli.Agents().FindAgentByName(addName);
        print_agent(added, true);
        if (!AnythingTakesPart(added.config))
            std::printf("nothing takes part yet: choose with `vxctl agents edit %s --segments ... --slots ...`\n",
                        EscapeText(addName).c_str());
    });

    static std::string editName;
    static EditOptions editOpts;
    CLI::App* edit = agents->add_subcommand("edit", "change an agent's settings and participants");
    edit->add_option("NAME", editName, "agent name")->required();
    AddAgentEditOptions(edit, &editOpts);
    edit->callback([exit_status] {
        CCliApp cli;
        if (!cli.OpenAgentsForChange()) {
            *exit_status = VX_EXIT_FILE;
            return;
        }
        Agent_Config* a = find_agent(cli, editName, exit_status);
        if (!a) return;
        // A copy is edited, so a refused option leaves the stored record unchanged even when
        // apply_edit had already changed part of the copy.
        Agent_Config copy = *a;
        if (int rc = apply_edit(&copy, editOpts)) {
            *exit_status = rc;
            return;
        }
        *a = copy;
        cli.Agents().SetModifiedFlag();
        if (!cli.SaveAgents()) *exit_status = VX_EXIT_FILE;
        else print_agent(*a, true);
    });

    // A configuration retrieved again, as a session does when it starts or
    // when the hub changed under it: the stored choices are merged into the
    // fresh retrieval, the agent's address, community, thresholds and
    // settings stay, and every difference is printed.
    static std::string retrieveName;
    CLI::App* retrieve =
        agents->add_subcommand("retrieve", "retrieve an agent's hub configuration again, keeping its choices");
    retrieve->add_option("NAME", retrieveName, "agent name")->required();
    retrieve->footer(kVxctlExitHelp);
    // The status is whatever retrieve_agent returns, including VX_EXIT_HELD when another holder
    // has the lock.
    retrieve->callback([exit_status] { *exit_status = retrieve_agent(retrieveName); });

    add_agents_mode_command(agents, exit_status);

    static std::string removeName;
    CLI::App* remove = agents->add_subcommand("remove", "remove an agent");
    remove->add_option("NAME", removeName, "agent name")->required();
    remove->callback([exit_status] {
        CCliApp cli;
        if (!cli.OpenAgentsForChange()) {
            *exit_status = VX_EXIT_FILE;
            return;
        }
        // False means no agent has that name, reported as bad input.
        if (!cli.Agents().RemoveAgent(removeName)) {
            say_no_agent(removeName, exit_status);
            return;
        }
        cli.Agents().SetModifiedFlag();
        if (!cli.SaveAgents()) *exit_status = VX_EXIT_FILE;
    });
}
