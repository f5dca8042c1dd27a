// /metrics in the Prometheus text exposition format (version 0.0.4): every
// agent's newest sample, its counters and its session's state, the reloads
// of the agents file, and the process's own figures.
#pragma once
#include <string>

#include "daemon/ProcessStats.h"
#include "daemon/Snapshot.h"

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// `portMetrics`: one series per participating port (a full site has
// thousands of them).
std::string RenderMetrics(const FleetSnapshot& fleet, const ProcessStats& process, bool portMetrics);

// A label value as the format writes it: backslash, double quote and line
// feed escaped, and any byte sequence that is not UTF-8 (names come from
// hubs and files) replaced by U+FFFD, which the format requires.
std::string EscapeLabelValue(const std::string& value);
// Valid UTF-8: sequences that are not are replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);
// A sample value: integers as integers, others with enough digits to give
// the float recorded back exactly.
std::string FormatMetricValue(double value);
