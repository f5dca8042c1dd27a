// The engine's own SNMP commands of vxctl: get, next, walk and set, with
// net-snmp's options and output (snmpget's forms for values and for an
// agent's error answer). Every input is checked before a request is built
// (snmp_args.h); each request runs on a worker; the SNMP state is closed on
// every way out, so the closing summary is always in the log.
#pragma once
#include <CLI/CLI.hpp>

// Adds the commands to `app`; the command that runs sets *exit_status
// (exit_status.h).
void add_snmp_commands(CLI::App& app, int* exit_status);
