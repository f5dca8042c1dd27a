// What vxd writes for Prometheus and reads from its command line: label
// values from hubs and files (any bytes) escaped so that the exposition
// stays valid, numbers that read back exactly, and listen addresses told
// loopback or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "daemon/ListenAddress.h"
#include "daemon/Metrics.h"
#include "daemon/Snapshot.h"
#include "model/records.h"

namespace {

TEST(LabelValues, AreEscapedAndValidUtf8) {
    struct Case {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"plain", "Eth-A", "Eth-A"},
        {"quote", "a\"b", "a\\\"b"},
        {"backslash", "a\\b", "a\\\\b"},
        {"line feed", "a\nb", "a\\nb"},
        {"all three", "\\\"\n", "\\\\\\\"\\n"},
        {"UTF-8 kept", "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80", "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"Latin-1 byte", "Z\xFCrich", "Z\xEF\xBF\xBDrich"},
        {"cut sequence at the end", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeLabelValue(c.in), c.out);
    }
}

TEST(MetricValues, ReadBackAsTheFloatRecorded) {
    for (float f : {0.0f, 53.3f, 27.8f, 1e-7f, 99.99999f, 100.0f, 3.2185585f}) {
        SCOPED_TRACE(f);
        const std::string text = FormatMetricValue(f);
        EXPECT_EQ(static_cast<float>(std::strtod(text.c_str(), nullptr)), f);
    }
    EXPECT_EQ(FormatMetricValue(42), "42");
    EXPECT_EQ(FormatMetricValue(1.0 / 0.0), "+Inf");
}

TEST(ListenAddresses, AreParsedAndToldLoopbackOrNot) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:9731", true, "127.0.0.1", 9731, true},
        {"127.1.2.3:0", true, "127.1.2.3", 0, true},
        {"localhost:80", true, "localhost", 80, true},
        {"[::1]:9731", true, "::1", 9731, true},
        {"0.0.0.0:9731", true, "0.0.0.0", 9731, false},
        {"10.1.2.3:9731", true, "10.1.2.3", 9731, false},
        {"[::]:9731", true, "::", 9731, false},
        {"128.0.0.1:1", true, "128.0.0.1", 1, false},
        {"127.0.0.1", false, "", 0, false},
        {":9731", false, "", 0, false},
        {"127.0.0.1:65536", false, "", 0, false},
        {"127.0.0.1:-1", false, "", 0, false},
        {"127.0.0.1:97x", false, "", 0, false},
        {"example.org:80", false, "", 0, false},
        {"[::1:9731", false, "", 0, false},
        {"[127.0.0.1]:80", false, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ListenAddress a;
        std::string error;
        ASSERT_EQ(ParseListenAddress(c.text, &a, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.loopback, c.loopback);
    }
}

// Names that would break a naive exposition (a quote, a backslash, a line
// feed, bytes that are not UTF-8) pass Prometheus's own checker.
TEST(Exposition, WithHostileNamesPassesPromtool) {
    if (std::system("command -v promtool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus, installed by scripts/setup.sh)";
    FleetSnapshot fleet;
    auto a = std::make_shared<AgentSnapshot>();
    a->name = "hall \"B\"\\west\nwing";
    a->address = "1.1.1.1";
    a->mode = "active";
    a->state = "polling";
    auto s = std::make_shared<SampleRecord>();
    s->time = 944402587;
    s->segments = {{2, "Eth-\xFF\"A\"", 53.3f}, {3, "Eth-B\\", 27.8f}};
    s->ports = {{1, 1, "Room\n1", 12.5f, 2}};
    a->sample = s;
    a->pollSeconds.Observe(0.002);
    a->pollSeconds.Observe(3);
    a->unwritten = 3;  // a backlog: its samples and the memory they hold
    fleet.agents.push_back(a);
    char path[] = "/tmp/vxd_metrics_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string text = RenderMetrics(fleet, ProcessStats{}, true);
    EXPECT_NE(text.find("\nveltrax_unwritten_bytes{"), std::string::npos) << text;
    EXPECT_NE(text.find("} " + std::to_string(3 * sizeof(Load_Data)) + "\n"), std::string::npos) << text;
    std::ofstream(path) << text;
    const std::string cmd = std::string("promtool check metrics < ") + path + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    std::remove(path);
    EXPECT_EQ(status, 0) << out;
}

}  // namespace
