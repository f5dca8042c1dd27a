// Checks a stored agent record read from the agents file and repairs what
// would let later code misbehave: texts without a terminator, states outside
// their enumeration, impossible module counts, and settings that reach the
// SNMP engine, the scheduler or the balancing algorithm. Everything sound is
// left byte for byte as read, so a good file saves back unchanged.
#pragma once
#include <cstdint>

#include "model/records.h"

// What repair_agent_config changed; 0 = the record was sound.
enum Agent_Repair : uint32_t {
    AGENT_REPAIR_TEXT = 0x01,        // a text filled its field: cut to leave room for the terminator
    AGENT_REPAIR_STATE = 0x02,       // a state outside the enumeration became EXCLUDED
    AGENT_REPAIR_MODULE = 0x04,      // an unknown mod_type became 0, or num_ports above 32 became 32
    AGENT_REPAIR_SETTINGS = 0x08,    // maxMoves / moves_per_cycle / polling_interval
    AGENT_REPAIR_THRESHOLDS = 0x10,  // a balancing threshold outside (0, 100] or port loads reversed
    AGENT_REPAIR_AGENT = 0x20,       // SNMP timeout or retries outside what the engine accepts
};

// Repaired values: the defaults of a new agent, and the add-agent dialog's
// timeout and retries.
constexpr uint16_t REPAIR_TIMEOUT_MS = 5000;
constexpr uint8_t REPAIR_RETRIES = 3;

// Repairs `*config` in place and returns the Agent_Repair bits of what was
// changed. Entry 0 of each array is never used and is left alone.
uint32_t repair_agent_config(Agent_Config* config);
