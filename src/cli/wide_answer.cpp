/*
 * Decodes an SNMP version 1 get-response from raw octets with a bounds-checked BER reader of its
 * own, and prints its bindings in the forms value_format uses. read_tlv advances a Reader cursor
 * past one element and hands back a second Reader over that element's contents, so nesting is
 * walked by reading from the contents reader. The octets are rebuilt from the hex rows of the
 * run's log. Names keep 32-bit terms: the part that fits the engine's Oid is named through
 * FormatName, and the rest is shown dotted.
 */
#include "cli/wide_answer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/value_format.h"

namespace {

// A cursor over the octets of one element's contents.
struct Reader {
    const uint8_t* p;
    size_t left;
};

// One TLV: its tag and a reader over its contents; false when the tag, the
// length or the contents run past what is left.
bool read_tlv(Reader* r, uint8_t* tag, Reader* contents) {
    if (r->left < 2) return false;
    *tag = r->p[0];
    size_t len = r->p[1];
    size_t used = 2;
    // Long form: 82 01 00 is a length of 256 carried in two octets. A lone 80 (indefinite length)
    // gives zero octets and is refused.
    if (len & 0x80) {
        const size_t octets = len & 0x7F;
        // Four length octets hold more than any datagram.
        if (octets == 0 || octets > 4 || r->left - 2 < octets) return false;
        len = 0;
        for (size_t i = 0; i < octets; ++i) len = len << 8 | r->p[2 + i];
        used += octets;
    }
    // The length is compared with what is left rather than added to the pointer, so a huge length
    // cannot wrap. The cursor moves only when the whole element fits.
    if (len > r->left - used) return false;
    contents->p = r->p + used;
    contents->left = len;
    r->p += used + len;
    r->left -= used + len;
    return true;
}

bool read_unsigned(Reader* r, uint8_t want, uint32_t* out) {
    uint8_t tag = 0;
    Reader c{};
    // Five octets admit the leading 00 that BER puts before a value whose top bit is set, as in 00
    // FF FF FF FF for 4294967295. The octets are read as unsigned, so FF comes back as 255.
    if (!read_tlv(r, &tag, &c) || tag != want || c.left == 0 || c.left > 5) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < c.left; ++i) v = v << 8 | c.p[i];
    if (v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Base-128 terms; the first octet holds two. A term past 32 bits is refused.
bool decode_name(const Reader& c, std::vector<uint32_t>* out) {
    out->clear();
    uint64_t term = 0;
    bool first = true;
    for (size_t i = 0; i < c.left; ++i) {
        term = term << 7 | (c.p[i] & 0x7F);
        // Checked on every octet, so a long run of continuation octets is refused before the
        // 64-bit accumulator could overflow.
        if (term > 0xFFFFFFFFull) return false;
        if (c.p[i] & 0x80) continue;
        if (first) {
            // The first term packs two terms: 43 (2B) gives 1 and 3, while 1079 (88 37) is 80 or
            // more and gives 2 and 999.
            const uint32_t x = term < 80 ? static_cast<uint32_t>(term) / 40 : 2;
            out->push_back(x);
            out->push_back(static_cast<uint32_t>(term - 40u * x));
            first = false;
        } else {
            out->push_back(static_cast<uint32_t>(term));
        }
        term = 0;
    }
    // A last octet with its continuation bit set ends no term.
    return c.left > 0 && (c.p[c.left - 1] & 0x80) == 0;
}

std::string dotted(const std::vector<uint32_t>& terms, size_t from) {
    std::string out;
    for (size_t i = from; i < terms.size(); ++i) out += "." + std::to_string(terms[i]);
    return out;
}

std::string hex_octets(const std::vector<uint8_t>& v) {
    std::string out;
    char hex[8];
    for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0 && i % 16 == 0) out += '\n';
        std::snprintf(hex, sizeof hex, "%02X ", v[i]);
        out += hex;
    }
    return out;
}

}  // namespace

bool ReadWideAnswer(const uint8_t* data, size_t len, Wide_Answer* out) {
    *out = Wide_Answer{};
    Reader whole{data, len}, msg{}, c{};
    uint8_t tag = 0;
    uint32_t version = 0;
    // The outer sequence must fill the whole datagram, and the PDU must be the last element of the
    // message, so trailing octets at either level are refused. The community's contents are
    // skipped.
    if (!read_tlv(&whole, &tag, &msg) || tag != 0x30 || whole.left != 0) return false;
    if (!read_unsigned(&msg, 0x02, &version) || version != 0) return false;
    if (!read_tlv(&msg, &tag, &c) || tag != 0x04) return false;  // the community
    Reader pdu{};
    if (!read_tlv(&msg, &tag, &pdu) || tag != 0xA2 || msg.left != 0) return false;
    if (!read_unsigned(&pdu, 0x02, &out->request_id) || !read_unsigned(&pdu, 0x02, &out->error_status) ||
        !read_unsigned(&pdu, 0x02, &out->error_index))
        return false;
    Reader list{};
    if (!read_tlv(&pdu, &tag, &list) || tag != 0x30 || pdu.left != 0) return false;
    while (list.left > 0) {
        Reader bind{}, name{}, value{};
        if (!read_tlv(&list, &tag, &bind) || tag != 0x30) return false;
        Wide_Binding b;
        // A binding is exactly a name (tag 06) and one value of any tag. Its value octets are
        // copied out because the Reader points into the caller's buffer.
        if (!read_tlv(&bind, &tag, &name) || tag != 0x06 || !decode_name(name, &b.name)) return false;
        if (!read_tlv(&bind, &b.tag, &value) || bind.left != 0) return false;
        b.value.assign(value.p, value.p + value.left);
        out->bindings.push_back(std::move(b));
    }
    // read is set only after every binding passes. On an earlier false, the other fields may hold
    // whatever was read before the failure.
    out->read = true;
    return true;
}

namespace {

// The hex rows after the last line holding `label`.
std::vector<uint8_t> last_datagram(const std::vector<std::string>& log_lines, const char* label) {
    // Starting at the size means no rows are read when no line holds the label. The loop keeps the
    // last match, so the latest exchange wins.
    size_t at = log_lines.size();
    for (size_t i = 0; i < log_lines.size(); ++i)
        if (log_lines[i].find(label) != std::string::npos) at = i;
    std::vector<uint8_t> out;
    // The rows: "<level> [HH HH ...]  [text]", up to the first line of
    // another form.
    for (size_t i = at + 1; i < log_lines.size(); ++i) {
        const std::string& line = log_lines[i];
        const size_t open = line.find(" [");
        const size_t close = line.find("]  [");
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        for (size_t k = open + 2; k + 1 < close; k += 3) {
            if (line[k] == ' ') break;  // the blanks of a last, short row
            out.push_back(static_cast<uint8_t>(std::strtoul(line.substr(k, 2).c_str(), nullptr, 16)));
        }
    }
    return out;
}

}  // namespace

std::vector<uint8_t> LastReceivedOctets(const std::vector<std::string>& log_lines) {
    return last_datagram(log_lines, " rx (rx_len=");
}

std::vector<uint8_t> LastSentOctets(const std::vector<std::string>& log_lines) {
    return last_datagram(log_lines, " tx (tx_len=");
}

bool NameFitsEngine(const std::vector<uint32_t>& name, Oid* out) {
    if (name.size() > OID_MAX_TERMS) return false;
    oid_init(out);
    for (uint32_t t : name) {
        if (t > 0xFFFF) return false;
        // Terms are stored from index 1 upward. On a false return, out keeps the terms stored
        // before the failing one.
        out->term[++out->num_terms] = static_cast<uint16_t>(t);
    }
    return true;
}

std::string FormatWideName(const std::vector<uint32_t>& name, bool numeric) {
    if (numeric || name.size() < 2) return dotted(name, 0);
    // The longest leading part the engine holds is named; the rest follows.
    size_t fit = 0;
    while (fit < name.size() && fit < OID_MAX_TERMS && name[fit] <= 0xFFFF) ++fit;
    // When the first or second term is past the engine's limits, nothing can be named, so the
    // dotted form is shown without its leading dot: {1, 70000, 5} prints "1.70000.5".
    if (fit < 2) return dotted(name, 0).substr(1);
    Oid head;
    // The head was cut to fit, so this call succeeds. In a 52-term name whose terms all fit, the
    // first OID_MAX_TERMS terms are named and the rest are appended dotted.
    NameFitsEngine(std::vector<uint32_t>(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(fit)), &head);
    return FormatName(&head, false) + dotted(name, fit);
}

std::string FormatWideBinding(const Wide_Binding& b, bool numeric) {
    const std::string name = FormatWideName(b.name, numeric) + " = ";
    Value_Struct v{};
    const size_t n = b.value.size();
    switch (b.tag) {
    case 0x02:
    case 0x41:
    case 0x42:
    case 0x43:
        // int_octets is set so ReceivedInteger applies BER's sign for INTEGER: a single FF prints
        // -1, and 00 FF prints 255. A value longer than five octets, or past 32 bits, falls to the
        // hex form below.
        if (n >= 1 && n <= 5) {
            uint64_t x = 0;
            for (uint8_t o : b.value) x = x << 8 | o;
            if (x <= 0xFFFFFFFFull) {
                v.type = b.tag == 0x02 ? INTEGER : b.tag == 0x41 ? COUNTER : b.tag == 0x42 ? GUAGE : TIME_TIX;
                v.v.integer = static_cast<uint32_t>(x);
                v.int_octets = static_cast<uint8_t>(n);
                return name + FormatValue(&v, numeric);
            }
        }
        break;
    case 0x04: {
        v.type = OCTET_STRING;
        std::vector<uint8_t> copy = b.value;
        // len is 16 bits, so a string longer than 65535 octets prints only its first 65535.
        v.v.os.len = static_cast<uint16_t>(std::min<size_t>(copy.size(), 0xFFFF));
        v.v.os.p_str = copy.data();
        return name + FormatValue(&v, numeric);
    }
    case 0x05: return name + "NULL";
    case 0x06: {
        std::vector<uint32_t> oid;
        if (decode_name(Reader{b.value.data(), b.value.size()}, &oid)) return name + "OID: " + FormatWideName(oid, numeric);
        break;
    }
    case 0x40:
        if (n == 4) {
            char text[32];
            std::snprintf(text, sizeof text, "IpAddress: %u.%u.%u.%u", b.value[0], b.value[1], b.value[2], b.value[3]);
            return name + text;
        }
        break;
    case 0x44: return name + "OPAQUE: " + hex_octets(b.value);
    default: break;
    }
    // A tag not handled above, or a value of the wrong size for its tag, is shown as its tag and
    // its octets in hex.
    char tag[48];
    std::snprintf(tag, sizeof tag, "(type 0x%02X) ", b.tag);
    return name + tag + hex_octets(b.value);
}

int CompareWideNames(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    // When one name is a prefix of the other, the shorter one comes first: {1,3} sorts before
    // {1,3,6}.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}
