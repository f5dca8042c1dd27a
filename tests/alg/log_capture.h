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
#include "support/temp_log.h"

class LogCapture : public TempLog {
public:
    explicit LogCapture(int discardLevel = 20) : TempLog("Test", discardLevel, false) {}

    // Entries written since the last call (the start line is never returned).
    std::vector<std::string> take() {
        std::vector<std::string> all;
        if (std::FILE* f = std::fopen(log().GetFilePath().c_str(), "r")) {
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
    size_t itsSeen = 0;
};

inline int count_of(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const auto& l : lines)
        n += l == line;
    return n;
}
