/*
 * Runs a real Prometheus server that scrapes a vxd on a given local port. Start writes a config
 * into the test directory, picks a free loopback port, spawns the binary and waits for its
 * readiness endpoint, trying up to three ports. Query and Alerts read the HTTP API and return its
 * result arrays, or an empty array when the reply is not the expected JSON. Stop, also run by the
 * destructor, sends SIGTERM and waits, and Value reads the number from one query result.
 */
#include "prometheus_process.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "vxd_process.h"

namespace vxd_test {

namespace {

// Binding port 0 lets the kernel choose a free port, read back with getsockname. The socket is
// then closed, so another process can take the port before Prometheus binds it, which is why Start
// retries.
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

// ASCII letters, digits and underscore are kept and every other byte becomes %XX in uppercase hex,
// so a space gives %20 and '{' gives %7B. Four chars hold '%', two digits and the terminator.
std::string url_encoded(const std::string& text) {
    std::string encoded;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            encoded += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            encoded += hex;
        }
    }
    return encoded;
}

}  // namespace

std::optional<std::string> PrometheusExe() {
    const Finished which = Shell("command -v prometheus");
    if (which.status != 0) return std::nullopt;
    // Only the first line of the command -v output is kept, which drops its trailing newline.
    return which.out.substr(0, which.out.find('\n'));
}

Prometheus::~Prometheus() { Stop(); }

bool Prometheus::Start(const std::string& exe, const std::string& dir, int vxdPort, const std::string& ruleFiles) {
    const std::string config = dir + "/prometheus.yml";
    {
        std::ofstream c(config);
        // One-second scrape and evaluation intervals let tests see new samples and alert states
        // within seconds.
        c << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n";
        if (!ruleFiles.empty()) c << "rule_files:\n  - '" << ruleFiles << "'\n";
        c << "scrape_configs:\n  - job_name: vxd\n    static_configs:\n"
             "      - targets: ['127.0.0.1:"
          << vxdPort << "']\n";
    }
    // A port taken between the probe and the bind: another one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        itsPort = FreeTcpPort();
        itsPid = Spawn(exe,
                       {"--config.file=" + config, "--storage.tsdb.path=" + dir + "/tsdb",
                        "--web.listen-address=127.0.0.1:" + std::to_string(itsPort), "--log.level=warn"},
                       // Its home is the test's too: nothing of the machine's.
                       dir, {{"HOME", dir}}, dir + "/prometheus.out", dir + "/prometheus.err");
        int status = 0;
        // Waiting ends when the server answers 200 or its process has exited; waitpid with WNOHANG
        // reaps it then. Only a 200 counts as started.
        if (WaitFor([&] {
                HttpGet(itsPort, "/-/ready", &status);
                int st = 0;
                return status == 200 || ::waitpid(itsPid, &st, WNOHANG) == itsPid;
            },
                    std::chrono::seconds(60)) &&
            status == 200)
            return true;
        // A failed start is stopped before the next port is tried, and Stop resets the pid.
        Stop();
    }
    return false;
}

void Prometheus::Stop() {
    // With the pid reset to -1, a second Stop, such as the destructor's after an explicit one,
    // does nothing.
    if (itsPid <= 0) return;
    ::kill(itsPid, SIGTERM);
    WaitPid(itsPid, std::chrono::seconds(30));
    itsPid = -1;
}

nlohmann::json Prometheus::Query(const std::string& expr) const {
    try {
        // parse throws on a reply that is not JSON and at throws on a missing key; both end in the
        // empty array below.
        const nlohmann::json j = nlohmann::json::parse(HttpGet(itsPort, "/api/v1/query?query=" + url_encoded(expr)));
        return j.at("data").at("result");
    } catch (const nlohmann::json::exception&) {
        return nlohmann::json::array();
    }
}

nlohmann::json Prometheus::Alerts() const {
    try {
        const nlohmann::json j = nlohmann::json::parse(HttpGet(itsPort, "/api/v1/alerts"));
        return j.at("data").at("alerts");
    } catch (const nlohmann::json::exception&) {
        return nlohmann::json::array();
    }
}

double Value(const nlohmann::json& series) {
    // The query API gives each value as a [timestamp, "number"] pair, so element 1 is a string to
    // be parsed.
    return std::strtod(series["value"][1].get<std::string>().c_str(), nullptr);
}

}  // namespace vxd_test
