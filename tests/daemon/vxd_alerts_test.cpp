// The alerting rules shipped in contrib/vxd-alerts.yml, evaluated by a
// real Prometheus (Debian's) scraping a real vxd every second: a hub that
// never answered since vxd started, and one that falls silent mid-session
// (vx-hubsim's timeout fault on one chassis), each fire
// VeltraxHubNotPolled; the hub that answers does not.
#include <gtest/gtest.h>
#include <signal.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "hubsim/hubsim_process.h"
#include "prometheus_process.h"
#include "vxd_process.h"

using namespace vxd_test;

namespace {

// The agents VeltraxHubNotPolled fires for.
std::set<std::string> NotPolled(const Prometheus& prometheus) {
    std::set<std::string> agents;
    for (const auto& a : prometheus.Alerts())
        if (a.value("state", "") == "firing" && a["labels"].value("alertname", "") == "VeltraxHubNotPolled")
            agents.insert(a["labels"].value("agent", ""));
    return agents;
}

}  // namespace

TEST(VxdAlerts, SilentHubsFireTheShippedRule) {
    const auto exe = PrometheusExe();
    if (!exe) GTEST_SKIP() << "prometheus is not installed (Debian package prometheus, installed by scripts/setup.sh)";

    WorkDir dir;
    hubsim_test::Hubsim_Process hub;
    ASSERT_TRUE(hub.start({"--scenario", "small", "--chassis", "3"}, false)) << hub.error();
    dir.env["VX_SNMP_PORT"] = std::to_string(hub.port());
    // "dead" never answers; "gone" answers until told not to; "live" answers.
    for (const auto& [name, ip] : {std::pair{"dead", "127.1.0.1"}, {"gone", "127.1.0.2"}, {"live", "127.1.0.3"}}) {
        ASSERT_EQ(dir.Vxctl({"agents", "add", name, "--ip", ip, "--community", "public", "--all", "--timeout", "1",
                             "--retries", "1"})
                      .status,
                  0);
        ASSERT_EQ(dir.Vxctl({"agents", "edit", name, "--poll", "1"}).status, 0);
    }
    ASSERT_EQ(hub.control("chassis 1 fault timeout").rfind("ok", 0), 0u);

    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {})) << vxd.Error();
    Prometheus prometheus;
    ASSERT_TRUE(prometheus.Start(*exe, dir.Path(), vxd.Port(), VXD_ALERT_RULES))
        << ReadFileText(dir.Path() + "/prometheus.err");

    // The hub silent since the start fires; the others poll.
    ASSERT_TRUE(WaitFor([&] {
        return NotPolled(prometheus) == std::set<std::string>{"dead"} &&
               prometheus.Query("veltrax_polls_total{result=\"sampled\"} >= 2").size() == 2;
    })) << prometheus.Alerts().dump() << vxd.Err();

    // "gone" falls silent mid-session: it fires too, and "live" never does.
    ASSERT_EQ(hub.control("chassis 2 fault timeout").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return NotPolled(prometheus) == std::set<std::string>{"dead", "gone"}; }))
        << prometheus.Alerts().dump() << vxd.Err();
    for (const auto& a : prometheus.Alerts()) {
        SCOPED_TRACE(a.dump());
        EXPECT_EQ(a["labels"].value("alertname", ""), "VeltraxHubNotPolled");
        EXPECT_EQ(a["labels"].value("job", ""), "vxd");
        EXPECT_NE(a["labels"].value("agent", ""), "live");
    }

    prometheus.Stop();
    vxd.Signal(SIGTERM);
    EXPECT_EQ(vxd.Wait(), 0) << vxd.Err();
}
