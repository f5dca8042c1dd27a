/*
 * Registers the hidden completion command and answers it by printing one word per line: subcommand
 * or option names found by walking from the root along the COMMAND words, agent names read from
 * the agents file, or MIB names from two tables. WHAT and COMMAND are stored in statics bound to
 * the parser, so the callback reads them after parsing is done. A COMMAND path that names no
 * listed command prints nothing and sets the usage status.
 */
#include "cli/complete_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/mib_groups.h"
#include "mgmt/snmp/name.h"
#include "session/AgentRepair.h"
#include "session/AgentsFile.h"
#include "session/RecordText.h"

namespace {

// A command counts as listed only when it has a help group; an empty group hides it from both
// --help and completion.
bool listed(const CLI::App* sub) { return !sub->get_group().empty(); }

// The command named by `path` ("agents", "add"); null when there is none.
CLI::App* command_at(CLI::App& root, const std::vector<std::string>& path) {
    CLI::App* at = &root;
    for (const std::string& word : path) {
        CLI::App* next = nullptr;
        // Every subcommand is fetched, hidden ones included, and filtered by listed(); e.g. path
        // {"agents","add"} goes root, agents, add, and an unknown or hidden word at any step gives
        // null.
        for (CLI::App* sub : at->get_subcommands([](CLI::App*) { return true; }))
            if (sub->get_name() == word && listed(sub)) next = sub;
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

// A name fit to offer: a completion line holds no control character.
bool printable(const std::string& name) {
    if (name.empty()) return false;
    // Octets at or above 0x80 pass, so UTF-8 names are offered; only C0 controls and DEL reject a
    // name.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// The agents file is read as it stands, records repaired as the agent list
// repairs them; a missing or foreign file offers nothing.
void print_agent_names() {
    Agents_File_Contents file = read_agents_file(AGENTS_FILE_NAME);
    for (auto& record : file.records) {
        // Repaired first, so the offered name is the one the agent list would hold for the same
        // record.
        repair_agent_config(record.get());
        const std::string name = stored_text(record->name);
        if (printable(name)) std::printf("%s\n", name.c_str());
    }
}

void print_mib_names() {
    // The engine's table ends at its first row with a null name; the group table is sized by
    // mib_group_count.
    for (size_t i = 0; mib_lookup_tbl[i].name; ++i) std::printf("%s\n", mib_lookup_tbl[i].name);
    for (size_t i = 0; i < mib_group_count; ++i) std::printf("%s\n", mib_groups[i].name);
}

}  // namespace

void add_complete_command(CLI::App& app, int* exit_status) {
    // Static because the parser writes into them and the callback runs after this function has
    // returned.
    static std::string what;
    static std::vector<std::string> path;
    CLI::App* complete = app.add_subcommand("complete", "words for the shell's completion");
    complete->group("");
    complete->add_option("WHAT", what)->required()->check(CLI::IsMember({"commands", "options", "agents", "names"}));
    complete->add_option("COMMAND", path);
    complete->callback([&app, exit_status] {
        // These two answers ignore any COMMAND words.
        if (what == "agents") return print_agent_names();
        if (what == "names") return print_mib_names();
        CLI::App* at = command_at(app, path);
        if (!at) {
            *exit_status = VX_EXIT_USAGE;
            return;
        }
        if (what == "commands") {
            for (CLI::App* sub : at->get_subcommands([](CLI::App*) { return true; }))
                if (listed(sub)) std::printf("%s\n", sub->get_name().c_str());
            return;
        }
        for (const CLI::Option* opt : at->get_options()) {
            // Positionals have no name to type, so only dash options are offered.
            if (!opt->nonpositional()) continue;
            // An option whose minimum expected count is zero takes no value, e.g. --json prints
            // "--json flag".
            const char* kind = opt->get_expected_min() == 0 ? "flag" : "value";
            for (const std::string& n : opt->get_snames()) std::printf("-%s %s\n", n.c_str(), kind);
            for (const std::string& n : opt->get_lnames()) std::printf("--%s %s\n", n.c_str(), kind);
        }
    });
}
