#include "session/Move.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "session/ReplaceFile.h"

std::vector<std::string> MoveRowTexts(const CMove& move) {
    return {move.m_time,           std::to_string(move.m_slot),    move.m_portName,
            move.m_currentSegment, move.m_futureSegment,           std::to_string(move.m_loadNumber)};
}

bool SaveMovesFile(const std::string& path, const std::vector<std::vector<std::string>>& rows,
                   std::string* error) {
    std::string text = "Date/Time\t\tSlot\tPort\tFrom Segment\tTo Segment\tSample Number\n\n";
    for (const auto& row : rows) {
        for (std::string field : row) {
            for (char& c : field)
                if (c == '\t' || c == '\n' || c == '\r') c = ' ';
            text += field;
            text += '\t';
        }
        text += '\n';
    }
    CReplacementFile out(path);
    if (!out.Stream()) {
        *error = "Cannot create \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    const char* step = "write";
    if (std::fwrite(text.data(), 1, text.size(), out.Stream()) != text.size() || !out.Commit(&step)) {
        *error = std::string(std::strcmp(step, "replace") == 0 ? "Cannot replace \"" : "Cannot write \"") + path +
                 "\": " + std::strerror(errno);
        return false;
    }
    return true;
}
