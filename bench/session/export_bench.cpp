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

#include "full_hub_file.h"
#include "session/DataFile.h"
#include "session/FileSync.h"
#include "session/HubDoc.h"

namespace {

constexpr uint32_t kSamples = 100000;

const std::string& data_file() {
    static const std::string path = [] {
        const std::string p = std::filesystem::temp_directory_path().string() + "/vx_bench_export.dat";
        write_full_hub_file(p, kSamples);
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
