// The hub window redrawn for a full hub: 7 slots of 32 ports, 12 segments,
// played back from a data file. Each frame selects another sample (read
// from the file), sets the bar values, rebuilds the tooltip areas, words a
// few tooltips and draws the whole view. Goal: at most 16.7 ms a frame
// (60 frames a second while animating).
//
//   build/dev/bench/gui/bench_hub_view --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "gui/HubLoadView.h"
#include "session/HubDoc.h"

namespace {

constexpr int kSlots = 7;
constexpr int kSegments = 12;
constexpr int kSamples = 500;

Session_Data FullHub() {
    Session_Data s{};
    std::snprintf(s.agent.ip_addr, sizeof s.agent.ip_addr, "1.1.1.1");
    s.metrics.lanHighUtil = 40;
    s.metrics.lanLowUtil = 20;
    s.metrics.portHighLoad = 30;
    s.metrics.portLowLoad = 10;
    s.settings.polling_interval = 60;
    for (int seg = 1; seg <= kSegments; ++seg) {
        s.seg[seg].state = seg == 5 ? EXCLUDED : LB_OK;
        std::snprintf(s.seg[seg].name, sizeof s.seg[seg].name, "LAN %d", seg);
    }
    for (int slot = 1; slot <= kSlots; ++slot) {
        Hub_Module& m = s.module[slot];
        m.mod_type = 3;  // a 32-port port-switching module
        m.state = LB_OK;
        m.num_ports = MAX_PORTS;
        for (int p = 1; p <= MAX_PORTS; ++p) {
            m.port[p].state = p % 9 == 0 ? EXCLUDED : LB_OK;
            std::snprintf(m.port[p].name, sizeof m.port[p].name, "s%dp%d", slot, p);
        }
    }
    return s;
}

std::string WriteDataFile(const QString& dir) {
    const std::string path = dir.toStdString() + "/bench 20261201_120000.dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    const Session_Data s = FullHub();
    std::fwrite(&s, sizeof s, 1, f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> load(0.0f, 100.0f);
    for (int n = 0; n < kSamples; ++n) {
        Load_Data d{};
        d.time = 1764590400 + 60 * n;
        for (int slot = 1; slot <= kSlots; ++slot)
            for (int p = 1; p <= MAX_PORTS; ++p) {
                Load_Port& lp = d.module[slot].port[p];
                lp.load = load(rng) / 3;
                lp.curr_seg = static_cast<uint8_t>(1 + (slot + p) % kSegments);
                lp.new_seg = p % 11 == 0 ? static_cast<uint8_t>(1 + (slot + p + 3) % kSegments) : 0;
            }
        for (int seg = 1; seg <= kSegments; ++seg) d.seg[seg].load = load(rng);
        std::fwrite(&d, sizeof d, 1, f);
    }
    std::fclose(f);
    return path;
}

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<CHubLoadView> view;
    CHubDoc* doc = nullptr;

    Bench() {
        auto d = std::make_unique<CHubDoc>(HubDocContext{});
        if (!d->OnOpenDocument(WriteDataFile(dir.path()))) std::abort();
        doc = d.get();
        view = std::make_unique<CHubLoadView>(std::move(d), nullptr);
        view->OnInitialUpdate();
        if (view->Rows().segs.size() != kSegments) std::abort();
    }
};

Bench& TheBench() {
    static Bench b;
    return b;
}

// Redraw with another sample's values and the tooltips worded.
void BM_RedrawNewValues(benchmark::State& st) {
    Bench& b = TheBench();
    b.view->resize(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    b.view->Redraw();
    const HubViewMetrics& m = b.view->Metrics();
    int64_t n = 1;
    for (auto _ : st) {
        n = n % kSamples + 1;
        b.doc->SelectLoad(n);
        b.view->OnNewLoadSelected();
        const VxRect cell = m.SlotHistogramRect(3);
        benchmark::DoNotOptimize(b.view->TipAt(cell.left + 5, cell.top + 20));
        benchmark::DoNotOptimize(b.view->TipAt(m.SegmentMeterRect(4).left + 3, m.SegmentMeterRect(4).top + 3));
        benchmark::DoNotOptimize(b.view->Image().constBits());
    }
    st.SetLabel("frame");
}
BENCHMARK(BM_RedrawNewValues)->Args({622, 424})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// One animation step: the next (older) sample read from the file, drawn.
void BM_AnimationStep(benchmark::State& st) {
    Bench& b = TheBench();
    b.view->resize(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    b.view->OnViewFirst();
    for (auto _ : st) {
        if (b.doc->IsLatestLoadSelected()) b.view->OnViewFirst();
        else b.view->OnViewNext();
        benchmark::DoNotOptimize(b.view->Image().constBits());
    }
}
BENCHMARK(BM_AnimationStep)->Args({622, 424})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Baseline: the drawing alone, values unchanged.
void BM_RenderOnly(benchmark::State& st) {
    Bench& b = TheBench();
    const QSize size(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    for (auto _ : st) {
        QImage image = b.view->Render(size);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderOnly)->Args({622, 424})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // No display needed: Qt draws into images.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheBench().view.reset();
    return 0;
}
