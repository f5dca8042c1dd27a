// vxctl balance against vx-hubsim with faults made for real: the emulator's
// fault switches and a relay that loses, holds or garbles chosen datagrams.
// Whatever goes wrong, what vxctl prints (text and --json), its exit status,
// the move history, the data file and the hub's own tables read back with
// net-snmp's snmpwalk must agree on where every port is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub_tables.h"
#include "hubsim/hubsim_process.h"
#include "model/records.h"
#include "support/child_process.h"
#include "support/read_file.h"
#include "udp_relay.h"

namespace fs = std::filesystem;
using relay_test::Action;
using relay_test::Rule;

namespace {

constexpr const char* kCounters = "1.3.6.1.4.1.36.2.18.11.1.1.1.1.5";
constexpr uint8_t kGet = 0xA0, kSet = 0xA3;

struct Outcome {
    int status = -1;
    std::string out, err;
    double seconds = 0;
};

// One session in a fresh directory: vx-hubsim with the small chassis
// (repeater in slot 1 on Eth-A, MUXswitch in slot 2, LAN switch in slot 3),
// the relay in front of it, and an agent "lab" that reaches the hub
// through the relay, with thresholds that make Eth-A give a port to Eth-B.
class Session {
public:
    // `muxMove`: the recommended move is a port of the MUXswitch instead of
    // the repeater.
    explicit Session(bool muxMove) {
        char tmpl[] = "/tmp/vxctl_faults_XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        itsDir = tmpl;
        fs::create_directory(itsDir + "/log");
        if (!hub.start({"--scenario", "small"})) return;
        relay = std::make_unique<relay_test::UdpRelay>(hub.port(), hub.control_port());
        const Outcome add = Vxctl({"agents", "add", "lab", "--ip", "127.0.0.1", "--community", "public", "--all",
                                   "--timeout", "1", "--retries", "1"});
        if (add.status != 0) return;
        std::vector<std::string> edit = {"agents", "edit", "lab", "--seg-high", "30", "--seg-low", "10"};
        if (muxMove) edit.insert(edit.end(), {"--port-high", "5"});
        itsOk = Vxctl(edit).status == 0;
    }
    ~Session() {
        relay.reset();
        if (!itsDir.empty()) fs::remove_all(itsDir);
    }
    bool Ok() const { return itsOk; }

    // Runs vxctl to its end (killed after 90 s: a session that never ends
    // is a fault of its own). The relay learns its process id, for signals.
    Outcome Vxctl(const std::vector<std::string>& args) {
        const std::string out = itsDir + "/.out", err = itsDir + "/.err";
        const auto start = std::chrono::steady_clock::now();
        // VXCTL_UNDER_TEST runs the table against another build.
        static const std::string exe = std::getenv("VXCTL_UNDER_TEST") ? std::getenv("VXCTL_UNDER_TEST") : VXCTL_PATH;
        const pid_t pid =
            SpawnChild(exe, args, itsDir,
                       {{"VX_SNMP_PORT", std::to_string(relay ? relay->Port() : hub.port())}, {"VX_LOG_DIRECTORY", ""}},
                       out, err);
        if (relay) relay->SetPid(pid);
        Outcome r;
        int st = 0;
        for (;;) {
            const pid_t w = ::waitpid(pid, &st, WNOHANG);
            if (w == pid) break;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(90)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &st, 0);
                r.err = "(killed after 90 s)\n";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (relay) relay->SetPid(0);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = ReadFile(out);
        r.err += ReadFile(err);
        return r;
    }

    int HubSegment(int slot, int port) const { return hub_tables::HubSegment(hub, slot, port); }
    int RowsUnderCreation() const { return hub_tables::RowsUnderCreation(hub); }
    // Sample n of the session's data file, if the file holds it whole.
    std::optional<Load_Data> Sample(uint32_t n) const {
        for (const auto& e : fs::directory_iterator(itsDir)) {
            if (e.path().extension() != ".dat") continue;
            const std::string bytes = ReadFile(e.path());
            const size_t at = sizeof(Session_Data) + (n - 1) * sizeof(Load_Data);
            if (n == 0 || bytes.size() < at + sizeof(Load_Data)) return std::nullopt;
            Load_Data ld;
            std::memcpy(&ld, bytes.data() + at, sizeof ld);
            return ld;
        }
        return std::nullopt;
    }
    std::string History() const {
        for (const auto& e : fs::directory_iterator(itsDir))
            if (e.path().extension() == ".mov") return ReadFile(e.path());
        return {};
    }
    // The fields of the history row of a move of `slot` taken from sample
    // `sample` (each field is followed by a tab).
    std::vector<std::string> HistoryRow(int slot, uint32_t sample) const {
        std::istringstream lines(History());
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> f;
            size_t start = 0;
            for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
                f.push_back(line.substr(start, tab - start));
            if (f.size() >= 6 && f[1] == std::to_string(slot) && f[5] == std::to_string(sample)) return f;
        }
        return {};
    }

    hubsim_test::Hubsim_Process hub;
    std::unique_ptr<relay_test::UdpRelay> relay;

private:
    std::string itsDir;
    bool itsOk = false;
};

std::string IsoTime(int32_t seconds) {
    const std::time_t t = seconds;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
    const std::string z = buf;
    return z.substr(0, z.size() - 2) + ":" + z.substr(z.size() - 2);
}

std::vector<nlohmann::json> Events(const std::string& out) {
    std::vector<nlohmann::json> events;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) events.push_back(nlohmann::json::parse(line));
    return events;
}

int CountLines(const std::string& text, const std::string& start) {
    int n = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) n += line.rfind(start, 0) == 0;
    return n;
}

// What a case expects of a move operation: the port it names ends where the
// hub says, and the history and data file say the same.
struct MoveSeen {
    int slot = 0, port = 0, from = 0, to = 0;
    bool performed = false;
    uint32_t sample = 0;
};

struct Case {
    const char* name;
    bool muxMove;
    std::vector<std::string> args;    // after "balance lab"
    std::vector<Rule> rules;
    const char* before;               // a control command before the run, or null
    const char* text;                 // in the text output
    std::function<bool(const std::vector<nlohmann::json>&)> events;
    int status;
    // Where the moved port must be: 'n' its new segment, 'o' its old one,
    // '-' no move was made.
    char hub;
    // A made move whose answers were lost: the history's outcome column
    // says it was confirmed by reading back, and so does --json.
    bool readBack = false;
};

bool HasEvent(const std::vector<nlohmann::json>& ev, const std::function<bool(const nlohmann::json&)>& f) {
    for (const auto& e : ev)
        if (f(e)) return true;
    return false;
}

bool FirstMove(const std::vector<nlohmann::json>& ev, MoveSeen* m) {
    for (const auto& e : ev) {
        if (e["event"] != "moves" || e["moves"].empty()) continue;
        const auto& x = e["moves"][0];
        *m = {x["slot"], x["port"], x["from"], x["to"], x["performed"], e["sample"]};
        return true;
    }
    return false;
}

bool MovedPort(const std::vector<nlohmann::json>& ev, bool performed) {
    MoveSeen m;
    return FirstMove(ev, &m) && m.performed == performed;
}

bool ConfirmedByReadingBack(const std::vector<nlohmann::json>& ev) {
    return HasEvent(ev, [](const nlohmann::json& e) {
        return e["event"] == "moves" && !e["moves"].empty() && e["moves"][0].value("read_back", false);
    });
}

// Three polls: two samples and, between them, a reading across a restart.
bool TwoSamplesAndARestart(const std::vector<nlohmann::json>& ev) {
    int samples = 0, skipped = 0;
    for (const auto& e : ev) {
        samples += e["event"] == "sample";
        skipped += e["event"] == "no-sample" && e["reason"] == "agent restarted";
    }
    return samples == 2 && skipped == 1;
}

Rule At(uint8_t pdu, const char* oid, int occurrence, Action action, const std::string& command = {}) {
    Rule r;
    r.pdu = pdu;
    r.oid_prefix = oid ? oid : "";
    r.occurrence = occurrence;
    r.action = action;
    r.command = command;
    return r;
}

Rule Silent(uint8_t pdu, int occurrence, int datagrams) {
    Rule r = At(pdu, nullptr, occurrence, Action::Silence);
    r.count = datagrams;
    return r;
}

Rule Hold(uint8_t pdu, const char* oid, int occurrence, int ms) {
    Rule r = At(pdu, oid, occurrence, Action::HoldAndSignal);
    r.signal = SIGINT;
    r.hold_ms = ms;
    return r;
}

const std::vector<std::string> kActive = {"--mode", "active", "--step", "--polls", "2"};

// fault, when, expected text, event, status, hub state
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"new row never reads valid", false, kActive, {}, "fault delay-validation 100",
         "failed: The hub did not validate a new backplane connection",
         [](const auto& ev) {
             return HasEvent(ev, [](const nlohmann::json& e) {
                 return e["event"] == "moves" && e["code"] == 170 && e["moves"][0]["performed"] == false &&
                        e["moves"][0]["result"] == "failed";
             });
         },
         3, 'n'},
        {"agent silent during the move", false, {"--mode", "active", "--step", "--polls", "1"}, {Silent(kSet, 1, 2)},
         nullptr,
         "failed: Timeout moving agent \"lab\" ports (code 2); the port stayed on Eth-A",
         [](const auto& ev) { return MovedPort(ev, false); }, 3, 'o'},
        {"someone else reassigns a port during the move", true, kActive,
         {At(kSet, nullptr, 1, Action::Control, "move-mux 2 16 1")}, nullptr,
         "The connectivity of a MUXswitch has been changed by someone else",
         [](const auto& ev) {
             return HasEvent(ev, [](const nlohmann::json& e) {
                 return e["event"] == "moves" && e["code"] == 13 && e["retrieve"] == true;
             });
         },
         5, 'n'},
        {"answer to the create lost", false, kActive, {At(kSet, nullptr, 1, Action::DropAnswer)}, nullptr,
         "moved port 1.01 (Room 1) from Eth-A -> Eth-B, confirmed by reading back",
         [](const auto& ev) { return MovedPort(ev, true) && ConfirmedByReadingBack(ev); }, 0, 'n', true},
        {"answer to the switch lost", true, kActive, {At(kSet, nullptr, 2, Action::DropAnswer)}, nullptr,
         ", confirmed by reading back",
         [](const auto& ev) { return MovedPort(ev, true) && ConfirmedByReadingBack(ev); }, 0, 'n', true},
        // The hub acts on every try and every answer is lost: its rows,
        // read back, show the step taken, and the move is made.
        {"every answer to the create lost", false, kActive, {At(kSet, nullptr, 1, Action::DropAnswers)}, nullptr,
         "moved port 1.01 (Room 1) from Eth-A -> Eth-B, confirmed by reading back",
         [](const auto& ev) { return MovedPort(ev, true) && ConfirmedByReadingBack(ev); }, 0, 'n',
         true},
        {"every answer to the switch lost", true, kActive, {At(kSet, nullptr, 2, Action::DropAnswers)}, nullptr,
         ", confirmed by reading back",
         [](const auto& ev) { return MovedPort(ev, true) && ConfirmedByReadingBack(ev); }, 0, 'n',
         true},
        {"datagram from another address during the move", false, kActive, {At(kSet, nullptr, 1, Action::Stray)},
         nullptr, "moved port 1.01 (Room 1) from Eth-A -> Eth-B", [](const auto& ev) { return MovedPort(ev, true); },
         0, 'n'},
        {"Ctrl-C while the create's answer is late", false, {"--mode", "active", "--step"},
         {Hold(kSet, nullptr, 1, 300)}, nullptr, "moved port 1.01 (Room 1) from Eth-A -> Eth-B",
         [](const auto& ev) { return MovedPort(ev, true); }, 130, 'n'},
        {"error answer to a poll", false, {"--step", "--polls", "3"},
         {At(kGet, kCounters, 5, Action::Control, "fault error genErr 1")}, nullptr, "poll failed: Internal SNMP error",
         [](const auto& ev) {
             int samples = 0, failed = 0;
             for (const auto& e : ev) {
                 samples += e["event"] == "sample";
                 failed += e["event"] == "poll-failed" && e["code"] == 120;
             }
             return samples == 2 && failed == 1;
         },
         3, '-'},
        {"someone else changes the hub between polls", false, {"--step", "--polls", "3"},
         {At(kGet, kCounters, 5, Action::Control, "bump conn")}, nullptr,
         "poll failed: The connectivity of the hub has been changed by someone else",
         [](const auto& ev) {
             return HasEvent(ev, [](const nlohmann::json& e) {
                 return e["event"] == "poll-failed" && e["code"] == 12 && e["retrieve"] == true;
             });
         },
         5, '-'},
        {"modules changed, retrieved again", false, {"--step", "--polls", "3", "--reretrieve"},
         {At(kGet, kCounters, 5, Action::Control, "bump population")}, nullptr, "configuration retrieved again",
         [](const auto& ev) {
             int samples = 0;
             for (const auto& e : ev) samples += e["event"] == "sample";
             return samples == 2 && HasEvent(ev, [](const nlohmann::json& e) { return e["event"] == "retrieved"; });
         },
         3, '-'},
        // sysUpTime and counters begin again: that reading measures nothing.
        {"agent restarted between polls", false, {"--step", "--polls", "3"},
         {At(kGet, kCounters, 5, Action::Control, "restart traffic")}, nullptr,
         "no sample: An agent of the hub restarted since the previous reading",
         TwoSamplesAndARestart,
         0, '-'},
        // The whole hub starts over: its change counters (a module once
        // inserted counted before the session) go back to zero with the
        // counters of traffic. A restart, not modules changed.
        {"hub restarted between polls", false, {"--step", "--polls", "3"},
         {At(kGet, kCounters, 5, Action::Control, "restart")}, "bump population",
         "no sample: The hub restarted since the previous reading",
         TwoSamplesAndARestart,
         0, '-'},
        {"Ctrl-C while a poll waits", false, {"--step"}, {Hold(kGet, kCounters, 3, 3000)}, nullptr,
         "poll failed: Agent \"lab\" load retrieval halted by user (code 1)",
         [](const auto& ev) {
             return HasEvent(ev, [](const nlohmann::json& e) { return e["event"] == "poll-failed" && e["code"] == 1; });
         },
         130, '-'},
    };
    return cases;
}

class VxctlFaults : public ::testing::TestWithParam<size_t> {};

TEST_P(VxctlFaults, WhatIsReportedIsWhatHappened) {
    const Case& c = Cases()[GetParam()];
    {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (json ? " (--json)" : " (text)"));
            Session s(c.muxMove);
            ASSERT_TRUE(s.Ok());
            if (c.before) {
                ASSERT_EQ(s.relay->Control(c.before).rfind("ok", 0), 0u);
            }
            s.relay->SetRules(c.rules);
            std::vector<std::string> args = {"balance", "lab"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (json) args.push_back("--json");
            const Outcome r = s.Vxctl(args);
            EXPECT_EQ(s.relay->Fired(), static_cast<int>(c.rules.size()));
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            // An interrupt ends within one SNMP wait, not a minute later.
            if (c.status == 130) {
                EXPECT_LT(r.seconds, 30.0);
            }
            MoveSeen m;
            if (json) {
                std::vector<nlohmann::json> ev;
                ASSERT_NO_THROW(ev = Events(r.out)) << r.out;
                EXPECT_TRUE(c.events(ev)) << r.out;
                // Each sample printed is record n of the data file, with its time.
                for (const auto& e : ev) {
                    if (e["event"] != "sample") continue;
                    const auto record = s.Sample(e["sample"]);
                    ASSERT_TRUE(record.has_value()) << e["sample"];
                    EXPECT_EQ(IsoTime(record->time), e["time"]);
                }
                if (c.hub == '-') continue;
                ASSERT_TRUE(FirstMove(ev, &m)) << r.out;
            } else {
                EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out << r.err;
                // A failed poll is one line, never a sample printed again.
                EXPECT_LE(CountLines(r.out, "poll failed"), 1) << r.out;
                if (c.hub == '-') continue;
                std::smatch mm;
                ASSERT_TRUE(std::regex_search(r.out, mm, std::regex("moves of sample (\\d+) .*\n  .*port (\\d)\\.(\\d+)")))
                    << r.out;
                m.sample = std::stoul(mm[1]);
                m.slot = std::stoi(mm[2]);
                m.port = std::stoi(mm[3]);
                m.from = 2;
                m.to = 3;
            }
            // The hub, the data file and the history agree with what was said.
            const int where = s.HubSegment(m.slot, m.port);
            EXPECT_EQ(where, c.hub == 'n' ? 3 : 2);
            EXPECT_EQ(s.RowsUnderCreation(), 0);
            const auto sample = s.Sample(m.sample);
            ASSERT_TRUE(sample.has_value());
            EXPECT_EQ(sample->module[m.slot].port[m.port].curr_seg, where);
            // The history lists the move as it turned out: a made move's row
            // holds the six columns, any other names its outcome after them.
            const std::vector<std::string> row = s.HistoryRow(m.slot, m.sample);
            ASSERT_GE(row.size(), 6u) << s.History();
            const bool made = c.status == 0 || c.status == 130;
            if (made && c.readBack) {
                ASSERT_EQ(row.size(), 7u) << s.History();
                EXPECT_EQ(row[6], "performed, confirmed by reading back");
            } else if (made) {
                EXPECT_EQ(row.size(), 6u) << s.History();
            } else {
                ASSERT_EQ(row.size(), 7u) << s.History();
                EXPECT_EQ(row[6].rfind("failed (code", 0), 0u) << row[6];
                EXPECT_NE(row[6].find(c.hub == 'n' ? "the port is on Eth-B" : "the port stayed on Eth-A"),
                          std::string::npos)
                    << row[6];
            }
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<size_t>& info) {
    std::string name;
    for (const char* p = Cases()[info.param].name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, VxctlFaults, ::testing::Range<size_t>(0, Cases().size()), CaseName);

// Ctrl-C just as the hub falls silent in the middle of a move (its switch
// never arrives): the move is never left halfway, which took up to three
// time-outs of every try in silence. vxctl says at once, before the first
// time-out, that it finishes the move first and how long that can take
// (1 s time-out, 2 tries: 6 s).
TEST(VxctlInterruptedMove, SaysAtOnceThatTheMoveIsFinishedFirst) {
    Session s(true);
    ASSERT_TRUE(s.Ok());
    Rule silent = Silent(kSet, 2, 0);
    silent.signal = SIGINT;
    s.relay->SetRules({silent});
    const Outcome r = s.Vxctl({"balance", "lab", "--mode", "active", "--step"});
    EXPECT_EQ(r.status, 130) << r.err;
    const size_t said = r.err.find("the move in progress is being finished first; at most 6 s");
    ASSERT_NE(said, std::string::npos) << r.err;
    const size_t timeout = r.err.find("time-out waiting for the agent");
    EXPECT_TRUE(timeout == std::string::npos || said < timeout) << r.err;
}

// A sample measured over a few hundredths of a second of the agent's time
// shows noise: it is recorded and shown, marked, and moves nothing.
TEST(VxctlShortSample, IsShownMarkedAndMovesNothing) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        Session s(false);
        ASSERT_TRUE(s.Ok());
        s.relay->SetAdvance(3);
        std::vector<std::string> args = {"balance", "lab", "--mode", "active", "--step", "--polls", "2"};
        if (json) args.push_back("--json");
        const Outcome r = s.Vxctl(args);
        EXPECT_EQ(r.status, 0) << r.err;
        if (json) {
            int shortOnes = 0;
            for (const auto& e : Events(r.out)) {
                EXPECT_NE(e["event"], "moves");
                shortOnes += e["event"] == "sample" && e["too_short"] == true && e["moves"].empty();
            }
            EXPECT_EQ(shortOnes, 2) << r.out;
        } else {
            EXPECT_EQ(CountLines(r.out, "  too short to judge"), 2) << r.out;
            EXPECT_EQ(r.out.find("moved port"), std::string::npos) << r.out;
        }
        EXPECT_EQ(s.HubSegment(1, 1), 2);
    }
}

}  // namespace
