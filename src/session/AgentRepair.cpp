#include "session/AgentRepair.h"

#include <cmath>
#include <cstring>

#include "mgmt/mod_info.h"

namespace {

// Stored texts are read with strlen and printf everywhere: one without a
// terminator would be read past its field.
template <size_t N>
uint32_t terminate(char (&text)[N]) {
    if (std::memchr(text, '\0', N) != nullptr) return 0;
    text[N - 1] = '\0';
    return AGENT_REPAIR_TEXT;
}

uint32_t repair_agent_texts(Agent& agent) {
    return terminate(agent.ip_addr) | terminate(agent.comm_str) |
           terminate(agent.snmp_state.ip_addr);
}

// Display tables and switch statements index by state; an unknown value is
// kept out of balancing rather than guessed at.
uint32_t repair_state(State& state) {
    if (state >= UNDEF && state <= NO_IP) return 0;
    state = EXCLUDED;
    return AGENT_REPAIR_STATE;
}

bool is_active(State state) { return state == LB_OK || state == LB_SWITCH; }

uint32_t repair_module(Hub_Module& module) {
    uint32_t repaired = repair_state(module.state);
    // mod_type indexes the catalogue and num_ports bounds every port loop.
    // A participating module must match the catalogue, which these cannot.
    if (module.mod_type >= NUM_MODULE_TYPES) {
        module.mod_type = 0;
        if (is_active(module.state)) module.state = EXCLUDED;
        repaired |= AGENT_REPAIR_MODULE;
    }
    if (module.num_ports > MAX_PORTS) {
        module.num_ports = MAX_PORTS;
        if (is_active(module.state)) module.state = EXCLUDED;
        repaired |= AGENT_REPAIR_MODULE;
    }
    for (int p = 1; p <= MAX_PORTS; ++p) {
        repaired |= terminate(module.port[p].name);
        repaired |= repair_state(module.port[p].state);
    }
    return repaired;
}

bool moves_ok(uint8_t moves) { return moves >= 1 && moves <= 10; }

// The algorithm records at most ten moves in an array sized for them.
uint32_t repair_settings(Settings& settings) {
    uint32_t repaired = 0;
    if (!moves_ok(settings.maxMoves)) {
        settings.maxMoves = moves_ok(settings.moves_per_cycle) ? settings.moves_per_cycle : 1;
        repaired = AGENT_REPAIR_SETTINGS;
    }
    if (!moves_ok(settings.moves_per_cycle)) {
        settings.moves_per_cycle = settings.maxMoves;
        repaired = AGENT_REPAIR_SETTINGS;
    }
    // 0 would poll on every scheduler tick.
    if (settings.polling_interval == 0) {
        settings.polling_interval = 60;
        repaired = AGENT_REPAIR_SETTINGS;
    }
    return repaired;
}

// The negated test also catches NaN, which compares false with everything.
uint32_t repair_threshold(float& value, float fallback) {
    if (value > 0.0f && value <= 100.0f) return 0;
    value = fallback;
    return AGENT_REPAIR_THRESHOLDS;
}

uint32_t repair_metrics(Metrics& metrics) {
    uint32_t repaired = repair_threshold(metrics.lanHighUtil, 45.0f) |
                        repair_threshold(metrics.lanLowUtil, 25.0f) |
                        repair_threshold(metrics.portHighLoad, 45.0f) |
                        repair_threshold(metrics.portLowLoad, 25.0f);
    // No port load is both above the low and at or below the high mark
    // otherwise: the editor never stores such a pair.
    if (metrics.portLowLoad >= metrics.portHighLoad) {
        metrics.portHighLoad = 45.0f;
        metrics.portLowLoad = 25.0f;
        repaired |= AGENT_REPAIR_THRESHOLDS;
    }
    return repaired;
}

// The SNMP engine accepts 10 ms to 60 s per try and at most 100 retries.
uint32_t repair_agent_reach(Agent& agent) {
    uint32_t repaired = 0;
    if (agent.timeout < 10 || agent.timeout > 60000) {
        agent.timeout = REPAIR_TIMEOUT_MS;
        repaired = AGENT_REPAIR_AGENT;
    }
    if (agent.retries > 100) {
        agent.retries = REPAIR_RETRIES;
        repaired = AGENT_REPAIR_AGENT;
    }
    return repaired;
}

}  // namespace

uint32_t repair_agent_config(Agent_Config* config) {
    Session_Data& sd = config->config;
    uint32_t repaired = terminate(config->name);
    repaired |= repair_agent_texts(sd.agent);
    repaired |= repair_agent_reach(sd.agent);
    repaired |= repair_metrics(sd.metrics);
    repaired |= repair_settings(sd.settings);
    for (int s = 1; s <= MAX_SLOTS; ++s) {
        repaired |= repair_module(sd.module[s]);
        repaired |= repair_agent_texts(sd.slot_agent[s]);
    }
    for (int n = 1; n <= MAX_SEGS; ++n) {
        repaired |= terminate(sd.seg[n].name);
        repaired |= repair_state(sd.seg[n].state);
    }
    return repaired;
}
