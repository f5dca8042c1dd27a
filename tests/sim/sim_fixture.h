// Runs simulated operations the way the hub document does: on a real worker
// thread, with a real session log in a temporary directory (every level
// recorded) and a window on a headless event loop that counts the SNMP
// activity reports.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/Log.h"
#include "log/LogReader.h"
#include "platform/HeadlessLoop.h"
#include "platform/MessageTarget.h"
#include "sim/AgentData.h"
#include "worker/ThreadBuffer.h"
#include "worker/messages.h"
#include "worker/report.h"

namespace simtest {

class ActivityWindow : public CMessageTarget {
public:
    void OnMessage(const Message& msg) override {
        if (msg.msg != WM_SNMP_EVENT) return;
        if (msg.wParam == SNMP_EVENT_SEND) ++sends;
        if (msg.wParam == SNMP_EVENT_RECV) ++recvs;
    }
    int sends = 0;
    int recvs = 0;
};

// A session for the agent at `ip_addr`, as a new agent's stored
// configuration holds it: all zero but for the settings the simulation reads.
inline Session_Data make_session(const char* ip_addr, const char* comm_str = "public") {
    Session_Data sd;
    std::memset(&sd, 0, sizeof sd);
    std::snprintf(sd.agent.ip_addr, sizeof sd.agent.ip_addr, "%s", ip_addr);
    std::snprintf(sd.agent.comm_str, sizeof sd.agent.comm_str, "%s", comm_str);
    sd.metrics.yellow_threshold = 15.0f;
    sd.settings.moves_per_cycle = 255;
    return sd;
}

inline Load_Data zero_sample() {
    Load_Data ld;
    std::memset(&ld, 0, sizeof ld);
    return ld;
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx_sim_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ::setenv("VX_LOG_DIRECTORY", (dir + "/").c_str(), 1);
        log = std::make_unique<CLog>("Session log", "Sim ");
        ASSERT_TRUE(log->OpenLogDocument());
        log->SetDiscardLevel(20);
        loop = std::make_unique<CHeadlessLoop>();
        window = std::make_unique<ActivityWindow>();
        sim_reset_tables();
    }
    void TearDown() override {
        window.reset();
        loop.reset();
        log.reset();
        ::unsetenv("VX_LOG_DIRECTORY");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Runs `body` on a worker as a thread procedure does and returns the
    // worker's exit code once it has ended and its reports have arrived.
    uint32_t on_worker(std::function<void()> body) {
        auto* buffer = new CThreadBuffer(log.get(), window->Handle());
        bool started = buffer->BeginThread([body](CThreadBuffer* b) {
            body();
            b->EndThread(0, 0, 0, 0);
        });
        EXPECT_TRUE(started);
        if (!started) {
            delete buffer;
            return THREAD_STILL_ACTIVE;
        }
        // The owner polls the exit code, as documents do with their timer: a
        // worker ended by exit_snmp posts nothing.
        uint64_t poll = loop->StartTimer(std::chrono::milliseconds(2), [] {});
        EXPECT_TRUE(loop->RunUntil([buffer] { return buffer->GetExitCode() != THREAD_STILL_ACTIVE; }));
        loop->StopTimer(poll);
        loop->ProcessPending();
        uint32_t code = buffer->GetExitCode();
        delete buffer;
        return code;
    }

    // Log entries written since the previous call, as "<level> <text>".
    std::vector<std::string> take_log() {
        std::vector<std::string> all;
        if (std::FILE* f = std::fopen(log->GetFilePath().c_str(), "r")) {
            LogEntry e;
            while (read_log_entry(f, &e)) all.push_back(std::to_string(e.level) + " " + e.text);
            std::fclose(f);
        }
        std::vector<std::string> fresh;
        for (size_t i = seen == 0 ? 1 : seen; i < all.size(); ++i) fresh.push_back(all[i]);
        seen = all.size();
        return fresh;
    }

    int exchanges() const { return window->sends; }
    void reset_exchanges() { window->sends = window->recvs = 0; }

    std::string dir;
    std::unique_ptr<CLog> log;
    std::unique_ptr<CHeadlessLoop> loop;
    std::unique_ptr<ActivityWindow> window;
    size_t seen = 0;
};

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

inline int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

// Drops a leading "mm/dd/yy hh:mm:ss " time stamp from a log text.
inline std::string without_stamp(const std::string& text) {
    return text.size() > 18 && text[2] == '/' && text[5] == '/' ? text.substr(18) : text;
}

}  // namespace simtest
