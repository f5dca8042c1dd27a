// recommend_moves on a full hub: seven slots of 32 port-switching ports over
// twelve participating segments, three of them hot, maxMoves 10.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "alg/lb_alg.h"
#include "log/Log.h"

namespace {

constexpr int kFirstSeg = 2;
constexpr int kSegs = 12;

std::unique_ptr<Session_Data> full_hub() {
    auto sd = std::make_unique<Session_Data>();
    sd->metrics.lanHighUtil = 35;
    sd->metrics.lanLowUtil = 20;
    sd->metrics.portHighLoad = 15;
    sd->metrics.portLowLoad = 2;
    sd->settings.maxMoves = 10;
    uint32_t mask = 0;
    for (int n = kFirstSeg; n < kFirstSeg + kSegs; ++n) {
        sd->seg[n].state = LB_OK;
        mask |= seg_bit(n);
    }
    for (int s = 1; s <= 7; ++s) {
        sd->module[s].state = LB_OK;
        sd->module[s].num_ports = MAX_PORTS;
        for (int p = 1; p <= MAX_PORTS; ++p) {
            sd->module[s].port[p].state = LB_OK;
            sd->module[s].port[p].connectivity_mask = mask;
        }
    }
    return sd;
}

// Segments 2 to 4 run at 80, 70 and 60 percent with ports of 1 to 4 percent;
// the other nine idle at 5 to 13 percent.
std::unique_ptr<Load_Data> busy_sample() {
    auto ld = std::make_unique<Load_Data>();
    for (int i = 0; i < kSegs; ++i)
        ld->seg[kFirstSeg + i].load = i < 3 ? 80.0f - 10.0f * i : 5.0f + (i - 3);
    int k = 0;
    for (int s = 1; s <= 7; ++s)
        for (int p = 1; p <= MAX_PORTS; ++p, ++k) {
            const int seg = kFirstSeg + k % kSegs;
            ld->module[s].port[p].curr_seg = static_cast<uint8_t>(seg);
            ld->module[s].port[p].load = seg < kFirstSeg + 3 ? 1.0f + static_cast<float>(k / kSegs % 4) : 0.2f;
        }
    return ld;
}

int count_moves(const Load_Data& ld) {
    int n = 0;
    for (int s = 1; s <= MAX_SLOTS; ++s)
        for (int p = 1; p <= MAX_PORTS; ++p)
            n += ld.module[s].port[p].new_seg != 0;
    return n;
}

// A session log in a temporary directory with discard level 2, current on
// this thread for the benchmark's lifetime.
class SessionLog {
public:
    SessionLog() {
        char tmpl[] = "/tmp/vx_alg_bench_XXXXXX";
        if (const char* d = ::mkdtemp(tmpl))
            itsDir = d;
        ::setenv("VX_LOG_DIRECTORY", (itsDir + "/").c_str(), 1);
        itsLog = std::make_unique<CLog>("Bench Log", "Bench ");
        itsLog->OpenLogDocument();
        itsLog->SetDiscardLevel(2);
        itsSaved = CLog::SetCurrentThreadLog(itsLog.get());
    }
    ~SessionLog() {
        CLog::SetCurrentThreadLog(itsSaved);
        itsLog.reset();
        std::error_code ec;
        std::filesystem::remove_all(itsDir, ec);
    }
    CLog& log() { return *itsLog; }

private:
    std::string itsDir;
    std::unique_ptr<CLog> itsLog;
    CLog* itsSaved = nullptr;
};

void run(benchmark::State& st, int callerLevel, bool withLog) {
    auto sd = full_hub();
    auto ld = busy_sample();
    Load_Data* list[2] = {nullptr, ld.get()};
    std::unique_ptr<SessionLog> log;
    CLog* saved = nullptr;
    if (withLog) {
        log = std::make_unique<SessionLog>();
        log->log().ResumeLogLevel(callerLevel);
    } else {
        saved = CLog::SetCurrentThreadLog(nullptr);
    }
    for (auto _ : st) {
        recommend_moves(sd.get(), list, 1);
        benchmark::DoNotOptimize(ld.get());
        benchmark::ClobberMemory();
    }
    st.counters["moves"] = count_moves(*ld);
    if (!withLog)
        CLog::SetCurrentThreadLog(saved);
}

// As the hub document calls it: under its "Recommending port moves" heading,
// one level down, so every entry of the run is discarded.
void BM_recommend_moves(benchmark::State& st) { run(st, 1, true); }
// Called at the top level: the run's level-1 entries reach the file.
void BM_recommend_moves_top_level(benchmark::State& st) { run(st, 0, true); }
// Baseline: no current log at all.
void BM_recommend_moves_no_log(benchmark::State& st) { run(st, 0, false); }

}  // namespace

BENCHMARK(BM_recommend_moves);
BENCHMARK(BM_recommend_moves_top_level);
BENCHMARK(BM_recommend_moves_no_log);
