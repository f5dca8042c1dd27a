/*
 * Maps move and poll results to the lower-case words used in outcome texts, such as those built by
 * MoveHistoryOutcome.
 */
#include "session/Outcome.h"

const char* MoveResultName(MoveResult result) {
    switch (result) {
    case MoveResult::Performed: return "performed";
    case MoveResult::Failed: return "failed";
    case MoveResult::Interrupted: return "interrupted";
    case MoveResult::NotAttempted: return "not attempted";
    case MoveResult::Rejected: return "rejected";
    }
    // Reached only for a value that is none of the enumerators, for example one cast from an
    // integer.
    return "?";
}

const char* PollResultName(PollResult result) {
    switch (result) {
    case PollResult::Sampled: return "sampled";
    case PollResult::TooShort: return "too short";
    case PollResult::Restarted: return "agent restarted";
    case PollResult::Failed: return "failed";
    case PollResult::Interrupted: return "interrupted";
    case PollResult::NotStarted: return "not started";
    }
    return "?";
}
