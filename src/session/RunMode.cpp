/*
 * Converts the run mode stored in an agent's settings to and from Run_Mode and its text name.
 * Reading range-checks the stored integer, and parsing tries each name that RunModeName gives, so
 * the two stay inverse for the four modes.
 */
#include "session/RunMode.h"

Run_Mode StoredRunMode(const Agent_Config& agent) {
    const int32_t v = agent.config.settings.run_mode;
    // Any integer from RUN_MODE_UNSET through RUN_MODE_STOP is cast as it stands; anything outside
    // that span, such as a negative value, reads as RUN_MODE_UNSET.
    return v >= RUN_MODE_UNSET && v <= RUN_MODE_STOP ? static_cast<Run_Mode>(v) : RUN_MODE_UNSET;
}

void SetStoredRunMode(Agent_Config* agent, Run_Mode mode) { agent->config.settings.run_mode = mode; }

const char* RunModeName(Run_Mode mode) {
    switch (mode) {
    case RUN_MODE_PASSIVE: return "passive";
    case RUN_MODE_ACTIVE: return "active";
    case RUN_MODE_CONFIRM: return "confirm";
    case RUN_MODE_STOP: return "stop";
    case RUN_MODE_UNSET: break;
    }
    return "";
}

bool ParseRunMode(const std::string& text, Run_Mode* mode) {
    for (Run_Mode m : {RUN_MODE_PASSIVE, RUN_MODE_ACTIVE, RUN_MODE_CONFIRM, RUN_MODE_STOP}) {
        if (text == RunModeName(m)) {
            *mode = m;
            return true;
        }
    }
    return false;
}
