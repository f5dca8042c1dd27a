// A UI loop with a view to post to, a session log in a private temporary
// directory, and buffers that count their destruction, for the worker tests.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/Log.h"
#include "platform/HeadlessLoop.h"
#include "platform/recorder.h"
#include "worker/ThreadBuffer.h"

namespace workertest {

// Counts the buffers destroyed, to show who freed what.
inline std::atomic<int> theDestroyed{0};

class CCountedBuffer : public CPollLoadBuffer {
public:
    CCountedBuffer(CLog* log, WindowHandle wnd, Session_Data* session)
        : CPollLoadBuffer(log, wnd, session) {}
    ~CCountedBuffer() override { theDestroyed.fetch_add(1); }
};

// One-shot signal between the test and a worker.
class CGate {
public:
    void Open() { itsPromise.set_value(); }
    void Wait() const { itsFuture.wait(); }

private:
    std::promise<void> itsPromise;
    std::shared_future<void> itsFuture = itsPromise.get_future().share();
};

// Spins (no sleeps) until `done` holds; false after a generous guard time.
template <class Pred>
bool spin_until(Pred done) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::yield();
    }
    return true;
}

inline bool wait_for_exit(const CThreadBuffer* buffer) {
    return spin_until([&] { return buffer->GetExitCode() != THREAD_STILL_ACTIVE; });
}

class WorkerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx_worker_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ::setenv("VX_LOG_DIRECTORY", (dir + "/").c_str(), 1);
        log = std::make_unique<CLog>("Session log", "Session");
        log->OpenLogDocument();
        theDestroyed = 0;
        session = std::make_unique<Session_Data>();
    }
    void TearDown() override {
        log.reset();
        ::unsetenv("VX_LOG_DIRECTORY");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::vector<std::string> log_lines() const {
        std::ifstream in(log->GetFilePath());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string dir;
    std::unique_ptr<CLog> log;
    std::unique_ptr<Session_Data> session;
    CHeadlessLoop loop;
    std::unique_ptr<CRecorder> view = std::make_unique<CRecorder>();
};

}  // namespace workertest
