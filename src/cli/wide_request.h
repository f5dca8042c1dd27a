// One request asked again by vxctl itself, for an answer the engine's
// receive refuses by its size: the engine's datagram holds 1024 octets (the
// hub's own tables never need more), while an agent may rightly answer a
// get of several long values with a datagram of up to 65535 octets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/wide_answer.h"

enum class Wide_Ask_End : uint8_t { ANSWERED, NO_ANSWER, INTERRUPTED, FAILED };

struct Wide_Ask {
    std::string ip;  // dotted IPv4
    uint16_t port = 0;
    std::vector<uint8_t> request;  // the octets the engine sent, as they went
    uint32_t request_id = 0;       // the one in `request`
    uint16_t timeout_ms = 1000;    // of one try
    uint8_t retries = 0;           // tries after the first
};

// Sends `ask.request` from a socket of its own and reads the answer (up to
// 65535 octets) into *answer: only a datagram from ip:port that reads as a
// get-response with the request-id is taken; anything else is dropped and
// the try waits on. FAILED says why in *error (a socket call failed).
Wide_Ask_End AskWide(const Wide_Ask& ask, Wide_Answer* answer, std::string* error);
