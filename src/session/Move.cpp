#include "session/Move.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) {
        *error = "Cannot create \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
                         std::fflush(f) == 0;
    const int saved = errno;
    if (std::fclose(f) != 0 || !written) {
        *error = "Cannot write \"" + path + "\": " + std::strerror(written ? errno : saved);
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = "Cannot replace \"" + path + "\": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
