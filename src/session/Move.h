// One recorded port move and the move history file (".mov", tab-separated).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "session/Outcome.h"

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
    // Empty for a move that was made (kConfirmedByReadingBack for one made
    // whose answer was lost); otherwise what became of it ("failed (code
    // 171: ...); the port is on Eth-A", "interrupted", ...).
    std::string m_outcome;
};

// The outcome text of a made move that an answer of was lost for: the hub's
// rows, read back, showed it done.
constexpr const char* kConfirmedByReadingBack = "performed, confirmed by reading back";
// The move was made (a row of six texts, or one confirmed by reading back).
bool MoveMade(const CMove& move);

// The six texts of one history row, in column order, and a seventh, the
// outcome, for a move that was not made or was confirmed by reading back.
std::vector<std::string> MoveRowTexts(const CMove& move);

// The history's outcome text of one move of an operation that ended with
// `code` (text `failure`): empty when the move was made.
std::string MoveHistoryOutcome(const MoveOutcome& move, uint32_t code, const std::string& failure);

// Writes the history through a temporary file renamed over `path`. A tab
// inside a text is written as a blank so that it cannot shift the columns.
// Rows of made moves hold the six texts; a move that was not made has its
// outcome as a seventh text (a text after the sixth is written only when
// not empty), so readers of six columns still read every row.
bool SaveMovesFile(const std::string& path, const std::vector<std::vector<std::string>>& rows,
                   std::string* error);
// The text of those rows, after the header line and an empty line when
// `header` is set.
std::string MovesFileText(const std::vector<std::vector<std::string>>& rows, bool header);
