// CSV export of a data file of 100,000 samples of a full hub (7 slots of 32
// ports, 12 segments), in MB of data file read per second, against cat of
// the same file to /dev/null in the same run.
//   build/.../bench/session/bench_export --benchmark_min_time=2
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "full_hub_file.h"
#include "session/DataFile.h"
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
