// vxctl: the headless front end. Each area adds its commands; main only
// parses and dispatches.
#include <CLI/CLI.hpp>

#include "cli/agents_commands.h"
#include "cli/session_commands.h"
#include "cli/snmp_commands.h"

int main(int argc, char** argv) {
    CLI::App app{"vxctl - Veltrax from the command line"};
    app.require_subcommand(1);
    int exit_status = 0;
    add_snmp_commands(app, &exit_status);
    add_agents_commands(app, &exit_status);
    add_session_commands(app, &exit_status);
    CLI11_PARSE(app, argc, argv);
    return exit_status;
}
