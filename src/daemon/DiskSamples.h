// The newest sample each agent left on disk, for a vxd that has just
// started: without it an agent whose hub is silent since the start would
// have no last-sample time at all, and no staleness rule could ever fire
// for it.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

// For each agent of `agents`, the time (seconds since the epoch) of the
// last whole sample of its newest data file in `dir` ("" = the current
// directory) that holds one: a file with a session record and no sample
// (a session ended before its first poll) is passed over for the one
// before it. Agents with no such file are absent. One directory listing.
std::map<std::string, int64_t> NewestSampleTimes(const std::string& dir, const std::set<std::string>& agents);
