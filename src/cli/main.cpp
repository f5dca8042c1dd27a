// vxctl: the headless front end. Each area adds its commands; main only
// parses and dispatches.
#include <CLI/CLI.hpp>

#include "cli/agents_commands.h"
#include "cli/exit_status.h"
#include "cli/session_commands.h"
#include "cli/snmp_commands.h"

int main(int argc, char** argv) {
    CLI::App app{"vxctl - Veltrax from the command line"};
    app.require_subcommand(1);
    app.footer(kVxctlExitHelp);
    int exit_status = 0;
    add_snmp_commands(app, &exit_status);
    add_agents_commands(app, &exit_status);
    add_session_commands(app, &exit_status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end with 0; every other refusal of the
        // command line is a usage error, status 1.
        const int printed = app.exit(e);
        return printed == 0 ? VX_EXIT_OK : VX_EXIT_USAGE;
    }
    return exit_status;
}
