#include "cli/value_format.h"

#include <cstdio>

#include "cli/mib_groups.h"

namespace {

bool printable(uint8_t c) { return (c >= 0x20 && c < 0x7F) || (c >= '\t' && c <= '\r'); }

std::string octet_string(const Octet_String_Struct& os) {
    const uint8_t* p = os.p_str;
    const size_t len = p ? os.len : 0;
    if (len == 0) return "\"\"";
    bool text = true;
    for (size_t i = 0; i < len && text; ++i) text = printable(p[i]);
    char hex[8];
    if (text) {
        std::string out = "STRING: \"";
        for (size_t i = 0; i < len; ++i) {
            const char c = static_cast<char>(p[i]);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (p[i] < 0x20) {
                // Tabs and line ends too: a value must not break the line
                // it is printed on.
                std::snprintf(hex, sizeof hex, "\\x%02x", p[i]);
                out += hex;
            } else {
                out += c;
            }
        }
        return out + "\"";
    }
    // As snmpget: two digits and a blank per octet, a new line after every
    // sixteen when more follow.
    std::string out = "Hex-STRING: ";
    for (size_t i = 0; i < len; ++i) {
        if (i > 0 && i % 16 == 0) out += '\n';
        std::snprintf(hex, sizeof hex, "%02X ", p[i]);
        out += hex;
    }
    return out;
}

std::string timeticks(uint32_t ticks) {
    const uint32_t centi = ticks % 100, seconds = ticks / 100 % 60, minutes = ticks / 6000 % 60,
                   hours = ticks / 360000 % 24, days = ticks / 8640000;
    char text[96];
    if (days == 0)
        std::snprintf(text, sizeof text, "Timeticks: (%u) %u:%02u:%02u.%02u", ticks, hours, minutes, seconds, centi);
    else
        std::snprintf(text, sizeof text, "Timeticks: (%u) %u day%s, %u:%02u:%02u.%02u", ticks, days,
                      days == 1 ? "" : "s", hours, minutes, seconds, centi);
    return text;
}

}  // namespace

int64_t ReceivedInteger(const Value_Struct* value) {
    const uint32_t word = value->v.integer;
    const unsigned n = value->int_octets;
    if (n >= 1 && n <= 4 && ((word >> (8 * n - 1)) & 1u)) return static_cast<int64_t>(word) - (int64_t{1} << (8 * n));
    return word;
}

std::string FormatName(const Oid* oid, bool numeric) {
    // An agent may send an identifier of no terms (zero content octets).
    if (!oid || oid->num_terms == 0) return "(empty)";
    // The single octet 00 is 0.0 on the wire; the reader keeps it as the
    // one term 0 (ifSpecific of most interfaces).
    if (oid->num_terms == 1 && oid->term[1] == 0) return numeric ? ".0.0" : "0.0";
    char text[OID_MAX_TERMS * 6 + 64];
    if (numeric) {
        text[0] = '.';
        oid_print_n(oid, text + 1, sizeof text - 1);
    } else {
        mib_name_of(oid, text, sizeof text);
    }
    return text;
}

std::string FormatValue(const Value_Struct* value, bool numeric) {
    const uint32_t x = value->v.integer;
    char text[64];
    switch (value->type) {
    case INTEGER:
        std::snprintf(text, sizeof text, "INTEGER: %lld", static_cast<long long>(ReceivedInteger(value)));
        return text;
    case COUNTER: std::snprintf(text, sizeof text, "Counter32: %u", x); return text;
    case GUAGE: std::snprintf(text, sizeof text, "Gauge32: %u", x); return text;
    case TIME_TIX: return timeticks(x);
    case IP_ADDRESS:
        std::snprintf(text, sizeof text, "IpAddress: %u.%u.%u.%u", x >> 24, (x >> 16) & 255, (x >> 8) & 255, x & 255);
        return text;
    case OCTET_STRING: return octet_string(value->v.os);
    case OBJECT_ID:
        return "OID: " + FormatName(value->v.p_oid, numeric);
    case NULL_TYPE: return "NULL";
    default:
        // The reader takes no other tag; a value made elsewhere says what it is.
        std::snprintf(text, sizeof text, "(type %d)", static_cast<int>(value->type));
        return text;
    }
}

std::string FormatBinding(const Oid* name, const Value_Struct* value, bool numeric) {
    return FormatName(name, numeric) + " = " + FormatValue(value, numeric);
}
