// What became of one poll and of one move operation of a hub document. The
// document hands each outcome to its view when it is known (IHubView) and
// keeps the last of each; a window, a console and a daemon counting them
// all read the same records. An outcome is reported once, and only as it
// happened: a move is performed when its protocol ended with code 0, never
// when it started; a failed poll records no sample.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class PollResult {
    Sampled,      // a sample was recorded
    TooShort,     // recorded, but it spans under a second of the agent's time: no recommendation from it
    Restarted,    // the agent restarted since the previous reading: no sample, its counters are the new base
    Failed,       // the reading ended with an error: no sample
    Interrupted,  // stopped by the operator: no sample
    NotStarted,   // the data file cannot take a sample now: no reading was made
};

struct PollOutcome {
    PollResult result = PollResult::Sampled;
    uint32_t code = 0;       // the worker's exit code when failed or interrupted
    std::string text;        // the operator's text of what went wrong ("" when sampled)
    uint32_t sample = 0;     // the number of the sample recorded (0: none)
    int32_t time = 0;        // when the reading started
    uint32_t ticks = 0;      // the shortest interval measured, hundredths of a second (0: not measured)
    bool needsRetrieval = false;  // the hub was changed by someone else: retrieve its configuration again
    uint32_t unwritten = 0;       // samples waiting in memory for the data file
    double seconds = 0;           // how long the reading took (0: none was made)
};

enum class MoveResult {
    Performed,     // the protocol completed
    Failed,        // the move was under way when the operation failed
    Interrupted,   // stopped by the operator before it changed anything
    NotAttempted,  // a failure before it ended the operation
    Rejected,      // the operator (or the confirmation's time-out) said no
};

struct MoveOutcome {
    int slot = 0;
    int port = 0;
    int from = 0;          // segment the port was on
    int to = 0;            // segment it was to go to
    std::string portName;  // the port's name, or "Port %d"
    std::string fromName;
    std::string toName;
    MoveResult result = MoveResult::Performed;
    // Where the hub shows the port once the operation is over: `to` for a
    // performed move, `from` for one that changed nothing, either for a
    // failed one as read back from the hub; 0 when it could not be read.
    int hubSegment = 0;
    // Performed, though an answer of its protocol was lost: reading the
    // hub's rows back showed the step had taken effect.
    bool readBack = false;
};

struct MovesOutcome {
    std::vector<MoveOutcome> moves;  // in slot, then port order
    uint32_t code = 0;               // the operation's exit code: 0 all made, 1 interrupted
    std::string text;                // its text: the failure, or why the moves were rejected
    uint32_t sample = 0;             // the sample the moves were taken from
    int32_t time = 0;
    bool needsRetrieval = false;
};

// "performed", "failed", "interrupted", "not attempted", "rejected".
const char* MoveResultName(MoveResult result);
// "sampled", "too short", "agent restarted", "failed", "interrupted", "not started".
const char* PollResultName(PollResult result);
