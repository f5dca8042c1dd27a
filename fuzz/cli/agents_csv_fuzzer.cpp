// Any bytes as the CSV file of `vxctl agents import`: each line makes at
// most one row, and a row that is not refused carries what the agents file
// can hold (a name and a community of at most 32 characters; a community
// longer than that was cut silently where add and edit took it), a
// time-out and retries in their ranges.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/agent_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::istringstream in(file);
    NewAgent like;
    like.community = "public";
    const std::vector<NewAgent> rows = ReadAgentsCsv(in, "agents.csv", like);
    size_t lines = 0;
    for (char c : file) lines += c == '\n';
    if (rows.size() > lines + 1) __builtin_trap();
    for (const NewAgent& r : rows) {
        if (!r.refused.empty()) continue;
        if (r.name.size() > kMaxAgentName || r.community.size() > kMaxCommunity) __builtin_trap();
        if (r.timeout < 1 || r.timeout > 20 || r.retries < 1 || r.retries > 5) __builtin_trap();
    }
    return 0;
}
