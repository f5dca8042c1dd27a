// Shared helpers of the codec suites: a real log in a temporary directory
// whose lines are read back raw ("<level> <text>", trailing blanks kept),
// hex text to octets, the reference messages, and running a codec call that
// may end the worker (exit_snmp throws CWorkerExit).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "log/Log.h"
#include "mgmt/snmp/dg.h"
#include "mgmt/snmp/snmp.h"
#include "support/exit_code.h"
#include "support/temp_log.h"
#include "worker/exit_snmp.h"
#include "worker/thread_alloc.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

// The codec's log: every level recorded, never rolled over.
class CodecLog : public TempLog {
public:
    explicit CodecLog(int discard_level = 20) : TempLog("Codec", discard_level, true) {
        take();  // drop the start line
    }

    // Raw lines written since the last call.
    std::vector<std::string> take() {
        std::ifstream in(log().GetFilePath(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(itsSeen));
        std::vector<std::string> fresh;
        std::string line;
        while (std::getline(in, line)) {
            itsSeen += line.size() + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            fresh.push_back(line);
        }
        return fresh;
    }

private:
    size_t itsSeen = 0;
};

inline Bytes hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok)
        out.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
    return out;
}

// A tag, a length in the shortest definite form, the content: an encoder of
// the test's own, so cases can be built with one length made to lie.
inline Bytes tlv(uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    size_t n = content.size();
    if (n <= 127) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n <= 255) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A response: version 0, community "public", request-id 7, the PDU tag and
// the already encoded binding list.
inline Bytes response(const Bytes& list, uint8_t pdu_tag = 0xA2) {
    Bytes pdu = tlv(pdu_tag, cat({hex("02 01 07 02 01 00 02 01 00"), list}));
    return tlv(0x30, cat({hex("02 01 00 04 06 70 75 62 6C 69 63"), pdu}));
}

inline std::string to_hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline Bytes load_vector(const std::string& name) {
    std::ifstream in(std::string(VX_SNMP_VECTORS_DIR) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return hex(ss.str());
}

// A received datagram holding exactly these octets.
inline std::unique_ptr<Datagram> received(const Bytes& octets) {
    auto dg = std::make_unique<Datagram>();
    dg_erase(dg.get());
    EXPECT_LE(octets.size(), DG_MAX_OCTETS);
    std::copy(octets.begin(), octets.end(), dg->datagram);
    dg_set_curr_len(dg.get(), static_cast<uint16_t>(octets.size()));
    return dg;
}

// A decoded response that releases itself.
struct Decoded {
    Snmp_Msg_Struct msg{};
    uint32_t code = 0;
    ~Decoded() { clear_snmp_msg(&msg); }
};

inline void decode(const Bytes& octets, Decoded* out) {
    auto dg = received(octets);
    out->code = exit_code_of([&] { rd_datagram(dg.get(), &out->msg); });
}

}  // namespace codec_test
