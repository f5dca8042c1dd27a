// The JSON of /api/v1/agents, /api/v1/agents/NAME and /healthz, made from a
// published snapshot (any thread). Nothing here ever holds a community.
#pragma once
#include <nlohmann/json.hpp>

#include "daemon/Snapshot.h"

// One agent: its session's state, the newest sample as `vxctl balance
// --json` prints it, the last poll and move operation, the last failure
// and the counts. `ports` false leaves the sample's ports out (the list of
// every agent stays small).
nlohmann::json AgentJson(const AgentSnapshot& agent, bool ports);
// Every agent, and the last reading of the agents file.
nlohmann::json AgentsJson(const FleetSnapshot& fleet);
// {"status": "ok"} or {"status": "failing", "failing": [...]}; `healthy`
// tells which.
nlohmann::json HealthJson(const FleetSnapshot& fleet, bool* healthy);
