// A log that never rolls over, written to a private temporary file, whose
// lines the tests read back. It records every level. Install it as the
// thread's log (SetThreadLog) or hand it to a worker's buffer.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "log/Log.h"

class CaptureLog : public CLog {
public:
    CaptureLog() : CLog("test", "test_") {
        char tmpl[] = "/tmp/vx_test_log_XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) ::close(fd);
        itsPath = tmpl;
        CreateLogFile(itsPath);
        SetDiscardLevel(kMaxLevel + 1);
    }
    ~CaptureLog() override { std::remove(itsPath.c_str()); }
    bool IsLogReadyToSplit() override { return false; }
    uint32_t GetLogMaxTopEntries() override { return 1u << 30; }
    uint32_t GetLogMaxEntries() override { return 1u << 30; }

    // Lines without their level field.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const std::string& line : RawLines()) {
            const size_t sp = line.find(' ');
            out.push_back(sp == std::string::npos ? line : line.substr(sp + 1));
        }
        return out;
    }
    // Lines with their level, "3 text".
    std::vector<std::string> RawLines() const {
        std::vector<std::string> out;
        std::ifstream in(itsPath);
        std::string line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }
    // Has looks only at the lines written after the last Mark.
    void Mark() { itsMark = Lines().size(); }
    bool Has(const std::string& text) const {
        const auto lines = Lines();
        for (size_t i = itsMark; i < lines.size(); ++i)
            if (lines[i] == text) return true;
        return false;
    }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (const auto& l : Lines()) n += l == text;
        return n;
    }
    // Lines that begin with `prefix`.
    size_t CountPrefix(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& l : Lines()) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

private:
    std::string itsPath;
    size_t itsMark = 0;
};
