// The agents `vxctl agents add-range` and `vxctl agents import` are asked to
// add: made from a range of addresses, or read from an import file. Nothing
// here is sent anywhere; a row that cannot be added carries its reason.
#pragma once
#include <istream>
#include <string>
#include <vector>

struct NewAgent {
    std::string name;
    std::string address;
    std::string community;
    int timeout = 5;  // seconds of one try
    int retries = 3;
    std::string where;    // "FILE:LINE" of an imported row; "" for a range
    std::string refused;  // why the row cannot be added; "" when it may be
};

// The longest name an agent can have, and the longest community.
constexpr size_t kMaxAgentName = 32;
constexpr size_t kMaxCommunity = 32;

// `count` agents named PREFIX-0001, PREFIX-0002, ... (four digits, more when
// the count needs them) at consecutive addresses from `from`, counted as one
// 32-bit number (127.1.0.255 is followed by 127.1.1.0). Each takes the
// community, time-out and retries of `like`. "" and the rows in `out`, or
// the reason the range cannot be made.
std::string MakeAgentRange(const std::string& prefix, const std::string& from, int count, const NewAgent& like,
                           std::vector<NewAgent>* out);

// One line of CSV: fields separated by commas, each optionally in double
// quotes ("" inside quotes is one quote), blanks around a field dropped.
// False with the reason on an unterminated quote or text after a closing
// quote.
bool SplitCsvLine(const std::string& line, std::vector<std::string>* fields, std::string* error);

// Every agent of an import file, one a line:
//     name,address,community[,timeout[,retries]]
// timeout in seconds (1 to 20) and retries (1 to 5) default to those of
// `like` when absent or empty. Blank lines and lines starting with '#' are
// skipped, and so is a first line whose first field is "name" (a header).
// A bad line is kept as a row with its reason; `file` names it in `where`.
// The file is untrusted: no line makes more than one row.
std::vector<NewAgent> ReadAgentsCsv(std::istream& in, const std::string& file, const NewAgent& like);
