// vxctl agents list|show|add|edit|remove: the operator's agents in
// "Agents.cfg" of the working directory.
#pragma once
#include <CLI/CLI.hpp>
#include <string>

void add_agents_commands(CLI::App& app, int* exit_status);

// A hub just retrieved for a new agent, as `agents add` keeps it: nothing
// takes part, or with `all` every segment, slot and port that can.
struct Agent_Config;
void ChooseNewAgentParticipants(Agent_Config* agent, bool all);

// What `agents edit` (and the choices of `agents add`) asks to change; -1
// and "" for what is left as it is.
struct EditOptions {
    std::string ip, community, segments, slots, ports;
    int timeout = -1, retries = -1, poll = -1, moves = -1, purge = -1;
    double segHigh = -1, segLow = -1, portHigh = -1, portLow = -1;
    bool all = false;
};

// The options of `agents edit` into `options`, as CLI11 checks them.
void AddAgentEditOptions(CLI::App* edit, EditOptions* options);

// Applies the options to the agent: 0, or VX_EXIT_USAGE with the reason
// said (a message box, or a line on stderr) and the agent partly changed
// (callers edit a copy). Operator's text: lists, addresses and communities
// are checked here.
int ApplyAgentEdit(Agent_Config* agent, const EditOptions& options);
