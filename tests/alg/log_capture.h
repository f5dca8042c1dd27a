// A real session log in a temporary directory, current on the test's thread,
// recording every level; the entries written after it opened are read back
// from its file as "<level> <text>".
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "log/Log.h"
#include "log/LogReader.h"

class LogCapture {
public:
    explicit LogCapture(int discardLevel = 20) {
        char tmpl[] = "/tmp/vx_alg_XXXXXX";
        const char* dir = ::mkdtemp(tmpl);
        if (dir == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        itsDir = dir;
        // A plain prefix: the trailing separator puts the file inside the directory.
        ::setenv("VX_LOG_DIRECTORY", (itsDir + "/").c_str(), 1);
        itsLog = std::make_unique<CLog>("Test Log", "Test ");
        EXPECT_TRUE(itsLog->OpenLogDocument());
        itsLog->SetDiscardLevel(discardLevel);
        itsSaved = CLog::SetCurrentThreadLog(itsLog.get());
    }
    ~LogCapture() {
        CLog::SetCurrentThreadLog(itsSaved);
        itsLog.reset();
        if (!itsDir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(itsDir, ec);
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    CLog& log() { return *itsLog; }

    // Entries written since the last call (the start line is never returned).
    std::vector<std::string> take() {
        std::vector<std::string> all;
        if (std::FILE* f = std::fopen(itsLog->GetFilePath().c_str(), "r")) {
            LogEntry e;
            while (read_log_entry(f, &e))
                all.push_back(std::to_string(e.level) + " " + e.text);
            std::fclose(f);
        }
        std::vector<std::string> fresh;
        const size_t first = itsSeen == 0 ? 1 : itsSeen;  // skip the start line
        for (size_t i = first; i < all.size(); ++i)
            fresh.push_back(all[i]);
        itsSeen = all.size();
        return fresh;
    }

private:
    std::string itsDir;
    std::unique_ptr<CLog> itsLog;
    CLog* itsSaved = nullptr;
    size_t itsSeen = 0;
};

inline int count_of(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const auto& l : lines)
        n += l == line;
    return n;
}
