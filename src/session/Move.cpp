/*
 * Builds the texts of the move history: a move's outcome text from its operation's result, its row
 * of column texts, and the tab-separated file text. SaveMovesFile writes that text through a
 * CReplacementFile, so a failed save leaves the old file in place. MoveMade tells made moves from
 * the rest by their outcome text.
 */
#include "session/Move.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "session/ReplaceFile.h"

bool MoveMade(const CMove& move) { return move.m_outcome.empty() || move.m_outcome == kConfirmedByReadingBack; }

std::vector<std::string> MoveRowTexts(const CMove& move) {
    std::vector<std::string> texts = {move.m_time,           std::to_string(move.m_slot), move.m_portName,
                                      move.m_currentSegment, move.m_futureSegment,
                                      std::to_string(move.m_loadNumber)};
    if (!move.m_outcome.empty()) texts.push_back(move.m_outcome);
    return texts;
}

// A performed move gives an empty text, or kConfirmedByReadingBack when readBack is set. Any other
// result gives its name, the code and failure for a failed one, then where the hub shows the port.
// Example: Failed, code 171, hubSegment equal to `to` gives "failed (code 171: <failure>); the
// port is on <toName>".
std::string MoveHistoryOutcome(const MoveOutcome& move, uint32_t code, const std::string& failure) {
    if (move.result == MoveResult::Performed) return move.readBack ? kConfirmedByReadingBack : "";
    std::string text = MoveResultName(move.result);
    if (move.result == MoveResult::Failed) text += " (code " + std::to_string(code) + ": " + failure + ")";
    if (move.hubSegment == 0)
        text += "; where the port is could not be read";
    else if (move.hubSegment == move.to)
        text += "; the port is on " + move.toName;
    else
        text += "; the port stayed on " + move.fromName;
    return text;
}

std::string MovesFileText(const std::vector<std::vector<std::string>>& rows, bool header) {
    std::string text = header ? "Date/Time\t\tSlot\tPort\tFrom Segment\tTo Segment\tSample Number\n\n" : "";
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            std::string field = row[i];
            // Only texts after the sixth are skipped when empty, so a six-text row keeps its empty
            // columns and a made move writes no outcome column.
            if (i >= 6 && field.empty()) continue;
            for (char& c : field)
                if (c == '\t' || c == '\n' || c == '\r') c = ' ';
            text += field;
            text += '\t';
        }
        text += '\n';
    }
    return text;
}

bool SaveMovesFile(const std::string& path, const std::vector<std::vector<std::string>>& rows,
                   std::string* error) {
    const std::string text = MovesFileText(rows, true);
    CReplacementFile out(path);
    if (!out.Stream()) {
        *error = "Cannot create \"" + path + "\": " + FileErrorText(errno);
        return false;
    }
    const char* step = "write";
    // A short fwrite skips Commit and leaves step at "write", and the CReplacementFile destructor
    // then abandons the temporary file. `error` is written on every failure, so it must not be
    // null.
    if (std::fwrite(text.data(), 1, text.size(), out.Stream()) != text.size() || !out.Commit(&step)) {
        *error = std::string(std::strcmp(step, "replace") == 0 ? "Cannot replace \"" : "Cannot write \"") + path +
                 "\": " + std::strerror(errno);
        return false;
    }
    return true;
}
