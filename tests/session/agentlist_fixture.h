// A working directory of its own, a recording message-box answerer and a
// fixed clock for the agent list tests.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/RecordingMessageBoxes.h"
#include "session/AgentListDoc.h"
#include "support/read_file.h"

class AgentListFixture : public ::testing::Test {
protected:
    static constexpr std::time_t kNow = 1796040000;  // 2026-11-30 12:00:00 UTC

    void SetUp() override {
        char tmpl[] = "/tmp/vx_agentlist_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        // Kept-file names and purge ages use local time.
        setenv("TZ", "UTC", 1);
        tzset();
        doc = std::make_unique<CAgentListDoc>(dir);
        doc->SetClock([] { return kNow; });
    }
    void TearDown() override {
        doc.reset();
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& name) const { return dir + name; }
    std::string agents_path() const { return path("Agents.cfg"); }

    static void write_file(const std::string& p, const std::string& bytes) {
        // A fresh file: truncating one that holds data makes the file system
        // flush it first, which only slows the tests down.
        std::filesystem::remove(p);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The names in the directory, sorted.
    std::vector<std::string> listing(const std::string& d) const {
        std::vector<std::string> names;
        // The lock of the saves stays beside the file by design (it is
        // never a temporary file): what is listed is what a save wrote.
        for (const auto& e : std::filesystem::directory_iterator(d))
            if (e.path().filename() != "Agents.cfg.lock") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& box : boxes.Boxes()) out.push_back(box.text);
        return out;
    }

    std::string dir;
    CRecordingMessageBoxes boxes;
    std::unique_ptr<CAgentListDoc> doc;
};
