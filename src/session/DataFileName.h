// Splitting a data file's name ("<agent> YYYYMMDD_HHMMSS.dat") into the
// agent's name and a display date and time, for the quick-open dialog and
// the titles of stored sessions. Names come from a directory listing:
// anything that does not follow the naming leaves the outputs unchanged.
#pragma once
#include <ctime>
#include <string>

// True, with `agent` set to everything before the last space, when the name
// (blanks trimmed at both ends) follows the naming: its last underscore 11
// and its last space 20 characters before its end. A name shorter than 20
// characters never does.
bool GetAgentName(const std::string& filename, std::string* agent);
// True, with `dateTime` as "MM/DD/YYYY  HH:MM:SS", under the same rule.
bool GetDateTimeString(const std::string& filename, std::string* dateTime);
// True, with `stamp` as "YYYYMMDD_HHMMSS" (which sorts in time order),
// under the same rule.
bool GetTimeStamp(const std::string& filename, std::string* stamp);
// True, with `when` the local time the name gives (the file's creation),
// under the same rule and when the digits are digits.
bool GetDataFileTime(const std::string& filename, std::time_t* when);
