// The rows of the two move dialogs, from records alone: the confirmation
// list of a sample's recommended moves and the history list of the moves a
// document recorded. Session and sample may come from a data file, so
// names are read bounded and segment numbers outside 1..32 name nothing.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/records.h"
#include "session/Move.h"

struct ConfirmMoveRow {
    std::string slot;  // "%d"
    std::string port;  // "%d"
    std::string from;  // current segment's name
    std::string to;    // recommended segment's name
};

// One row per port recommended to move, in slot then port order: slots in
// state LB_OK, their ports 1..num_ports in state LB_OK whose new segment is
// not 0. A segment number outside 1..32 gives an empty name.
std::vector<ConfirmMoveRow> ConfirmMoveRows(const Session_Data& session, const Load_Data& sample);

struct PastMoveRow {
    std::vector<std::string> texts;  // the six column texts (MoveRowTexts)
    uint32_t loadNumber = 0;
    std::string dataFile;  // the data file the sample number belongs to
};

// The rows of the moves from index `since` on: every move of an operation
// is listed, since the saved file holds exactly the listed rows.
std::vector<PastMoveRow> PastMoveRows(const std::vector<std::unique_ptr<CMove>>& moves, size_t since);
