// vxctl balance, play, export and moves: hub sessions without windows, on
// the same documents, logs and data files as the GUI.
#pragma once
#include <CLI/CLI.hpp>

void add_session_commands(CLI::App& app, int* exit_status);
