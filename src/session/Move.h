// One recorded port move and the move history file (".mov", tab-separated).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CMove {
public:
    CMove() = default;
    CMove(std::string time, int slot, std::string portName, std::string currentSegment,
          std::string futureSegment, uint32_t loadNumber, std::string dataFile = {})
        : m_time(std::move(time)),
          m_slot(slot),
          m_portName(std::move(portName)),
          m_currentSegment(std::move(currentSegment)),
          m_futureSegment(std::move(futureSegment)),
          m_loadNumber(loadNumber),
          m_dataFile(std::move(dataFile)) {}

    std::string m_time;  // "%m/%d/%y %H:%M:%S", local time of the sample
    int m_slot = 0;
    std::string m_portName;
    std::string m_currentSegment;
    std::string m_futureSegment;
    uint32_t m_loadNumber = 0;
    // The data file the sample number belongs to: after a daily split the
    // same number names another sample of another file.
    std::string m_dataFile;
};

// The six texts of one history row, in column order.
std::vector<std::string> MoveRowTexts(const CMove& move);

// Writes the history through a temporary file renamed over `path`. A tab
// inside a text is written as a blank so that it cannot shift the columns.
bool SaveMovesFile(const std::string& path, const std::vector<std::vector<std::string>>& rows,
                   std::string* error);
