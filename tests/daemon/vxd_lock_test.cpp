// One manager per hub, tried as a site meets it: two vxctl on one agent,
// vxctl beside vxd, two vxd on one directory, twenty agents added at once.
// Real processes in a directory of their own, simulated hubs ("1." agents)
// and HTTP on loopback; a holder killed with SIGKILL frees its agent at
// once.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vxd_process.h"

namespace fs = std::filesystem;
using namespace vxd_test;

namespace {

// A program that holds an agent while the test looks: vxctl balance or vxd.
class Holder {
public:
    enum Kind { Balance, Daemon };
    Holder(const WorkDir& dir, Kind kind) : itsDir(dir), itsKind(kind) {}
    ~Holder() { Kill(); }

    // Starts it and waits until it holds agent `agent`'s lock.
    bool Start(const std::string& agent) {
        if (itsKind == Daemon) {
            if (!itsVxd.Start(itsDir, {})) return false;
            itsPid = itsVxd.Pid();
        } else {
            itsPid = Spawn(VXCTL_PATH, {"balance", agent, "--mode", "active", "--interval", "1", "--quiet"},
                           itsDir.Path(), itsDir.env, itsDir.Path() + "/holder.out", itsDir.Path() + "/holder.err");
        }
        const std::string lock = itsDir.Path() + "/." + agent + ".lock";
        return WaitFor([&] { return ReadFileText(lock).find("pid=" + std::to_string(itsPid) + "\n") != std::string::npos; },
                       std::chrono::seconds(30));
    }
    // SIGKILL: the kernel frees what it held.
    void Kill() {
        if (itsPid <= 0) return;
        ::kill(itsPid, SIGKILL);
        if (itsKind == Daemon) itsVxd.Wait();
        else WaitPid(itsPid, std::chrono::seconds(30));
        itsPid = -1;
    }
    pid_t Pid() const { return itsPid; }
    int Port() const { return itsVxd.Port(); }

private:
    const WorkDir& itsDir;
    Kind itsKind;
    Vxd itsVxd;
    pid_t itsPid = -1;
};

class Lock : public ::testing::Test {
protected:
    void SetUp() override {
        const Finished f = dir.Vxctl({"agents", "add", "lab", "--ip", "1.1.1.1", "--all"});
        ASSERT_EQ(f.status, 0) << f.err;
        ASSERT_EQ(dir.Vxctl({"agents", "edit", "lab", "--poll", "1"}).status, 0);
    }
    WorkDir dir;
};

nlohmann::json AgentState(int port, const std::string& name) {
    const auto j = nlohmann::json::parse(HttpGet(port, "/api/v1/agents"), nullptr, false);
    if (j.is_discarded()) return nullptr;
    for (const auto& a : j["agents"])
        if (a["name"] == name) return a;
    return nullptr;
}

std::string Escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([()\[\].*+?^$|{}\\])"), R"(\$&)"); }

// First holder, second program, the refusal it prints, its status; the
// second leaves no file; read-only commands run beside the holder; once the
// holder is killed, the second program runs.
TEST_F(Lock, ASecondSessionIsRefusedAndToldWhoHoldsTheAgent) {
    struct Case {
        const char* name;
        Holder::Kind holder;
        std::vector<std::string> second;
        const char* refusal;  // PID stands for the holder's process id
    };
    const Case cases[] = {
        {"balance beside balance", Holder::Balance, {"balance", "lab", "--polls", "1", "--step"},
         "vxctl: agent \"lab\" is balanced by vxctl (pid PID) since TIME; stop it there first (Ctrl-C there, or kill PID)\n"},
        {"retrieve beside balance", Holder::Balance, {"agents", "retrieve", "lab"},
         "vxctl: agent \"lab\" is balanced by vxctl (pid PID) since TIME; stop it there first (Ctrl-C there, or kill PID)\n"},
        {"balance beside vxd", Holder::Daemon, {"balance", "lab", "--polls", "1", "--step"},
         "vxctl: agent \"lab\" is balanced by vxd (pid PID) since TIME; stop it there first (vxctl agents mode lab stop; kill -HUP PID)\n"},
        {"retrieve beside vxd", Holder::Daemon, {"agents", "retrieve", "lab"},
         "vxctl: agent \"lab\" is balanced by vxd (pid PID) since TIME; stop it there first (vxctl agents mode lab stop; kill -HUP PID)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : dir.DataFiles("lab")) fs::remove(f);
        Holder holder(dir, c.holder);
        ASSERT_TRUE(holder.Start("lab"));
        ASSERT_TRUE(WaitFor([&] { return dir.DataFiles("lab").size() == 1; }, std::chrono::seconds(30)));
        const std::string held = dir.DataFiles("lab")[0];

        const Finished refused = dir.Vxctl(c.second);
        EXPECT_EQ(refused.status, 6) << refused.err;
        std::string pattern = Escaped(c.refusal);
        pattern = std::regex_replace(pattern, std::regex("PID"), std::to_string(holder.Pid()));
        pattern = std::regex_replace(pattern, std::regex("TIME"), "[0-9]{2}:[0-9]{2}:[0-9]{2}");
        EXPECT_TRUE(std::regex_match(refused.err, std::regex(pattern))) << refused.err;
        EXPECT_EQ(dir.DataFiles("lab"), std::vector<std::string>{held});

        // Reading never waits for the agent.
        EXPECT_EQ(dir.Vxctl({"agents", "list"}).status, 0);
        EXPECT_EQ(dir.Vxctl({"agents", "show", "lab"}).status, 0);
        EXPECT_EQ(dir.Vxctl({"play", held}).status, 0);

        holder.Kill();
        const Finished next = dir.Vxctl(c.second);
        EXPECT_EQ(next.status, 0) << next.err;
    }
}

// The first fault as it was seen: two sessions started together both ran,
// announced one data file name and wrote two files.
TEST_F(Lock, TwoBalancesStartedTogetherOneRunsTheOtherIsRefused) {
    const std::vector<std::string> args = {"balance", "lab", "--mode", "active", "--interval", "1", "--polls", "3", "--quiet"};
    const std::string base = dir.Path() + "/run";
    const pid_t a = Spawn(VXCTL_PATH, args, dir.Path(), dir.env, base + "a.out", base + "a.err");
    const pid_t b = Spawn(VXCTL_PATH, args, dir.Path(), dir.env, base + "b.out", base + "b.err");
    const int sa = WaitPid(a, std::chrono::seconds(60)), sb = WaitPid(b, std::chrono::seconds(60));
    const std::string ran = sa == 0 ? "a" : "b";
    EXPECT_TRUE((sa == 0 && sb == 6) || (sa == 6 && sb == 0)) << sa << " " << sb << "\n"
                                                               << ReadFileText(base + "a.err") << ReadFileText(base + "b.err");
    const auto files = dir.DataFiles("lab");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(ReadFileText(base + ran + ".err").find("data file: " + fs::path(files[0]).filename().string() + "\n"),
              std::string::npos)
        << ReadFileText(base + ran + ".err");
}

// vxd shows an agent another program holds as "held" (JSON, metrics,
// vxctl status, its log), tries again at its interval, and takes the agent
// as soon as the holder is gone.
TEST_F(Lock, VxdShowsAnAgentHeldElsewhereAndTakesItOnceFree) {
    Holder holder(dir, Holder::Balance);
    ASSERT_TRUE(holder.Start("lab"));
    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {})) << vxd.Error();
    ASSERT_TRUE(WaitFor([&] { return AgentState(vxd.Port(), "lab").value("state", "") == "held"; }));
    const nlohmann::json a = AgentState(vxd.Port(), "lab");
    const std::string by = "is balanced by vxctl (pid " + std::to_string(holder.Pid()) + ")";
    EXPECT_NE(a.value("held_by", "").find(by), std::string::npos) << a.dump();
    EXPECT_FALSE(a.value("healthy", true));
    const auto info = MetricValue(ParseMetrics(HttpGet(vxd.Port(), "/metrics")), "veltrax_session_state",
                                  {{"agent", "lab"}, {"state", "held"}});
    EXPECT_EQ(info.value_or(0), 1);
    const Finished status = dir.Vxctl({"status", "--url", "http://127.0.0.1:" + std::to_string(vxd.Port())});
    EXPECT_NE(status.out.find(by), std::string::npos) << status.out;
    EXPECT_NE(vxd.Err().find("agent \"lab\": held elsewhere: agent \"lab\" " + by), std::string::npos) << vxd.Err();

    holder.Kill();
    EXPECT_TRUE(WaitFor([&] { return AgentState(vxd.Port(), "lab").value("state", "") == "polling"; }));
    vxd.Signal(SIGTERM);
    EXPECT_EQ(vxd.Wait(), 0) << vxd.Err();
    // The holder's file and vxd's: each session wrote its own.
    EXPECT_EQ(dir.DataFiles("lab").size(), 2u);
}

// Two vxd on one --dir both ran, and every agent got two data files and two
// logs; the second is refused before it starts anything.
TEST_F(Lock, ASecondVxdOnTheDirectoryExitsNamingTheFirst) {
    Vxd first;
    ASSERT_TRUE(first.Start(dir, {})) << first.Error();
    const Finished second = dir.VxdToEnd({"--listen", "127.0.0.1:0"});
    EXPECT_EQ(second.status, 5) << second.err;
    EXPECT_NE(second.err.find("vxd: another vxd (pid " + std::to_string(first.Pid()) + ") runs in --dir ."),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.out, "");
    first.Signal(SIGKILL);
    first.Wait();
    // Killed, it frees the directory at once.
    Vxd third;
    EXPECT_TRUE(third.Start(dir, {})) << third.Error();
}

// Edits read, changed and saved at once lost each other's agents.
TEST_F(Lock, TwentyAgentsAddedAtOnceAreAllKept) {
    std::vector<pid_t> adds;
    for (int i = 1; i <= 20; ++i) {
        const std::string n = std::to_string(i);
        adds.push_back(Spawn(VXCTL_PATH, {"agents", "add", "a" + n, "--ip", "1.1.2." + n, "--all"}, dir.Path(), dir.env,
                             dir.Path() + "/add" + n + ".out", dir.Path() + "/add" + n + ".err"));
    }
    for (size_t i = 0; i < adds.size(); ++i)
        EXPECT_EQ(WaitPid(adds[i], std::chrono::seconds(120)), 0) << ReadFileText(dir.Path() + "/add" + std::to_string(i + 1) + ".err");
    const Finished list = dir.Vxctl({"agents", "list"});
    for (int i = 1; i <= 20; ++i)
        EXPECT_TRUE(std::regex_search(list.out, std::regex("(^|\n)a" + std::to_string(i) + "\t"))) << i << "\n" << list.out;
    EXPECT_TRUE(std::regex_search(list.out, std::regex("(^|\n)lab\t")));
}

// `vxctl --dir` works on a directory without entering it.
TEST_F(Lock, DirOptionNamesTheWorkingDirectory) {
    WorkDir elsewhere;
    const Finished list = elsewhere.Vxctl({"--dir", dir.Path(), "agents", "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("lab\t"), std::string::npos) << list.out;
    const Finished bad = elsewhere.Vxctl({"--dir", dir.Path() + "/none", "agents", "list"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("No such file or directory"), std::string::npos) << bad.err;
}

}  // namespace
