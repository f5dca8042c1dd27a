// The entry checks of a new or edited agent, shared by every front end.
// Each failing check shows its message (warning icon, OK) through
// VxMessageBox and returns false.
#pragma once
#include <string>

class CAgentListDoc;

// Four dot-separated pieces, none above 255. Each piece counts by its
// leading decimal part (blanks, a sign, digits; none counts as 0); the
// conversion saturates, so a piece of twenty digits is simply too large.
bool ValidateIPAddress(const std::string& address);

// The name becomes the first part of the agent's data and log file names:
// it must be non-empty, unused, and a plain file name in `directory` (the
// probe creates a file of that name exclusively and deletes only a file it
// created). Names that would act as a path or a file pattern are refused.
bool IsNameValid(CAgentListDoc& agents, const std::string& name, const std::string& directory);
// The part of that check a name read from the agents file gets before its
// files are made: a plain file name of at most 32 characters, no directory
// part, no pattern characters, no control characters, not "." or "..".
bool IsPlainAgentName(const std::string& name);
bool IsIpAddressValid(const std::string& address);
bool IsCommunityStringValid(const std::string& community);
