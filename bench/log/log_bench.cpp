// Log throughput: a 100-character entry through logf, on disk line by line,
// against the plain formatted write plus flush of the same line to a file,
// in alternating rounds of the same run (support/paired.h). Goal: logf
// within 1.1x of the plain write, top-level entries with their rollover to
// a new file every 1001 entries included.
//
//   taskset -c 1 build/<dir>/bench/log/log_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "log/Log.h"
#include "log/logf.h"
#include "support/paired.h"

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

// Top-level entries: a new file every 1001 entries is part of the cost.
void BM_logf_top_level_with_rollover(benchmark::State& state) {
    TempDir dir;
    CLog log("Bench Log", "Bench ");
    log.OpenLogDocument();
    CThreadLogScope scope(&log);
    for (auto _ : state) benchmark::DoNotOptimize(logf("%s", kEntry.c_str()));
    state.SetItemsProcessed(state.iterations());
}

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

}  // namespace

int main(int argc, char** argv) {
    return paired::run(argc, argv,
                       {paired::within("logf top level (with its rollover) vs fprintf + fflush",
                                       BM_logf_top_level_with_rollover, BM_fprintf_fflush, 1.1),
                        paired::within("logf nested vs fprintf + fflush", BM_logf_nested, BM_fprintf_fflush, 1.1)});
}
