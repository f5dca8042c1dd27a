// The --url of `vxctl status`, read by vxctl itself: the HTTP client's own
// reading of a URL throws on a scheme it does not know ("ftp://x" ended
// vxctl with an uncaught exception) and on a port past int. Untrusted text:
// every way it can be wrong is a message.
#pragma once
#include <cstdint>
#include <string>

struct Status_Url {
    std::string host;    // a name, dotted IPv4, or IPv6 without its brackets
    uint16_t port = 80;  // 80 when the URL names none, as for any http URL
    std::string prefix;  // the path before /api/v1/agents, no trailing '/'
};

// http://HOST[:PORT][/PATH]; "" and the parts, or why the text is no such URL.
std::string ParseStatusUrl(const std::string& text, Status_Url* out);
