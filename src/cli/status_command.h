// vxctl status: a one-screen summary of every agent a running vxd balances,
// read from its JSON (/api/v1/agents), for operators without a dashboard.
#pragma once
#include <CLI/CLI.hpp>
#include <string>

#include <nlohmann/json.hpp>

void add_status_command(CLI::App& app, int* exit_status);

// The summary of an /api/v1/agents reply, as printed. `healthy` tells
// whether every agent polls or is stopped by choice. Throws
// nlohmann::json::exception on a reply of another shape.
std::string FormatStatus(const nlohmann::json& agents, const std::string& url, bool* healthy);
