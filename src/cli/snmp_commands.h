// The engine's own SNMP commands of vxctl: get, next, walk and set. Each runs
// its requests on a worker, prints one line per binding
// ("name = type: value", names through the MIB name table) and, on failure,
// the worker's exit code with its log line.
#pragma once
#include <CLI/CLI.hpp>
#include <string>

#include "mgmt/snmp/snmp_msg.h"

// Adds the commands to `app`; the command that runs sets *exit_status.
void add_snmp_commands(CLI::App& app, int* exit_status);

// One binding as vxctl prints it (also used by the tests).
std::string format_binding(const Oid* name, const Value_Struct* value);
