#include "session/DataFileName.h"

namespace {

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The trimmed name when it follows the naming, else empty.
std::string Named(const std::string& filename) {
    const std::string name = Trim(filename);
    if (name.size() < 20) return {};
    const size_t space = name.rfind(' ');
    const size_t underscore = name.rfind('_');
    if (space == std::string::npos || underscore == std::string::npos) return {};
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
