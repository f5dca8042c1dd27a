// Any bytes as "Agents.cfg": the reader and the repairs of what it read,
// then everything that shows a stored agent (vxctl's agents show, the
// sheet's pages, the check made when its session opens). Each input ends
// in a list (maybe empty, maybe repaired) or a refusal, never a crash, a
// read past a record or an unterminated text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/agent_text.h"
#include "scratch_dir.h"
#include "platform/RecordingMessageBoxes.h"
#include "session/AgentListDoc.h"
#include "session/AgentSheetPages.h"
#include "session/HubDocText.h"
#include "session/RecordText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch_Dir scratch("vx_fuzz_agents");
    static CRecordingMessageBoxes boxes;
    boxes.Clear();
    const std::string path = scratch.Write("Agents.cfg", data, size);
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
