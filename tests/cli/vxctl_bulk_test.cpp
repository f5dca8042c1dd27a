// vxctl agents add-range and import, run as an operator runs them in a
// fresh working directory, against vx-hubsim serving one chassis per agent.
// The retrievals run side by side on workers: this suite is also run built
// with ThreadSanitizer, where any report fails vxctl's exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cli/command_dir.h"
#include "hubsim/hubsim_process.h"

namespace fs = std::filesystem;

namespace {

class VxctlBulk : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(itsDir.Path() + "/log");
        ASSERT_TRUE(itsHub.start({"--scenario", hubsim_test::scenario_path("full"), "--chassis", "20"}, false))
            << itsHub.error();
    }

    // vxctl in the directory, against the emulator; `exec`, so that a run in
    // the background is the vxctl process itself.
    std::string Command(const std::string& args) const {
        return "exec env -C '" + itsDir.Path() + "' VX_LOG_DIRECTORY= VX_SNMP_PORT=" +
               std::to_string(itsHub.port()) + " " VXCTL_PATH " " + args;
    }
    Outcome Vxctl(const std::string& args) { return itsDir.Run(Command(args)); }
    void Control(const std::string& command) {
        ASSERT_EQ(itsHub.control(command).rfind("ok", 0), 0u) << command;
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    CommandDir itsDir;
    hubsim_test::Hubsim_Process itsHub;
};

TEST_F(VxctlBulk, AddRangeRetrievesEachChassisAndCanBeRunAgain) {
    // Chassis 7 answers every request with an error.
    Control("chassis 7 fault error genErr");
    Outcome r = Vxctl("agents add-range lab --from 127.1.0.1 --count 20 --community public --jobs 8 --all");
    EXPECT_EQ(r.status, 3) << r.err;  // the status of the one failure: an error answer
    EXPECT_EQ(Count(r.out, "added lab-"), 19u) << r.out;
    EXPECT_NE(r.err.find("vxctl: failed lab-0007 127.1.0.7: "), std::string::npos) << r.err;
    EXPECT_EQ(Count(r.err, "failed"), 1u) << r.err;
    // Nothing of these retrievals is in a log file to refer to.
    EXPECT_EQ(r.err.find("refer to log file"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("19 added, 0 already in the list, 1 failed\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;

    // In range order, each with what its own chassis told.
    r = Vxctl("agents list");
    EXPECT_EQ(r.out.find("lab-0001\t127.1.0.1\tcommunity public"), 0u) << r.out;
    EXPECT_LT(r.out.find("lab-0019\t127.1.0.19"), r.out.find("lab-0020\t127.1.0.20"));
    EXPECT_EQ(r.out.find("lab-0007"), std::string::npos);
    r = Vxctl("agents show lab-0020");
    EXPECT_NE(r.out.find("agent 127.2.0.20 community qx-public"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  segment  2 Eth-A                    ok"), std::string::npos) << r.out;

    // Run again once the chassis answers: only the missing agent is retrieved.
    Control("clear");
    r = Vxctl("agents add-range lab --from 127.1.0.1 --count 20 --community public --jobs 8");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, "kept lab-"), 19u) << r.out;
    EXPECT_NE(r.out.find("added lab-0007 127.1.0.7\n"), std::string::npos) << r.out;
    EXPECT_EQ(Count(Vxctl("agents list").out, "\n"), 20u);
}

TEST_F(VxctlBulk, ImportAddsTheGoodRowsAndNamesTheBadOnes) {
    ASSERT_EQ(Vxctl("agents add old --ip 127.1.0.20 --community public").status, 0);
    std::ofstream(itsDir.Path() + "/site.csv") << "name,address,community,timeout,retries\n"
                                           "# the first floor\n"
                                           "\"hub, east\",127.1.0.1,public\n"
                                           "west,127.1.0.2,public,2\n"
                                           "north,127.1.0.3\n"
                                           "south,127.1.0.4,public,99\n"
                                           "west,127.1.0.5,public\n"
                                           "old,127.1.0.6,public\n"
                                           "\"up\"x,127.1.0.7,public\n"
                                           "\n"
                                           "roof,127.1.0.8,public,,1\r\n";
    const Outcome r = Vxctl("agents import site.csv --jobs 4");
    EXPECT_EQ(r.status, 1) << r.err;  // the first failure is a bad row
    EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
    for (const char* line : {
             "vxctl: failed site.csv:5: expected name,address,community[,timeout[,retries]], found 2 fields\n",
             "vxctl: failed site.csv:6 south 127.1.0.4: the timeout must be 1 to 20 seconds, not \"99\"\n",
             "vxctl: failed site.csv:7 west 127.1.0.5: the name comes twice in this batch\n",
             "vxctl: failed site.csv:8 old 127.1.0.6: the name is already in use, by the agent at 127.1.0.20\n",
             "vxctl: failed site.csv:9: text after a closing quote\n",
         })
        EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
    for (const char* line : {"added site.csv:3 hub, east 127.1.0.1\n", "added site.csv:4 west 127.1.0.2\n",
                             "added site.csv:11 roof 127.1.0.8\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    const std::string list = Vxctl("agents list").out;
    EXPECT_NE(list.find("hub, east\t127.1.0.1\tcommunity public\ttimeout 5s\tretries 3\n"), std::string::npos) << list;
    EXPECT_NE(list.find("west\t127.1.0.2\tcommunity public\ttimeout 2s\tretries 3\n"), std::string::npos) << list;
    EXPECT_NE(list.find("roof\t127.1.0.8\tcommunity public\ttimeout 5s\tretries 1\n"), std::string::npos) << list;
    EXPECT_EQ(Count(list, "\n"), 4u) << list;
}

// Ctrl-C: nothing more starts, the retrievals in flight are cancelled, and
// what was retrieved is written.
TEST_F(VxctlBulk, InterruptKeepsTheAgentsRetrievedSoFar) {
    for (int k = 3; k <= 8; ++k) Control("chassis " + std::to_string(k) + " fault timeout");
    const std::string cmd = itsDir.Shell(
        Command("agents add-range lab --from 127.1.0.1 --count 8 --community public --jobs 4 --timeout 2 --retries 5"));
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Chassis 1 and 2 answer at once; the next four then wait in vain.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count(ReadFile(itsDir.Out()), "added") < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGINT);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    const Outcome r = itsDir.Finished(st);
    EXPECT_EQ(r.status, 130) << r.out << r.err;
    EXPECT_NE(r.out.find("2 added, 0 already in the list, 0 failed, 4 cancelled, 2 not tried\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
    const std::string list = Vxctl("agents list").out;
    EXPECT_EQ(list.find("lab-0001\t127.1.0.1"), 0u) << list;
    EXPECT_NE(list.find("lab-0002\t127.1.0.2"), std::string::npos) << list;
    EXPECT_EQ(Count(list, "\n"), 2u) << list;
}

TEST_F(VxctlBulk, ARangeThatCannotBeMadeSendsNothing) {
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"add-range lab --from 127.1.0 --count 2", "--from is not an address: 127.1.0"},
        {"add-range lab --from 255.255.255.250 --count 10", "the range runs past 255.255.255.255"},
        {"add-range a-name-of-twenty-eight-chars --from 127.1.0.1 --count 2",
         "the names a-name-of-twenty-eight-chars-NNNN would be longer than 32 characters"},
        {"add-range lab --from 127.1.0.1 --count 0", "--count"},
        {"import missing.csv", "cannot read missing.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = Vxctl(std::string("agents ") + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_NE(itsHub.control("status").find("requests 0,"), std::string::npos);
}

}  // namespace
