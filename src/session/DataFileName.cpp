/*
 * Pulls the agent, a display date and time, the raw stamp and a local time out of a data file
 * name. Each function first checks the name through Named, which trims spaces and looks only at
 * where the last space and the last underscore fall. If that check fails, the function returns
 * false before touching its output. If it passes, the function reads fixed offsets from the end of
 * the name, and GetDataFileTime parses the digits that GetTimeStamp returns.
 */
#include "session/DataFileName.h"

namespace {

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // Keeps the text from the first to the last non-space character, inclusive.
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The trimmed name when it follows the naming, else empty.
std::string Named(const std::string& filename) {
    const std::string name = Trim(filename);
    if (name.size() < 20) return {};
    const size_t space = name.rfind(' ');
    const size_t underscore = name.rfind('_');
    if (space == std::string::npos || underscore == std::string::npos) return {};
    // The last 19 characters must then be eight characters, an underscore, six characters and four
    // more; neither the extension nor the digits are checked here.
    if (name.size() - space != 20 || name.size() - underscore != 11) return {};
    return name;
}

}  // namespace

bool GetAgentName(const std::string& filename, std::string* agent) {
    const std::string name = Named(filename);
    if (name.empty()) return false;
    *agent = name.substr(0, name.rfind(' '));
    return true;
}

bool GetDateTimeString(const std::string& filename, std::string* dateTime) {
    const std::string name = Named(filename);
    if (name.empty()) return false;
    // " YYYYMMDD_HHMMSS.dat": the last 20 characters.
    const std::string t = name.substr(name.size() - 19);
    *dateTime = t.substr(4, 2) + "/" + t.substr(6, 2) + "/" + t.substr(0, 4) + "  " + t.substr(9, 2) +
                ":" + t.substr(11, 2) + ":" + t.substr(13, 2);
    return true;
}

bool GetTimeStamp(const std::string& filename, std::string* stamp) {
    const std::string name = Named(filename);
    if (name.empty()) return false;
    *stamp = name.substr(name.size() - 19, 15);
    return true;
}

bool GetDataFileTime(const std::string& filename, std::time_t* when) {
    std::string t;
    if (!GetTimeStamp(filename, &t)) return false;
    std::tm tm{};
    int fields[6];
    const int at[6][2] = {{0, 4}, {4, 2}, {6, 2}, {9, 2}, {11, 2}, {13, 2}};
    for (int i = 0; i < 6; ++i) {
        fields[i] = 0;
        for (int k = 0; k < at[i][1]; ++k) {
            const char c = t[static_cast<size_t>(at[i][0] + k)];
            // Named has not checked the digits, so any other character rejects the name here.
            if (c < '0' || c > '9') return false;
            fields[i] = fields[i] * 10 + (c - '0');
        }
    }
    tm.tm_year = fields[0] - 1900;
    tm.tm_mon = fields[1] - 1;
    tm.tm_mday = fields[2];
    tm.tm_hour = fields[3];
    tm.tm_min = fields[4];
    tm.tm_sec = fields[5];
    // A value of -1 lets mktime work out whether daylight saving applied at that local time.
    tm.tm_isdst = -1;
    const std::time_t t0 = std::mktime(&tm);
    // mktime gives -1 when the fields cannot be represented as a time_t.
    if (t0 == static_cast<std::time_t>(-1)) return false;
    *when = t0;
    return true;
}
