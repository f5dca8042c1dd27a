// A real Prometheus server (Debian's) scrapes vxd every second; what its
// query API answers must be what the data files hold.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "vxd_process.h"

using namespace vxd_test;

namespace {

// Binds port 0 on loopback and reads back the port the kernel picked; the socket is closed before
// returning, so the port can be taken before Prometheus binds it, which Start's three attempts
// allow for.
int FreeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Prometheus on a free loopback port, with a configuration that scrapes
// vxd every second. Ended by the destructor.
class Prometheus {
public:
    bool Start(const std::string& exe, const std::string& dir, int vxdPort) {
        const std::string config = dir + "/prometheus.yml";
        std::ofstream(config) << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                 "scrape_configs:\n  - job_name: vxd\n    static_configs:\n"
                                 "      - targets: ['127.0.0.1:"
                              << vxdPort << "']\n";
        // A port taken between the probe and the bind: another one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            itsPort = FreeTcpPort();
            itsPid = Spawn(exe,
                           {"--config.file=" + config, "--storage.tsdb.path=" + dir + "/tsdb",
                            "--web.listen-address=127.0.0.1:" + std::to_string(itsPort), "--log.level=warn"},
                           // Its home is the test's too: nothing of the machine's.
                           dir, {{"HOME", dir}}, dir + "/prometheus.out", dir + "/prometheus.err");
            int status = 0;
            // Polls /-/ready until it answers 200 or the process exits, for instance on a taken
            // port; only a 200 counts, and an exit leads to Stop and a fresh port.
            if (WaitFor([&] {
                    HttpGet(itsPort, "/-/ready", &status);
                    int st = 0;
                    return status == 200 || ::waitpid(itsPid, &st, WNOHANG) == itsPid;
                },
                        std::chrono::seconds(60)) &&
                status == 200)
                return true;
            Stop();
        }
        return false;
    }
    void Stop() {
        if (itsPid <= 0) return;
        ::kill(itsPid, SIGTERM);
        // SIGTERM first; WaitPid kills Prometheus if it has not ended within 30 s.
        WaitPid(itsPid, std::chrono::seconds(30));
        itsPid = -1;
    }
    ~Prometheus() { Stop(); }
    // The result vector of an instant query.
    nlohmann::json Query(const std::string& expr) const {
        // Percent-encodes everything except letters, digits and '_', so braces, quotes and spaces
        // survive in the URL; for example, a{b} becomes a%7Bb%7D.
        std::string encoded;
        for (char c : expr) {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
                encoded += c;
            else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                encoded += hex;
            }
        }
        // A body that fails to parse, or one without data.result, gives an empty array, which the
        // callers' size checks read as "not yet".
        try {
            const nlohmann::json j = nlohmann::json::parse(HttpGet(itsPort, "/api/v1/query?query=" + encoded));
            return j.at("data").at("result");
        } catch (const nlohmann::json::exception&) {
            return nlohmann::json::array();
        }
    }

private:
    pid_t itsPid = -1;
    int itsPort = 0;
};

// An instant query's value is [timestamp, "text"], so the sample is the second element, parsed
// from its text.
double Value(const nlohmann::json& series) { return std::strtod(series["value"][1].get<std::string>().c_str(), nullptr); }

}  // namespace

TEST(VxdPrometheus, QueriesGiveWhatTheDataFilesHold) {
    const Finished which = Shell("command -v prometheus");
    if (which.status != 0)
        GTEST_SKIP() << "prometheus is not installed (Debian package prometheus, installed by scripts/setup.sh)";
    // command -v prints the path on its first line.
    const std::string exe = which.out.substr(0, which.out.find('\n'));

    WorkDir dir;
    for (const auto& [name, ip] : {std::pair{"hall", "1.1.1.1"}, {"annex", "1.2.3.4"}}) {
        ASSERT_EQ(dir.Vxctl({"agents", "add", name, "--ip", ip, "--all"}).status, 0);
        ASSERT_EQ(dir.Vxctl({"agents", "edit", name, "--poll", "1"}).status, 0);
    }
    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {})) << vxd.Error();
    Prometheus prometheus;
    ASSERT_TRUE(prometheus.Start(exe, dir.Path(), vxd.Port())) << ReadFileText(dir.Path() + "/prometheus.err");
    // Two series means both agents have more than one sampled poll in Prometheus before anything
    // is compared.
    ASSERT_TRUE(WaitFor([&] { return prometheus.Query("veltrax_polls_total{result=\"sampled\"} > 1").size() == 2; }))
        << ReadFileText(dir.Path() + "/prometheus.err");

    // Polling stops; Prometheus soon holds the last samples for good.
    ASSERT_EQ(dir.Vxctl({"agents", "mode", "--all", "stop"}).status, 0);
    vxd.Signal(SIGHUP);
    std::map<std::string, DataFile> files;
    for (const char* agent : {"hall", "annex"}) {
        const auto names = dir.DataFiles(agent);
        ASSERT_EQ(names.size(), 1u);
        // Retried until vxd reports the agent stopped and idle and Prometheus's last-sample time
        // equals the file's newest sample; by then the file no longer grows, and `files` keeps the
        // last read.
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

    const nlohmann::json series = prometheus.Query("veltrax_segment_utilization_percent");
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
        // Compared as float, the type in which the load is recorded.
        EXPECT_EQ(static_cast<float>(Value(s)), files[agent].samples.back().seg[seg].load);
    }

    // The README's two example queries answer for every segment and every
    // agent.
    EXPECT_EQ(prometheus.Query("avg_over_time(veltrax_segment_utilization_percent[1d])").size(), expected);
    // (increase needs two scrapes of a series; the first may have come
    // after the polls waited for above.)
    nlohmann::json moves;
    ASSERT_TRUE(WaitFor([&] {
        moves = prometheus.Query("sum by (agent) (increase(veltrax_moves_total{result=\"performed\"}[1h]))");
        return moves.size() == files.size();
    })) << moves.dump();
    for (const auto& s : moves) EXPECT_EQ(Value(s), 0.0) << s.dump();  // both agents are passive

    // Prometheus stops first, then vxd gets SIGTERM and must exit with 0.
    prometheus.Stop();
    vxd.Signal(SIGTERM);
    EXPECT_EQ(vxd.Wait(), 0) << vxd.Err();
}
