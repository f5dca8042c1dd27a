// `vxctl complete WHAT [COMMAND...]`: what the shell's completion offers,
// one item a line. Hidden from --help; it serves the completion script
// (packaging/bash-completion/vxctl) and never writes anything: no agents
// file is created, no log is made.
//
//   complete commands [CMD...]   the subcommands of vxctl or of CMD...
//   complete options [CMD...]    their options: "NAME value" or "NAME flag"
//   complete agents              the agent names of "Agents.cfg" here
//   complete names               MIB names: the engine's table, groups, tables
#pragma once
#include <CLI/CLI.hpp>

// Adds the command to `app`; call it after every other command is added,
// since it lists them.
void add_complete_command(CLI::App& app, int* exit_status);
