// Fault injection: misbehaviours a real hub or network can show, switched
// on from the command line or the control socket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hubsim {

// How many of the coming requests a fault still applies to; -1 = all of
// them until it is cleared.
struct Fault_Count {
    int64_t left = 0;
    bool active() const { return left != 0; }
    // True when this request is hit; counts it down.
    bool take()
    {
        if (left == 0)
            return false;
        if (left > 0)
            --left;
        return true;
    }
};

enum class Malformed_Kind { length, tag, pdu };

struct Faults {
    Fault_Count timeout;        // no answer at all
    Fault_Count error;          // answer with error_status
    uint32_t error_status = 5;
    Fault_Count other_address;  // answer from another local address
    Fault_Count malformed;
    Malformed_Kind malformed_kind = Malformed_Kind::length;
    Fault_Count truncated;      // only the first half of the answer
    Fault_Count stuck_next;     // get-next answers the name it was given
};

// Spoils an encoded response in place.
void make_malformed(std::vector<uint8_t>& rsp, Malformed_Kind kind);
void make_truncated(std::vector<uint8_t>& rsp);

std::string faults_text(const Faults& f);

} // namespace hubsim
