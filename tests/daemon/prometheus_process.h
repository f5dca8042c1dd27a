// A real Prometheus server (Debian's) for the end-to-end tests of vxd: on
// a free loopback port, with its storage, configuration and rule files in
// the test's own directory, scraping vxd every second and evaluating its
// rules every second. Ended by the destructor.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vxd_test {

// The prometheus executable, or nothing when Debian's package is not
// installed.
std::optional<std::string> PrometheusExe();

class Prometheus {
public:
    ~Prometheus();
    // Writes `dir`/prometheus.yml (job "vxd" on 127.0.0.1:`vxdPort`, with
    // `ruleFiles` as its rule_files) and starts Prometheus on it.
    bool Start(const std::string& exe, const std::string& dir, int vxdPort, const std::string& ruleFiles = "");
    void Stop();
    // The result vector of an instant query (empty on any failure).
    nlohmann::json Query(const std::string& expr) const;
    // The alerts of /api/v1/alerts (empty on any failure).
    nlohmann::json Alerts() const;

private:
    pid_t itsPid = -1;
    int itsPort = 0;
};

// A sample value of a query's result.
double Value(const nlohmann::json& series);

}  // namespace vxd_test
