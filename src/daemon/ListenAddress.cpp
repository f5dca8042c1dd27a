/*
 * Splits "HOST:PORT" at its last colon and checks the port as a whole decimal number from 0 to
 * 65535. It then reads the host as a bracketed IPv6 address, the word localhost, or a dotted IPv4
 * address, and records whether it is loopback. On any failure it writes the reason to *error and
 * returns false without touching *out.
 */
#include "daemon/ListenAddress.h"

#include <arpa/inet.h>

#include <charconv>

bool ParseListenAddress(const std::string& text, ListenAddress* out, std::string* error) {
    // The last colon, so "[::1]:9731" splits after the bracket, while an unbracketed "::1:80"
    // splits into host "::1" and then fails as IPv4.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        *error = "\"" + text + "\" is not HOST:PORT";
        return false;
    }
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    int value = -1;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
    // The parse must consume the whole port text, so "80x" is refused, and "-1" parses but fails
    // the range check.
    if (r.ec != std::errc() || r.ptr != port.data() + port.size() || value < 0 || value > 65535) {
        *error = "\"" + port + "\" is not a port (0 to 65535)";
        return false;
    }
    ListenAddress a;
    a.port = value;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        in6_addr v6{};
        if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
            *error = "\"" + host + "\" is not an IPv6 address";
            return false;
        }
        a.loopback = IN6_IS_ADDR_LOOPBACK(&v6);
    } else if (host == "localhost") {
        a.loopback = true;
    } else {
        in_addr v4{};
        if (inet_pton(AF_INET, host.c_str(), &v4) != 1) {
            *error = "\"" + host + "\" is not an IPv4 address, [an IPv6 address] or localhost";
            return false;
        }
        a.loopback = (ntohl(v4.s_addr) >> 24) == 127;
    }
    a.host = host;
    *out = a;
    return true;
}
