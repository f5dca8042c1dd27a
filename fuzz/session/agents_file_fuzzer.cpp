// Any bytes as "Agents.cfg": the reader and the repairs of what it read,
// then everything that shows a stored agent (vxctl's agents show, the
// sheet's pages, the check made when its session opens). Each input ends
// in a list (maybe empty, maybe repaired) or a refusal, never a crash, a
// read past a record or an unterminated text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/agent_text.h"
#include "platform/RecordingMessageBoxes.h"
#include "session/AgentListDoc.h"
#include "session/AgentSheetPages.h"
#include "session/HubDocText.h"
#include "session/RecordText.h"

namespace {

// A private directory for the file, removed when the fuzzer ends.
struct Scratch {
    std::string dir;
    Scratch() {
        char tmpl[] = "/tmp/vx_fuzz_agents_XXXXXX";
        if (::mkdtemp(tmpl)) dir = tmpl;
    }
    ~Scratch() {
        std::remove((dir + "/Agents.cfg").c_str());
        ::rmdir(dir.c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    static CRecordingMessageBoxes boxes;
    boxes.Clear();
    const std::string path = scratch.dir + "/Agents.cfg";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CAgentListDoc doc(scratch.dir);
    doc.OnOpenDocument(path);
    for (size_t i = 0; i < doc.GetAgentCount(); ++i) {
        const Agent_Config& a = *doc.GetAgent(i);
        const std::string shown = FormatAgent(a, true);
        (void)AnythingTakesPart(a.config);
        (void)ValidateConfigText(a.config, stored_text(a.name));
        (void)LoadAgentPage(a);
        (void)LoadSettingsPage(a);
        (void)LoadParticipantPage(a);
        for (int slot = 1; slot <= MAX_SLOTS; ++slot) (void)LoadSlotPage(a, slot);
        // What vxctl prints carries no terminal control character.
        for (char c : shown)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') __builtin_trap();
    }
    return 0;
}
