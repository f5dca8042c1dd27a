// The lock files written as if a hostile neighbour shared the directory:
// a link, a FIFO or a directory under the lock's name is refused (never
// followed, never waited on), and what a holder's text says is read back
// whatever it holds.
#include "session/LockFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "session/AgentLock.h"
#include "support/read_file.h"

namespace fs = std::filesystem;

namespace {

class LockFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx_lock_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(LockFileTest, WhatIsNotARegularFileOfItsOwnIsRefused) {
    const std::string outside = dir + "outside";
    std::ofstream(outside) << "keep";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"symbolic link to a file", [&](const std::string& p) { fs::create_symlink(outside, p); }},
        {"dangling symbolic link", [&](const std::string& p) { fs::create_symlink(dir + "nowhere", p); }},
        {"FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"directory", [](const std::string& p) { fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = AgentLockPath(dir, "lab");
        c.make(path);
        CAgentLock lock;
        EXPECT_FALSE(lock.Take(dir, "lab", "balanced"));
        EXPECT_FALSE(lock.HeldElsewhere());
        EXPECT_NE(lock.Error().find(path), std::string::npos) << lock.Error();
        EXPECT_EQ(ReadFile(outside), "keep");
        EXPECT_FALSE(fs::exists(dir + "nowhere"));
        fs::remove_all(path);
    }
}

TEST_F(LockFileTest, ModeIsTheOwnersOrTheGroupsInASetgidDirectory) {
    const mode_t old = ::umask(022);
    for (const bool setgid : {false, true}) {
        SCOPED_TRACE(setgid ? "setgid" : "plain");
        ASSERT_EQ(::chmod(dir.c_str(), setgid ? 02770 : 0700), 0);
        CLockFile lock;
        ASSERT_EQ(lock.Take(dir + "vxd.lock", "served"), CLockFile::Result::Taken) << lock.Error();
        struct stat st {};
        ASSERT_EQ(::stat((dir + "vxd.lock").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, setgid ? 0660u : 0600u);
        lock.Release();
        fs::remove(dir + "vxd.lock");
    }
    ::umask(old);
}

// A second open of the file is refused while the first holds it, in one
// process too (one vxd never runs two sessions of an agent), and told the
// holder's text; released, the lock is taken again.
TEST_F(LockFileTest, HeldIsRefusedWithTheHoldersTextAndFreedOnRelease) {
    CAgentLock first, second;
    ASSERT_TRUE(first.Take(dir, "lab", "balanced")) << first.Error();
    EXPECT_FALSE(second.Take(dir, "lab", "retrieved"));
    EXPECT_TRUE(second.HeldElsewhere());
    EXPECT_EQ(second.Holder().pid, ::getpid());
    EXPECT_EQ(second.Holder().doing, "balanced");
    EXPECT_NE(second.RefusalText().find("agent \"lab\" is balanced by "), std::string::npos) << second.RefusalText();
    first.Release();
    EXPECT_TRUE(second.Take(dir, "lab", "retrieved"));
}

TEST(LockHolderText, HostileTextIsCutAndCleaned) {
    struct Case {
        const char* name;
        std::string text;
        int64_t pid;
        std::string program;
    } cases[] = {
        {"whole", "program=vxd\npid=42\nhost=h\nsince=7\ndoing=balanced\n", 42, "vxd"},
        {"empty", "", 0, ""},
        {"pid not a number", "pid=4x2\nprogram=vxd", 0, "vxd"},
        {"pid too long", "pid=1234567890123456789012\n", 0, ""},
        {"escape sequences", "program=v\x1b[2Jxd\n", 0, "v[2Jxd"},
        {"long field", "program=" + std::string(500, 'p') + "\n", 0, std::string(64, 'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LockHolder h = ParseLockHolder(c.text);
        EXPECT_EQ(h.pid, c.pid);
        EXPECT_EQ(h.program, c.program);
    }
}

}  // namespace
