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

// Backslash, double quote and line feed are escaped, valid UTF-8 and NUL pass unchanged, and each
// byte of a malformed sequence becomes its own replacement character, so the three-byte surrogate
// case yields three and the four-byte case past U+10FFFF yields four.
TEST(LabelValues, AreEscapedAndValidUtf8) {
    // The strings are std::string so the NUL case keeps all three bytes; a plain literal would end
    // at the NUL.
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

// FormatMetricValue must print enough digits that parsing the text as a double and narrowing it to
// float gives back the exact float, as with 53.3f. Integral values print with no decimal point,
// and infinity uses the exposition's "+Inf".
TEST(MetricValues, ReadBackAsTheFloatRecorded) {
    for (float f : {0.0f, 53.3f, 27.8f, 1e-7f, 99.99999f, 100.0f, 3.2185585f}) {
        SCOPED_TRACE(f);
        const std::string text = FormatMetricValue(f);
        // The comparison is exact equality after the cast, not within a tolerance.
        EXPECT_EQ(static_cast<float>(std::strtod(text.c_str(), nullptr)), f);
    }
    EXPECT_EQ(FormatMetricValue(42), "42");
    EXPECT_EQ(FormatMetricValue(1.0 / 0.0), "+Inf");
}

// Accepted forms are host:port or [IPv6]:port with a port from 0 to 65535. Loopback covers any
// 127.x.y.z, localhost and ::1, while the wildcard and other addresses are not loopback. A missing
// port or host, junk in the port, an unclosed bracket, IPv4 in brackets and host names other than
// localhost are rejected.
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
        // ASSERT ends the test on a wrong verdict, so fields of an address that failed to parse
        // are never compared; the parser's error is printed with it.
        ASSERT_EQ(ParseListenAddress(c.text, &a, &error), c.ok) << error;
        if (!c.ok) {
            // Every rejection must come with a reason.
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
// An active agent's snapshot whose session polls; `sample` its newest.
std::shared_ptr<AgentSnapshot> PollingAgent(const std::string& name, const std::string& address,
                                            std::shared_ptr<const SampleRecord> sample) {
    // The last-sample time is copied from the sample only when one is given; with a null sample it
    // keeps its default.
    auto a = std::make_shared<AgentSnapshot>();
    a->name = name;
    a->address = address;
    a->mode = "active";
    a->state = "polling";
    a->up = true;
    a->sample = std::move(sample);
    if (a->sample) a->lastSampleTime = a->sample->time;
    return a;
}

TEST(Exposition, WithHostileNamesPassesPromtool) {
    // The test is skipped rather than failed when promtool is not on PATH; command -v exits
    // nonzero then.
    if (std::system("command -v promtool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus, installed by scripts/setup.sh)";
    FleetSnapshot fleet;
    auto s = std::make_shared<SampleRecord>();
    s->time = 944402587;
    // The segment names carry a byte that is not UTF-8, quotes and a trailing backslash, the port
    // name a line feed, and the agent name all three.
    s->segments = {{2, "Eth-\xFF\"A\"", 53.3f}, {3, "Eth-B\\", 27.8f}};
    s->ports = {{1, 1, "Room\n1", 12.5f, 2}};
    auto a = PollingAgent("hall \"B\"\\west\nwing", "1.1.1.1", s);
    // Two observations far apart put counts into both low and high histogram buckets.
    a->pollSeconds.Observe(0.002);
    a->pollSeconds.Observe(3);
    a->unwritten = 3;  // a backlog: its samples and the memory they hold
    fleet.agents.push_back(a);
    // mkstemp overwrites the X's in place, so path then holds the created file's name. The
    // descriptor is closed because the text is written through an ofstream.
    char path[] = "/tmp/vxd_metrics_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string text = RenderMetrics(fleet, ProcessStats{}, true);
    EXPECT_NE(text.find("\nveltrax_unwritten_bytes{"), std::string::npos) << text;
    // The backlog is reported in bytes, the count of unwritten samples times sizeof(Load_Data), so
    // 3 samples give 3 * sizeof(Load_Data).
    EXPECT_NE(text.find("} " + std::to_string(3 * sizeof(Load_Data)) + "\n"), std::string::npos) << text;
    std::ofstream(path) << text;
    // promtool reads the exposition on stdin, and stderr is merged so its complaints appear in the
    // failure message.
    const std::string cmd = std::string("promtool check metrics < ") + path + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose returns the shell's wait status, which is zero only when promtool exited with 0.
    const int status = ::pclose(p);
    // The file is removed before the expectation so it goes even when the check fails.
    std::remove(path);
    EXPECT_EQ(status, 0) << out;
}

// Loads and thresholds in base units (a 0-1 ratio of the float recorded),
// names in info series rather than on every sample, one 0/1 series per
// state and mode, and a last-sample time for an agent that has not polled
// since vxd started (the one from its data files) as well as for one that
// never had a sample at all.
TEST(Exposition, FollowsThePrometheusConventions) {
    FleetSnapshot fleet;
    auto s = std::make_shared<SampleRecord>();
    s->time = 944402587;
    // 53.3 percent must appear as the ratio 0.533, and the thresholds 80 and 20 as 0.8 and 0.2.
    s->segments = {{2, "Eth-A", 53.3f}};
    s->segmentHigh = 80;
    s->segmentLow = 20;
    auto polled = PollingAgent("hall", "10.1.2.3", s);
    polled->interval = 60;
    // A copy of the polled agent shares its address and interval; only the fields set below
    // differ.
    auto restarted = std::make_shared<AgentSnapshot>(*polled);
    restarted->name = "annex";
    restarted->state = "down";
    restarted->up = false;
    restarted->sample = nullptr;
    restarted->lastSampleTime = 944400000;  // from its data file
    auto fresh = std::make_shared<AgentSnapshot>(*restarted);
    fresh->name = "new";
    fresh->state = "starting";
    fresh->mode = "passive";
    // An agent that never had a sample still gets a last-sample series, with value 0.
    fresh->lastSampleTime = 0;
    fleet.agents = {polled, restarted, fresh};
    const std::string text = RenderMetrics(fleet, ProcessStats{}, false);

    const char* present[] = {
        "veltrax_segment_utilization_ratio{agent=\"hall\",segment=\"2\"} 0.533\n",
        "veltrax_segment_info{agent=\"hall\",segment=\"2\",segment_name=\"Eth-A\"} 1\n",
        "veltrax_segment_utilization_threshold_ratio{agent=\"hall\",threshold=\"high\"} 0.8\n",
        "veltrax_segment_utilization_threshold_ratio{agent=\"hall\",threshold=\"low\"} 0.2\n",
        "veltrax_session_info{agent=\"hall\",address=\"10.1.2.3\"} 1\n",
        "veltrax_session_state{agent=\"hall\",state=\"polling\"} 1\n",
        "veltrax_session_state{agent=\"hall\",state=\"starting\"} 0\n",
        "veltrax_session_state{agent=\"annex\",state=\"down\"} 1\n",
        "veltrax_session_mode{agent=\"hall\",mode=\"active\"} 1\n",
        "veltrax_session_mode{agent=\"hall\",mode=\"passive\"} 0\n",
        "veltrax_session_up{agent=\"hall\"} 1\n",
        "veltrax_session_up{agent=\"annex\"} 0\n",
        "veltrax_session_up{agent=\"new\"} 0\n",
        "veltrax_last_sample_timestamp_seconds{agent=\"hall\"} 944402587\n",
        "veltrax_last_sample_timestamp_seconds{agent=\"annex\"} 944400000\n",
        "veltrax_last_sample_timestamp_seconds{agent=\"new\"} 0\n",
        "veltrax_poll_interval_seconds{agent=\"new\"} 61\n",
        "# TYPE veltrax_poll_start_lateness_seconds histogram\n",
        "veltrax_scheduled_polls_total{result=\"dropped\"} 0\n",
    };
    for (const char* line : present) EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // None of these may appear: percent-unit names, a max-lateness gauge, the segment name on the
    // value sample, or state and mode in one label set.
    for (const char* gone : {"_percent", "lateness_max", "segment_name=\"Eth-A\"} 0.533", ",state=\"polling\",mode"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    // One series per state for each agent, exactly one of them 1.
    for (const char* agent : {"hall", "annex", "new"}) {
        // The prefix ends with the quote closing the agent name, so one agent's name cannot match
        // another that merely starts with it.
        const std::string prefix = std::string("veltrax_session_state{agent=\"") + agent + "\"";
        size_t series = 0, ones = 0;
        for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
            ++series;
            // The four characters after the label set's closing brace are "} 1\n" only for a
            // series set to 1; the bool adds 0 or 1.
            ones += text.compare(text.find('}', at), 4, "} 1\n") == 0;
        }
        // Each agent has exactly one series per known session state.
        EXPECT_EQ(series, kSessionStates.size()) << agent;
        EXPECT_EQ(ones, 1u) << agent;
    }
}

}  // namespace
