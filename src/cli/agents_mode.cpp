/*
 * Sets the run mode stored in the agents file for one named agent, or for every agent with --all.
 * The argument count and the mode word are checked first. The file is then opened under its lock,
 * each chosen agent's old and new mode is printed, and the list is saved.
 */
#include "cli/agents_mode.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/exit_status.h"
#include "cli/text_escape.h"
#include "session/AgentListDoc.h"
#include "session/RunMode.h"

namespace {

int set_mode(const std::vector<std::string>& args, bool all) {
    // NAME MODE, or MODE alone with --all.
    if (args.size() != (all ? 1u : 2u)) {
        std::fprintf(stderr, "vxctl: agents mode takes NAME MODE, or --all MODE\n");
        return VX_EXIT_USAGE;
    }
    Run_Mode mode = RUN_MODE_UNSET;
    // The mode word is always the last argument, whichever form was used.
    if (!ParseRunMode(args.back(), &mode)) {
        std::fprintf(stderr, "vxctl: \"%s\" is not a mode: passive, active, confirm or stop\n",
                     EscapeText(args.back()).c_str());
        return VX_EXIT_USAGE;
    }
    CCliApp cli;
    if (!cli.OpenAgentsForChange()) return VX_EXIT_FILE;
    std::vector<Agent_Config*> chosen;
    if (all) {
        for (size_t i = 0; i < cli.Agents().GetAgentCount(); ++i) chosen.push_back(cli.Agents().GetAgent(i));
    } else if (Agent_Config* a = cli.Agents().FindAgentByName(args[0])) {
        chosen.push_back(a);
    } else {
        std::fprintf(stderr, "vxctl: no agent named \"%s\"\n", EscapeText(args[0]).c_str());
        return VX_EXIT_USAGE;
    }
    for (Agent_Config* a : chosen) {
        // The old name is read before the change. An empty name means no mode was ever stored and
        // is printed as "not set: passive".
        const char* before = RunModeName(StoredRunMode(*a));
        SetStoredRunMode(a, mode);
        std::printf("%s: %s (was %s)\n", EscapeText(AgentRecordName(*a)).c_str(), RunModeName(mode),
                    *before ? before : "not set: passive");
    }
    // With --all on an empty list nothing is saved, and the status is VX_EXIT_OK.
    if (chosen.empty()) {
        std::printf("no agents in Agents.cfg\n");
        return VX_EXIT_OK;
    }
    cli.Agents().SetModifiedFlag();
    if (!cli.SaveAgents()) return VX_EXIT_FILE;
    // These notes are printed only after a successful save.
    if (mode == RUN_MODE_CONFIRM)
        std::printf("vxd has no operator to confirm moves: it runs confirm as passive\n");
    std::printf("vxd applies it when it reads Agents.cfg again (SIGHUP: systemctl reload vxd)\n");
    return VX_EXIT_OK;
}

}  // namespace

void add_agents_mode_command(CLI::App* agents, int* exit_status) {
    static std::vector<std::string> args;
    static bool all = false;
    CLI::App* mode = agents->add_subcommand(
        "mode", "the mode vxd runs an agent in: passive, active, confirm (run as passive) or stop");
    // CLI11 accepts one or two values in either form; set_mode then checks the count against
    // --all.
    mode->add_option("ARGS", args, "NAME MODE, or MODE with --all")->required()->expected(1, 2);
    mode->add_flag("--all", all, "every agent, as the agent list's All passive / All active / All stop");
    mode->footer(kVxctlExitHelp);
    mode->callback([exit_status] { *exit_status = set_mode(args, all); });
}
