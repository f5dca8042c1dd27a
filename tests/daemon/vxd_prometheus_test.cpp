// A real Prometheus server (Debian's) scrapes vxd every second; what its
// query API answers must be what the data files hold.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "prometheus_process.h"
#include "vxd_process.h"

using namespace vxd_test;

TEST(VxdPrometheus, QueriesGiveWhatTheDataFilesHold) {
    const auto exe = PrometheusExe();
    if (!exe) GTEST_SKIP() << "prometheus is not installed (Debian package prometheus, installed by scripts/setup.sh)";

    WorkDir dir;
    for (const auto& [name, ip] : {std::pair{"hall", "1.1.1.1"}, {"annex", "1.2.3.4"}}) {
        ASSERT_EQ(dir.Vxctl({"agents", "add", name, "--ip", ip, "--all"}).status, 0);
        ASSERT_EQ(dir.Vxctl({"agents", "edit", name, "--poll", "1"}).status, 0);
    }
    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {})) << vxd.Error();
    Prometheus prometheus;
    ASSERT_TRUE(prometheus.Start(*exe, dir.Path(), vxd.Port())) << ReadFileText(dir.Path() + "/prometheus.err");
    ASSERT_TRUE(WaitFor([&] { return prometheus.Query("veltrax_polls_total{result=\"sampled\"} > 1").size() == 2; }))
        << ReadFileText(dir.Path() + "/prometheus.err");

    // Polling stops; Prometheus soon holds the last samples for good.
    ASSERT_EQ(dir.Vxctl({"agents", "mode", "--all", "stop"}).status, 0);
    vxd.Signal(SIGHUP);
    std::map<std::string, DataFile> files;
    for (const char* agent : {"hall", "annex"}) {
        const auto names = dir.DataFiles(agent);
        ASSERT_EQ(names.size(), 1u);
        ASSERT_TRUE(WaitFor([&] {
            const auto df = ReadDataFile(names[0]);
            if (!df || df->samples.empty()) return false;
            files[agent] = *df;
            const nlohmann::json r =
                prometheus.Query(std::string("veltrax_last_sample_timestamp_seconds{agent=\"") + agent + "\"}");
            const nlohmann::json a = nlohmann::json::parse(HttpGet(vxd.Port(), std::string("/api/v1/agents/") + agent));
            return a["state"] == "stopped" && a["activity"] == "idle" && r.size() == 1 &&
                   Value(r[0]) == double(df->samples.back().time);
        })) << agent;
    }

    const nlohmann::json series = prometheus.Query("veltrax_segment_utilization_ratio");
    size_t expected = 0;
    for (const auto& [agent, df] : files)
        for (int seg = 1; seg <= MAX_SEGS; ++seg) expected += df.session.seg[seg].state == LB_OK;
    EXPECT_EQ(series.size(), expected);
    for (const auto& s : series) {
        const std::string agent = s["metric"]["agent"];
        const int seg = std::stoi(s["metric"]["segment"].get<std::string>());
        SCOPED_TRACE(agent + " segment " + std::to_string(seg));
        ASSERT_TRUE(files.count(agent));
        ASSERT_TRUE(seg >= 1 && seg <= MAX_SEGS);
        EXPECT_EQ(files[agent].session.seg[seg].state, LB_OK);
        EXPECT_EQ(static_cast<float>(Value(s)), files[agent].samples.back().seg[seg].load / 100.0f);
    }

    // The README's two example queries answer for every segment and every
    // agent.
    EXPECT_EQ(prometheus.Query("avg_over_time(veltrax_segment_utilization_ratio[1d])").size(), expected);
    // (increase needs two scrapes of a series; the first may have come
    // after the polls waited for above.)
    nlohmann::json moves;
    ASSERT_TRUE(WaitFor([&] {
        moves = prometheus.Query("sum by (agent) (increase(veltrax_moves_total{result=\"performed\"}[1h]))");
        return moves.size() == files.size();
    })) << moves.dump();
    for (const auto& s : moves) EXPECT_EQ(Value(s), 0.0) << s.dump();  // both agents are passive

    prometheus.Stop();
    vxd.Signal(SIGTERM);
    EXPECT_EQ(vxd.Wait(), 0) << vxd.Err();
}
