// One /metrics scrape of vxd at a thousand agents (each with four
// segments, a poll histogram and its counters; ports off, as vxd runs by
// default): the text RenderMetrics builds, against the anchor of the same
// bytes appended line by line by a bare loop, in alternating rounds of the
// same run (support/paired.h). Goal: at most 10 ms of CPU per scrape (it
// was 41 ms with one string made per label and per value). The product
// column is that figure; the row's ratio goal, 40x the bare loop, is 10 ms
// at the anchor of the two-core reference machine (about 0.23 ms).
//
//   taskset -c 1 build/<dir>/bench/daemon/metrics_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/Metrics.h"
#include "daemon/Snapshot.h"
#include "support/paired.h"

namespace {

constexpr int kAgents = 1000;

FleetSnapshot Site() {
    FleetSnapshot fleet;
    fleet.startTime = 1765584000;
    for (int i = 0; i < kAgents; ++i) {
        auto a = std::make_shared<AgentSnapshot>();
        char name[32];
        std::snprintf(name, sizeof name, "hub-%04d", i);
        a->name = name;
        a->address = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        a->mode = "passive";
        a->state = "polling";
        a->up = true;
        a->interval = 60;
        auto s = std::make_shared<SampleRecord>();
        s->time = 1765584000 + i;
        for (int seg = 1; seg <= 4; ++seg)
            s->segments.push_back({seg, "Backplane " + std::to_string(seg), float(seg * 13.7 + i % 7)});
        s->segmentHigh = 60;
        s->segmentLow = 20;
        a->lastSampleTime = s->time;
        a->sample = s;
        for (size_t k = 0; k < a->polls.size(); ++k) a->polls[k] = 1000 + i * k;
        a->snmpRequests = 123456 + i;
        for (int k = 0; k < 200; ++k) a->pollSeconds.Observe(0.003 * (k % 40));
        fleet.agents.push_back(a);
    }
    return fleet;
}

const FleetSnapshot& TheSite() {
    static const FleetSnapshot site = Site();
    return site;
}

void BM_render_metrics(benchmark::State& state) {
    const FleetSnapshot& site = TheSite();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = RenderMetrics(site, ProcessStats{}, false);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The same bytes, line by line, into a string that grows as RenderMetrics's
// does: the least any writer of this text pays.
void BM_same_bytes_bare_loop(benchmark::State& state) {
    static const std::string text = RenderMetrics(TheSite(), ProcessStats{}, false);
    static const std::vector<std::string_view> lines = [] {
        std::vector<std::string_view> v;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at) + 1;
            v.push_back(std::string_view(text).substr(at, end - at));
            at = end;
        }
        return v;
    }();
    for (auto _ : state) {
        std::string out;
        out.reserve(1 << 20);
        for (std::string_view line : lines) out += line;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string text = RenderMetrics(TheSite(), ProcessStats{}, false);
    size_t series = 0;
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
        series += at + 1 < text.size() && text[at + 1] != '#';
    std::printf("/metrics at %d agents: %zu bytes, %zu series\n", kAgents, text.size(), series);
    return paired::run(argc, argv,
                       {paired::within("/metrics, 1,000 agents vs the same bytes by a bare loop", BM_render_metrics,
                                       BM_same_bytes_bare_loop, 40.0)});
}
