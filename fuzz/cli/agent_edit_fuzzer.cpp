// Any arguments of `vxctl agents edit`, one a line: CLI11 refuses them with
// a parse error or the edit is applied to an agent of a small hub. Either
// way no other exception (an uncaught one aborted vxctl), the agent's
// texts stay terminated and within their fields, and a community is taken
// whole or refused, never cut.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/agents_commands.h"
#include "model/records.h"
#include "platform/MessageBox.h"
#include "platform/RecordingMessageBoxes.h"

namespace {

// Four segments that may take part and a slot with its ports, as a
// retrieval leaves them.
Agent_Config small_hub() {
    Agent_Config a{};
    std::snprintf(a.name, sizeof a.name, "%s", "demo");
    std::snprintf(a.config.agent.ip_addr, sizeof a.config.agent.ip_addr, "%s", "1.1.1.1");
    std::snprintf(a.config.agent.comm_str, sizeof a.config.agent.comm_str, "%s", "vemtak");
    for (int seg = 1; seg <= 4; ++seg) {
        std::snprintf(a.config.seg[seg].name, sizeof a.config.seg[seg].name, "Segment %d", seg);
        a.config.seg[seg].state = EXCLUDED;
    }
    a.config.module[5].state = EXCLUDED;
    return a;
}

bool terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CRecordingMessageBoxes boxes;
    SetMessageBoxes(&boxes);
    boxes.Clear();
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') args.emplace_back();
        else if (data[i] != '\0') args.back() += static_cast<char>(data[i]);  // argv holds no NUL
    }
    EditOptions options;
    CLI::App edit{"agents edit"};
    AddAgentEditOptions(&edit, &options);
    try {
        // CLI11 takes the arguments last first.
        edit.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ParseError&) {
        return 0;
    }
    Agent_Config agent = small_hub();
    const int status = ApplyAgentEdit(&agent, options);
    const char* community = agent.config.agent.comm_str;
    if (!terminated(community, sizeof agent.config.agent.comm_str) ||
        !terminated(agent.config.agent.ip_addr, sizeof agent.config.agent.ip_addr))
        __builtin_trap();
    if (status == 0 && !options.community.empty() && options.community != community) __builtin_trap();
    return 0;
}
