// Every writer of the programs against what a hostile neighbour can leave in
// a shared directory: links out of it, a neighbour's link, devices (made
// with mknod here, never the machine's /dev), a FIFO, a file of another
// owner, a setgid directory. A table of file kinds, run for each writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "log/Log.h"
#include "platform/SafeFile.h"
#include "session/AgentsFile.h"
#include "session/Export.h"
#include "session/Move.h"
#include "session/WriteAll.h"
#include "support/read_file.h"

namespace fs = std::filesystem;

namespace {

struct Writer {
    const char* name;
    std::function<bool(const std::string& path)> write;
    bool appends = false;  // adds to a file there, never replaces it
};

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"agents file", [](const std::string& p) { return write_agents_file(p, Agent_List{}) == 0; }},
        {"export",
         [](const std::string& p) {
             static const Session_Data session{};
             std::string error;
             return ExportSamples(session, 0, LoadReader([](uint32_t, Load_Data*) { return false; }), p, &error);
         }},
        {"move history saved",
         [](const std::string& p) {
             std::string error;
             return SaveMovesFile(p, {{"12/13/26 04:05:06", "1", "Alice", "Segment 1", "Segment 2", "3"}}, &error);
         }},
        {"move history appended (a session's)",
         [](const std::string& p) {
             const int fd = OpenFileForWriting(p, O_WRONLY | O_CREAT | O_APPEND);
             if (fd < 0) return false;
             const bool ok = WriteAll(fd, "row\n", 4);
             ::close(fd);
             return ok;
         },
         true},
        {"log file",
         [](const std::string& p) {
             CLog log("test", "test_");
             if (!log.CreateLogFile(p)) return false;
             log.SaveLogEntry("one line");
             return true;
         }},
    };
    return all;
}

enum class Expect {
    Written,      // the file at the name holds what the writer writes
    Refused,      // the writer fails; nothing changes
    InPlace,      // a device stays a device
    ReaderGets,   // a FIFO stays a FIFO; its reader gets the bytes
};

struct Kind {
    const char* what;
    bool rootOnly;                                  // mknod, chown
    std::function<void(const std::string& dir)> make;  // makes dir/"target" (and what it needs)
    Expect expect;
    const char* writtenAt;                          // for Written: where the bytes land
};

void write_text(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_TRUE(WriteAll(fd, text.data(), text.size()));
    ::close(fd);
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"no file yet", false, [](const std::string&) {}, Expect::Written, "target"},
        {"own link to a file beside it", false,
         [](const std::string& d) {
             write_text(d + "/beside", "old\n");
             fs::create_symlink("beside", d + "/target");
         },
         Expect::Written, "beside"},
        {"own link into a subdirectory", false,
         [](const std::string& d) {
             fs::create_directory(d + "/sub");
             write_text(d + "/sub/kept", "old\n");
             fs::create_symlink("sub/kept", d + "/target");
         },
         Expect::Written, "sub/kept"},
        // ln -s ../v/notes.txt Agents.cfg rewrote notes.txt outside.
        {"own link out of the directory", false,
         [](const std::string& d) { fs::create_symlink("../outside/notes.txt", d + "/target"); }, Expect::Refused,
         nullptr},
        {"absolute link", false,
         [](const std::string& d) { fs::create_symlink(fs::path(d).parent_path() / "outside/notes.txt", d + "/target"); },
         Expect::Refused, nullptr},
        {"link through a linked directory", false,
         [](const std::string& d) {
             fs::create_directory_symlink("../outside", d + "/away");
             fs::create_symlink("away/notes.txt", d + "/target");
         },
         Expect::Refused, nullptr},
        {"link to a link", false,
         [](const std::string& d) {
             write_text(d + "/beside", "old\n");
             fs::create_symlink("beside", d + "/middle");
             fs::create_symlink("middle", d + "/target");
         },
         Expect::Refused, nullptr},
        {"a neighbour's link to a file beside it", true,
         [](const std::string& d) {
             write_text(d + "/beside", "old\n");
             fs::create_symlink("beside", d + "/target");
             ASSERT_EQ(::lchown((d + "/target").c_str(), 4242, 4242), 0);
         },
         Expect::Refused, nullptr},
        // Agents.cfg -> /dev/null made /dev/null a regular file, 0600.
        {"device node", true,
         [](const std::string& d) { ASSERT_EQ(::mknod((d + "/target").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
         Expect::InPlace, nullptr},
        {"own link to a device beside it", true,
         [](const std::string& d) {
             ASSERT_EQ(::mknod((d + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             fs::create_symlink("null", d + "/target");
         },
         Expect::InPlace, nullptr},
        {"FIFO", false, [](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/target").c_str(), 0600), 0); },
         Expect::ReaderGets, nullptr},
    };
    return all;
}

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx_safefile_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        itsRoot = tmpl;
        itsOldMask = ::umask(022);
    }
    void TearDown() override {
        ::umask(itsOldMask);
        fs::remove_all(itsRoot);
    }
    // A fresh working directory "w" beside "outside/notes.txt".
    std::string FreshDir() {
        fs::remove_all(itsRoot + "/w");
        fs::remove_all(itsRoot + "/outside");
        fs::create_directory(itsRoot + "/w");
        fs::create_directory(itsRoot + "/outside");
        write_text(itsRoot + "/outside/notes.txt", "notes\n");
        return itsRoot + "/w";
    }
    // Everything under `dir`, for "nothing else changed".
    static std::vector<std::string> Listing(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // What `w` writes to a plain new file.
    std::string Reference(const Writer& w) {
        const std::string dir = FreshDir();
        EXPECT_TRUE(w.write(dir + "/reference"));
        return ReadFile(dir + "/reference");
    }

    std::string itsRoot;
    mode_t itsOldMask = 0;
};

TEST_F(SafeFile, EveryWriterUnderEveryFileKind) {
    for (const Writer& w : writers()) {
        const std::string expected = Reference(w);
        ASSERT_FALSE(expected.empty()) << w.name;
        for (const Kind& k : kinds()) {
            SCOPED_TRACE(std::string(w.name) + " / " + k.what);
            if (k.rootOnly && ::geteuid() != 0) continue;  // mknod and chown need root
            const std::string dir = FreshDir();
            k.make(dir);
            const std::string target = dir + "/target";
            const auto before = Listing(itsRoot);
            // A reader already there: the writer's open does not wait, and
            // what it writes waits in the pipe until read.
            const int reader = k.expect == Expect::ReaderGets
                                   ? ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                                   : -1;
            const bool ok = w.write(target);
            std::string got;
            char buf[4096];
            for (ssize_t n; reader >= 0 && (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
            if (reader >= 0) ::close(reader);

            EXPECT_EQ(ReadFile(itsRoot + "/outside/notes.txt"), "notes\n");
            struct stat st {};
            switch (k.expect) {
            case Expect::Written:
                EXPECT_TRUE(ok);
                EXPECT_EQ(ReadFile(dir + "/" + k.writtenAt),
                          (w.appends && std::string(k.writtenAt) != "target" ? "old\n" : "") + expected);
                ASSERT_EQ(::lstat((dir + "/" + k.writtenAt).c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                if (std::string(k.writtenAt) != "target") {
                    EXPECT_TRUE(fs::is_symlink(target));
                }
                break;
            case Expect::Refused:
                EXPECT_FALSE(ok);
                EXPECT_EQ(Listing(itsRoot), before);
                break;
            case Expect::InPlace:
                EXPECT_TRUE(ok);
                ASSERT_EQ(::stat(target.c_str(), &st), 0);
                EXPECT_TRUE(S_ISCHR(st.st_mode));
                EXPECT_EQ(Listing(itsRoot), before);
                break;
            case Expect::ReaderGets:
                EXPECT_TRUE(ok);
                EXPECT_EQ(got, expected);
                ASSERT_EQ(::lstat(target.c_str(), &st), 0);
                EXPECT_TRUE(S_ISFIFO(st.st_mode));
                break;
            }
        }
    }
}

// A new file is its owner's only, or its group's too in a setgid directory
// (a service's), whatever the umask; a file replaced keeps its owner, group
// and mode, whoever writes it: root's save in a service's directory once
// left Agents.cfg root:root 0600, unreadable to the service.
TEST_F(SafeFile, ModesAndOwnersAreKept) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        for (mode_t mask : {mode_t(022), mode_t(077)}) {
            ::umask(mask);
            const std::string dir = FreshDir();
            struct stat st {};
            ASSERT_TRUE(w.write(dir + "/plain"));
            ASSERT_EQ(::stat((dir + "/plain").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);

            fs::create_directory(dir + "/shared");
            ASSERT_EQ(::chmod((dir + "/shared").c_str(), 02770), 0);
            ASSERT_TRUE(w.write(dir + "/shared/new"));
            ASSERT_EQ(::stat((dir + "/shared/new").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0660u);
        }
        ::umask(022);
        if (::geteuid() != 0) continue;  // only root may give a file away
        const std::string dir = FreshDir();
        write_text(dir + "/theirs", "old\n");
        ASSERT_EQ(::chown((dir + "/theirs").c_str(), 4242, 4242), 0);
        ASSERT_EQ(::chmod((dir + "/theirs").c_str(), 0640), 0);
        ASSERT_TRUE(w.write(dir + "/theirs"));
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/theirs").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4242u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_NE(ReadFile(dir + "/theirs"), "old\n");
    }
}

// A refused link is named in words the user can act on.
TEST_F(SafeFile, ARefusedLinkIsSaidAsSuch) {
    const std::string dir = FreshDir();
    fs::create_symlink("../outside/notes.txt", dir + "/out.csv");
    static const Session_Data session{};
    std::string error;
    EXPECT_FALSE(ExportSamples(session, 0, LoadReader([](uint32_t, Load_Data*) { return false; }), dir + "/out.csv",
                               &error));
    EXPECT_EQ(error, "Cannot create \"" + dir +
                         "/out.csv\": a symbolic link that belongs to another user or leads out of its directory is "
                         "not followed");
}

}  // namespace
