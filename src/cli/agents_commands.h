// vxctl agents list|show|add|edit|remove: the operator's agents in
// "Agents.cfg" of the working directory.
#pragma once
#include <CLI/CLI.hpp>

void add_agents_commands(CLI::App& app, int* exit_status);
