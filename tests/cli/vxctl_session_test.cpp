// vxctl's agent and session commands, run as the operator runs them in a
// fresh working directory, against the simulated hub.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/records.h"
#include "support/clear_of_midnight.h"
#include "support/read_file.h"
#ifdef HUBSIM_EXE
#include "hubsim/hubsim_process.h"
#endif

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class VxctlSession : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxctl_session_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        itsDir = tmpl;
        fs::create_directory(itsDir + "/log");
    }
    void TearDown() override { fs::remove_all(itsDir); }

    // `in`: a subdirectory of the test's directory to run in.
    Outcome Vxctl(const std::string& args, const std::string& env = "", const std::string& in = "") {
        if (args.rfind("balance", 0) == 0) KeepClearOfMidnight(30);
        const std::string out = itsDir + "/.out", err = itsDir + "/.err";
        const std::string cmd = "cd '" + itsDir + "/" + in + "' && VX_LOG_DIRECTORY= " + env + " " VXCTL_PATH " " + args +
                                " </dev/null >'" + out + "' 2>'" + err + "'";
        const int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(out), ReadFile(err)};
    }
    std::vector<std::string> Files(const std::string& ext) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(itsDir))
            if (e.path().extension() == ext) names.push_back(e.path().filename().string());
        return names;
    }

    std::string itsDir;
};

TEST_F(VxctlSession, AddBalanceExportPlayAndMoves) {
    Outcome r = Vxctl("agents add demo --ip 1.1.1.1 --all");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Vxctl("agents list");
    EXPECT_NE(r.out.find("demo\t1.1.1.1"), std::string::npos);

    r = Vxctl("balance demo --mode active --step --polls 4 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int samples = 0, moved = 0;
    while (std::getline(lines, line)) {
        const auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["agent"], "demo");
        // ISO 8601 with the UTC offset: 2026-12-12T14:09:38+00:00
        EXPECT_EQ(j["time"].get<std::string>().size(), 25u);
        if (j["event"] == "sample") ++samples;
        if (j["event"] == "moves") moved += static_cast<int>(j["moves"].size());
    }
    EXPECT_EQ(samples, 4);
    EXPECT_GT(moved, 0) << "the sample hub recommends from its second reading on";

    const auto dat = Files(".dat");
    ASSERT_EQ(dat.size(), 1u);
    EXPECT_EQ(fs::file_size(itsDir + "/" + dat[0]), 38704u + 4 * 2512u);
    ASSERT_EQ(Files(".mov").size(), 1u);
    r = Vxctl("moves '" + Files(".mov")[0] + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Date/Time\t\tSlot\tPort\tFrom Segment\tTo Segment\tSample Number\n", 0), 0u);

    r = Vxctl("export '" + dat[0] + "' out.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = ReadFile(itsDir + "/out.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);

    r = Vxctl("play '" + dat[0] + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("4 samples"), std::string::npos);
}

// A stored sample holds a made move with its new segment current and the
// old one in the new-segment field: playback says "moved" in the direction
// the history gives. In a file made at a daily split the samples copied
// from memory may hold either a made move or a passive recommendation.
TEST_F(VxctlSession, PlaybackShowsMadeMovesTheWayTheyWent) {
    ASSERT_EQ(Vxctl("agents add demo --ip 1.1.1.1 --all").status, 0);
    ASSERT_EQ(Vxctl("balance demo --mode active --step --polls 4").status, 0);
    ASSERT_EQ(Files(".dat").size(), 1u);
    const std::string dat = Files(".dat")[0];
    // History rows: time, slot, port name, from, to, sample.
    std::istringstream history(ReadFile(itsDir + "/" + Files(".mov")[0]));
    std::string line;
    std::vector<std::string> moves;
    while (std::getline(history, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(line.substr(start, tab - start));
        if (f.size() == 6 && f[0] != "Date/Time") moves.push_back(f[3] + " -> " + f[4]);
    }
    ASSERT_FALSE(moves.empty());

    Outcome r = Vxctl("play '" + dat + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& m : moves) EXPECT_NE(r.out.find(") from " + m + "\n"), std::string::npos) << m << r.out;
    EXPECT_NE(r.out.find("  moved port "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("  move port "), std::string::npos) << r.out;

    // The same samples under a name that says the file was made after them.
    fs::copy_file(itsDir + "/" + dat, itsDir + "/demo 20991231_235959.dat");
    r = Vxctl("play 'demo 20991231_235959.dat'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  recommended or moved port "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("  moved port "), std::string::npos) << r.out;
}

// In confirm mode on a terminal, a question that timed out is withdrawn:
// the answer typed to the next question answers that one.
TEST_F(VxctlSession, ConfirmOnATerminalTakesTheAnswerToTheQuestionAsked) {
    ASSERT_EQ(Vxctl("agents add demo --ip 1.1.1.1 --all").status, 0);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    const std::string out = itsDir + "/.out", err = itsDir + "/.err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::chdir(itsDir.c_str()) != 0) ::_exit(126);
        ::setenv("VX_LOG_DIRECTORY", "", 1);
        const int in = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execl(VXCTL_PATH, VXCTL_PATH, "balance", "demo", "--mode", "confirm", "--interval", "1", "--polls", "8",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The first question goes unanswered until the next poll withdraws it;
    // the second is answered.
    const auto questions = [&] {
        const std::string e = ReadFile(err);
        size_t n = 0;
        for (size_t at = e.find("Move ports?"); at != std::string::npos; at = e.find("Move ports?", at + 1)) ++n;
        return n;
    };
    bool asked = false;
    for (int i = 0; i < 600 && !asked; ++i) {
        asked = questions() >= 2;
        if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(asked) << ReadFile(err);
    ASSERT_EQ(::write(master, "y\n", 2), 2);
    int st = 0;
    for (int i = 0; i < 600 && ::waitpid(pid, &st, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (::kill(pid, 0) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
    }
    ::close(master);
    const std::string text = ReadFile(out);
    EXPECT_NE(text.find("rejected by time-out"), std::string::npos) << text;
    const size_t timedOut = text.find("rejected by time-out");
    EXPECT_NE(text.find("  moved port ", timedOut == std::string::npos ? 0 : timedOut), std::string::npos) << text;
}

TEST_F(VxctlSession, BadInputIsRefusedWithItsMessage) {
    ASSERT_EQ(Vxctl("agents add demo --ip 1.1.1.1").status, 0);
    std::ofstream(itsDir + "/corrupt.dat") << "not a data file";
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"balance nobody", 1, "no agent named \"nobody\""},
        {"agents add other --ip 1.2.3", 1, "Invalid IP address"},
        {"agents add other --ip 10.1.2.300", 1, "Invalid IP address"},
        {"agents add demo --ip 1.1.1.2", 1, "That name is already in use."},
        {"agents add a/b --ip 1.1.1.2", 1, "That name is not a valid name."},
        {"agents show nobody", 1, "no agent named \"nobody\""},
        {"agents edit demo --port-high 5 --port-low 9", 1, "Port low load must be less than port high load"},
        // Moves would make the balance worse: refused like the port loads.
        {"agents edit demo --seg-high 40 --seg-low 60", 1, "Segment low load must be less than segment high load"},
        {"agents edit demo --seg-high 40 --seg-low 40", 1, "Segment low load must be less than segment high load"},
        {"play corrupt.dat", 1, "The data file is corrupt."},
        {"play missing.dat", 1, "missing.dat"},
        {"export corrupt.dat out.csv", 1, "The data file is corrupt."},
        {"balance demo --mode sideways", 1, "sideways"},
        // The simulated hub offers segments 1 to 10; 15 and 19 it shows
        // without offering them. Choosing them is refused, naming each.
        {"agents edit demo --segments 1,2,3,4,5,6,7,8,9,10,15,19", 1,
         "Not offered for balancing by the hub: Segment 15, Segment 19; nothing was changed"},
        {"agents add other --ip 1.1.1.1 --segments 2,19", 1, "Not offered for balancing by the hub: Segment 19;"},
        {"agents edit demo --segments 2,12", 1, "Not offered for balancing by the hub: Segment 12;"},
    };
    const std::string agents = ReadFile(itsDir + "/Agents.cfg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = Vxctl(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Whatever was refused changed nothing.
    EXPECT_EQ(ReadFile(itsDir + "/Agents.cfg"), agents);
    EXPECT_FALSE(fs::exists(itsDir + "/out.csv"));
}

// Every subcommand given hostile arguments: one line on stderr, status 1,
// nothing on stdout, and nothing sent anywhere. Each row once ended
// otherwise: an abort on an uncaught exception (134), a request sent to
// 1.1.1.1:161 with the community, a range run on from the simulated block
// onto real addresses, a community cut to 32 characters and saved, a
// directory "imported" with status 0. Run in a network namespace of its
// own, under strace when there is one: an address in a send or a connect
// is a failure.
TEST_F(VxctlSession, HostileArgumentsAreOneLineAndNothingIsSent) {
    std::string jail;
    for (const char* u : {"unshare -n", "unshare -rn"})
        if (std::system((std::string(u) + " true >/dev/null 2>&1").c_str()) == 0) {
            jail = u;
            break;
        }
    if (jail.empty()) GTEST_SKIP() << "no network namespace can be made here";
    const bool traced = std::system("strace -V >/dev/null 2>&1") == 0;
    ASSERT_EQ(Vxctl("agents add demo --ip 1.1.1.1").status, 0);
    fs::create_directory(itsDir + "/adir");
    const std::string c33(33, 'c');
    struct Case {
        std::string args;
        std::string err;  // the one line, without "vxctl: " and its end
    } cases[] = {
        {"status --url ftp://x", "--url ftp://x: only http:// URLs are served by vxd (http://HOST:PORT, e.g. "
                                 "http://127.0.0.1:9731)"},
        {"status --url http://127.0.0.1:99999999999", "--url http://127.0.0.1:99999999999: the port is a number "
                                                      "from 1 to 65535 (http://HOST:PORT, e.g. http://127.0.0.1:9731)"},
        {"status --url 'http://[::1'", "--url http://[::1: an IPv6 address without its ']' (http://HOST:PORT, e.g. "
                                       "http://127.0.0.1:9731)"},
        {"status --url http://vxd.example/a?b", "--url http://vxd.example/a?b: the path holds a character URLs "
                                                "escape (http://HOST:PORT, e.g. http://127.0.0.1:9731)"},
        {"get 1.1.1.1 sysUpTime.0", "1.1.1.1 is the built-in simulated hub, which takes no SNMP requests: nothing "
                                    "was sent (vxctl agents add NAME --ip 1.1.1.1 and vxctl balance NAME use it)"},
        {"next -c private 1.2.3.4:1161 sysUpTime.0",
         "1.2.3.4 is the built-in simulated hub, which takes no SNMP requests: nothing was sent (vxctl agents add "
         "NAME --ip 1.2.3.4 and vxctl balance NAME use it)"},
        {"walk udp:1.1.1.1 system", "1.1.1.1 is the built-in simulated hub, which takes no SNMP requests: nothing "
                                    "was sent (vxctl agents add NAME --ip 1.1.1.1 and vxctl balance NAME use it)"},
        {"set 1.1.1.1 sysContact.0=s:x", "1.1.1.1 is the built-in simulated hub, which takes no SNMP requests: "
                                         "nothing was sent (vxctl agents add NAME --ip 1.1.1.1 and vxctl balance "
                                         "NAME use it)"},
        {"get 127.0.0.1 1.3.99999999999999999999", "1.3.99999999999999999999: a term above 65535"},
        {"agents add-range sim --from 1.255.255.254 --count 4",
         "the range runs from 1.255.255.254 to 2.0.0.1, across the edge of 1.x.x.x (the simulated hub) and real "
         "addresses"},
        {"agents add-range real --from 0.255.255.255 --count 2",
         "the range runs from 0.255.255.255 to 1.0.0.0, across the edge of 1.x.x.x (the simulated hub) and real "
         "addresses"},
        {"agents add other --ip 1.1.1.2 --community " + c33,
         "--community: a community has at most 32 characters (this one has 33)"},
        {"agents edit demo --community " + c33, "--community: a community has at most 32 characters (this one has 33)"},
        {"agents import adir", "adir is a directory, not a CSV file"},
        {"agents retrieve '\x1b]0;owned\x07'", "no agent named \"\\x1b]0;owned\\x07\""},
    };
    const std::string trace = itsDir + "/.trace";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = Vxctl(c.args, "TMPDIR='" + itsDir + "' " + jail);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "vxctl: " + c.err + "\n");
        if (!traced) continue;
        // Again under strace, which the leak checker of a sanitizer build
        // cannot run under: the run above had it.
        fs::remove(trace);
        Vxctl(c.args, "TMPDIR='" + itsDir + "' ASAN_OPTIONS=detect_leaks=0 " + jail + " strace -f -qq -o '" + trace +
                          "' -e trace=connect,sendto,sendmsg,sendmmsg");
        ASSERT_TRUE(fs::exists(trace)) << "strace did not run";
        const std::string calls = ReadFile(trace);
        EXPECT_EQ(calls.find("sin_addr"), std::string::npos) << calls;
        EXPECT_EQ(calls.find("sin6_addr"), std::string::npos) << calls;
    }
    // Refused whole: the agent keeps its community, no agent was added.
    const Outcome list = Vxctl("agents list");
    EXPECT_NE(list.out.find("community vemtak\t"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("other"), std::string::npos) << list.out;
}

// A command that changes nothing leaves no master log behind (every run
// once added one, even `agents list`); --log asks for one. A command that
// changes something keeps its log.
TEST_F(VxctlSession, OnlyCommandsThatChangeSomethingLeaveAMasterLog) {
    ASSERT_EQ(Vxctl("agents add demo --ip 1.1.1.1 --all").status, 0);
    ASSERT_EQ(Vxctl("balance demo --mode active --step --polls 2").status, 0);
    ASSERT_EQ(Files(".dat").size(), 1u);
    ASSERT_EQ(Files(".mov").size(), 1u);
    const std::string dat = "'" + Files(".dat")[0] + "'", mov = "'" + Files(".mov")[0] + "'";
    const auto masterLogs = [&] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(itsDir + "/log"))
            n += e.path().filename().string().rfind("Master", 0) == 0;
        return n;
    };
    const size_t before = masterLogs();
    EXPECT_GE(before, 2u);
    const std::vector<std::string> readers = {"agents list", "agents show demo", "play " + dat,
                                              "export " + dat + " out.csv", "moves " + mov};
    for (const std::string& args : readers) {
        SCOPED_TRACE(args);
        EXPECT_EQ(Vxctl(args).status, 0);
        EXPECT_EQ(masterLogs(), before);
    }
    EXPECT_EQ(Vxctl("agents list --log").status, 0);
    EXPECT_EQ(masterLogs(), before + 1);
}

// A new agent starts with nothing taking part, as the desktop program's Add
// does: `balance --mode active` on it must not move a port anywhere.
TEST_F(VxctlSession, AddStartsWithNothingTakingPart) {
    Outcome r = Vxctl("agents add demo --ip 1.1.1.1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("nothing takes part yet: choose with `vxctl agents edit demo"), std::string::npos) << r.out;
    r = Vxctl("agents show demo");
    ASSERT_EQ(r.status, 0) << r.err;
    // Only what the hub has: no rows for absent segments ("0?").
    EXPECT_EQ(r.out.find("0?"), std::string::npos) << r.out;
    // The simulated hub does not offer segment 15 for balancing: stored as
    // such, it can never be chosen to take part.
    EXPECT_NE(r.out.find("segment 15 Segment 15               unsup"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("segment 11"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("segment  2 Segment 2                ok"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("slot 5 MUXswitch 470TP          excl"), std::string::npos) << r.out;
    r = Vxctl("balance demo --mode active --step --polls 1");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("No segments selected for demo."), std::string::npos) << r.err;
    EXPECT_TRUE(Files(".mov").empty());

    r = Vxctl("agents add chosen --ip 1.1.1.1 --segments 2,3 --slots 5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("nothing takes part"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("segment  2 Segment 2                ok"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("segment  4 Segment 4                excl"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("slot 1 MUXswitch 470CP          excl"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("slot 5 MUXswitch 470TP          ok"), std::string::npos) << r.out;
}

// A name from the agents file or a data file holding terminal control
// sequences is printed escaped: it must not clear or retitle the screen.
TEST_F(VxctlSession, NamesFromFilesArePrintedEscaped) {
    ASSERT_EQ(Vxctl("agents add demo --ip 1.1.1.1 --all").status, 0);
    const char hostile[] = "\x1b[2J\x1b]0;owned\x07";
    const char shown[] = "\\x1b[2J\\x1b]0;owned\\x07";
    // A segment's name in the stored record, then in a data file's session.
    const auto segment_name = [](int seg) {
        return offsetof(Session_Data, seg) + seg * sizeof(Hub_Segment) + offsetof(Hub_Segment, name);
    };
    {
        std::fstream f(itsDir + "/Agents.cfg", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(256 + offsetof(Agent_Config, config) + segment_name(2)));
        f.write(hostile, sizeof hostile);
    }
    Outcome r = Vxctl("agents show demo");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_NE(r.out.find(std::string("segment  2 ") + shown), std::string::npos) << r.out;

    ASSERT_EQ(Vxctl("balance demo --step --polls 1").status, 0);
    const auto dat = Files(".dat");
    ASSERT_EQ(dat.size(), 1u);
    {
        // Segment 2 no longer matches the hub's by name and took no part:
        // segment 3's name is the one printed.
        std::fstream f(itsDir + "/" + dat[0], std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(segment_name(3)));
        f.write(hostile, sizeof hostile);
    }
    r = Vxctl("play '" + dat[0] + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;

    // A move history is text anyone who can write the directory can craft:
    // it was printed raw. The tabs between its columns stay tabs.
    std::ofstream(itsDir + "/crafted.mov", std::ios::binary)
        << "Date/Time\t\tSlot\tPort\n" << hostile << "\t5\t\x9b" "31m\r\n";
    r = Vxctl("moves crafted.mov");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("Date/Time\t\tSlot\tPort\n") + shown + "\t5\t\\x9b31m\n");
}

#ifdef HUBSIM_EXE
// Over real SNMP: the retrieval's switch ports, module agents and the
// segments each port can reach are all shown.
TEST_F(VxctlSession, ShowListsWhatTheRetrievalFound) {
    hubsim_test::Hubsim_Process hub;
    ASSERT_TRUE(hub.start({"--scenario", hubsim_test::scenario_path("full")})) << hub.error();
    const Outcome r = Vxctl("agents add lab --ip 127.0.0.1 --community public", "VX_SNMP_PORT=" + std::to_string(hub.port()));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"  segment  1 Thinwire                 excl\n", "  slot 6 QXswitch 470EA           swtch  agent 127.0.0.2 community qx-public\n",
                             "    port  2 QX Ethernet port 2       swtch\n", "    port  1 Bank 1 A / Bank 1 B      ok    segments 2,4\n",
                             "    port  1 Office 1                 ok    segments 2-5\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

// The data file is named when the session ends and only if it was made: a
// session whose hub never answered writes none and says so.
TEST_F(VxctlSession, DataFileIsNamedOnlyWhenItWasWritten) {
    hubsim_test::Hubsim_Process hub;
    ASSERT_TRUE(hub.start({"--scenario", "small"})) << hub.error();
    const std::string env = "VX_SNMP_PORT=" + std::to_string(hub.port());
    ASSERT_EQ(Vxctl("agents add lab --ip 127.0.0.1 --community public --all --timeout 1 --retries 1", env).status, 0);

    ASSERT_EQ(hub.control("fault timeout").rfind("ok", 0), 0u);
    Outcome r = Vxctl("balance lab --step --polls 1", env);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("data file: none written\n"), std::string::npos) << r.err;
    EXPECT_TRUE(Files(".dat").empty());

    ASSERT_EQ(hub.control("clear all").rfind("ok", 0), 0u);
    r = Vxctl("balance lab --step --polls 1", env);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Files(".dat").size(), 1u);
    EXPECT_NE(r.err.find("data file: " + Files(".dat")[0] + "\n"), std::string::npos) << r.err;
}
#endif

// What a neighbour sharing the working directory can leave there: a link
// out of it (ln -s ../v/notes.txt Agents.cfg once made `agents add` rewrite
// notes.txt), a link to a device (Agents.cfg -> /dev/null became a regular
// file), a device as an export target (`export ... /dev/full` said "2
// samples written"). Devices are made with mknod beside the directory.
TEST_F(VxctlSession, NothingIsWrittenThroughALinkOutOrOverADevice) {
    if (::geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    fs::create_directory(itsDir + "/w");
    fs::create_directory(itsDir + "/v");
    std::ofstream(itsDir + "/v/notes.txt") << "notes\n";
    ASSERT_EQ(::mknod((itsDir + "/v/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(::mknod((itsDir + "/w/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ASSERT_EQ(Vxctl("agents add demo --ip 1.1.1.1 --all", "", "w").status, 0);
    ASSERT_EQ(Vxctl("balance demo --mode passive --step --polls 2 --quiet", "", "w").status, 0);
    std::string dat;
    for (const auto& e : fs::directory_iterator(itsDir + "/w"))
        if (e.path().extension() == ".dat") dat = e.path().filename().string();
    ASSERT_FALSE(dat.empty());
    const char* const refused = "a symbolic link that belongs to another user or leads out of its directory";

    struct Case {
        const char* what;
        const char* link;    // w/<link.first> -> <link.second>, made first
        const char* target;
        std::string args;
        int status;
        const char* err;     // in stderr
        const char* out;     // stdout starts with it
    } cases[] = {
        {"export to a full device", nullptr, nullptr, "export '" + dat + "' full", 4,
         "Cannot write \"full\": No space left on device", ""},
        {"export on standard output", nullptr, nullptr, "export '" + dat + "' -", 0, "2 samples written to -",
         "Timestamp,S1P1,"},
        {"export through a link out", "out.csv", "../v/out.csv", "export '" + dat + "' out.csv", 4, refused, ""},
        {"agents file linked out", "Agents.cfg", "../v/notes.txt", "agents add a --ip 1.1.1.2", 4, refused, ""},
        {"agents file linked to a device", "Agents.cfg", "../v/null", "agents add a --ip 1.1.1.2", 4, refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.link) {
            fs::remove(itsDir + "/w/" + c.link);
            fs::create_symlink(c.target, itsDir + "/w/" + c.link);
        }
        const Outcome r = Vxctl(c.args, "", "w");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("samples written"), std::string::npos) << r.out;
        if (c.status == 0) {
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);  // the header and 2 samples
        }
    }
    EXPECT_EQ(ReadFile(itsDir + "/v/notes.txt"), "notes\n");
    EXPECT_FALSE(fs::exists(itsDir + "/v/out.csv"));
    for (const char* device : {"/v/null", "/w/full"}) {
        struct stat st {};
        ASSERT_EQ(::stat((itsDir + device).c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
    }
}

// The service's directory is setgid, its group the service's: root running
// vxctl there once left Agents.cfg root:root 0600, which the service could
// not read. Files made there are the group's (0660), and a file replaced
// keeps its owner, group and mode.
TEST_F(VxctlSession, RootKeepsTheServicesFilesTheServices) {
    if (::geteuid() != 0) GTEST_SKIP() << "chown needs root";
    const std::string dir = itsDir + "/w";
    fs::create_directory(dir);
    ASSERT_EQ(::chown(dir.c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 02770), 0);
    ASSERT_EQ(Vxctl("agents add demo --ip 1.1.1.1 --all", "", "w").status, 0);
    ASSERT_EQ(::chown((dir + "/Agents.cfg").c_str(), 4242, 4242), 0);
    ASSERT_EQ(Vxctl("agents edit demo --poll 30", "", "w").status, 0);
    ASSERT_EQ(Vxctl("balance demo --mode active --step --polls 2 --quiet", "", "w").status, 0);
    int seen = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        SCOPED_TRACE(e.path().filename().string());
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(st.st_gid, 4242u);
        if (e.path().filename() == "Agents.cfg") {
            EXPECT_EQ(st.st_uid, 4242u);
        }
        ++seen;
    }
    EXPECT_GE(seen, 4);  // Agents.cfg, the data file, its history and log
}

}  // namespace
