// How vxctl prints a hub session's samples: a compact table for people, or
// one JSON object per line for scripts.
#pragma once
#include <string>

class CHubDoc;

// The selected sample of `doc`: segment utilisations, port loads and the
// recommended (or, after moves, performed) moves. `what` names the event
// ("sample", "moves").
std::string FormatSampleTable(CHubDoc& doc, const std::string& what);
std::string FormatSampleJson(CHubDoc& doc, const std::string& what);
// ISO 8601 local time with the UTC offset, e.g. 1999-12-05T14:03:07+00:00.
std::string Iso8601(long long seconds);
