// How vxctl prints a hub session: a compact table for people, or one JSON
// object per line for scripts. Each function formats one event; the kinds
// of JSON objects ("event") are listed in kBalanceEventsHelp.
#pragma once
#include <string>
#include <vector>

#include "session/Outcome.h"

class CHubDoc;

// The --json event kinds, for `vxctl balance --help` and the README.
inline constexpr const char* kBalanceEventsHelp =
    "JSON events (--json, one object per line, \"event\" names the kind):\n"
    "  sample       a recorded sample: segments, ports, recommended moves; \"too_short\": true when it\n"
    "               spans under a second of the agent's time (nothing is recommended from it);\n"
    "               \"unwritten\": samples waiting in memory for the data file\n"
    "  no-sample    a poll that recorded nothing: \"reason\" \"agent restarted\" (its counters are the\n"
    "               next reading's base) or \"not started\" (the data file cannot take a sample)\n"
    "  poll-failed  a poll that failed: \"code\", \"text\"; \"retrieve\": true when the hub was changed\n"
    "               by someone else\n"
    "  moves        the outcome of a move operation: each move with \"performed\", \"result\"\n"
    "               (performed, failed, interrupted, not attempted, rejected), \"segment\" (where the\n"
    "               hub has the port, 0 unknown), \"read_back\": true for a move made whose answer was\n"
    "               lost, confirmed by reading the hub's rows back; \"code\" and \"text\" when the\n"
    "               operation failed\n"
    "  retrieved    the configuration was retrieved again (--reretrieve): \"differences\"\n";

// The selected sample of `doc`: segment utilisations, port loads and the
// moves its new-segment fields hold, worded by what they are (recommended,
// made, or a stored sample that cannot tell). `what` names the event.
std::string FormatSampleTable(CHubDoc& doc, const std::string& what);
std::string FormatSampleJson(CHubDoc& doc, const std::string& what);
// A poll that recorded no sample (failed, interrupted, nothing to record).
std::string FormatPollTable(const CHubDoc& doc, const PollOutcome& outcome);
std::string FormatPollJson(const CHubDoc& doc, const PollOutcome& outcome);
// A move operation's outcome, move by move.
std::string FormatMovesTable(const CHubDoc& doc, const MovesOutcome& outcome);
std::string FormatMovesJson(const CHubDoc& doc, const MovesOutcome& outcome);
// The configuration retrieved again.
std::string FormatRetrievedTable(const std::vector<std::string>& differences);
std::string FormatRetrievedJson(const CHubDoc& doc, const std::vector<std::string>& differences);
