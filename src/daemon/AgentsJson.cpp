/*
 * Builds the JSON objects the HTTP side serves, from a published fleet snapshot. AgentJson renders
 * one agent. AgentsJson wraps every agent, without its ports, with the service's start time and
 * the outcome of the last agents-file read. HealthJson collects the unhealthy agents and reports
 * through its out-parameter whether there were none.
 */
#include "daemon/AgentsJson.h"

#include "frontend/SessionJson.h"

nlohmann::json AgentJson(const AgentSnapshot& a, bool ports) {
    nlohmann::json j;
    j["name"] = a.name;
    j["address"] = a.address;
    j["mode"] = a.mode;
    j["stored_mode"] = a.storedMode;
    j["state"] = a.state;
    j["activity"] = a.activity;
    // An empty holder is sent as null rather than "".
    if (a.heldBy.empty()) j["held_by"] = nullptr;
    else j["held_by"] = a.heldBy;
    j["healthy"] = a.healthy;
    j["interval"] = a.interval;
    nlohmann::json polls, moves;
    // Each count is keyed by the label at the same index, so each label array must be at least as
    // long as its count array.
    for (size_t i = 0; i < a.polls.size(); ++i) polls[kPollResultLabels[i]] = a.polls[i];
    for (size_t i = 0; i < a.moves.size(); ++i) moves[kMoveResultLabels[i]] = a.moves[i];
    j["polls"] = polls;
    j["moves"] = moves;
    j["snmp"] = {{"requests", a.snmpRequests}, {"retries", a.snmpRetries}, {"timeouts", a.snmpTimeouts}};
    j["unwritten"] = a.unwritten;
    j["last_poll"] = a.lastPoll;
    if (a.sample) {
        // A copy, so erasing the ports here never alters the shared snapshot that other readers
        // still hold.
        nlohmann::json sample = a.sample->json;
        if (!ports) sample.erase("ports");
        j["sample"] = std::move(sample);
    } else {
        j["sample"] = nullptr;
    }
    j["last_moves"] = a.lastMoves;
    j["last_failure"] = a.lastFailure;
    j["data_file"] = a.dataFile;
    j["history_file"] = a.historyFile;
    return j;
}

nlohmann::json AgentsJson(const FleetSnapshot& fleet) {
    nlohmann::json j;
    j["agents"] = nlohmann::json::array();
    for (const auto& a : fleet.agents) j["agents"].push_back(AgentJson(*a, false));
    j["started"] = Iso8601(fleet.startTime);
    nlohmann::json reload;
    reload["successful"] = fleet.lastReloadOk;
    reload["last_success"] = Iso8601(fleet.lastReloadTime);
    // The error appears only after a failed read; last_success keeps the time of the last good
    // one.
    if (!fleet.lastReloadOk) reload["error"] = fleet.lastReloadError;
    j["config"] = reload;
    return j;
}

nlohmann::json HealthJson(const FleetSnapshot& fleet, bool* healthy) {
    nlohmann::json failing = nlohmann::json::array();
    for (const auto& a : fleet.agents) {
        if (a->healthy) continue;
        nlohmann::json f = {{"agent", a->name}, {"state", a->state}};
        // The holder's text wins over the last failure's, and a failure that is not an object
        // gives no text at all.
        if (!a->heldBy.empty()) f["text"] = a->heldBy;
        else if (a->lastFailure.is_object()) f["text"] = a->lastFailure.value("text", "");
        failing.push_back(f);
    }
    *healthy = failing.empty();
    nlohmann::json j;
    j["status"] = *healthy ? "ok" : "failing";
    if (!*healthy) j["failing"] = failing;
    return j;
}
