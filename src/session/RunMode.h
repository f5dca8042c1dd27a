// The mode an unattended service runs an agent in, as the agents file
// stores it (Settings.run_mode): the agent list's All passive, All active
// and All stop, one agent at a time. Shared by vxctl, which sets it, and
// vxd, which reads it at start and at every reload.
#pragma once
#include <string>

#include "model/records.h"

// The stored mode; a value no mode has (a file is received data) reads as
// RUN_MODE_UNSET.
Run_Mode StoredRunMode(const Agent_Config& agent);
void SetStoredRunMode(Agent_Config* agent, Run_Mode mode);

// "passive", "active", "confirm", "stop"; "" for RUN_MODE_UNSET.
const char* RunModeName(Run_Mode mode);
// The inverse of RunModeName for the four modes; false for anything else.
bool ParseRunMode(const std::string& text, Run_Mode* mode);
