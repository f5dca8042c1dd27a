// A real log in a fresh temporary directory, made the calling thread's
// current log for the object's life, so tests read back exactly what the
// code under test wrote. The directory goes with the object.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "log/Log.h"

class TempLog {
public:
    // `discardLevel` 20 records every level. An unsplit log never rolls
    // over, so a long sweep stays in one file.
    TempLog(const std::string& title, int discardLevel, bool unsplit) {
        char tmpl[] = "/tmp/vx_log_XXXXXX";
        const char* dir = ::mkdtemp(tmpl);
        if (dir == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        itsDir = dir;
        // A plain prefix: the trailing separator puts the file inside the directory.
        ::setenv("VX_LOG_DIRECTORY", (itsDir + "/").c_str(), 1);
        itsLog = unsplit ? std::make_unique<Unsplit>(title + " Log", title + " ")
                         : std::make_unique<CLog>(title + " Log", title + " ");
        EXPECT_TRUE(itsLog->OpenLogDocument());
        itsLog->SetDiscardLevel(discardLevel);
        itsSaved = CLog::SetCurrentThreadLog(itsLog.get());
    }
    ~TempLog() {
        CLog::SetCurrentThreadLog(itsSaved);
        itsLog.reset();
        if (!itsDir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(itsDir, ec);
        }
    }
    TempLog(const TempLog&) = delete;
    TempLog& operator=(const TempLog&) = delete;

    CLog& log() { return *itsLog; }

private:
    class Unsplit : public CLog {
    public:
        using CLog::CLog;
        uint32_t GetLogMaxTopEntries() override { return UINT32_MAX; }
        uint32_t GetLogMaxEntries() override { return UINT32_MAX; }
    };

    std::string itsDir;
    std::unique_ptr<CLog> itsLog;
    CLog* itsSaved = nullptr;
};
