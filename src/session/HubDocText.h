// The hub document's texts that depend only on records: the message for a
// worker's exit code, and the check of a stored configuration. Shared by
// the document, the configuration retrieval and vxctl.
#pragma once
#include <cstdint>
#include <string>

#include "model/records.h"

// worker: 1 configuration (PollingSession), 2 loads (PollingLoad), 4 moves
// (Moving); `title` is the agent name.
std::string FailureMessage(uint32_t code, int worker, const std::string& title);

// "" when the stored configuration may be balanced, else the message:
// thresholds that contradict each other ("Segment low load must be less
// than segment high load for %s."), then the participants ("No segments
// selected for %s." ...), checked in that order.
std::string ValidateConfigText(const Session_Data& config, const std::string& name);

// A session record read back from a data file: repaired like a stored agent
// record, so that no count or text it holds can lead later code astray.
void SanitizeStoredSession(Session_Data* session);
