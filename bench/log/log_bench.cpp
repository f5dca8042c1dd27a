// Log throughput: a 100-character entry through logf, flushed per line,
// against the plain formatted write plus flush of the same line to a file,
// in the same run. Goal: logf within 1.5x of the plain write.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "log/Log.h"
#include "log/logf.h"

namespace {

const std::string kEntry(100, 'e');

// A private directory for the files of one benchmark, removed afterwards.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/vx_log_bench_XXXXXX";
        itsPath = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        ::setenv("VX_LOG_DIRECTORY", (itsPath + "/").c_str(), 1);
    }
    ~TempDir() {
        std::error_code ec;
        if (itsPath != "/tmp") std::filesystem::remove_all(itsPath, ec);
    }
    const std::string& path() const { return itsPath; }

private:
    std::string itsPath;
};

// Nested details are the bulk of a session log: level 1, no rollover.
void BM_logf_nested(benchmark::State& state) {
    TempDir dir;
    CLog log("Bench Log", "Bench ");
    log.OpenLogDocument();
    CThreadLogScope scope(&log);
    log_down();
    for (auto _ : state) benchmark::DoNotOptimize(logf("%s", kEntry.c_str()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_logf_nested);

// Top-level entries: a new file every 1001 entries is part of the cost.
void BM_logf_top_level_with_rollover(benchmark::State& state) {
    TempDir dir;
    CLog log("Bench Log", "Bench ");
    log.OpenLogDocument();
    CThreadLogScope scope(&log);
    for (auto _ : state) benchmark::DoNotOptimize(logf("%s", kEntry.c_str()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_logf_top_level_with_rollover);

// The baseline: the same line, formatted and flushed by hand.
void BM_fprintf_fflush(benchmark::State& state) {
    TempDir dir;
    std::FILE* f = std::fopen((dir.path() + "/plain.log").c_str(), "w+");
    if (!f) {
        state.SkipWithError("cannot create the file");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::fprintf(f, "%d %s\n", 1, kEntry.c_str()));
        std::fflush(f);
    }
    std::fclose(f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_fprintf_fflush);

}  // namespace
