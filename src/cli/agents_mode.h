// vxctl agents mode NAME|--all passive|active|confirm|stop: the mode vxd
// runs an agent in, stored in "Agents.cfg" (the file vxd reads again on
// SIGHUP), so that an operator scripts the service without the desktop.
#pragma once
#include <CLI/CLI.hpp>

void add_agents_mode_command(CLI::App* agents, int* exit_status);
