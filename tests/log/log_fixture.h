// Real files in a private temporary directory named by VX_LOG_DIRECTORY
// (with its trailing '/'), UTC local time and a fixed clock, so that file
// names and time stamps are known in advance.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "log/Log.h"

namespace logtest {

// 12/05/99 14:03:07 UTC.
constexpr std::time_t kT0 = 944402587;

inline std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> dir_files(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class LogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx_log_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        ::setenv("VX_LOG_DIRECTORY", (dir + "/").c_str(), 1);
        saved_thread_log = CLog::SetCurrentThreadLog(nullptr);
    }
    void TearDown() override {
        CLog::SetCurrentThreadLog(saved_thread_log);
        ::unsetenv("VX_LOG_DIRECTORY");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A log on the fixed clock; `now` may be moved by the test.
    std::unique_ptr<CLog> make_log(const char* title = "Master log", const char* prefix = "Master") {
        auto log = std::make_unique<CLog>(title, prefix);
        log->SetClock([this] { return now.load(); });
        return log;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    std::atomic<std::time_t> now{kT0};
    CLog* saved_thread_log = nullptr;
};

}  // namespace logtest
