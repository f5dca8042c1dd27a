// vxctl agents add-range and agents import: many agents added at once. Each
// is retrieved exactly as `vxctl agents add` retrieves one (a
// CGetAgentConfig on a worker of its own), a bounded number at a time, all
// driven from the one headless loop; "Agents.cfg" is written once, at the
// end, with every agent that was retrieved, Ctrl-C included.
#pragma once
#include <CLI/CLI.hpp>
#include <vector>

#include "cli/agent_rows.h"

void add_agents_bulk_commands(CLI::App& app, int* exit_status);

// Adds `rows` to "Agents.cfg" of the working directory, `jobs` retrievals at
// a time, every participant chosen with `all`. One line per agent (added,
// kept, failed or cancelled), a summary, and the exit status: 0 when every
// row is in the list, else the status of the first row that is not, in row
// order; 130 after Ctrl-C; 4 when the file could not be written.
int AddAgentsInBulk(std::vector<NewAgent> rows, int jobs, bool all);
