/*
 * Checks the fields of a new or edited agent. Each failing check goes through refuse, which shows
 * a warning box and returns false so a caller can return that result directly. The IP address is
 * split on dots and each piece is weighed by piece_value. The name check also probes the working
 * directory by creating and then removing a file of that name.
 */
#include "session/AgentChecks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/MessageBox.h"
#include "session/AgentListDoc.h"

namespace {

// Only leading blanks, a sign and digits count: "12ab" gives 12 and an empty piece gives 0.
// Capping at 100000 stops long digit runs from overflowing while staying above 255.
long long piece_value(const std::string& piece) {
    size_t i = 0;
    while (i < piece.size() && std::isspace(static_cast<unsigned char>(piece[i]))) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    long long v = 0;
    for (; i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])); ++i) {
        v = v * 10 + (piece[i] - '0');
        if (v > 100000) v = 100000;  // saturate: anything this large is refused anyway
    }
    return negative ? -v : v;
}

bool refuse(const char* caption, const char* text) {
    VxMessageBox(text, caption, BoxIcon::Exclamation, BoxButtons::Ok);
    return false;
}

}  // namespace

bool ValidateIPAddress(const std::string& address) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // A trailing dot ends the loop without adding an empty piece, so "1.2.3." gives three pieces
    // and fails the count.
    while (start < address.size()) {
        const size_t dot = address.find('.', start);
        if (dot == std::string::npos) {
            pieces.push_back(address.substr(start));
            break;
        }
        pieces.push_back(address.substr(start, dot - start));
        start = dot + 1;
    }
    for (const std::string& p : pieces)
        if (piece_value(p) > 255) return false;
    return pieces.size() == 4;
}

bool IsNameValid(CAgentListDoc& agents, const std::string& name, const std::string& directory) {
    if (name.empty()) return refuse("Invalid Name", "Please enter a name.");
    if (agents.FindAgentByName(name)) return refuse("Invalid Name", "That name is already in use.");
    bool plain = IsPlainAgentName(name);
    if (plain) {
        const std::string path = directory + name;
        // With O_EXCL an existing file of that name is never touched, and EEXIST still counts as
        // plain. Any other error, such as a name the file system rejects, makes the name invalid.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        } else if (errno != EEXIST) {
            plain = false;
        }
    }
    if (!plain) return refuse("Invalid Name", "That name is not a valid name.");
    return true;
}

bool IsPlainAgentName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 32) return false;
    for (unsigned char c : name)
        if (c == '/' || c == '?' || c == '*' || c == '[' || c < 0x20 || c == 0x7f) return false;
    return true;
}

bool IsIpAddressValid(const std::string& address) {
    if (address.empty()) return refuse("Invalid IP Address", "Please enter an IP address.");
    return true;
}

bool IsCommunityStringValid(const std::string& community) {
    if (community.empty()) return refuse("Invalid Community String", "Please enter a community string.");
    return true;
}
