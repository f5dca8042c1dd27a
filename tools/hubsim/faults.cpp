/*
 * Spoils encoded responses for fault injection and renders the fault settings as text.
 * make_malformed changes one byte in place according to the kind, and make_truncated cuts the
 * message short. faults_text lists each active fault with its remaining count.
 */
#include "faults.h"

namespace hubsim {

void make_malformed(std::vector<uint8_t>& rsp, Malformed_Kind kind)
{
    // Replies shorter than two bytes are left as they are.
    if (rsp.size() < 2)
        return;
    switch (kind) {
    case Malformed_Kind::length:
        // The message claims one octet more than the datagram holds.
        if (rsp[1] < 0x7F) {
            ++rsp[1];
        } else {
            size_t n = rsp[1] & 0x7F;
            if (n >= 1 && n + 1 < rsp.size())
                ++rsp[1 + n];
        }
        break;
    case Malformed_Kind::tag:
        rsp[0] = 0x31;
        break;
    case Malformed_Kind::pdu:
        // A trap where a response belongs.
        for (size_t i = 2; i < rsp.size(); ++i) {
            if (rsp[i] == 0xA2) {
                rsp[i] = 0xA4;
                break;
            }
        }
        break;
    }
}

void make_truncated(std::vector<uint8_t>& rsp)
{
    // Keeps the first half, rounded down: seven bytes become three.
    rsp.resize(rsp.size() / 2);
}

namespace {
// Inactive faults give nothing, an unlimited count gives " name", and a limited one gives "
// name(n)", e.g. " timeout(3)".
std::string count_text(const char* name, const Fault_Count& c)
{
    if (!c.active())
        return {};
    return std::string(" ") + name + (c.left < 0 ? "" : "(" + std::to_string(c.left) + ")");
}
} // namespace

std::string faults_text(const Faults& f)
{
    static const char* const kinds[] = {"length", "tag", "pdu"};
    std::string s = count_text("timeout", f.timeout);
    if (f.error.active())
        s += count_text("error", f.error) + "=" + std::to_string(f.error_status);
    s += count_text("other-address", f.other_address);
    if (f.malformed.active())
        s += count_text("malformed", f.malformed) + "=" + kinds[static_cast<int>(f.malformed_kind)];
    s += count_text("truncated", f.truncated);
    s += count_text("stuck-next", f.stuck_next);
    // Nothing active at all gives " none".
    return s.empty() ? " none" : s;
}

} // namespace hubsim
