// vxctl balance against the simulated hub while the disk misbehaves, for
// real: a file size limit on the process (as a full disk answers: EFBIG), a
// small tmpfs that fills and frees in a private mount namespace, a history
// file that cannot be made, and SIGKILL at any moment. Every sample printed
// is record n of the data file with the same time, or is reported at the
// end as not written; every file left holds whole records; no move whose
// outcome was printed is missing from the history.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/records.h"
#include "support/clear_of_midnight.h"
#include "support/read_file.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kSession = sizeof(Session_Data);
constexpr size_t kSample = sizeof(Load_Data);

struct Outcome {
    int status = -1;
    std::string out, err;
};

// A running vxctl: started in `dir`, output to files there.
struct Child {
    pid_t pid = -1;
    std::string out, err;
};

class Disk : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxctl_disk_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        itsDir = tmpl;
        itsLogs = itsDir + ".logs/";
        fs::create_directory(itsLogs);
        ASSERT_EQ(Run({"agents", "add", "demo", "--ip", "1.1.1.1", "--all"}).status, 0);
    }
    void TearDown() override {
        fs::remove_all(itsDir);
        fs::remove_all(itsLogs);
    }

    // Starts vxctl in the session directory; `limit` caps the size of every
    // file it writes (0: none), with SIGXFSZ ignored so that a write past it
    // fails with EFBIG, as a full disk's would. `wrap`, when given, is a
    // shell line run in a private mount namespace instead, with "$@" the
    // vxctl command; the shell is the child itself (unshare execs it).
    // `before`, otherwise, is a command that runs vxctl (faketime).
    Child Start(const std::vector<std::string>& args, rlim_t limit = 0, const std::string& wrap = {},
                const std::vector<std::string>& before = {}) {
        KeepClearOfMidnight(90);
        Child c;
        c.out = itsLogs + "out", c.err = itsLogs + "err";
        c.pid = ::fork();
        if (c.pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::chdir(itsDir.c_str()) != 0) ::_exit(126);
            ::setenv("VX_LOG_DIRECTORY", itsLogs.c_str(), 1);
            const int in = ::open("/dev/null", O_RDONLY);
            const int o = ::open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (limit > 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                rlimit r{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &r);
            }
            std::vector<std::string> all = before;
            if (!wrap.empty()) all = {"unshare", "-m", "--propagation", "private", "/bin/sh", "-c", wrap, "sh"};
            // VXCTL_UNDER_TEST runs the cases against another build.
            const char* other = std::getenv("VXCTL_UNDER_TEST");
            all.push_back(other ? other : VXCTL_PATH);
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return c;
    }
    Outcome Wait(const Child& c) {
        int st = 0;
        for (int i = 0; i < 1200 && ::waitpid(c.pid, &st, WNOHANG) != c.pid; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (::kill(c.pid, 0) == 0) {
            ::kill(c.pid, SIGKILL);
            ::waitpid(c.pid, &st, 0);
        }
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, ReadFile(c.out), ReadFile(c.err)};
    }
    Outcome Run(const std::vector<std::string>& args, rlim_t limit = 0) { return Wait(Start(args, limit)); }

    std::vector<std::string> Files(const std::string& ext, const std::string& dir = {}) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.empty() ? itsDir : dir))
            if (e.path().extension() == ext) names.push_back(e.path().string());
        return names;
    }

    // The time of each whole sample of a data file.
    static std::vector<std::time_t> RecordTimes(const std::string& path) {
        const std::string bytes = ReadFile(path);
        std::vector<std::time_t> times;
        for (size_t at = kSession; at + kSample <= bytes.size(); at += kSample) {
            Load_Data ld;
            std::memcpy(&ld, bytes.data() + at, sizeof ld);
            times.push_back(ld.time);
        }
        return times;
    }

    // Samples of the --json output, in order: number and time.
    static std::vector<std::pair<uint32_t, std::string>> Samples(const std::string& out) {
        std::vector<std::pair<uint32_t, std::string>> s;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            const auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded() && j.value("event", "") == "sample") s.push_back({j["sample"], j["time"]});
        }
        return s;
    }

    // The data file's samples: its size in whole records (a partial record
    // fails the test) and the ISO 8601 time of each.
    static std::vector<std::string> Records(const std::string& path) {
        const std::string bytes = ReadFile(path);
        EXPECT_GE(bytes.size(), kSession) << path;
        if (bytes.size() < kSession) return {};
        EXPECT_EQ((bytes.size() - kSession) % kSample, 0u) << path;
        std::vector<std::string> times;
        for (size_t at = kSession; at + kSample <= bytes.size(); at += kSample) {
            Load_Data ld;
            std::memcpy(&ld, bytes.data() + at, sizeof ld);
            const std::time_t t = ld.time;
            std::tm tm{};
            localtime_r(&t, &tm);
            char buf[40];
            std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
            std::string s = buf;
            times.push_back(s.substr(0, s.size() - 2) + ":" + s.substr(s.size() - 2));
        }
        return times;
    }

    // Sample n printed is record n of the data file, or is among the last
    // `unwritten` samples reported as not written.
    static void ExpectSamplesAreRecords(const std::string& out, const std::vector<std::string>& records,
                                        size_t unwritten) {
        const auto printed = Samples(out);
        ASSERT_EQ(printed.size(), records.size() + unwritten) << out;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(printed[i].first, i + 1);
            EXPECT_EQ(printed[i].second, records[i]) << "sample " << i + 1;
        }
    }

    std::string itsDir, itsLogs;
};

// A full disk without root: the size limit cuts the session record, the
// third sample, and everything after them.
TEST_F(Disk, WhatTheDiskRefusesIsNeverWrittenBehindAndIsCounted) {
    struct Case {
        const char* what;
        rlim_t limit;
        int polls;
        size_t records;      // whole samples the file must hold
        size_t unwritten;    // samples printed and reported not written
        const char* stderrText;
        std::vector<std::string> more = {};  // further options
    } cases[] = {
        {"the session record", kSession - 1000, 3, 0, 0, "the session record of"},
        {"the third sample", kSession + 2 * kSample + 100, 5, 2, 3, "3 samples could not be written to"},
        // The backlog in memory is bounded by its budget (8 KiB: three
        // samples), not by a day of samples: polling stops once it is full.
        {"the third sample, with a small backlog budget", kSession + 2 * kSample + 100, 12, 2, 3,
         "3 samples could not be written to", {"--backlog-kb", "8"}},
    };
    static_assert(3 * kSample <= 8 * 1024 && 4 * kSample > 8 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : Files(".dat")) fs::remove(f);
        std::vector<std::string> args = {"balance", "demo", "--step", "--polls", std::to_string(c.polls), "--json"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Outcome r = Run(args, c.limit);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_NE(r.err.find(c.stderrText), std::string::npos) << r.err;
        const auto dat = Files(".dat");
        if (c.records == 0) {
            // No file shows a record that is not whole: there is none.
            EXPECT_TRUE(dat.empty());
            EXPECT_TRUE(Samples(r.out).empty()) << r.out;
            continue;
        }
        ASSERT_EQ(dat.size(), 1u);
        const auto records = Records(dat[0]);
        EXPECT_EQ(records.size(), c.records);
        ExpectSamplesAreRecords(r.out, records, c.unwritten);
    }
}

// The data file removed, or another file moved over its name, while the
// session runs: the session notices before its next append, goes on in a
// new data file that holds the samples it still had (the last ones
// printed, numbered from 1 on) and ends with status 4 and the count of the
// samples lost with the old file. The file put in its place is left alone.
TEST_F(Disk, ADataFileRemovedOrReplacedIsNoticedAndItsLossCounted) {
    struct Case {
        const char* what;
        bool replace;
    } cases[] = {{"removed", false}, {"replaced", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : Files(".dat")) fs::remove(f);
        fs::remove(itsLogs + "out");  // the last row's, until the child makes its own
        const Child child = Start({"balance", "demo", "--step", "--polls", "300", "--json"});
        for (int i = 0; i < 2000 && Samples(ReadFile(child.out)).size() < 15; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto dat = Files(".dat");
        ASSERT_EQ(dat.size(), 1u);
        const std::string other = itsDir + "/other";
        if (c.replace) {
            { std::ofstream(other) << "someone else's file\n"; }
            ASSERT_EQ(::rename(other.c_str(), dat[0].c_str()), 0);
        } else {
            ASSERT_EQ(::unlink(dat[0].c_str()), 0);
        }
        const Outcome r = Wait(child);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_NE(r.err.find("was removed or replaced during the session"), std::string::npos) << r.err;
        std::smatch m;
        const std::string name = fs::path(dat[0]).filename().string();
        ASSERT_TRUE(std::regex_search(r.err, m, std::regex("vxctl: (\\d+) samples were lost with the data file (.*), "
                                                           "removed or replaced during the session\n")))
            << r.err;
        EXPECT_EQ(m[2], name);
        if (c.replace) {
            EXPECT_EQ(ReadFile(dat[0]), "someone else's file\n");
        }
        // The new file holds the last samples printed (those printed after
        // the switch numbered as its records), the rest are said lost.
        std::vector<std::string> now;
        for (const std::string& f : Files(".dat"))
            if (f != dat[0]) now.push_back(f);
        ASSERT_EQ(now.size(), 1u);
        const auto records = Records(now[0]);
        const auto printed = Samples(r.out);
        ASSERT_EQ(printed.size(), 300u);
        ASSERT_GT(records.size(), 0u);
        EXPECT_EQ(std::stoul(m[1]) + records.size(), printed.size()) << r.err;
        EXPECT_EQ(printed.back().first, records.size());
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(printed[printed.size() - records.size() + i].second, records[i]) << "record " << i + 1;
    }
}

// The history cannot be written (a directory holds its name): every move
// still reaches the data file, and the end says what the history lacks.
TEST_F(Disk, AHistoryThatCannotBeWrittenIsSaidAndCounted) {
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 2; t < now + 60; ++t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char stamp[40];
        std::strftime(stamp, sizeof stamp, " %Y%m%d_%H%M%S.mov", &tm);
        fs::create_directory(itsDir + "/demo" + stamp);
    }
    const Outcome r = Run({"balance", "demo", "--mode", "active", "--step", "--polls", "4", "--json"});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.out.find("\"event\":\"moves\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("moves could not be written to the move history"), std::string::npos) << r.err;
    ASSERT_EQ(Files(".dat").size(), 1u);
    ExpectSamplesAreRecords(r.out, Records(Files(".dat")[0]), 0);
}

// Every file the program writes is its owner's only: Agents.cfg and the
// data files hold communities, the logs name them. A file replaced keeps
// the mode its owner gave it.
TEST_F(Disk, FilesAreTheOwnersOnlyAndKeepTheirModeWhenReplaced) {
    const mode_t old = ::umask(022);
    ASSERT_EQ(Run({"balance", "demo", "--mode", "active", "--step", "--polls", "4"}).status, 0);
    ::umask(old);
    int checked = 0;
    for (const std::string& dir : {itsDir, itsLogs}) {
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name == "out" || name == "err") continue;  // the test's own
            struct stat st {};
            ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
            ++checked;
        }
    }
    EXPECT_GE(checked, 5);  // Agents.cfg, data file, history, master and session logs
    ASSERT_EQ(::chmod((itsDir + "/Agents.cfg").c_str(), 0640), 0);
    ASSERT_EQ(Run({"agents", "edit", "demo", "--poll", "30"}).status, 0);
    struct stat st {};
    ASSERT_EQ(::stat((itsDir + "/Agents.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A file of the operator's that happens to bear the name a writability
// probe once used, in the "log" directory: left as it was.
TEST_F(Disk, TheLogDirectoryProbeLeavesItsFilesAlone) {
    ASSERT_TRUE(fs::create_directory(itsDir + "/log"));
    const std::string notes = itsDir + "/log/t.log";
    { std::ofstream(notes) << "the operator's notes\n"; }
    ASSERT_EQ(::chmod(notes.c_str(), 0640), 0);
    ASSERT_EQ(Run({"balance", "demo", "--step", "--polls", "1"}).status, 0);
    EXPECT_EQ(ReadFile(notes), "the operator's notes\n");
    struct stat st {};
    ASSERT_EQ(::stat(notes.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// SIGKILL at any moment of sessions that move ports: every file left holds
// whole records and plays and exports, and every move whose outcome was
// printed is in the history.
TEST_F(Disk, AKilledSessionLeavesWholeFilesAndEveryPrintedMove) {
    std::mt19937 random(20260601);
    for (int kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const Child c = Start({"balance", "demo", "--mode", "active", "--step", "--json"});
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 400));
        ::kill(c.pid, SIGKILL);
        int st = 0;
        ::waitpid(c.pid, &st, 0);
        const std::string out = ReadFile(c.out);
        // The moves printed, as (slot, sample, segment name they went to).
        std::set<std::string> printed;
        std::istringstream lines(out);
        std::string line, dataFile;
        while (std::getline(lines, line)) {
            const auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_discarded() || j.value("event", "") != "moves") continue;
            for (const auto& m : j["moves"])
                if (m["performed"] == true)
                    printed.insert(std::to_string(m["slot"].get<int>()) + "/" +
                                   std::to_string(j["sample"].get<int>()) + "/Segment " +
                                   std::to_string(m["to"].get<int>()));
        }
        std::set<std::string> history;
        for (const std::string& mov : Files(".mov")) {
            std::istringstream rows(ReadFile(mov));
            while (std::getline(rows, line)) {
                std::vector<std::string> f;
                size_t start = 0;
                for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
                    f.push_back(line.substr(start, tab - start));
                if (f.size() == 6 && f[0] != "Date/Time") history.insert(f[1] + "/" + f[5] + "/" + f[4]);
            }
            fs::remove(mov);
        }
        for (const std::string& m : printed) EXPECT_TRUE(history.count(m)) << m << "\n" << out;
        for (const std::string& dat : Files(".dat")) {
            // An empty file is the name a session reserved and was killed
            // before its first record replaced: it holds no partial record.
            if (fs::file_size(dat) == 0) {
                fs::remove(dat);
                continue;
            }
            const auto records = Records(dat);
            if (!records.empty()) {
                EXPECT_EQ(Run({"play", dat}).status, 0) << dat;
                EXPECT_EQ(Run({"export", dat, itsLogs + "x.csv"}).status, 0) << dat;
            }
            fs::remove(dat);
        }
        // No temporary file of a record is left under a data file's name.
        for (const auto& e : fs::directory_iterator(itsDir))
            EXPECT_EQ(e.path().filename().string().find(".dat.tmp"), std::string::npos) << e.path();
    }
}

// The clock set three seconds before midnight (the monotonic clock left
// alone, so that the interval timers run as ever): the daily split makes a
// second data file while the simulated hub still gives ports away. Moves
// of the new file's samples go to a history beside it, and every history's
// rows name samples of its own data file, at their times.
// libfaketime is preloaded into vxctl; a sanitizer's runtime must come
// first in the process and refuses to run behind it. The plain build runs
// these tests.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPreloadRefused = true;
#else
constexpr bool kPreloadRefused = false;
#endif

TEST_F(Disk, EachDataFileOfTheMidnightSplitHasItsOwnHistory) {
    if (kPreloadRefused) GTEST_SKIP() << "libfaketime cannot be preloaded ahead of the sanitizer's runtime";
    if (std::system("command -v faketime >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "faketime is not installed (scripts/setup.sh installs it)";
    const Outcome r = Wait(Start({"balance", "demo", "--mode", "active", "--interval", "1", "--polls", "5"}, 0, {},
                                 {"env", "FAKETIME_DONT_FAKE_MONOTONIC=1", "faketime", "2026-12-13 23:59:57"}));
    EXPECT_EQ(r.status, 0) << r.err;
    auto dat = Files(".dat");
    ASSERT_EQ(dat.size(), 2u) << r.err;
    std::sort(dat.begin(), dat.end());
    const auto mov = [](const std::string& d) { return d.substr(0, d.size() - 4) + ".mov"; };
    EXPECT_TRUE(fs::exists(mov(dat[1]))) << r.err;
    EXPECT_EQ(Files(".mov").size(), fs::exists(mov(dat[0])) + fs::exists(mov(dat[1])));
    for (const std::string& d : dat) {
        if (!fs::exists(mov(d))) continue;
        SCOPED_TRACE(mov(d));
        EXPECT_NE(r.err.find("move history: " + fs::path(mov(d)).filename().string() + "\n"), std::string::npos)
            << r.err;
        const auto times = RecordTimes(d);
        std::istringstream rows(ReadFile(mov(d)));
        std::string line;
        int seen = 0;
        while (std::getline(rows, line)) {
            std::vector<std::string> f;
            size_t start = 0;
            for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
                f.push_back(line.substr(start, tab - start));
            if (f.size() < 6 || f[0] == "Date/Time") continue;
            const size_t n = std::stoul(f[5]);
            ASSERT_TRUE(n >= 1 && n <= times.size()) << line;
            std::tm tm{};
            localtime_r(&times[n - 1], &tm);
            char when[32];
            std::strftime(when, sizeof when, "%m/%d/%y %H:%M:%S", &tm);
            EXPECT_EQ(f[0], when) << line;
            ++seen;
        }
        EXPECT_GT(seen, 0);
    }
}

// The clock stepped back an hour during the session (faketime reading its
// offset from a file): the samples are stored in the order taken, the
// session log says the clock went back with both times, and the file plays
// and exports with its times as they are.
TEST_F(Disk, AClockSteppedBackIsLoggedAndTheFileStillReads) {
    if (kPreloadRefused) GTEST_SKIP() << "libfaketime cannot be preloaded ahead of the sanitizer's runtime";
    // The library itself: the faketime command's own offset would win over
    // the file's.
    std::string library;
    for (const auto& dir : fs::directory_iterator("/usr/lib"))
        if (fs::exists(dir.path() / "faketime/libfaketime.so.1")) library = dir.path() / "faketime/libfaketime.so.1";
    if (library.empty()) GTEST_SKIP() << "faketime is not installed (scripts/setup.sh installs it)";
    const std::string offset = itsLogs + "offset";
    { std::ofstream(offset) << "+0\n"; }
    fs::remove(itsLogs + "out");
    const Child child =
        Start({"balance", "demo", "--interval", "1", "--polls", "4", "--json"}, 0, {},
              {"env", "LD_PRELOAD=" + library, "FAKETIME_DONT_FAKE_MONOTONIC=1", "FAKETIME_NO_CACHE=1",
               "FAKETIME_TIMESTAMP_FILE=" + offset});
    for (int i = 0; i < 2000 && Samples(ReadFile(child.out)).size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    { std::ofstream(offset) << "-3600\n"; }
    const Outcome r = Wait(child);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto dat = Files(".dat");
    ASSERT_EQ(dat.size(), 1u);
    const auto records = Records(dat[0]);
    ExpectSamplesAreRecords(r.out, records, 0);
    const auto times = RecordTimes(dat[0]);
    ASSERT_EQ(times.size(), 4u);
    size_t back = 0;
    while (back + 1 < times.size() && times[back + 1] >= times[back]) ++back;
    ASSERT_LT(back + 1, times.size()) << "the clock never went back";
    std::string log;
    for (const auto& e : fs::directory_iterator(itsLogs))
        if (e.path().filename().string().rfind("demo ", 0) == 0) log += ReadFile(e.path());
    const auto text = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char s[32];
        std::strftime(s, sizeof s, "%Y-%m-%d %H:%M:%S", &tm);
        return std::string(s);
    };
    EXPECT_NE(log.find("The clock went back: sample " + std::to_string(back + 2) + " is stamped " +
                       text(times[back + 1]) + ", before " + text(times[back]) + " of sample " +
                       std::to_string(back + 1)),
              std::string::npos)
        << log;
    EXPECT_EQ(Run({"play", dat[0]}).status, 0);
    EXPECT_EQ(Run({"export", dat[0], itsLogs + "x.csv"}).status, 0);
    const std::string csv = ReadFile(itsLogs + "x.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);  // the header and every sample
}

// A small tmpfs in a private mount namespace (root, as CI runs) that fills
// up and frees mid-session: polling waits for the session record, samples
// wait in memory, and once space comes back all are written in order.
TEST_F(Disk, SpaceThatComesBackTakesEverySampleInOrder) {
    if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare -m is not permitted here (needs root): the tmpfs cases do not run";
    struct Case {
        const char* what;
        size_t room;       // free bytes left beside the filler
        const char* wait;  // the output that shows the disk refusing
        int status;        // polls that could not start end with 4
    } cases[] = {
        {"no room for the session record", 16 * 1024, "\"reason\":\"not started\"", 4},
        {"room for two samples", kSession + 2 * kSample + 2048, "\"unwritten\":2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tmpfs covers the session directory (entered again after the
        // mount: the old working directory lies under it); the agents file
        // is copied in, a filler takes all but `room` bytes. The data file is
        // copied out before the namespace goes.
        const std::string cfg = itsLogs + "Agents.cfg", kept = itsLogs + "kept/";
        fs::copy_file(itsDir + "/Agents.cfg", cfg, fs::copy_options::overwrite_existing);
        fs::remove_all(kept);
        fs::create_directory(kept);
        const std::string wrap = "mount -t tmpfs -o size=256k tmpfs '" + itsDir + "' && cp '" + cfg + "' '" +
                                 itsDir + "/Agents.cfg' && free=$(df -B1 --output=avail '" + itsDir +
                                 "' | tail -1) && head -c $((free - " + std::to_string(c.room) +
                                 ")) /dev/zero > '" + itsDir + "/filler' 2>/dev/null; cd '" + itsDir +
                                 "' && \"$@\"; rc=$?; cp '" +
                                 itsDir + "'/*.dat '" + kept + "' 2>/dev/null; exit $rc";
        const Child child = Start({"balance", "demo", "--interval", "1", "--polls", "6", "--json"}, 0, wrap);
        bool refused = false;
        for (int i = 0; i < 600 && !refused; ++i) {
            refused = ReadFile(child.out).find(c.wait) != std::string::npos;
            if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(refused) << ReadFile(child.out) << ReadFile(child.err);
        // Space comes back: the filler goes, seen from inside the session's
        // mount namespace.
        fs::remove("/proc/" + std::to_string(child.pid) + "/root" + itsDir + "/filler");
        const Outcome r = Wait(child);
        EXPECT_EQ(r.status, c.status) << r.err;
        const auto dat = Files(".dat", kept);
        ASSERT_EQ(dat.size(), 1u) << r.err;
        const auto records = Records(dat[0]);
        EXPECT_FALSE(records.empty());
        ExpectSamplesAreRecords(r.out, records, 0);
    }
}

}  // namespace
