// vxctl: the headless front end. Each area adds its commands; main only
// parses and dispatches.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli/agents_bulk.h"
#include "cli/agents_commands.h"
#include "cli/complete_command.h"
#include "cli/exit_status.h"
#include "cli/session_commands.h"
#include "cli/snmp_commands.h"
#include "cli/status_command.h"
#include "model/version.h"

int main(int argc, char** argv) {
    CLI::App app{"vxctl - Veltrax from the command line"};
    app.require_subcommand(1);
    app.footer(kVxctlExitHelp);
    app.set_version_flag("--version", std::string("vxctl ") + ProductVersionLine());
    int exit_status = 0;
    // The working directory (Agents.cfg, the data files, the logs), entered
    // before any command runs: `vxctl --dir /var/lib/veltrax agents list`
    // is the service's directory without a cd into it.
    app.add_option("--dir", "work in DIR (Agents.cfg, data files, logs) instead of the current directory; "
                            "given before the command")
        ->type_name("DIR")
        ->each([](const std::string& dir) {
            if (::chdir(dir.c_str()) != 0) throw CLI::ValidationError("--dir", dir + ": " + std::strerror(errno));
        });
    add_snmp_commands(app, &exit_status);
    add_agents_commands(app, &exit_status);
    add_agents_bulk_commands(app, &exit_status);
    add_session_commands(app, &exit_status);
    add_status_command(app, &exit_status);
    add_complete_command(app, &exit_status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here too, with status 0; anything the
        // parser refused is a usage error, whatever CLI11 numbers it.
        return app.exit(e) == 0 ? VX_EXIT_OK : VX_EXIT_USAGE;
    } catch (const std::exception& e) {
        // A fault of vxctl's own that an input reached: one line and the
        // status of a bug, never an abort with a core (status 134).
        std::fprintf(stderr, "vxctl: internal error: %s\n", e.what());
        return VX_EXIT_USAGE;
    }
    return exit_status;
}
