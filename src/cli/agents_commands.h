// vxctl agents list|show|add|edit|remove: the operator's agents in
// "Agents.cfg" of the working directory.
#pragma once
#include <CLI/CLI.hpp>

void add_agents_commands(CLI::App& app, int* exit_status);

// A hub just retrieved for a new agent, as `agents add` keeps it: nothing
// takes part, or with `all` every segment, slot and port that can.
struct Agent_Config;
void ChooseNewAgentParticipants(Agent_Config* agent, bool all);
