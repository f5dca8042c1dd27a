// How vxctl shows an agent of the list. The record may come from the agents
// file or a hub: every text is read bounded and printed with its control
// characters escaped.
#pragma once
#include <cstdint>
#include <string>

#include "model/records.h"

// One line: name, address, community, timeout, retries. With `details`
// the settings and thresholds, every segment and module the hub has (not
// the absent ones), the ports of each module with the segments each can
// reach, and the modules' own agents.
std::string FormatAgent(const Agent_Config& agent, bool details);

// "1-4,7" for the segments of a mask (bit n - 1 for segment n); "" for none.
std::string SegmentMaskText(uint32_t mask);

// True when some segment and some slot take part in balancing.
bool AnythingTakesPart(const Session_Data& session);
