// A hundred agents in one vxd, against one vx-hubsim serving a hundred
// chassis, every agent active and polled every second. While every hub is
// silent, no more than 64 workers run (the others wait their turn); once
// the hubs answer, every agent polls and moves, every sample it reports is
// in its data file, every log reads back as a well-formed tree, and vxd
// ends cleanly. Run under ThreadSanitizer too, where any race ends vxd
// with a report.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "daemon/vxd_process.h"
#include "hubsim/hubsim_process.h"
#include "log/LogReader.h"
#include "session/AgentsFile.h"
#include "session/RunMode.h"

using namespace vxd_test;

namespace {

constexpr int kAgents = 100;
// The bound on workers running at once, and the threads vxd has besides:
// the loop, the signal watcher, the HTTP server's.
constexpr double kWorkers = 64;
constexpr double kOtherThreads = 24;

std::string agent_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "hub-%04d", i);
    return name;
}

// Every line of a log file nests at most one level below the line before.
void expect_well_formed_log(const std::string& path) {
    SCOPED_TRACE(path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    LogEntry e;
    int previous = 0;
    while (read_log_entry(f, &e)) {
        EXPECT_LE(e.level, previous + 1) << e.text;
        previous = e.level;
    }
    std::fclose(f);
}

TEST(VxdFleet, AHundredAgentsPollWithBoundedWorkersAndLoseNoSample) {
    WorkDir dir;
    hubsim_test::Hubsim_Process hub;
    ASSERT_TRUE(hub.start({"--scenario", "full", "--chassis", std::to_string(kAgents)}, false)) << hub.error();
    dir.env["VX_SNMP_PORT"] = std::to_string(hub.port());
    const Finished added = dir.Vxctl({"agents", "add-range", "hub", "--from", "127.1.0.1", "--count",
                                      std::to_string(kAgents), "--community", "public", "--all", "--timeout", "3",
                                      "--retries", "1"});
    ASSERT_EQ(added.status, 0) << added.err;

    // Every agent active, polled every second.
    const std::string agents = dir.Path() + "/Agents.cfg";
    Agents_File_Contents file = read_agents_file(agents);
    ASSERT_EQ(file.status, Agents_Read_Status::Loaded);
    ASSERT_EQ(file.records.size(), size_t(kAgents));
    for (auto& r : file.records) {
        r->config.settings.polling_interval = 1;
        SetStoredRunMode(r.get(), RUN_MODE_ACTIVE);
    }
    ASSERT_EQ(write_agents_file(agents, file.records), 0);

    // Silent hubs: every retrieval waits out its time-outs (6 s), so a
    // worker per agent would have a hundred running at once.
    hub.control("fault timeout");
    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {})) << vxd.Error();
    std::vector<Series> m;
    auto value = [&m](const std::string& name, const std::map<std::string, std::string>& labels = {}) {
        return MetricValue(m, name, labels).value_or(-1);
    };
    // Until some wait their turn, or too many threads run.
    ASSERT_TRUE(WaitFor(
        [&] {
            m = ParseMetrics(HttpGet(vxd.Port(), "/metrics"));
            return value("veltrax_retrievals_held_total") > 0 ||
                   value("process_threads") > kWorkers + kOtherThreads;
        },
        std::chrono::seconds(120)));
    EXPECT_LE(value("process_threads"), kWorkers + kOtherThreads);
    EXPECT_LE(value("veltrax_workers_running"), kWorkers);

    // The hubs answer again: every agent starts, polls and samples twice.
    hub.control("clear all");
    const bool sampled = WaitFor(
        [&] {
            m = ParseMetrics(HttpGet(vxd.Port(), "/metrics"));
            for (int i = 1; i <= kAgents; ++i)
                if (value("veltrax_polls_total", {{"agent", agent_name(i)}, {"result", "sampled"}}) < 2) return false;
            return true;
        },
        std::chrono::seconds(300));
    EXPECT_TRUE(sampled) << "not every agent sampled twice";
    EXPECT_LE(value("process_threads"), kWorkers + kOtherThreads);
    std::vector<double> reported(kAgents + 1, 0);
    for (int i = 1; i <= kAgents; ++i)
        reported[i] = value("veltrax_polls_total", {{"agent", agent_name(i)}, {"result", "sampled"}}) +
                      value("veltrax_polls_total", {{"agent", agent_name(i)}, {"result", "too_short"}});

    vxd.Signal(SIGTERM);
    EXPECT_EQ(vxd.Wait(std::chrono::seconds(120)), 0) << vxd.Err();
    EXPECT_EQ(vxd.Err().find("ThreadSanitizer"), std::string::npos) << vxd.Err();

    // What was reported sampled is on disk (later polls may add more).
    for (int i = 1; i <= kAgents; ++i) {
        SCOPED_TRACE(agent_name(i));
        size_t onDisk = 0;
        for (const std::string& path : dir.DataFiles(agent_name(i))) {
            const std::optional<DataFile> data = ReadDataFile(path);
            ASSERT_TRUE(data.has_value()) << path;
            onDisk += data->samples.size();
        }
        EXPECT_GE(double(onDisk), reported[i]);
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() + "/log"))
        if (e.path().extension() == ".log") expect_well_formed_log(e.path().string());
}

}  // namespace
