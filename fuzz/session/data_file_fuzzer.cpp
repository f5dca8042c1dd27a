// Any bytes as a load data file, down the path of vxctl's play and export:
// the hub document opens it for playback, every sample is selected and
// printed as a table and as JSON, and the whole file is exported as CSV.
// Each input ends in a refusal or in output, never a crash, a read past a
// record, or a terminal control character in the table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/sample_printer.h"
#include "log/Log.h"
#include "platform/HeadlessLoop.h"
#include "platform/RecordingMessageBoxes.h"
#include "session/AgentListDoc.h"
#include "session/HubDoc.h"
#include "scratch_dir.h"

namespace {

// Logs that record nothing: the fuzzer measures the code, not the disk.
class CQuietLog : public CLog {
public:
    CQuietLog() : CLog("fuzz", "fuzz_") { SetDiscardLevel(0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch_Dir scratch("vx_fuzz_data");
    static CHeadlessLoop loop;
    static CRecordingMessageBoxes boxes;
    static CQuietLog master;
    static CAgentListDoc agents(scratch.dir);
    boxes.Clear();
    // Named as the program names its data files.
    const std::string path = scratch.Write("fuzz 20261212_140938.dat", data, size);
    HubDocContext ctx;
    ctx.agents = &agents;
    ctx.masterLog = &master;
    ctx.dataDirectory = scratch.dir;
    auto doc = std::make_unique<CHubDoc>(ctx);
    if (doc->OnOpenDocument(path)) {
        for (uint32_t n = 1; n <= doc->GetLoadCount(); ++n) {
            doc->SelectLoad(n);
            const std::string table = FormatSampleTable(*doc, "sample");
            for (char c : table)
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n') __builtin_trap();
            (void)FormatSampleJson(*doc, "sample");
        }
        doc->OnSaveDocument(scratch.dir + "/fuzz.csv");
    }
    doc.reset();
    loop.ProcessPending();
    return 0;
}
