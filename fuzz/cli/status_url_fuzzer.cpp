// Any text as `vxctl status --url`: refused with a message, or parts the
// HTTP client takes without throwing (its own reading of "ftp://x" threw
// and aborted vxctl). Nothing is sent: a client is only made.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/status_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    Status_Url parts;
    const std::string error = ParseStatusUrl(url, &parts);
    if (!error.empty()) {
        if (error.find('\n') != std::string::npos) __builtin_trap();  // one line
        return 0;
    }
    if (parts.host.empty() || parts.port == 0) __builtin_trap();
    if (!parts.prefix.empty() && (parts.prefix[0] != '/' || parts.prefix.back() == '/')) __builtin_trap();
    for (unsigned char c : parts.prefix)
        if (c <= ' ' || c >= 0x7F || c == '?' || c == '#') __builtin_trap();
    httplib::Client client(parts.host, parts.port);
    (void)client.is_valid();
    return 0;
}
