// A product figure and its anchor measured in the same run. Each row's two
// benchmarks alternate, round after round (the anchor first in every other
// round), so that a drift of a loaded machine falls on both; the run ends
// with a table of each row's medians, the median of its per-round ratios
// and whether the row's goal is met.
//
//   BENCH --rounds=7 --benchmark_filter=decode     (default: 5 rounds)
//
// Times are CPU time per iteration, or wall time for rows that wait on a
// peer (round trips). Pin the process with taskset: whatever it starts
// inherits the CPU.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace paired {

enum class Goal {
    faster_by,  // the product at least `factor` times faster than the anchor
    within,     // the product's time at most `factor` times the anchor's
};

struct Row {
    std::string name;
    std::function<void(benchmark::State&)> product;
    std::function<void(benchmark::State&)> anchor;  // empty: the product alone
    Goal goal = Goal::faster_by;
    double factor = 1.0;
    bool wall_time = false;
    double min_time = 0.2;  // seconds per benchmark and round
};

// A row whose product must be at least `factor` times faster than its anchor.
inline Row faster(std::string name, std::function<void(benchmark::State&)> product,
                  std::function<void(benchmark::State&)> anchor, double factor) {
    Row r;
    r.name = std::move(name);
    r.product = std::move(product);
    r.anchor = std::move(anchor);
    r.goal = Goal::faster_by;
    r.factor = factor;
    return r;
}

// A row whose product may take at most `factor` times its anchor's time.
inline Row within(std::string name, std::function<void(benchmark::State&)> product,
                  std::function<void(benchmark::State&)> anchor, double factor) {
    Row r = faster(std::move(name), std::move(product), std::move(anchor), factor);
    r.goal = Goal::within;
    return r;
}

namespace detail {

struct Figures {
    std::vector<double> product, anchor;  // ns per iteration, one per round
    bool failed = false;
};

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline std::string ns_text(double ns) {
    char buf[32];
    if (ns >= 1e6)
        std::snprintf(buf, sizeof buf, "%.2f ms", ns / 1e6);
    else if (ns >= 1e4)
        std::snprintf(buf, sizeof buf, "%.1f us", ns / 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.1f ns", ns);
    return buf;
}

// The console report as usual, and each run's time kept by row and side.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector(const std::vector<Row>& rows, std::map<std::string, Figures>& figures)
        : itsRows(rows), itsFigures(figures) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            // "<row>|<side>|<round>"
            const std::string& name = run.run_name.function_name;
            size_t a = name.find('|'), b = name.rfind('|');
            if (a == std::string::npos || a == b) continue;
            Figures& f = itsFigures[name.substr(0, a)];
            if (run.error_occurred) {
                f.failed = true;
                continue;
            }
            const Row* row = find(name.substr(0, a));
            double t = row && row->wall_time ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            double ns = t * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            (name.compare(a + 1, b - a - 1, "product") == 0 ? f.product : f.anchor).push_back(ns);
        }
    }

private:
    const Row* find(const std::string& name) const {
        for (const Row& r : itsRows)
            if (r.name == name) return &r;
        return nullptr;
    }
    const std::vector<Row>& itsRows;
    std::map<std::string, Figures>& itsFigures;
};

// One line of the table, on the stream the console report uses.
inline void print_line(const char* name, const std::string& product, const std::string& anchor, const char* ratio,
                       const char* goal, const char* verdict) {
    char line[256];
    std::snprintf(line, sizeof line, "%-52s %12s %12s %9s  %-14s %s\n", name, product.c_str(), anchor.c_str(), ratio,
                  goal, verdict);
    std::cout << line;
}

inline void print_table(const std::vector<Row>& rows, std::map<std::string, Figures>& figures) {
    std::cout << "\n";
    print_line("measure (medians of alternating rounds)", "product", "anchor", "ratio", "goal", "");
    for (const Row& row : rows) {
        auto it = figures.find(row.name);
        if (it == figures.end()) continue;
        Figures& f = it->second;
        std::string product = ns_text(median(f.product));
        if (!row.anchor || f.anchor.empty() || f.failed) {
            print_line(row.name.c_str(), product, "-", "-", "-", f.failed ? "FAILED" : "");
            continue;
        }
        std::vector<double> ratios;
        for (size_t i = 0; i < std::min(f.product.size(), f.anchor.size()); ++i)
            ratios.push_back(row.goal == Goal::faster_by ? f.anchor[i] / f.product[i] : f.product[i] / f.anchor[i]);
        double ratio = median(ratios);
        bool met = row.goal == Goal::faster_by ? ratio >= row.factor : ratio <= row.factor;
        char goal[32], rt[32];
        std::snprintf(goal, sizeof goal, row.goal == Goal::faster_by ? ">= %.2gx faster" : "<= %.2gx", row.factor);
        std::snprintf(rt, sizeof rt, row.goal == Goal::faster_by ? "%.2fx" : "%.3f", ratio);
        print_line(row.name.c_str(), product, ns_text(median(f.anchor)), rt, goal, met ? "met" : "NOT MET");
    }
}

}  // namespace detail

// Runs `rounds` alternating rounds of every row (--rounds=N overrides), with
// the usual Google Benchmark flags, and prints the table.
inline int run(int argc, char** argv, const std::vector<Row>& rows, int rounds = 5) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    for (int round = 1; round <= rounds; ++round) {
        for (const Row& row : rows) {
            auto add = [&](const char* side, const std::function<void(benchmark::State&)>& fn) {
                std::string name = row.name + "|" + side + "|" + std::to_string(round);
                auto* b = benchmark::RegisterBenchmark(name.c_str(), fn)->MinTime(row.min_time);
                if (row.wall_time) b->UseRealTime();
            };
            bool anchor_first = row.anchor && round % 2 == 0;
            if (anchor_first) add("anchor", row.anchor);
            add("product", row.product);
            if (row.anchor && !anchor_first) add("anchor", row.anchor);
        }
    }
    std::map<std::string, detail::Figures> figures;
    detail::Collector collector(rows, figures);
    benchmark::RunSpecifiedBenchmarks(&collector);
    detail::print_table(rows, figures);
    std::cout.flush();
    benchmark::Shutdown();
    return 0;
}

}  // namespace paired
