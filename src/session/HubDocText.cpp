/*
 * Turns a worker's exit code or a stored configuration into the text the hub document shows, and
 * repairs a session record read back from a file. Both text functions format into a fixed stack
 * buffer with snprintf, which truncates a long agent name instead of overrunning the buffer, and
 * return a copy as std::string.
 */
#include "session/HubDocText.h"

#include <cstdio>
#include <memory>

#include "mgmt/mgmt_codes.h"
#include "session/AgentRepair.h"
#include "session/AgentSheetPages.h"

// Codes 1 and 2 choose their wording by worker: workers 1 and 2 each have their own sentence, and
// any other value takes the port-move sentence.
std::string FailureMessage(uint32_t code, int worker, const std::string& title) {
    char text[512];
    const char* name = title.c_str();
    switch (code) {
        case 1:
            std::snprintf(text, sizeof text,
                          worker == 1   ? "Agent \"%s\" configuration retrieval halted by user"
                          : worker == 2 ? "Agent \"%s\" load retrieval halted by user"
                                        : "Agent \"%s\" port moves halted by user",
                          name);
            break;
        case 2:
            std::snprintf(text, sizeof text,
                          worker == 1   ? "Timeout retrieving agent \"%s\" configuration"
                          : worker == 2 ? "Timeout retrieving agent \"%s\" load"
                                        : "Timeout moving agent \"%s\" ports",
                          name);
            break;
        case 11:
            return "Modules have been inserted or removed from the target hub";
        case 12:
            return "The connectivity of the hub has been changed by someone else";
        case 13:
            return "The connectivity of a MUXswitch has been changed by someone else";
        case 17:
            return "Out of memory";
        default:
            // Codes the hub itself causes have texts of their own.
            if (const char* hub = mgmt_code_text(code)) return hub;
            // Reached only when mgmt_code_text has no text for the code: code 99 gives "Internal
            // SNMP error #99 - refer to log file".
            std::snprintf(text, sizeof text, "Internal SNMP error #%lu - refer to log file",
                          static_cast<unsigned long>(code));
            break;
    }
    return text;
}

std::string ValidateConfigText(const Session_Data& config, const std::string& name) {
    char text[160];
    const char* n = name.c_str();
    // An agents file may hold thresholds the editors now refuse: balancing
    // on them would move ports the wrong way.
    const Metrics& m = config.metrics;
    // A non-empty result is the threshold sentence itself, finished here with " for <name>."; each
    // check returns at its first failure, so the caller gets one message at a time.
    const std::string order = ThresholdOrderText(m.portHighLoad, m.portLowLoad, m.lanHighUtil, m.lanLowUtil);
    if (!order.empty()) {
        std::snprintf(text, sizeof text, "%s for %s.", order.c_str(), n);
        return text;
    }
    // Only segments in state LB_OK count, so between 1 and 12 of them must participate.
    int segments = 0;
    for (int seg = 1; seg <= MAX_SEGS; ++seg)
        if (config.seg[seg].state == LB_OK) ++segments;
    if (segments == 0) {
        std::snprintf(text, sizeof text, "No segments selected for %s.", n);
        return text;
    }
    if (segments > 12) {
        std::snprintf(text, sizeof text, "Too many segments selected for %s.", n);
        return text;
    }
    int slots = 0;
    // A participating slot without a participating port is refused at once, naming the slot,
    // before the slot count itself is checked.
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = config.module[slot];
        if (m.state != LB_OK) continue;
        ++slots;
        int ports = 0;
        for (int port = 1; port <= MAX_PORTS; ++port)
            if (m.port[port].state == LB_OK) ++ports;
        if (ports == 0) {
            std::snprintf(text, sizeof text, "No ports selected for %s slot %d.", n, slot);
            return text;
        }
    }
    if (slots == 0) {
        std::snprintf(text, sizeof text, "No slots selected for %s.", n);
        return text;
    }
    if (slots > 7) {
        std::snprintf(text, sizeof text, "Too many slots selected for %s.", n);
        return text;
    }
    return "";
}

void SanitizeStoredSession(Session_Data* session) {
    // The record is wrapped in a heap Agent_Config, repaired by the routine used for stored agent
    // records, and copied back.
    auto cfg = std::make_unique<Agent_Config>();
    cfg->config = *session;
    repair_agent_config(cfg.get());
    *session = cfg->config;
}
