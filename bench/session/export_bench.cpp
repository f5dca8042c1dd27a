// CSV export of a data file of 100,000 samples of a full hub (7 slots of 32
// ports, 12 segments), in MB of data file read per second, against cat of
// the same file to /dev/null in the same run; and the cost of syncing each
// sample a poll appends.
//   build/.../bench/session/bench_export --benchmark_min_time=2
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "session/DataFile.h"
#include "session/FileSync.h"
#include "session/HubDoc.h"

namespace {

constexpr uint32_t kSamples = 100000;

const std::string& data_file() {
    static const std::string path = [] {
        const std::string p = std::filesystem::temp_directory_path().string() + "/vx_bench_export.dat";
        Session_Data sd{};
        sd.metrics.lanHighUtil = 45;
        sd.metrics.lanLowUtil = 25;
        sd.metrics.portHighLoad = 45;
        sd.metrics.portLowLoad = 25;
        for (int slot = 1; slot <= 7; ++slot) {
            sd.module[slot].state = LB_OK;
            sd.module[slot].num_ports = 32;
            for (int port = 1; port <= 32; ++port) sd.module[slot].port[port].state = LB_OK;
        }
        for (int seg = 2; seg <= 13; ++seg) {
            sd.seg[seg].state = LB_OK;
            std::snprintf(sd.seg[seg].name, sizeof sd.seg[seg].name, "Segment %d", seg);
        }
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(&sd, sizeof sd, 1, f);
        Load_Data ld{};
        for (uint32_t n = 0; n < kSamples; ++n) {
            ld.time = static_cast<int32_t>(944402587 + n);
            for (int slot = 1; slot <= 7; ++slot)
                for (int port = 1; port <= 32; ++port)
                    ld.module[slot].port[port].load = static_cast<float>((n * 7 + slot * 32 + port) % 10000) / 97.0f;
            for (int seg = 2; seg <= 13; ++seg) ld.seg[seg].load = static_cast<float>((n + seg) % 100);
            std::fwrite(&ld, sizeof ld, 1, f);
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_ExportCsv(benchmark::State& st) {
    const std::string& path = data_file();
    const std::string out = path + ".csv";
    CHubDoc doc(HubDocContext{});
    if (!doc.OnOpenDocument(path)) {
        st.SkipWithError("cannot open the data file");
        return;
    }
    for (auto _ : st) {
        if (!doc.OnSaveDocument(out)) st.SkipWithError("export failed");
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                         static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(out);
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sample appended to a live data file as a poll records it: the write
// and its fdatasync, against the write alone (the sync layer replaced by a
// no-op) in the same run. The directory is VX_BENCH_DIR when set, else the
// system's temporary directory: a tmpfs there syncs for free.
int no_sync(int, bool) { return 0; }

void AppendSamples(benchmark::State& st, bool sync) {
    const char* env = std::getenv("VX_BENCH_DIR");
    const std::string dir = (env && *env ? std::string(env) : std::filesystem::temp_directory_path().string()) + "/";
    CDataFile file;
    std::time_t stamp = 944402587;
    if (!file.CreateNew(dir, sync ? "bench-sync" : "bench-nosync", &stamp) || !file.WriteSession(Session_Data{})) {
        st.SkipWithError("cannot create the data file");
        return;
    }
    SetFileSync(sync ? nullptr : no_sync);
    Load_Data ld{};
    for (auto _ : st) {
        ++ld.time;
        if (!file.AppendLoad(ld)) st.SkipWithError("append failed");
    }
    SetFileSync(nullptr);
    std::filesystem::remove(file.GetPath());
}
void BM_AppendSampleSynced(benchmark::State& st) { AppendSamples(st, true); }
void BM_AppendSampleUnsynced(benchmark::State& st) { AppendSamples(st, false); }
BENCHMARK(BM_AppendSampleSynced)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AppendSampleUnsynced)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CatToDevNull(benchmark::State& st) {
    const std::string& path = data_file();
    const std::string cmd = "cat '" + path + "' > /dev/null";
    for (auto _ : st) {
        if (std::system(cmd.c_str()) != 0) st.SkipWithError("cat failed");
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                         static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
