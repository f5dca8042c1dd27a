/*
 * Tests the purging of old agent files: which file names belong to an agent, how a file's age is
 * weighed against a purge interval in days, which files survive, and where logs are looked for.
 * PurgeAgentFiles purges one family of files, given an interval, a name, a pattern and an
 * extension. PurgeAllAgentFiles walks every configured agent and asks before each family it would
 * purge. Ages are set by backdating file times relative to kNow. The recorded message boxes let
 * tests script answers and read back the questions. ScopedLogDirectory changes VX_LOG_DIRECTORY
 * only for the scope of one case.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "agentlist_fixture.h"
#include "session/FilePurge.h"

namespace {

// Ages and times are in seconds; for example 7 * kDay + 23 * kHour is 604800 + 82800 = 687600 s.
constexpr std::time_t kDay = 24 * 60 * 60;
constexpr std::time_t kHour = 60 * 60;

class AgentPurge : public AgentListFixture {
protected:
    // A file whose creation time is `age` before the fixed clock. Birth time
    // cannot be set, but it is now, later than any time set here, so the
    // earlier modification time is what counts.
    void make_file(const std::string& p, std::time_t age) {
        // The content does not matter here: only the name and the times decide a purge.
        write_file(p, "x");
        // Index 0 is the access time and index 1 the modification time; both get kNow - age, so a
        // negative age puts the file after kNow.
        timespec times[2] = {{kNow - age, 0}, {kNow - age, 0}};
        // The path is streamed into the failure message so a broken case shows which file it was.
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
    }
    bool exists(const std::string& p) { return std::filesystem::exists(p); }
    // Agents added here differ only in their purge interval; the address, community and the two
    // numbers are fixed values these tests never vary. The interval is a uint8_t, so 0 to 255
    // days.
    void add_agent(const std::string& name, uint8_t interval) {
        auto c = doc->NewConfig(name, "10.1.1.1", "public", 5000, 3);
        c->config.metrics.filePurgeInterval = interval;
        doc->AddAgent(std::move(c));
    }
};

// Sets or clears VX_LOG_DIRECTORY for one scope.
class ScopedLogDirectory {
public:
    // The old value is copied into a string before setenv or unsetenv, since those may invalidate
    // the pointer getenv returned. nullopt unsets the variable, while an empty string sets it to
    // empty, which the log-location cases treat as a case of its own.
    explicit ScopedLogDirectory(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("VX_LOG_DIRECTORY")) itsOld = old;
        if (value) setenv("VX_LOG_DIRECTORY", value->c_str(), 1);
        else unsetenv("VX_LOG_DIRECTORY");
    }
    // Puts back exactly what was there before: the saved value, or no variable at all if it was
    // unset.
    ~ScopedLogDirectory() {
        if (itsOld) setenv("VX_LOG_DIRECTORY", itsOld->c_str(), 1);
        else unsetenv("VX_LOG_DIRECTORY");
    }

private:
    // Empty when VX_LOG_DIRECTORY was unset on entry.
    std::optional<std::string> itsOld;
};

// The agent name is taken literally: "a?c" matches only a file whose name holds a literal question
// mark, and "a*" or the shorter "ab" match nothing. The part after the name must have the exact
// shape of the pattern, so one digit more or fewer in a group fails. The extension must end the
// name and match its case.
TEST(PurgeNames, AgentNameIsLiteralAndEachWildcardOneCharacter) {
    // Data file names put one space between the agent name and the stamp, so their pattern is the
    // shared pattern with a blank in front. Master logs use fileSearchPattern bare, and each form
    // rejects the other's names.
    const std::string blank = std::string(" ") + fileSearchPattern;
    struct Case {
        const char* file;
        const char* agent;
        std::string pattern;
        const char* ext;
        bool matches;
    } cases[] = {
        {"abc 20261130_120000.dat", "abc", blank, "dat", true},
        {"abc 20261130_120000.dat", "a?c", blank, "dat", false},
        {"a?c 20261130_120000.dat", "a?c", blank, "dat", true},
        {"abc 20261130_120000.dat", "a*", blank, "dat", false},
        {"abc 20261130_120000.dat", "ab", blank, "dat", false},
        {"abcd 20261130_120000.dat", "abc", blank, "dat", false},
        {"abc 20261130_120000.dat.bak", "abc", blank, "dat", false},
        {"abc 20261130_120000.DAT", "abc", blank, "dat", false},
        {"abc 202611301_20000.dat", "abc", blank, "dat", false},
        {"abc 20261130_12000.dat", "abc", blank, "dat", false},
        {"Master20261130_120000.log", "Master", fileSearchPattern, "log", true},
        {"Master 20261130_120000.log", "Master", fileSearchPattern, "log", false},
        // An agent named Master owns only its own session logs.
        {"Master20261130_120000.log", "Master", blank, "log", false},
    };
    // SCOPED_TRACE tags any failure with the file and agent of its case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.agent);
        EXPECT_EQ(purge_name_matches(c.file, c.agent, c.pattern, c.ext), c.matches);
    }
}

// A file is purged only when its whole days of age are more than the interval. With interval 7, 7
// days 23 hours is 7 whole days and is kept, while 8 days goes. With interval 0, one second short
// of a day is 0 whole days and is kept, while a full day is 1 and goes. 255 is the top of the
// range add_agent takes, and a negative age is always kept.
TEST_F(AgentPurge, FileIsOldOnlyWhenItsWholeDaysExceedTheInterval) {
    struct Case {
        int interval;
        std::time_t age;
        bool deleted;
    } cases[] = {
        {7, 7 * kDay + 23 * kHour, false},
        {7, 8 * kDay, true},
        {0, kDay - 1, false},
        {0, kDay, true},
        {255, 256 * kDay - 1, false},
        {255, 256 * kDay, true},
        {0, -3 * kDay, false},  // made "in the future" by a clock set back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.interval) + " days, age " + std::to_string(c.age) + " s");
        // Every case uses the same name; the file is removed at the end of each pass so a kept
        // file does not carry into the next case.
        const std::string file = path("hub 20261120_080000.dat");
        make_file(file, c.age);
        // The last argument false purges without asking, as the empty box count after the loop
        // confirms.
        doc->PurgeAgentFiles(c.interval, "hub", std::string(" ") + fileSearchPattern, "dat", false);
        EXPECT_EQ(!exists(file), c.deleted);
        // filesystem::remove on a file that was already purged just returns false.
        std::filesystem::remove(file);
    }
    EXPECT_EQ(boxes.Count(), 0u);  // without prompting nothing is asked
}

// The descriptor opened below stays open across the purge, so the only difference between the two
// equally old files is that one is open in this process.
TEST_F(AgentPurge, FilesStillOpenInTheProcessAreKept) {
    // A session's own data file (or an open log) is never purged, however
    // old its name says it is: the split purges while it is still open.
    const std::string open_file = path("hub 20261101_080000.dat");
    const std::string closed_file = path("hub 20261102_080000.dat");
    make_file(open_file, 30 * kDay);
    make_file(closed_file, 30 * kDay);
    const int fd = ::open(open_file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Interval 0 makes both 30-day-old files old enough, so age alone would delete both.
    doc->PurgeAgentFiles(0, "hub", std::string(" ") + fileSearchPattern, "dat", false);
    ::close(fd);
    EXPECT_TRUE(exists(open_file));
    EXPECT_FALSE(exists(closed_file));
}

// With no agents there is no interval to purge Master logs by, so even 400-day-old ones stay, in
// the log subdirectory and in the working directory alike, and no question is asked.
TEST_F(AgentPurge, WithoutAgentsNothingIsPurgedNotEvenMasterLogs) {
    std::filesystem::create_directory(path("log"));
    make_file(path("log/Master20250101_000000.log"), 400 * kDay);
    make_file(path("Master20250101_000000.log"), 400 * kDay);
    doc->PurgeAllAgentFiles();
    EXPECT_TRUE(exists(path("log/Master20250101_000000.log")));
    EXPECT_TRUE(exists(path("Master20250101_000000.log")));
    EXPECT_EQ(boxes.Count(), 0u);
}

// Master logs take the largest interval among the agents: of 3, 30 and 0 that is 30, so a 20-day
// log stays and a 31-day one goes. The agents own no files here, so the Master question is the
// only one, and the old log is deleted even with no answers scripted.
TEST_F(AgentPurge, MasterLogsArePurgedWithTheLargestInterval) {
    std::filesystem::create_directory(path("log"));
    add_agent("a", 3);
    add_agent("b", 30);
    add_agent("c", 0);
    make_file(path("log/Master20261110_000000.log"), 20 * kDay);
    make_file(path("log/Master20261030_000000.log"), 31 * kDay);
    doc->PurgeAllAgentFiles();
    EXPECT_EQ(texts(), std::vector<std::string>{"Purge Master Log files greater than 30 days old?"});
    EXPECT_TRUE(exists(path("log/Master20261110_000000.log")));
    EXPECT_FALSE(exists(path("log/Master20261030_000000.log")));
}

// Two old .dat files raise one question and two old .log files another, each naming the agent and
// its interval.
TEST_F(AgentPurge, NoForDataFilesStillAsksForLogsOncePerFamily) {
    std::filesystem::create_directory(path("log"));
    add_agent("hub", 7);
    for (const char* name : {"hub 20261101_000000.dat", "hub 20261102_000000.dat"})
        make_file(path(name), 10 * kDay);
    for (const char* name : {"log/hub 20261101_000000.log", "log/hub 20261102_000000.log"})
        make_file(path(name), 10 * kDay);
    make_file(path("hub 20261129_000000.dat"), kDay);  // young: kept either way

    // Answers are used in the order the questions come: No goes to the .dat question, so the data
    // files stay, and Yes to the .log one, so the logs go.
    boxes.Script({BoxAnswer::No, BoxAnswer::Yes});
    doc->PurgeAllAgentFiles();

    ASSERT_EQ(boxes.Count(), 2u);  // no master log is old: no third question
    EXPECT_EQ(texts()[0], "Purge .dat files greater than 7 days old for agent hub?");
    EXPECT_EQ(texts()[1], "Purge .log files greater than 7 days old for agent hub?");
    EXPECT_EQ(boxes.Boxes()[0].buttons, BoxButtons::YesNo);
    // The working directory still holds all three data files and the log subdirectory itself; only
    // the log subdirectory's contents went.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"hub 20261101_000000.dat",
                                                      "hub 20261102_000000.dat",
                                                      "hub 20261129_000000.dat", "log"}));
    EXPECT_TRUE(listing(path("log")).empty());
}

// The names "a?c" and "*" are taken literally. Only the file named with a literal a?c is purged;
// abc and x stay, though a pattern reading of either name would match them.
TEST_F(AgentPurge, WildcardsInAgentNamesPurgeOnlyThatAgentsFiles) {
    add_agent("a?c", 1);
    add_agent("*", 1);
    make_file(path("abc 20261101_000000.dat"), 10 * kDay);
    make_file(path("a?c 20261101_000000.dat"), 10 * kDay);
    make_file(path("x 20261101_000000.dat"), 10 * kDay);
    doc->PurgeAllAgentFiles();
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"abc 20261101_000000.dat",
                                                      "x 20261101_000000.dat"}));
}

// Logs are searched where the log writes them; data files stay in the
// working directory whatever the log directory is.
TEST_F(AgentPurge, LogsArePurgedWhereTheLogWritesThem) {
    // With no VX_LOG_DIRECTORY, Master logs are looked for in the log subdirectory if it exists,
    // else in the working directory. A set variable is a plain prefix put before the file name, so
    // "elsewhere/pre-" finds only the pre-Master file. An empty variable acts as an unset one. In
    // every case the other file, of the same name shape, stays.
    struct Case {
        const char* what;
        bool log_subdir;
        std::optional<std::string> env;  // relative to the working directory
        const char* purged;              // relative to the working directory
        const char* kept;
    } cases[] = {
        {"log subdirectory", true, std::nullopt, "log/Master20261101_000000.log",
         "Master20261101_000000.log"},
        {"no log subdirectory", false, std::nullopt, "Master20261101_000000.log",
         "elsewhere/Master20261101_000000.log"},
        {"VX_LOG_DIRECTORY", true, "elsewhere/", "elsewhere/Master20261101_000000.log",
         "log/Master20261101_000000.log"},
        {"VX_LOG_DIRECTORY as a plain prefix", true, "elsewhere/pre-",
         "elsewhere/pre-Master20261101_000000.log", "elsewhere/Master20261101_000000.log"},
        {"empty VX_LOG_DIRECTORY", true, "", "log/Master20261101_000000.log",
         "Master20261101_000000.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all removes the test directory itself; create_directories on the next line makes
        // it again with elsewhere inside, so each case starts from an empty tree.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(path("elsewhere"));
        if (c.log_subdir) std::filesystem::create_directory(path("log"));
        std::optional<std::string> env_value = c.env;
        // A nonempty value is put under the test directory, since the cases give it relative to
        // that directory. The empty value stays empty, so that case tests an empty variable and
        // not a path.
        if (env_value && !env_value->empty()) env_value = dir + *env_value;
        // Scoped to one pass: the variable is restored at the end of each loop body, before the
        // next case sets its own.
        ScopedLogDirectory env(env_value);
        make_file(path(c.purged), 10 * kDay);
        make_file(path(c.kept), 10 * kDay);
        make_file(path("hub 20261101_000000.dat"), 10 * kDay);

        // Master logs use the bare pattern with extension log, and hub data files the
        // blank-prefixed pattern with dat. Both run at interval 7, so the 10-day-old files
        // qualify.
        doc->PurgeAgentFiles(7, "Master", fileSearchPattern, "log", false);
        doc->PurgeAgentFiles(7, "hub", std::string(" ") + fileSearchPattern, "dat", false);
        EXPECT_FALSE(exists(path(c.purged)));
        EXPECT_TRUE(exists(path(c.kept)));
        // Data files are purged from the working directory whatever the log location is.
        EXPECT_FALSE(exists(path("hub 20261101_000000.dat")));
    }
}

// file_creation_time reports the earlier of birth time and modification time, and returns false
// for a missing file.
TEST_F(AgentPurge, CreationTimeIsTheEarlierOfBirthAndModification) {
    const std::string file = path("f");
    // The birth time is now, which is after kNow - 40 days, so the earlier value is the backdated
    // modification time.
    make_file(file, 40 * kDay);
    std::time_t created = 0;
    ASSERT_TRUE(file_creation_time(file, &created));
    EXPECT_EQ(created, kNow - 40 * kDay);

    // Modified "later" than now: a file system with birth times still
    // dates the file from its creation.
    const std::time_t future = std::time(nullptr) + 100 * kDay;
    timespec times[2] = {{future, 0}, {future, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_TRUE(file_creation_time(file, &created));
    // STATX_BTIME asks for the birth time; stx_mask tells whether the file system supplied one.
    struct statx stx {};
    ASSERT_EQ(statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &stx), 0);
    // With a birth time, the earlier value is the birth, at or before now. Without one, only the
    // modification time is left, which is the future value.
    if (stx.stx_mask & STATX_BTIME) {
        EXPECT_LE(created, std::time(nullptr));
    } else {
        EXPECT_EQ(created, future);
    }
    EXPECT_FALSE(file_creation_time(path("missing"), &created));
}

}  // namespace
