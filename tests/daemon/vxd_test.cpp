// vxd end to end, as an operator runs it: the real binary in a directory of
// its own, real hubs (vx-hubsim processes on two loopback addresses, over
// SNMP) beside simulated ones, real signals, HTTP on loopback. What it
// serves is compared with what it recorded: the data files, the move
// histories and, read back with snmpwalk, the hubs themselves.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/hub_tables.h"
#include "cli/udp_relay.h"
#include "hubsim/hubsim_process.h"
#include "support/read_file.h"
#include "vxd_process.h"

namespace fs = std::filesystem;
using namespace vxd_test;

namespace {

// The hubs' community: it must never show in anything vxd serves.
constexpr const char* kCommunity = "Vx9-secret";

bool Ran(const Finished& f) {
    if (f.status != 0) ADD_FAILURE() << "status " << f.status << "\n" << f.out << f.err;
    return f.status == 0;
}

nlohmann::json Agents(int port) {
    const std::string body = HttpGet(port, "/api/v1/agents");
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        return nlohmann::json();
    }
}

// The agent of /api/v1/agents named `name`, or null.
nlohmann::json AgentOf(const nlohmann::json& agents, const std::string& name) {
    if (!agents.is_object()) return nullptr;
    for (const auto& a : agents["agents"])
        if (a["name"] == name) return a;
    return nullptr;
}

double Polls(int port, const std::string& agent) {
    return MetricValue(ParseMetrics(HttpGet(port, "/metrics")), "veltrax_polls_total",
                       {{"agent", agent}, {"result", "sampled"}})
        .value_or(0);
}

// Every agent stopped by its stored mode and doing nothing: what vxd
// serves can no longer change.
bool AllStoppedAndIdle(int port, size_t agents) {
    const nlohmann::json j = Agents(port);
    if (!j.is_object() || j["agents"].size() != agents) return false;
    for (const auto& a : j["agents"])
        if (a["state"] != "stopped" || a["activity"] != "idle") return false;
    return true;
}

// The metrics of `agent` against the newest sample of its data file: the
// same loads for every participating segment, the same time, and as many
// samples on disk as polls that recorded one. Returns the samples.
size_t ExpectMetricsAreTheDataFile(const WorkDir& dir, const std::vector<Series>& m, const std::string& agent) {
    SCOPED_TRACE(agent);
    const auto files = dir.DataFiles(agent);
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return 0;
    const auto df = ReadDataFile(files.back());
    EXPECT_TRUE(df && !df->samples.empty());
    if (!df || df->samples.empty()) return 0;
    const Load_Data& last = df->samples.back();
    int segments = 0;
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        if (df->session.seg[seg].state != LB_OK) continue;
        ++segments;
        const auto v = MetricValue(m, "veltrax_segment_utilization_ratio",
                                   {{"agent", agent}, {"segment", std::to_string(seg)}});
        EXPECT_TRUE(v.has_value()) << "segment " << seg;
        if (v) {
            // Recorded in percent, served as a ratio.
            EXPECT_EQ(static_cast<float>(*v), last.seg[seg].load / 100.0f) << "segment " << seg;
        }
        const std::string name(df->session.seg[seg].name, strnlen(df->session.seg[seg].name, sizeof df->session.seg[seg].name));
        EXPECT_EQ(MetricValue(m, "veltrax_segment_info",
                              {{"agent", agent}, {"segment", std::to_string(seg)}, {"segment_name", name}}),
                  1.0)
            << "segment " << seg;
    }
    EXPECT_GT(segments, 0);
    EXPECT_EQ(MetricValue(m, "veltrax_last_sample_timestamp_seconds", {{"agent", agent}}), double(last.time));
    const double recorded = MetricValue(m, "veltrax_polls_total", {{"agent", agent}, {"result", "sampled"}}).value_or(-1) +
                            MetricValue(m, "veltrax_polls_total", {{"agent", agent}, {"result", "too_short"}}).value_or(-1);
    EXPECT_EQ(recorded, double(df->samples.size()));
    return df->samples.size();
}

// Rows of a move history: each field is followed by a tab; a move that was
// not made has its outcome as a seventh field.
std::vector<std::vector<std::string>> HistoryRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        if (header || line.empty()) {
            header = false;
            continue;
        }
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(line.substr(start, tab - start));
        rows.push_back(f);
    }
    return rows;
}

bool HavePromtool() { return Shell("command -v promtool").status == 0; }

}  // namespace

// Two emulated chassis over SNMP and a simulated hub in one vxd: each
// sample lands in its data file, the moves in the .mov files, and /metrics
// says exactly what the files hold.
TEST(Vxd, BalancesASiteAndServesWhatItRecorded) {
    WorkDir dir;
    hubsim_test::Hubsim_Process hub1, hub2;
    ASSERT_TRUE(hub1.start({"--scenario", "small", "--community", kCommunity}, false)) << hub1.error();
    const std::string port = std::to_string(hub1.port());
    ASSERT_TRUE(hub2.start({"--scenario", "small", "--community", kCommunity, "--address", "127.0.0.3", "--port", port},
                           false))
        << hub2.error();
    dir.env["VX_SNMP_PORT"] = port;
    for (const auto& [name, ip] : {std::pair{"lab1", "127.0.0.1"}, {"lab2", "127.0.0.3"}, {"sim", "1.1.1.1"}}) {
        ASSERT_TRUE(Ran(dir.Vxctl({"agents", "add", name, "--ip", ip, "--community", kCommunity, "--all", "--timeout",
                                   "2", "--retries", "2"})));
        ASSERT_TRUE(Ran(dir.Vxctl({"agents", "edit", name, "--poll", "1"})));
    }
    // lab1 gives a port of Eth-A to Eth-B; lab2 stays passive (no mode stored).
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "edit", "lab1", "--seg-high", "30", "--seg-low", "10"})));
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "mode", "lab1", "active"})));
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "mode", "sim", "active"})));

    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {"--port-metrics"})) << vxd.Error();
    ASSERT_TRUE(WaitFor([&] {
        return Polls(vxd.Port(), "lab1") >= 3 && Polls(vxd.Port(), "lab2") >= 3 && Polls(vxd.Port(), "sim") >= 3;
    })) << vxd.Err();

    // Stopped by their stored mode, the sessions poll no more and what vxd
    // serves holds still.
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "mode", "--all", "stop"})));
    vxd.Signal(SIGHUP);
    ASSERT_TRUE(WaitFor([&] { return AllStoppedAndIdle(vxd.Port(), 3); })) << HttpGet(vxd.Port(), "/api/v1/agents");

    const std::string metrics = HttpGet(vxd.Port(), "/metrics");
    const std::vector<Series> m = ParseMetrics(metrics);
    for (const char* agent : {"lab1", "lab2", "sim"}) EXPECT_GE(ExpectMetricsAreTheDataFile(dir, m, agent), 3u);

    // The ports too: the repeater's first port as the newest sample has it.
    for (const char* agent : {"lab1", "lab2", "sim"}) {
        SCOPED_TRACE(agent);
        const auto df = ReadDataFile(dir.DataFiles(agent).back());
        ASSERT_TRUE(df && !df->samples.empty());
        const Load_Port& p = df->samples.back().module[1].port[1];
        const auto load = MetricValue(m, "veltrax_port_load_ratio", {{"agent", agent}, {"slot", "1"}, {"port", "1"}});
        ASSERT_TRUE(load.has_value());
        EXPECT_EQ(static_cast<float>(*load), p.load / 100.0f);
        EXPECT_EQ(MetricValue(m, "veltrax_port_segment", {{"agent", agent}, {"slot", "1"}, {"port", "1"}}),
                  double(p.curr_seg));
    }

    // Every move lab1 made is in its history, and counted.
    const auto rows = HistoryRows(dir.History("lab1"));
    size_t made = 0;
    for (const auto& r : rows) made += r.size() == 6;
    EXPECT_GE(made, 1u) << dir.History("lab1");
    EXPECT_EQ(MetricValue(m, "veltrax_moves_total", {{"agent", "lab1"}, {"result", "performed"}}), double(made));
    EXPECT_EQ(MetricValue(m, "veltrax_moves_total", {{"agent", "lab2"}, {"result", "performed"}}), 0.0);
    EXPECT_EQ(MetricValue(m, "veltrax_session_info", {{"agent", "lab2"}, {"address", "127.0.0.3"}}), 1.0);
    // One series per state and per mode, 1 for the one the session is in.
    for (const char* state : {"starting", "polling", "failing", "retrieving", "down", "stopped", "invalid", "stopping"})
        EXPECT_EQ(MetricValue(m, "veltrax_session_state", {{"agent", "lab2"}, {"state", state}}),
                  std::string(state) == "stopped" ? 1.0 : 0.0)
            << state;
    for (const char* mode : {"passive", "active", "stop"})
        EXPECT_EQ(MetricValue(m, "veltrax_session_mode", {{"agent", "lab2"}, {"mode", mode}}),
                  std::string(mode) == "stop" ? 1.0 : 0.0)
            << mode;
    EXPECT_GT(MetricValue(m, "veltrax_snmp_requests_total", {{"agent", "lab1"}}).value_or(0), 0.0);

    // The API names the same sample, and /healthz is content.
    const nlohmann::json one = nlohmann::json::parse(HttpGet(vxd.Port(), "/api/v1/agents/lab1"));
    const auto df = ReadDataFile(dir.DataFiles("lab1").back());
    ASSERT_TRUE(df.has_value());
    EXPECT_EQ(one["sample"]["sample"], df->samples.size());
    EXPECT_FALSE(one["sample"]["ports"].empty());
    int status = 0;
    HttpGet(vxd.Port(), "/healthz", &status);
    EXPECT_EQ(status, 200);
    HttpGet(vxd.Port(), "/api/v1/agents/nobody", &status);
    EXPECT_EQ(status, 404);

    // The hubs' community is their password: nowhere in what is served.
    for (const char* path : {"/metrics", "/api/v1/agents", "/api/v1/agents/lab1", "/api/v1/agents/lab2", "/healthz"})
        EXPECT_EQ(HttpGet(vxd.Port(), path).find(kCommunity), std::string::npos) << path;

    if (HavePromtool()) {
        std::ofstream(dir.Path() + "/metrics.txt") << metrics;
        const Finished lint = Shell("promtool check metrics < '" + dir.Path() + "/metrics.txt'");
        EXPECT_EQ(lint.status, 0) << lint.out;
    } else {
        std::printf("promtool is not installed (Debian package prometheus): the exposition format is not linted\n");
    }

    const Finished summary = dir.Vxctl({"status", "--url", "http://127.0.0.1:" + std::to_string(vxd.Port())});
    EXPECT_EQ(summary.status, 0) << summary.err;
    for (const char* agent : {"lab1", "lab2", "sim"}) EXPECT_NE(summary.out.find(agent), std::string::npos);

    vxd.Signal(SIGTERM);
    EXPECT_EQ(vxd.Wait(), 0) << vxd.Err();
}

namespace {

// A datagram socket for sd_notify's messages, as systemd gives a
// Type=notify service.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : itsPath(path) {
        itsFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        ::bind(itsFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~NotifySocket() { ::close(itsFd); }
    // Everything received so far, one message a line.
    const std::string& Messages() {
        char buf[512];
        ssize_t n;
        while ((n = ::recv(itsFd, buf, sizeof buf, 0)) > 0) itsText += std::string(buf, size_t(n)) + "\n";
        return itsText;
    }

private:
    std::string itsPath;
    int itsFd = -1;
    std::string itsText;
};

void OneAgent(WorkDir& dir) {
    const Finished f = dir.Vxctl({"agents", "add", "sim", "--ip", "1.1.1.1", "--all"});
    ASSERT_EQ(f.status, 0) << f.err;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// SIGHUP: an agent added starts, one removed stops, one changed starts
// again with its new record, the one left alone polls on in the same data
// file without a gap; a corrupt file changes nothing but says so, in the
// log and in a metric. An agent stored in confirm mode runs passive, and
// vxd says why once, however often the file is read.
TEST(Vxd, ReloadsAgentsAndKeepsTheRestPolling) {
    WorkDir dir;
    NotifySocket notify(dir.Path() + "/notify");
    dir.env["NOTIFY_SOCKET"] = dir.Path() + "/notify";
    for (const auto& [name, ip] : {std::pair{"a", "1.1.1.1"}, {"b", "1.2.3.4"}, {"m", "1.1.1.3"}, {"q", "1.1.1.4"}}) {
        ASSERT_TRUE(Ran(dir.Vxctl({"agents", "add", name, "--ip", ip, "--all"})));
        ASSERT_TRUE(Ran(dir.Vxctl({"agents", "edit", name, "--poll", "1"})));
    }
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "mode", "q", "confirm"})));
    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {})) << vxd.Error();
    const int port = vxd.Port();
    ASSERT_TRUE(WaitFor([&] {
        return Polls(port, "a") >= 2 && Polls(port, "b") >= 2 && Polls(port, "m") >= 2 && Polls(port, "q") >= 2;
    })) << vxd.Err();
    EXPECT_TRUE(WaitFor([&] { return notify.Messages().find("READY=1") != std::string::npos; }));
    const auto aFiles = dir.DataFiles("a");
    ASSERT_EQ(aFiles.size(), 1u);
    EXPECT_EQ(MetricValue(ParseMetrics(HttpGet(port, "/metrics")), "veltrax_session_mode",
                          {{"agent", "q"}, {"mode", "passive"}}),
              1.0);

    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "remove", "b"})));
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "add", "c", "--ip", "1.1.1.2", "--all"})));
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "edit", "c", "--poll", "1"})));
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "edit", "m", "--poll", "2"})));
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "edit", "q", "--poll", "2"})));
    const double aBefore = Polls(port, "a");
    vxd.Signal(SIGHUP);
    ASSERT_TRUE(WaitFor([&] {
        const nlohmann::json j = Agents(port);
        return AgentOf(j, "b").is_null() && !AgentOf(j, "a").is_null() && AgentOf(j, "m")["interval"] == 2 &&
               Polls(port, "c") >= 1 && Polls(port, "a") >= aBefore + 2;
    })) << HttpGet(port, "/api/v1/agents");
    EXPECT_NE(notify.Messages().find("RELOADING=1"), std::string::npos);
    EXPECT_NE(vxd.Err().find("agent \"b\" has left Agents.cfg"), std::string::npos) << vxd.Err();
    for (const char* changed : {"m", "q"})
        EXPECT_TRUE(WaitFor([&] { return Count(vxd.Err(), "agent \"" + std::string(changed) + "\": session started") == 2; }))
            << changed << "\n" << vxd.Err();
    EXPECT_NE(vxd.Err().find("agent \"m\": changed in Agents.cfg"), std::string::npos) << vxd.Err();

    // "a" was never restarted: one session, one data file, no gap in it.
    EXPECT_EQ(dir.DataFiles("a"), aFiles);
    EXPECT_EQ(Count(vxd.Err(), "agent \"a\": session started"), 1u) << vxd.Err();
    const auto df = ReadDataFile(aFiles[0]);
    ASSERT_TRUE(df.has_value());
    for (size_t i = 1; i < df->samples.size(); ++i)
        EXPECT_LE(df->samples[i].time - df->samples[i - 1].time, 5) << "between samples " << i << " and " << i + 1;

    // A corrupt file at SIGHUP: the agents run on, the failure is exported.
    const std::string good = ReadFile(dir.Path() + "/Agents.cfg");
    std::ofstream(dir.Path() + "/Agents.cfg", std::ios::binary | std::ios::trunc) << good.substr(0, 100);
    const double aBeforeBad = Polls(port, "a"), cBeforeBad = Polls(port, "c");
    vxd.Signal(SIGHUP);
    ASSERT_TRUE(WaitFor([&] {
        const auto m = ParseMetrics(HttpGet(port, "/metrics"));
        return MetricValue(m, "veltrax_config_last_reload_successful", {}) == 0.0;
    }));
    auto m = ParseMetrics(HttpGet(port, "/metrics"));
    EXPECT_EQ(MetricValue(m, "veltrax_config_reloads_total", {{"result", "failure"}}), 1.0);
    EXPECT_NE(vxd.Err().find("reload refused"), std::string::npos) << vxd.Err();
    EXPECT_TRUE(WaitFor([&] { return Polls(port, "a") >= aBeforeBad + 2 && Polls(port, "c") >= cBeforeBad + 2; }));

    std::ofstream(dir.Path() + "/Agents.cfg", std::ios::binary | std::ios::trunc) << good;
    vxd.Signal(SIGHUP);
    EXPECT_TRUE(WaitFor([&] {
        const auto again = ParseMetrics(HttpGet(port, "/metrics"));
        return MetricValue(again, "veltrax_config_last_reload_successful", {}) == 1.0;
    }));

    vxd.Signal(SIGTERM);
    EXPECT_EQ(vxd.Wait(), 0) << vxd.Err();
    EXPECT_NE(notify.Messages().find("STOPPING=1"), std::string::npos);
    EXPECT_EQ(Count(vxd.Err(), "agent \"q\": confirm mode needs an operator"), 1u) << vxd.Err();
}

// An address other than loopback is served only when asked for, and vxd
// says that anyone who reaches it reads every agent's data.
TEST(Vxd, WarnsWhenListeningBeyondLoopback) {
    struct Case {
        const char* listen;
        bool warns;
    };
    for (const Case& c : {Case{"127.0.0.1:0", false}, Case{"0.0.0.0:0", true}}) {
        SCOPED_TRACE(c.listen);
        WorkDir dir;
        OneAgent(dir);
        Vxd vxd;
        ASSERT_TRUE(vxd.Start(dir, {"--listen", c.listen})) << vxd.Error();
        int status = 0;
        HttpGet(vxd.Port(), "/healthz", &status);
        EXPECT_NE(status, 0);
        vxd.Signal(SIGTERM);
        EXPECT_EQ(vxd.Wait(), 0) << vxd.Err();
        EXPECT_EQ(vxd.Err().find("which is not a loopback address: anyone who can reach this port can read") !=
                      std::string::npos,
                  c.warns)
            << vxd.Err();
    }
}

namespace {

// An agent "lab" on vx-hubsim at `port` (127.0.0.1), polled every second,
// that gives up on a request after 1 s and one retry.
void LabAgent(WorkDir& dir, uint16_t port) {
    dir.env["VX_SNMP_PORT"] = std::to_string(port);
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "add", "lab", "--ip", "127.0.0.1", "--community", "public", "--all",
                               "--timeout", "1", "--retries", "1"})));
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "edit", "lab", "--poll", "1"})));
}

// /healthz's status and the agents it names as failing.
std::pair<int, std::string> Health(int port) {
    int status = 0;
    const std::string body = HttpGet(port, "/healthz", &status);
    return {status, body};
}

}  // namespace

// A hub that stops answering makes /healthz and vxctl status say so, and
// its session is tried again at its interval until the hub answers; a hub
// changed by someone else has its configuration retrieved again, and the
// polls go on.
TEST(Vxd, FailingHubIsToldAndTriedAgain) {
    WorkDir dir;
    hubsim_test::Hubsim_Process hub;
    ASSERT_TRUE(hub.start({"--scenario", "small"}, false)) << hub.error();
    LabAgent(dir, hub.port());
    OneAgent(dir);  // "sim", which keeps polling throughout
    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {})) << vxd.Error();
    const int port = vxd.Port();
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(WaitFor([&] { return Polls(port, "lab") >= 1; })) << vxd.Err();
    EXPECT_EQ(Health(port).first, 200);

    ASSERT_EQ(hub.control("fault timeout").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return Health(port).first == 503; })) << Health(port).second;
    const nlohmann::json failing = nlohmann::json::parse(Health(port).second, nullptr, false);
    ASSERT_TRUE(failing.is_object()) << Health(port).second;
    ASSERT_EQ(failing["failing"].size(), 1u) << failing.dump();
    EXPECT_EQ(failing["failing"][0]["agent"], "lab");
    const nlohmann::json lab = AgentOf(Agents(port), "lab");
    EXPECT_TRUE(lab["last_failure"].is_object()) << lab.dump();
    EXPECT_NE(lab["last_failure"].value("code", 0), 0) << lab.dump();
    // Not up; and the failed polls, which waited out their time-outs, are
    // in the poll durations with the others.
    const auto m = ParseMetrics(HttpGet(port, "/metrics"));
    EXPECT_EQ(MetricValue(m, "veltrax_session_up", {{"agent", "lab"}}), 0.0);
    EXPECT_GE(MetricValue(m, "veltrax_polls_total", {{"agent", "lab"}, {"result", "failed"}}).value_or(0), 1.0);
    double polls = 0;
    for (const char* result : {"sampled", "too_short", "agent_restarted", "failed", "interrupted"})
        polls += MetricValue(m, "veltrax_polls_total", {{"agent", "lab"}, {"result", result}}).value_or(0);
    EXPECT_EQ(MetricValue(m, "veltrax_poll_duration_seconds_count", {{"agent", "lab"}}), polls);
    const Finished down = dir.Vxctl({"status", "--url", url});
    EXPECT_EQ(down.status, 3) << down.out << down.err;
    EXPECT_NE(down.out.find("lab"), std::string::npos) << down.out;

    // The hub answers again: the session is tried again and polls on.
    ASSERT_EQ(hub.control("clear all").rfind("ok", 0), 0u);
    const double before = Polls(port, "lab");
    ASSERT_TRUE(WaitFor([&] { return Health(port).first == 200 && Polls(port, "lab") >= before + 1; }))
        << Health(port).second << vxd.Err();
    EXPECT_EQ(dir.Vxctl({"status", "--url", url}).status, 0);

    // Someone else changes the hub's connections.
    ASSERT_EQ(hub.control("bump conn").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return vxd.Err().find("agent \"lab\": configuration retrieved again") != std::string::npos; }))
        << vxd.Err();
    EXPECT_NE(vxd.Err().find("agent \"lab\": the hub was changed by someone else"), std::string::npos) << vxd.Err();
    const double afterRetrieval = Polls(port, "lab");
    EXPECT_TRUE(WaitFor([&] { return Polls(port, "lab") >= afterRetrieval + 1; })) << vxd.Err();

    vxd.Signal(SIGTERM);
    EXPECT_EQ(vxd.Wait(), 0) << vxd.Err();
}

namespace {

// The session logs of `agent` in the work directory's log/.
std::vector<std::string> SessionLogs(const WorkDir& dir, const std::string& agent) {
    std::vector<std::string> logs;
    for (const auto& e : fs::directory_iterator(dir.Path() + "/log")) {
        const std::string n = e.path().filename().string();
        if (e.path().extension() == ".log" && n.rfind(agent + " ", 0) == 0) logs.push_back(e.path().string());
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

// The state whose veltrax_session_state series is 1 ("" none, "several"
// more than one).
std::string StateOf(const std::vector<Series>& m, const std::string& agent) {
    std::string state;
    for (const Series& s : m)
        if (s.name == "veltrax_session_state" && s.labels.count("agent") && s.labels.at("agent") == agent &&
            s.value == 1)
            state = state.empty() ? s.labels.at("state") : "several";
    return state;
}

}  // namespace

// A hub silent since vxd started read as "starting" (veltrax_session_up 1,
// /healthz 200) for the whole of each attempt, and only "down" between
// attempts; it had no last-sample time, so no alert could fire; and every
// attempt opened a session log of its own. Now, after a first run that
// recorded samples and a quick restart that left a file with a session
// record and no sample: the session is never up, /healthz stays 503 from the
// first failed attempt on, the last-sample time is the one on disk, and the
// attempts are lines of one session log.
TEST(Vxd, HubSilentSinceStartIsNeverUp) {
    WorkDir dir;
    hubsim_test::Hubsim_Process hub;
    ASSERT_TRUE(hub.start({"--scenario", "small"}, false)) << hub.error();
    LabAgent(dir, hub.port());
    {
        Vxd first;
        ASSERT_TRUE(first.Start(dir, {})) << first.Error();
        ASSERT_TRUE(WaitFor([&] { return Polls(first.Port(), "lab") >= 2; })) << first.Err();
        first.Signal(SIGTERM);
        ASSERT_EQ(first.Wait(), 0) << first.Err();
    }
    const auto files = dir.DataFiles("lab");
    ASSERT_EQ(files.size(), 1u);
    const auto recorded = ReadDataFile(files[0]);
    ASSERT_TRUE(recorded && !recorded->samples.empty());
    const double lastOnDisk = recorded->samples.back().time;
    // A quick restart's file, newer: its session record and no sample.
    {
        const std::time_t later = std::time(nullptr) + 3600;
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", std::localtime(&later));
        const std::string whole = ReadFileText(files[0]);
        std::ofstream(dir.Path() + "/lab " + stamp + ".dat", std::ios::binary) << whole.substr(0, sizeof(Session_Data));
    }
    ASSERT_EQ(SessionLogs(dir, "lab").size(), 1u);

    ASSERT_EQ(hub.control("fault timeout").rfind("ok", 0), 0u);
    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {})) << vxd.Error();
    struct Probe {
        int health = 0;
        std::optional<double> up, last, interval;
        std::string state;
    };
    std::vector<Probe> probes;
    // Three attempts, each failing after its time-out and retry.
    ASSERT_TRUE(WaitFor(
        [&] {
            Probe p;
            HttpGet(vxd.Port(), "/healthz", &p.health);
            const auto m = ParseMetrics(HttpGet(vxd.Port(), "/metrics"));
            p.up = MetricValue(m, "veltrax_session_up", {{"agent", "lab"}});
            p.last = MetricValue(m, "veltrax_last_sample_timestamp_seconds", {{"agent", "lab"}});
            p.interval = MetricValue(m, "veltrax_poll_interval_seconds", {{"agent", "lab"}});
            p.state = StateOf(m, "lab");
            probes.push_back(p);
            return Count(vxd.Err(), "the session starts again in") >= 3;
        },
        std::chrono::seconds(90)))
        << vxd.Err();
    size_t firstDown = probes.size();
    for (size_t i = 0; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        SCOPED_TRACE("probe " + std::to_string(i) + ", state " + p.state);
        EXPECT_EQ(p.up, 0.0);
        EXPECT_EQ(p.last, lastOnDisk);
        // "Every 1 s" is a poll every 2 s: one idle second, then the poll.
        EXPECT_EQ(p.interval, 2.0);
        if (firstDown == probes.size() && p.health == 503) firstDown = i;
        if (firstDown < i) {
            EXPECT_EQ(p.health, 503);
            EXPECT_EQ(p.state, "down");
        }
    }
    EXPECT_LT(firstDown, probes.size());

    // One session log for the three attempts.
    const auto logs = SessionLogs(dir, "lab");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_GE(Count(ReadFileText(logs.back()), "Tried again in 1 s"), 2u) << ReadFileText(logs.back());

    vxd.Signal(SIGTERM);
    EXPECT_EQ(vxd.Wait(), 0) << vxd.Err();
}

// A vxd stopped soon after it started, while its first poll waits for the
// hub (the relay holds the answer to that poll's first read and sends
// SIGTERM), leaves the agent's data file with its session record and no
// sample. vxctl play refused such a file with status 1; it is a file like
// any other: "no samples", status 0, and export writes the headings.
TEST(Vxd, QuickRestartLeavesAFileThatPlays) {
    WorkDir dir;
    hubsim_test::Hubsim_Process hub;
    ASSERT_TRUE(hub.start({"--scenario", "small"})) << hub.error();
    relay_test::UdpRelay relay(hub.port(), hub.control_port());
    dir.env["VX_SNMP_PORT"] = std::to_string(relay.Port());
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "add", "sim", "--ip", "127.0.0.1", "--community", "public", "--all",
                               "--timeout", "1", "--retries", "1"})));
    relay_test::Rule hold;
    hold.pdu = 0xA0;
    // The chassis' change counters: read at the start and the end of the
    // retrieval, then first by the first poll.
    hold.oid_prefix = "1.3.6.1.4.1.36.2.18.11.1.1.1.1.5";
    hold.occurrence = 3;
    hold.action = relay_test::Action::HoldAndSignal;
    hold.signal = SIGTERM;
    hold.hold_ms = 300;
    relay.SetRules({hold});
    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {}, [&](pid_t pid) { relay.SetPid(pid); })) << vxd.Error();
    EXPECT_EQ(vxd.Wait(std::chrono::seconds(60)), 0) << vxd.Err();
    EXPECT_EQ(relay.Fired(), 1);
    const auto files = dir.DataFiles("sim");
    ASSERT_EQ(files.size(), 1u);
    const auto df = ReadDataFile(files[0]);
    ASSERT_TRUE(df.has_value());
    ASSERT_TRUE(df->samples.empty()) << "the first poll came before the stop";

    const Finished play = dir.Vxctl({"play", files[0]});
    EXPECT_EQ(play.status, 0) << play.out << play.err;
    EXPECT_EQ(play.out, files[0] + ": no samples\n") << play.err;
    const Finished exported = dir.Vxctl({"export", files[0], dir.Path() + "/sim.csv"});
    EXPECT_EQ(exported.status, 0) << exported.out << exported.err;
    const std::string csv = ReadFileText(dir.Path() + "/sim.csv");
    EXPECT_EQ(csv.rfind("Timestamp,", 0), 0u) << csv;
    EXPECT_EQ(Count(csv, "\n"), 1u) << csv;
}

namespace {

struct StopCase {
    const char* name;
    const char* fault;  // before the session starts; nullptr: none
    bool made;          // the move completes (else it fails, and says so)
    int slowMs = 0;     // from the stop on, every answer comes this late
    const char* timeout = "1";
};

// The case's name, not its bytes, in the test's name.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class VxdStopDuringMove : public ::testing::TestWithParam<StopCase> {};

}  // namespace

// SIGTERM while a move is under way (its first set request's answer held
// back): the move runs to its end or its own failure, vxd exits 0, and the
// hub, the history and the data file agree on where the port is. A slow
// hub's move may last longer than vxd waits for a poll to end: it is still
// waited for.
TEST_P(VxdStopDuringMove, EndsTheMoveCleanly) {
    const StopCase& c = GetParam();
    WorkDir dir;
    hubsim_test::Hubsim_Process hub;
    ASSERT_TRUE(hub.start({"--scenario", "small"})) << hub.error();
    relay_test::UdpRelay relay(hub.port(), hub.control_port());
    dir.env["VX_SNMP_PORT"] = std::to_string(relay.Port());
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "add", "lab", "--ip", "127.0.0.1", "--community", "public", "--all",
                               "--timeout", c.timeout, "--retries", "1"})));
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "edit", "lab", "--poll", "1", "--seg-high", "30", "--seg-low", "10"})));
    ASSERT_TRUE(Ran(dir.Vxctl({"agents", "mode", "lab", "active"})));
    if (c.fault) {
        ASSERT_EQ(relay.Control(c.fault).rfind("ok", 0), 0u);
    }
    relay_test::Rule hold;
    hold.pdu = 0xA3;  // the first set request: the move has begun
    hold.action = relay_test::Action::HoldAndSignal;
    hold.signal = SIGTERM;
    hold.hold_ms = 300;
    hold.slow_ms = c.slowMs;
    relay.SetRules({hold});

    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {"--agent", "lab"}, [&](pid_t pid) { relay.SetPid(pid); })) << vxd.Error();
    EXPECT_EQ(vxd.Wait(std::chrono::seconds(90)), 0) << vxd.Err();
    EXPECT_EQ(relay.Fired(), 1);

    // Where the hub has the repeater's port, read back with snmpwalk.
    const int where = hub_tables::HubSegment(hub, 1, 1);
    EXPECT_EQ(where, 3);
    EXPECT_EQ(hub_tables::RowsUnderCreation(hub), 0);
    const auto rows = HistoryRows(dir.History("lab"));
    ASSERT_EQ(rows.size(), 1u) << dir.History("lab");
    ASSERT_GE(rows[0].size(), 6u);
    EXPECT_EQ(rows[0][1], "1");
    if (c.made) {
        EXPECT_EQ(rows[0].size(), 6u) << dir.History("lab");
    } else {
        ASSERT_EQ(rows[0].size(), 7u) << dir.History("lab");
        EXPECT_EQ(rows[0][6].rfind("failed (code", 0), 0u) << rows[0][6];
    }
    const auto files = dir.DataFiles("lab");
    ASSERT_EQ(files.size(), 1u);
    const auto df = ReadDataFile(files[0]);
    ASSERT_TRUE(df.has_value());
    const size_t n = std::stoul(rows[0][5]);
    ASSERT_TRUE(n >= 1 && n <= df->samples.size());
    EXPECT_EQ(df->samples[n - 1].module[1].port[1].curr_seg, where);
}

INSTANTIATE_TEST_SUITE_P(Table, VxdStopDuringMove,
                         ::testing::Values(StopCase{"completes", nullptr, true},
                                           // A validated row never reads valid: the move fails on its own.
                                           StopCase{"fails_on_its_own", "fault delay-validation 100", false},
                                           // Fifteen validation reads a second apart: the move
                                           // outlasts the 13 s a stop waits for the sessions.
                                           StopCase{"slow_hub_outlasts_the_stop", "fault delay-validation 14", true,
                                                    1000, "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct BadCase {
    const char* name;
    std::function<void(WorkDir&, std::vector<std::string>*)> setup;
    int status;
    const char* says;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class VxdRefuses : public ::testing::TestWithParam<BadCase> {};

// A listening TCP socket on a free loopback port, held for the test.
int Occupied(int* fd) {
    *fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(*fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

}  // namespace

// Bad input ends vxd at once, with a status of its own and a clear word,
// before any session has started.
TEST_P(VxdRefuses, BeforeAnySessionStarts) {
    const BadCase& c = GetParam();
    WorkDir dir;
    std::vector<std::string> args;
    c.setup(dir, &args);
    const Finished f = dir.VxdToEnd(args);
    EXPECT_EQ(f.status, c.status) << f.err;
    EXPECT_NE(f.err.find(c.says), std::string::npos) << f.err;
    EXPECT_TRUE(dir.DataFiles("sim").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, VxdRefuses,
    ::testing::Values(
        BadCase{"corrupt_agents_file",
                [](WorkDir& d, std::vector<std::string>* a) {
                    std::ofstream(d.Path() + "/Agents.cfg") << std::string(100, 'x');
                    *a = {"--listen", "127.0.0.1:0"};
                },
                1, "Agents.cfg\": the file is shorter than its header"},
        BadCase{"agents_file_cut_inside_a_record",
                [](WorkDir& d, std::vector<std::string>* a) {
                    OneAgent(d);
                    fs::resize_file(d.Path() + "/Agents.cfg", 256 + 1000);
                    *a = {"--listen", "127.0.0.1:0"};
                },
                1, "cut inside a record"},
        BadCase{"no_agents_file", [](WorkDir&, std::vector<std::string>* a) { *a = {"--listen", "127.0.0.1:0"}; }, 1,
                "cannot be opened"},
        BadCase{"unknown_agent",
                [](WorkDir& d, std::vector<std::string>* a) {
                    OneAgent(d);
                    *a = {"--listen", "127.0.0.1:0", "--agent", "sim", "--agent", "nobody"};
                },
                1, "no agent named \"nobody\""},
        BadCase{"listen_address_in_use",
                [](WorkDir& d, std::vector<std::string>* a) {
                    OneAgent(d);
                    static int fd = -1;
                    if (fd >= 0) ::close(fd);
                    *a = {"--listen", "127.0.0.1:" + std::to_string(Occupied(&fd))};
                },
                2, "cannot listen on 127.0.0.1:"},
        BadCase{"listen_address_that_is_none",
                [](WorkDir& d, std::vector<std::string>* a) {
                    OneAgent(d);
                    *a = {"--listen", "example.org:80"};
                },
                1, "--listen"}),
    [](const auto& info) { return std::string(info.param.name); });
