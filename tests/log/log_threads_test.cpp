// Several threads writing one log, as a worker and the window thread do:
// every line whole and once, rollovers between lines, notices in writing
// order. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log/Log.h"
#include "log/LogReader.h"
#include "log/logf.h"
#include "log_fixture.h"

using logtest::dir_files;
using logtest::LogFixture;

namespace {

// Rolls over often, so that the threads meet rollovers.
class SmallLog : public CLog {
public:
    using CLog::CLog;
    uint32_t GetLogMaxTopEntries() override { return 50; }
};

// Threads that each write `rounds` top-level entries "w<t> top <i>", each
// with one time-stamped nested entry.
std::vector<std::thread> StartWriters(CLog& log, int threads, int rounds) {
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&log, t, rounds] {
            CThreadLogScope scope(&log);
            for (int i = 0; i < rounds; ++i) {
                logf("w%d top %d", t, i);
                log_down();
                logf_timestamp("w%d nested %d", t, i);
                log_up();
            }
        });
    }
    return writers;
}

// Checks that top-level offsets grow within each file (writing order) and
// counts the items of the current file.
class OrderObserver : public ILogObserver {
public:
    void OnLogTopEntry(const std::string&, uint64_t offset) override {
        std::lock_guard<std::mutex> lock(itsMutex);
        if (offset <= last_offset) ++out_of_order;
        last_offset = offset;
        ++items;
    }
    void OnLogPlaceholder() override {}
    void OnLogCleared() override {
        std::lock_guard<std::mutex> lock(itsMutex);
        last_offset = 0;
        items = 0;
        ++clears;
    }
    uint64_t last_offset = 0;
    int out_of_order = 0;
    int items = 0;
    int clears = 0;

private:
    std::mutex itsMutex;
};

TEST_F(LogFixture, ConcurrentWritersKeepEveryLineWholeAndOnce) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 400;
    SmallLog log("Master log", "Master");
    log.SetClock([] { return logtest::kT0; });
    OrderObserver observer;
    log.SetLogObserver(&observer);
    log.OpenLogDocument();

    std::vector<std::thread> threads = StartWriters(log, kThreads, kRounds);
    // The window side: expands items of the live file while it grows.
    threads.emplace_back([&log] {
        for (int i = 0; i < 200; ++i) (void)log.ExpandLogItem(0);
    });
    for (auto& th : threads) th.join();
    EXPECT_EQ(log.GetLogLevel(), 0);

    std::map<std::string, int> seen;
    int files = 0;
    int top_lines_in_last_file = 0;
    for (const std::string& name : dir_files(dir)) {
        ++files;
        std::FILE* f = std::fopen(path(name).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        LogEntry e;
        top_lines_in_last_file = 0;
        while (read_log_entry(f, &e)) {
            if (e.level == 0) ++top_lines_in_last_file;
            std::string text = e.text;
            if (text.compare(0, 18, "12/05/99 14:03:07 ") == 0) text.erase(0, 18);
            if (!text.empty() && text[0] == 'w') ++seen[text];
        }
        std::fclose(f);
    }
    ASSERT_GT(files, 1);
    EXPECT_EQ(seen.size(), size_t{2 * kThreads * kRounds});
    for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << text;

    log.SetLogObserver(nullptr);
    EXPECT_EQ(observer.out_of_order, 0);
    EXPECT_EQ(observer.clears, files - 1);
    EXPECT_EQ(observer.items, top_lines_in_last_file);
}

// Once SetLogObserver(nullptr) returns, no notice is running in the old
// observer and none starts: it may be destroyed at once.
class DetachObserver : public ILogObserver {
public:
    void OnLogTopEntry(const std::string&, uint64_t) override { call(); }
    void OnLogPlaceholder() override { call(); }
    void OnLogCleared() override { call(); }
    void call() {
        if (detached.load()) ++late;
        ++calls;
        std::this_thread::yield();
        if (detached.load()) ++late;
    }
    std::atomic<bool> detached{false};
    std::atomic<int> late{0};
    std::atomic<int> calls{0};
};

// A window attached while writers are busy shows every top-level line of
// the current file once, in writing order: none is both read from the file
// and announced, none falls between the two.
TEST_F(LogFixture, ObserverAttachedWhileThreadsWriteMissesNothing) {
    constexpr int kThreads = 3;
    constexpr int kRounds = 300;
    CLog log("Master log", "Master");
    log.SetClock([] { return logtest::kT0; });
    log.OpenLogDocument();
    std::vector<std::thread> writers = StartWriters(log, kThreads, kRounds);
    while (log.GetTopEntryCount() < 100) std::this_thread::yield();
    OrderObserver observer;
    log.SetLogObserver(&observer);
    for (auto& th : writers) th.join();
    log.SetLogObserver(nullptr);
    std::vector<LogTopItem> items;
    ASSERT_TRUE(load_log_file(log.GetFilePath(), &items));
    EXPECT_EQ(observer.out_of_order, 0);
    EXPECT_EQ(observer.items, static_cast<int>(items.size()));
}

TEST_F(LogFixture, DetachedObserverIsNeverCalledAgain) {
    SmallLog log("Master log", "Master");
    log.SetClock([] { return logtest::kT0; });
    auto observer = std::make_unique<DetachObserver>();
    log.SetLogObserver(observer.get());
    log.OpenLogDocument();
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&log] {
            CThreadLogScope scope(&log);
            for (int i = 0; i < 2000; ++i) {
                logf("top");
                log_down();
                logf("nested");
                log_up();
            }
        });
    }
    // Detach while the writers are busy (each round gives at least one notice).
    while (observer->calls.load() < 200) std::this_thread::yield();
    log.SetLogObserver(nullptr);
    observer->detached = true;
    for (auto& th : writers) th.join();
    EXPECT_EQ(observer->late.load(), 0);
}

// Workers writing one master log at once, each a group of its own two
// levels deep: every nested line is read back under its own writer's
// entries, at its writer's depth. With one level shared by every thread a
// worker's log_down moved the others' lines, and a line landed under
// whichever top entry was written last.
TEST_F(LogFixture, ConcurrentGroupsStayUnderTheirOwnEntries) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    auto log = make_log();
    log->OpenLogDocument();
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, &ready, t] {
            CThreadLogScope scope(log.get());
            // All write at once.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                logf("w%d group %d", t, i);
                log_down();
                logf("w%d group %d step", t, i);
                log_down();
                logf("w%d group %d detail", t, i);
                log_up();
                logf("w%d group %d end", t, i);
                log_up();
            }
            EXPECT_EQ(log_reset(), 0);
        });
    }
    for (auto& th : threads) th.join();

    // The entry open at each level as the files are read, in order (the log
    // rolls over on the way, and a new file knows nothing of the old); a
    // "(continued) " line stands for the entry it repeats.
    std::map<std::string, int> seen;
    for (const std::string& name : dir_files(dir)) {
        std::vector<std::string> open;
        std::FILE* f = std::fopen(path(name).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        LogEntry e;
        while (read_log_entry(f, &e)) {
            std::string text = e.text;
            const bool restated = text.compare(0, 12, "(continued) ") == 0;
            if (restated) text.erase(0, 12);
            if (text.empty() || text[0] != 'w') continue;
            ASSERT_LE(size_t(e.level), open.size()) << text;
            open.resize(size_t(e.level));
            open.push_back(text);
            if (restated) continue;
            ++seen[text];
            SCOPED_TRACE(text);
            int t = -1, i = -1;
            ASSERT_EQ(std::sscanf(text.c_str(), "w%d group %d", &t, &i), 2);
            const std::string group = "w" + std::to_string(t) + " group " + std::to_string(i);
            // The group's entry at 0, its step and end at 1, the detail at 2
            // under the step.
            if (text == group) {
                EXPECT_EQ(e.level, 0);
            } else if (text == group + " detail") {
                ASSERT_EQ(e.level, 2);
                EXPECT_EQ(open[0], group);
                EXPECT_EQ(open[1], group + " step");
            } else {
                ASSERT_EQ(e.level, 1);
                EXPECT_EQ(open[0], group);
            }
        }
        std::fclose(f);
    }
    // Every line once: none lost, none doubled.
    EXPECT_EQ(seen.size(), size_t{4 * kThreads * kRounds});
    for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << text;
}

// The log's start line is no group: the opening thread's first nested line,
// written after a worker's entries, once came after an extra
// "(continued) ... Log ... started" line.
TEST_F(LogFixture, TheStartLineIsNeverRestated) {
    auto log = make_log("Session log", "hub ");
    CThreadLogScope scope(log.get());
    ASSERT_TRUE(log->OpenLogDocument());
    std::thread([&log] {
        CThreadLogScope worker(log.get());
        logf("worker entry");
    }).join();
    log_down();
    logf("owner detail");
    log_up();
    const std::vector<std::string> lines = logtest::read_lines(log->GetFilePath());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" started"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "0 worker entry");
    EXPECT_EQ(lines[2], "1 owner detail");
}

TEST_F(LogFixture, EachThreadHasItsOwnCurrentLog) {
    auto a = make_log("A Log", "A ");
    auto b = make_log("B Log", "B ");
    a->OpenLogDocument();
    b->OpenLogDocument();
    auto writer = [](CLog* log, const char* text) {
        CLog::SetCurrentThreadLog(log);
        for (int i = 0; i < 100; ++i) logf("%s %d", text, i);
    };
    std::thread ta(writer, a.get(), "to a");
    std::thread tb(writer, b.get(), "to b");
    std::thread none(writer, nullptr, "to nobody");
    ta.join();
    tb.join();
    none.join();
    EXPECT_EQ(a->GetEntryCount(), 101u);
    EXPECT_EQ(b->GetEntryCount(), 101u);
    std::vector<LogTopItem> items;
    ASSERT_TRUE(load_log_file(b->GetFilePath(), &items));
    EXPECT_EQ(items.back().text, "to b 99");
}

}  // namespace
