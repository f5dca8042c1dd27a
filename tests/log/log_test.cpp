/*
 * Tests how CLog writes its files: a file named by prefix and clock time, one "<level> <text>"
 * line per entry, and start, end, continuation and close lines. logf, log_down, log_up, log_reset
 * and islog_discarding act on the log made current for the thread by SetThreadLog or
 * CThreadLogScope; with none current they return 0 and report discarding. Rollovers caused by the
 * top-entry or entry count wait for the next level-0 entry. A rollover takes the next second's
 * name rather than replacing a file and restates the open nesting in the new file. Observers get
 * each top item with the offset of its nested lines, one placeholder per item with children, and a
 * clear on rollover, replayed when attached late.
 */
#include "log/Log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "log/logf.h"
#include "log_fixture.h"

using logtest::dir_files;
using logtest::kT0;
using logtest::LogFixture;
using logtest::read_lines;

namespace {

// The start line a "Master" log writes at kT0: level 0, the clock time in month/day/year form and
// the file name built from the prefix and that time.
constexpr const char* kStart = "0 12/05/99 14:03:07 Log Master19991205_140307.log started";

// Records the notices as text, in the order they arrive.
class RecordingObserver : public ILogObserver {
public:
    void OnLogTopEntry(const std::string& text, uint64_t offset) override {
        events.push_back("top " + text + " @" + std::to_string(offset));
    }
    void OnLogPlaceholder() override { events.push_back("placeholder"); }
    void OnLogCleared() override { events.push_back("clear"); }
    std::vector<std::string> events;
};

// A log whose next entry rolls over, whatever the counts.
class SplitOnDemandLog : public CLog {
public:
    using CLog::CLog;
    // std::exchange returns the flag and clears it, so setting split_next forces exactly one
    // rollover, at the next check.
    bool IsLogReadyToSplit() override { return std::exchange(split_next, false); }
    bool split_next = false;
};

TEST_F(LogFixture, OpenWritesStartLineAndNestedEntries) {
    auto log = make_log();
    log->SetThreadLog();
    ASSERT_TRUE(log->OpenLogDocument());
    // The file name is the prefix followed by the clock time as YYYYMMDD_HHMMSS, placed under the
    // VX_LOG_DIRECTORY value.
    EXPECT_EQ(log->GetFilePath(), path("Master19991205_140307.log"));
    EXPECT_EQ(CLog::theirNewTitle, "Master log");

    // logf returns the length of the written text, here 26 characters; log_down returns the level
    // it leaves, 0.
    EXPECT_EQ(logf("Getting hub data for %s", "Hub 3"), 26);
    EXPECT_EQ(log_down(), 0);
    logf("detail %d", 1);
    log_down();
    // 61 seconds on gives the 14:04:08 stamp that logf_timestamp puts before its text.
    now = kT0 + 61;
    logf_timestamp("stamped");
    // log_up and log_reset also return the level they leave: 2 after two steps down, then 1 after
    // one step up.
    EXPECT_EQ(log_up(), 2);
    EXPECT_EQ(log_reset(), 1);
    logf("next");

    EXPECT_EQ(read_lines(log->GetFilePath()),
              (std::vector<std::string>{kStart, "0 Getting hub data for Hub 3", "1 detail 1",
                                        "2 12/05/99 14:04:08 stamped", "0 next"}));
    // Top entries are the start line, the first text and "next"; all five lines count as entries.
    EXPECT_EQ(log->GetTopEntryCount(), 3u);
    EXPECT_EQ(log->GetEntryCount(), 5u);
}

TEST_F(LogFixture, DiscardLevels) {
    struct Case {
        const char* name;
        int discard;
        std::vector<std::string> lines;
    };
    // Levels at or beyond the discard level are not written: 0 drops everything including the
    // start line, while 2 keeps levels 0 and 1.
    const Case cases[] = {
        {"0 records nothing, not even the start line", 0, {}},
        {"2 records levels 0 and 1", 2, {kStart, "0 top", "1 one", "0 back"}},
        {"20 records everything", 20, {kStart, "0 top", "1 one", "2 two", "0 back"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = make_log();
        log->SetThreadLog();
        log->SetDiscardLevel(c.discard);
        log->OpenLogDocument();
        logf("top");
        log_down();
        logf("one");
        // The level is still tracked while discarding, so log_down returns 1 and the later log_up
        // 2; a discarded logf returns 0.
        EXPECT_EQ(log_down(), 1);  // levels still move while discarding
        EXPECT_EQ(logf("two"), c.discard > 2 ? 3 : 0);
        EXPECT_EQ(islog_discarding(), c.discard <= 2 ? 1 : 0);
        EXPECT_EQ(log_up(), 2);
        log_up();
        logf("back");
        EXPECT_EQ(log->GetLogLevel(), 0);
        EXPECT_EQ(read_lines(log->GetFilePath()), c.lines);
        // Destroying the log and deleting its file lets the next case open a file of the same name
        // instead of moving on to the next second.
        log.reset();
        std::filesystem::remove(path("Master19991205_140307.log"));
    }
}

TEST_F(LogFixture, ResumeLogLevelStepsToTheGivenLevel) {
    auto log = make_log();
    // ResumeLogLevel jumps straight to the given level and returns the one it left; no file needs
    // to be open.
    EXPECT_EQ(log->ResumeLogLevel(3), 0);
    EXPECT_EQ(log->GetLogLevel(), 3);
    EXPECT_EQ(log->ResumeLogLevel(1), 3);
    EXPECT_EQ(log->GetLogLevel(), 1);
    EXPECT_EQ(log->ResumeLogLevel(1), 1);
}

TEST_F(LogFixture, RollsOverAfter1001TopEntriesNeverInsideAGroup) {
    auto log = make_log();
    log->SetThreadLog();
    log->OpenLogDocument();  // the start line counts as one
    // The start line plus 1000 texts makes 1001 top entries, yet no rollover happens until the
    // next top entry is written.
    for (int i = 1; i < 1001; ++i) logf("top %d", i);
    EXPECT_EQ(log->GetTopEntryCount(), 1001u);
    log_down();
    for (int i = 0; i < 5; ++i) logf("nested %d", i);  // nested lines alone never roll over
    log_up();
    EXPECT_EQ(dir_files(dir), std::vector<std::string>{"Master19991205_140307.log"});

    // This top entry triggers the rollover. The clock still reads 14:03:07, whose name is taken,
    // so the new file is named and stamped 14:03:08, while the end line in the old file keeps
    // 14:03:07.
    logf("first of the new file");
    // Same second: the new file gets the next second's name instead of
    // replacing the old one.
    EXPECT_EQ(dir_files(dir), (std::vector<std::string>{"Master19991205_140307.log",
                                                         "Master19991205_140308.log"}));
    auto old_lines = read_lines(path("Master19991205_140307.log"));
    // 1001 top lines, 5 nested lines and the end line.
    ASSERT_EQ(old_lines.size(), 1001u + 5 + 1);
    EXPECT_EQ(old_lines.back(), "0 12/05/99 14:03:07 End of log, starting new log Master19991205_140308.log");
    EXPECT_EQ(read_lines(log->GetFilePath()),
              (std::vector<std::string>{
                  "0 12/05/99 14:03:08 Log Master19991205_140308.log started, continuing from log "
                  "Master19991205_140307.log",
                  "0 first of the new file"}));
    // The new file's count restarts with its continuation line and the entry that caused the
    // rollover.
    EXPECT_EQ(log->GetTopEntryCount(), 2u);
}

// The entry count also rolls over, but only before the next top-level
// entry: a deep group runs past the limit in one file.
class FewEntriesLog : public CLog {
public:
    using CLog::CLog;
    uint32_t GetLogMaxEntries() override { return 10; }
};

TEST_F(LogFixture, EntryCountRollsOverOnlyBeforeATopLevelEntry) {
    // Twenty nested entries plus the start line reach 21, past the limit of 10, without a
    // rollover. The next top entry rolls over, leaving the start line, 20 nested lines and the end
    // line, 22 in all, in the old file.
    FewEntriesLog log("Master log", "Master");
    log.SetClock([] { return kT0; });
    log.OpenLogDocument();
    log.IncLogLevel();
    for (int i = 0; i < 20; ++i) log.AddLogEntry("nested", 0);
    EXPECT_EQ(log.GetEntryCount(), 21u);
    log.DecLogLevel();
    log.AddLogEntry("top", 0);
    EXPECT_EQ(log.GetFilePath(), path("Master19991205_140308.log"));
    EXPECT_EQ(read_lines(path("Master19991205_140307.log")).size(), 22u);
}

TEST_F(LogFixture, RolloverAtLevel3RestatesTheOpenNesting) {
    SplitOnDemandLog log("S Log", "S ");
    log.SetClock([this] { return now.load(); });
    log.SetThreadLog();
    log.OpenLogDocument();
    // At level 3, with the clock 5 seconds on, the forced rollover names the new file 14:03:12.
    // The new file gets one "Continued from previous log" line for each of levels 0 to 2 so that
    // "3 deep" has parents, and the level stays 3.
    log.ResumeLogLevel(3);
    now = kT0 + 5;
    log.split_next = true;
    logf("deep");

    EXPECT_EQ(read_lines(path("S 19991205_140307.log")).back(),
              "0 12/05/99 14:03:12 End of log, starting new log S 19991205_140312.log");
    EXPECT_EQ(read_lines(path("S 19991205_140312.log")),
              (std::vector<std::string>{
                  "0 12/05/99 14:03:12 Log S 19991205_140312.log started, continuing from log S 19991205_140307.log",
                  "0 Continued from previous log", "1 Continued from previous log",
                  "2 Continued from previous log", "3 deep"}));
    EXPECT_EQ(log.GetLogLevel(), 3);
}

TEST_F(LogFixture, NeverOverwritesAnExistingFileOfTheSameSecond) {
    { std::ofstream(path("Master19991205_140307.log")) << "earlier\n"; }
    // A file already holding this second's name is left untouched, and the log takes the next
    // second.
    auto log = make_log();
    log->OpenLogDocument();
    EXPECT_EQ(log->GetFilePath(), path("Master19991205_140308.log"));
    EXPECT_EQ(read_lines(path("Master19991205_140307.log")), std::vector<std::string>{"earlier"});
}

TEST_F(LogFixture, LogDirectoryIsAPlainPrefix) {
    ASSERT_EQ(::mkdir(path("sub").c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::string env;
        std::string expected;
    };
    // A long value is used whole, never cut to a fixed buffer.
    std::string deep = dir;
    // Component directories are created until the path reaches 260 characters, so only the whole
    // value leads to an existing directory.
    while (deep.size() < 260) {
        deep += "/abcdefghijklmnopqrstuvwxyz";
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    // The variable is prepended to the file name as it stands: with a trailing slash the file
    // lands inside sub, and without one its name is "sub" joined to the log name, beside sub.
    const Case cases[] = {
        {"with separator: inside", path("sub/"), path("sub/Master19991205_140307.log")},
        {"without separator: beside, joined to the name", path("sub"), path("subMaster19991205_140307.log")},
        {"longer than 200 characters", deep + "/", deep + "/Master19991205_140307.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("VX_LOG_DIRECTORY", c.env.c_str(), 1);
        CLog log("Master log", "Master");
        log.SetClock([] { return kT0; });
        EXPECT_TRUE(log.OpenLogDocument());
        EXPECT_EQ(log.GetFilePath(), c.expected);
        // Each opened file holds only its start line.
        EXPECT_EQ(read_lines(c.expected).size(), 1u);
    }
}

// Without VX_LOG_DIRECTORY the files go to "log/" under the working
// directory when it can be written, else to the working directory itself.
TEST_F(LogFixture, LogSubdirectoryProbe) {
    ::unsetenv("VX_LOG_DIRECTORY");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The working directory moves into the temporary one and is restored before the checks.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    std::string first, second;
    {
        CLog log("Master log", "Master");
        log.SetClock([] { return kT0; });
        // No log directory exists yet, so the first file goes to the working directory; once log/
        // exists, SplitLog puts the next file there under the next second's name.
        log.OpenLogDocument();
        first = log.GetFilePath();
        ASSERT_EQ(::mkdir("log", 0700), 0);
        log.SplitLog();
        second = log.GetFilePath();
    }
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(first, "Master19991205_140307.log");
    EXPECT_EQ(second, "log/Master19991205_140308.log");
    EXPECT_EQ(dir_files(path("log")), std::vector<std::string>{"Master19991205_140308.log"});
}

TEST_F(LogFixture, EntryTextIsCutAndCannotForgeLines) {
    auto log = make_log();
    log->SetThreadLog();
    log->OpenLogDocument();
    std::string longer(300, 'x');
    // Text is cut to 256 characters for logf and AddLogEntry alike; a nonzero second argument to
    // AddLogEntry puts the time stamp before the text.
    EXPECT_EQ(logf("%s", longer.c_str()), 256);
    log->AddLogEntry(longer.c_str(), 1);
    // Each CR and LF inside the text becomes a blank, so "0 forged" cannot start a line of its
    // own; the returned 19 is the length of the text as given.
    EXPECT_EQ(logf("evil\n0 forged\r\nline"), 19);
    // A text that is just one LF is written unchanged, giving the line "0 " followed by an empty
    // line, six lines in all.
    EXPECT_EQ(logf("\n"), 1);  // exactly one line break stays as it is

    auto lines = read_lines(log->GetFilePath());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "0 " + std::string(256, 'x'));
    EXPECT_EQ(lines[2], "0 12/05/99 14:03:07 " + std::string(256, 'x'));
    EXPECT_EQ(lines[3], "0 evil 0 forged  line");
    EXPECT_EQ(lines[4], "0 ");
    EXPECT_EQ(lines[5], "");
}

// Plain text and a lone "%s" are taken as they are, everything else goes
// through printf: the lines are the same either way.
TEST_F(LogFixture, EntriesReadAsPrintfWritesThem) {
    auto log = make_log();
    log->SetThreadLog();
    log->OpenLogDocument();
    const char* volatile null_text = nullptr;  // printf's "(null)", unseen by the compiler
    // The cases call logf while the array is initialised, in order, so line i+1 belongs to case i,
    // and each return value is that line's length less the two characters "0 ".
    struct Case {
        int returned;
        const char* line;
    } cases[] = {
        {logf("plain text"), "0 plain text"},
        {logf("%s", "a text"), "0 a text"},
        {logf("%s", null_text), "0 (null)"},
        {logf("100%%"), "0 100%"},
        {logf("%s%s", "two ", "texts"), "0 two texts"},
        {logf("%d%% of %s", 50, "x"), "0 50% of x"},
        {logf("%s", ""), "0 "},
    };
    auto lines = read_lines(log->GetFilePath());
    ASSERT_EQ(lines.size(), 1u + std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(lines[i + 1], cases[i].line);
        EXPECT_EQ(static_cast<size_t>(cases[i].returned), std::strlen(cases[i].line) - 2);
    }
}

TEST_F(LogFixture, LevelsOutsideTheReadableRangeAreClamped) {
    auto log = make_log();
    log->SetThreadLog();
    log->SetDiscardLevel(30);
    log->OpenLogDocument();
    // Discard level 30 keeps everything; level 25 is written as 19 and -2 as 0, the range the
    // reader accepts.
    log->ResumeLogLevel(25);
    logf("too deep");
    log->ResumeLogLevel(-2);
    logf("too high");
    auto lines = read_lines(log->GetFilePath());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "19 too deep");
    EXPECT_EQ(lines[2], "0 too high");
}

TEST_F(LogFixture, FileThatCannotBeCreatedIsReportedOnceAndLoggingGoesOn) {
    ::setenv("VX_LOG_DIRECTORY", path("missing/").c_str(), 1);
    SplitOnDemandLog log("Master log", "Master");
    log.SetClock([] { return kT0; });
    RecordingObserver observer;
    log.SetLogObserver(&observer);
    log.SetThreadLog();
    ::testing::internal::CaptureStderr();
    // The directory does not exist, so opening fails and HasFile is false, yet logf still returns
    // the text length, 13. The forced rollover fails too, but stderr holds a single line naming
    // the file, ending in its only newline.
    EXPECT_FALSE(log.OpenLogDocument());
    EXPECT_FALSE(log.HasFile());
    EXPECT_EQ(logf("still logging"), 13);
    log.split_next = true;
    logf("after a rollover that fails again");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("missing/Master19991205_140307.log"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "said more than once: " << err;
    // The tree still gets its items.
    ASSERT_FALSE(observer.events.empty());
    // With no file the observer still gets the top item, with offset 0.
    EXPECT_EQ(observer.events.back(), "top after a rollover that fails again @0");
}

TEST_F(LogFixture, ThreadWithoutLogDropsEntries) {
    // Without a current log every helper returns 0 and islog_discarding reports 1.
    ASSERT_EQ(CLog::GetThreadLog(), nullptr);
    EXPECT_EQ(logf("nobody hears %d", 1), 0);
    EXPECT_EQ(logf_timestamp("nor this"), 0);
    EXPECT_EQ(log_down(), 0);
    EXPECT_EQ(log_up(), 0);
    EXPECT_EQ(log_reset(), 0);
    EXPECT_EQ(islog_discarding(), 1);

    auto log = make_log();
    {
        // CThreadLogScope makes the log current inside its scope, and no log is current after it.
        CThreadLogScope scope(log.get());
        EXPECT_EQ(CLog::GetThreadLog(), log.get());
    }
    EXPECT_EQ(CLog::GetThreadLog(), nullptr);
    log->SetThreadLog();
    log.reset();  // a log destroyed while current on this thread is no longer current
    EXPECT_EQ(CLog::GetThreadLog(), nullptr);
}

TEST_F(LogFixture, CloseLineAndLogClosedAtDestruction) {
    {
        auto log = make_log();
        log->OpenLogDocument();
        log->IncLogLevel();
        log->SetDiscardLevel(0);  // the close line is not subject to discarding
        // Three seconds on, the close line is stamped 14:03:10 and written at level 0 despite the
        // raised level and a discard level of 0, and the level returns to 0.
        now = kT0 + 3;
        log->CloseLogDocument();
        EXPECT_EQ(log->GetLogLevel(), 0);
    }
    EXPECT_EQ(read_lines(path("Master19991205_140307.log")),
              (std::vector<std::string>{kStart, "0 12/05/99 14:03:10 Log Master19991205_140307.log closed"}));

    struct Case {
        const char* name;
        bool allow_close;
        size_t lines;
    };
    // Destroying a log with nested entries writes a "Log closed" line unless AllowClose was
    // called; the "A " and "B " prefixes keep the two files of the same second apart.
    for (Case c : {Case{"active document: Log closed", false, 3}, Case{"allowed to close: nothing", true, 2}}) {
        SCOPED_TRACE(c.name);
        std::string file;
        {
            CLog log("S Log", c.allow_close ? "A " : "B ");
            log.SetClock([] { return kT0; });
            log.OpenLogDocument();
            log.IncLogLevel();
            log.AddLogEntry("nested", 0);
            if (c.allow_close) log.AllowClose();
            file = log.GetFilePath();
        }
        auto lines = read_lines(file);
        ASSERT_EQ(lines.size(), c.lines);
        if (!c.allow_close) {
            EXPECT_EQ(lines.back(), "0 12/05/99 14:03:07 Log closed");
        }
    }
}

TEST_F(LogFixture, ObserverGetsTopItemsPlaceholdersAndClearInOrder) {
    SplitOnDemandLog log("Master log", "Master");
    log.SetClock([] { return kT0; });
    RecordingObserver observer;
    log.SetLogObserver(&observer);
    log.OpenLogDocument();
    log.AddLogEntry("a", 0);
    log.IncLogLevel();
    log.AddLogEntry("a.1", 0);
    log.AddLogEntry("a.2", 0);  // one placeholder per item
    log.DecLogLevel();
    log.split_next = true;
    log.AddLogEntry("b", 0);

    const std::string start = "12/05/99 14:03:07 Log Master19991205_140307.log started";
    // Offsets count each top line as "0 " plus text plus newline, so after_start is where the line
    // after the start line begins, and a's nested lines begin 4 bytes later.
    const size_t after_start = start.size() + 3;
    const std::string end_line = "12/05/99 14:03:07 End of log, starting new log Master19991205_140308.log";
    const std::string restart =
        "12/05/99 14:03:08 Log Master19991205_140308.log started, continuing from log Master19991205_140307.log";
    // a has two nested entries but gets one placeholder. The end line's offset follows the two
    // 6-byte nested lines. The rollover clears the tree before the new file's items, whose offsets
    // restart from that file's beginning.
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{
                  "top " + start + " @" + std::to_string(after_start),
                  "top a @" + std::to_string(after_start + 4),
                  "placeholder",
                  "top " + end_line + " @" + std::to_string(after_start + 4 + 6 + 6 + end_line.size() + 3),
                  "clear",
                  "top " + restart + " @" + std::to_string(restart.size() + 3),
                  "top b @" + std::to_string(restart.size() + 3 + 4),
              }));

    // The offsets are where the nested lines begin: expanding "a" of the old
    // file reads them back.
    std::vector<LogTreeNode> nodes;
    // The old file's offset for a still expands to its two nested entries.
    ASSERT_TRUE(expand_log_file_item(path("Master19991205_140307.log"), after_start + 4, &nodes));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].text, "a.1");

    // After detaching, entries cause no more notices, so the count stays at seven.
    log.SetLogObserver(nullptr);
    log.AddLogEntry("unseen", 0);
    EXPECT_EQ(observer.events.size(), 7u);
}

// A tree made after the log opened (a window created after the session
// started) gets what the file already holds first, then what follows: the
// same items as the file read from disk.
TEST_F(LogFixture, ObserverAttachedLateGetsWhatTheFileHoldsThenTheRest) {
    struct Case {
        const char* name;
        // attach_after is the script entry before which the observer is attached: -1 means before
        // the log opens, and 8, past the script, means after the last entry.
        int attach_after;  // entries written before the observer comes
    } cases[] = {{"before the start line", -1}, {"after the start line", 0}, {"inside a nested group", 3},
                 {"after a childless item", 5}, {"at the end", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A prefix per case keeps each case's file apart from the others written in the same
        // second.
        const std::string prefix = "case" + std::to_string(c.attach_after) + "_";
        auto log = make_log(c.name, prefix.c_str());
        RecordingObserver observer;
        if (c.attach_after < 0) log->SetLogObserver(&observer);
        log->OpenLogDocument();
        const std::pair<int, const char*> script[] = {{0, "a"}, {1, "a.1"}, {2, "a.1.1"}, {1, "a.2"}, {0, "b"},
                                                       {0, "c"}, {1, "c.1"}, {0, "d"}};
        int written = 0;
        for (auto [level, text] : script) {
            if (written++ == c.attach_after) log->SetLogObserver(&observer);
            log->ResumeLogLevel(level);
            log->AddLogEntry(text, 0);
        }
        if (c.attach_after >= static_cast<int>(std::size(script))) log->SetLogObserver(&observer);
        std::vector<LogTopItem> items;
        ASSERT_TRUE(load_log_file(log->GetFilePath(), &items));
        std::vector<std::string> expected;
        // The expected notices are what load_log_file reads from the finished file: one top notice
        // per item, then a placeholder if it has nested lines.
        for (const LogTopItem& item : items) {
            expected.push_back("top " + item.text + " @" + std::to_string(item.nested_offset));
            if (item.has_nested) expected.push_back("placeholder");
        }
        EXPECT_EQ(observer.events, expected);
        // The observer is declared after the log and so is destroyed first at the end of the
        // iteration; detaching it beforehand keeps the log from pointing at it.
        log->SetLogObserver(nullptr);
    }
}

// An observer that writes into the log it observes: the notices it causes
// come after the one it is handling, and nothing deadlocks.
class ReentrantObserver : public ILogObserver {
public:
    explicit ReentrantObserver(CLog& log) : itsLog(log) {}
    void OnLogTopEntry(const std::string& text, uint64_t) override {
        seen.push_back(text);
        // The entry added here must be noticed after "ping" and before "after", as the test below
        // expects.
        if (text == "ping") itsLog.AddLogEntry("pong", 0);
    }
    void OnLogPlaceholder() override {}
    void OnLogCleared() override {}
    std::vector<std::string> seen;

private:
    CLog& itsLog;
};

TEST_F(LogFixture, ObserverMayWriteIntoItsLog) {
    auto log = make_log();
    ReentrantObserver observer(*log);
    log->SetLogObserver(&observer);
    // The log is never opened, yet entries still reach the observer.
    log->AddLogEntry("ping", 0);
    log->AddLogEntry("after", 0);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"ping", "pong", "after"}));
}

TEST_F(LogFixture, ExpandLogItemReadsTheLiveFileAnew) {
    auto log = make_log();
    log->OpenLogDocument();
    log->AddLogEntry("first", 0);
    // The file size right after "first" is where its nested lines begin.
    uint64_t offset = std::filesystem::file_size(log->GetFilePath());
    log->IncLogLevel();
    log->AddLogEntry("one", 0);
    auto nodes = log->ExpandLogItem(offset);
    ASSERT_EQ(nodes.size(), 1u);
    // Collapsed and expanded again: lines written meanwhile are there too.
    log->AddLogEntry("two", 0);
    // Each expansion reads the file again, so the entry written after the first expansion is
    // found.
    nodes = log->ExpandLogItem(offset);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].text, "two");
    // An offset past the end of the file yields no nodes.
    EXPECT_TRUE(log->ExpandLogItem(offset + 1000).empty());
}

}  // namespace
