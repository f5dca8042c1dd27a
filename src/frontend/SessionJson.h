// A live session's events as JSON objects: what `vxctl balance --json`
// prints one per line and what vxd serves on /api/v1/agents. One builder per
// event, so that both front ends say the same thing the same way.
//
// Threads: the builders read the document and run on its window thread;
// the objects they return are plain values, free to hand to other threads.
// No builder ever writes a community.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/Outcome.h"

class CHubDoc;

// The selected sample of `doc` ("event" `what`): its segments, ports and the
// moves its new-segment fields hold, named by what they are (recommended,
// moved, or a stored sample that cannot tell).
nlohmann::json SampleJson(CHubDoc& doc, const std::string& what);
// A poll that recorded no sample: "poll-failed" or "no-sample".
nlohmann::json PollJson(const CHubDoc& doc, const PollOutcome& outcome);
// A move operation's outcome, move by move ("moves").
nlohmann::json MovesJson(const CHubDoc& doc, const MovesOutcome& outcome);
// The configuration retrieved again ("retrieved").
nlohmann::json RetrievedJson(const CHubDoc& doc, const std::vector<std::string>& differences);

// One line of text: texts from a hub or a file that are not UTF-8 are
// written with replacement characters rather than refused.
std::string DumpJsonLine(const nlohmann::json& j);

// ISO 8601 local time with the UTC offset, e.g. 1999-12-05T14:03:07+00:00.
std::string Iso8601(long long seconds);
