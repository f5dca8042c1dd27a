// Where vxd's HTTP side listens: "HOST:PORT", HOST an IPv4 address, an IPv6
// address in brackets ("[::1]:9731") or "localhost". Only loopback addresses
// keep the data to this machine; any other must be asked for explicitly.
#pragma once
#include <string>

struct ListenAddress {
    std::string host;  // as the socket layer takes it, without brackets
    int port = 0;      // 0: any free port
    bool loopback = false;
};

// False, with the reason, for anything else (a missing port, a port past
// 65535, a host name other than localhost).
bool ParseListenAddress(const std::string& text, ListenAddress* out, std::string* error);
