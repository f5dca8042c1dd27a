/*
 * Checks an operator's --url text piece by piece and fills a Status_Url, returning "" on success
 * or a one-line reason built by refused(). The scheme is checked first, then the path, then the
 * authority, which is split into a bracketed IPv6 host or a name, plus an optional port. *out is
 * reset on entry and written only after every check passes, so a refusal leaves it at its
 * defaults.
 */
#include "cli/status_url.h"

#include <cctype>

#include "cli/text_escape.h"

namespace {

std::string refused(const std::string& text, const char* why) {
    // The text is escaped before it is echoed back, because it is raw operator input and may hold
    // control characters.
    return "--url " + EscapeText(text) + ": " + why + " (http://HOST:PORT, e.g. http://127.0.0.1:9731)";
}

bool host_char(unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; }

}  // namespace

std::string ParseStatusUrl(const std::string& text, Status_Url* out) {
    *out = Status_Url{};
    const std::string scheme = "http://";
    const size_t sep = text.find("://");
    if (sep != std::string::npos && text.compare(0, sep + 3, scheme) != 0) {
        // vxd serves plain HTTP only: https or anything else is a mistake.
        return refused(text, "only http:// URLs are served by vxd");
    }
    if (sep == std::string::npos) return refused(text, "not an http URL");
    const std::string rest = text.substr(scheme.size());
    const size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "" : rest.substr(slash);
    for (unsigned char c : path)
        if (c <= ' ' || c >= 0x7F || c == '?' || c == '#') return refused(text, "the path holds a character URLs escape");
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (authority.find('@') != std::string::npos) return refused(text, "user names are not taken");
    std::string host = authority, port;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return refused(text, "an IPv6 address without its ']'");
        // "[::1]:9731" gives host "::1" and port "9731". "[]" leaves the host empty, which is
        // refused below.
        host = authority.substr(1, close - 1);
        for (unsigned char c : host)
            if (!std::isxdigit(c) && c != ':' && c != '.') return refused(text, "not an IPv6 address in brackets");
        const std::string after = authority.substr(close + 1);
        if (!after.empty() && after[0] != ':') return refused(text, "text after the IPv6 address");
        if (!after.empty()) port = after.substr(1);
        if (!after.empty() && port.empty()) return refused(text, "a ':' without a port");
    } else {
        const size_t colon = authority.find(':');
        if (colon != std::string::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return refused(text, "a ':' without a port");
        }
        for (unsigned char c : host)
            if (!host_char(c)) return refused(text, "not a host name or address");
    }
    if (host.empty()) return refused(text, "no host");
    if (!port.empty()) {
        // The length check keeps stoul from overflowing. "00080" passes as 80, while "0" and
        // "65536" fail the range check. A URL without a port keeps the 80 set on entry.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return refused(text, "the port is a number from 1 to 65535");
        const unsigned long p = std::stoul(port);
        if (p < 1 || p > 65535) return refused(text, "the port is a number from 1 to 65535");
        out->port = static_cast<uint16_t>(p);
    }
    out->host = host;
    out->prefix = path;
    return {};
}
