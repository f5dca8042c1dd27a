// The structured dump of SNMP messages. Everything here may come from the
// wire: each text is built into a bounded buffer, and each entry is cut by the
// log at 256 characters anyway.
#include "mgmt/snmp/snmp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "log/logf.h"
#include "mgmt/snmp/name.h"
#include "mgmt/snmp/snmp_codes.h"
#include "model/display.h"
#include "worker/exit_snmp.h"


namespace {

// Sized so that a whole log entry fits in one local buffer: 256 characters plus the terminating
// zero.
constexpr size_t kLine = 257;  // one entry and its zero octet

// Only 0x20 (space) through 0x7E (tilde) count; control octets, 0x7F and every octet above it do
// not.
bool printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

// Statuses above 5 are not in the table: the dump shows the bare number.
const char* error_status_name(uint32_t status, char* buf, size_t size) {
    // The table is indexed directly, so it must hold six entries, 0 to 5. Any larger status
    // becomes its decimal text in buf, e.g. 7 gives "7", and the result then points into buf,
    // which must outlive its use.
    if (status < 6) return error_status_tbl[status];
    std::snprintf(buf, size, "%u", status);
    return buf;
}

const char* message_type_name(uint32_t type, char* buf, size_t size) {
    // Types 0 to 3 come from the table; any other type is printed into buf, which at 16 characters
    // holds any 32-bit number.
    if (type < 4) return message_type_tbl[type];
    std::snprintf(buf, size, "%u", type);
    return buf;
}

void print_octet_string_s(const Octet_String_Struct* os, char* out, size_t size) {
    // With no room at all, not even the terminator is written.
    if (size == 0) return;
    out[0] = '\0';
    const uint8_t* p = reinterpret_cast<const uint8_t*>(os->p_str);
    // A null string pointer counts as empty and prints as "".
    size_t len = p ? os->len : 0;
    size_t first_bad = len;
    for (size_t i = 0; i < len; ++i) {
        if (!printable(p[i])) {
            first_bad = i;
            break;
        }
    }
    size_t n = 0;
    // Shown as text if every octet is printable, or if it is longer than 10 octets and its first
    // non-printable is at index 11 or later. For example, 12 octets with a bad one at index 11
    // show as text with a '.', while a bad octet at index 3 switches the whole string to hex.
    if (first_bad == len || (len > 10 && first_bad > 10)) {
        // Text, possibly with a few non-printables late in it (a display
        // string with a stray octet): readable beats exact here.
        for (size_t i = 0; i < len && n + 1 < size; ++i) out[n++] = printable(p[i]) ? static_cast<char>(p[i]) : '.';
    } else {
        static const char kHex[] = "0123456789ABCDEF";
        // Each octet takes two characters, and n + 2 < size keeps room for the zero, so a
        // 257-character buffer shows at most 128 octets.
        for (size_t i = 0; i < len && n + 2 < size; ++i) {
            out[n++] = kHex[p[i] >> 4];
            out[n++] = kHex[p[i] & 15];
        }
    }
    // Both loops stop with n below size, so the terminator always fits.
    out[n] = '\0';
}

void print_value_s(const Value_Struct* value, char* out, size_t size) {
    switch (value->type) {
    case INTEGER:
        std::snprintf(out, size, "INTEGER %u", value->v.integer);
        break;
    case COUNTER:
        std::snprintf(out, size, "COUNTER %u", value->v.counter);
        break;
    case GUAGE:
        std::snprintf(out, size, "GAUGE %u", value->v.guage);
        break;
    case TIME_TIX: {
        // Ticks are hundredths of a second, split into days, hours, minutes and seconds; 8640000
        // ticks is exactly one day, giving [0001 00:00:00.00].
        uint32_t t = value->v.time_tix;
        unsigned hundredths = t % 100;
        t /= 100;
        unsigned seconds = t % 60;
        t /= 60;
        unsigned minutes = t % 60;
        t /= 60;
        unsigned hours = t % 24;
        unsigned days = t / 24;
        std::snprintf(out, size, "TIME [%04u %02u:%02u:%02u.%02u]", days, hours, minutes, seconds, hundredths);
        break;
    }
    case IP_ADDRESS: {
        uint32_t a = value->v.ip_addr;
        // The first address octet is the most significant byte, matching how the writer sends it.
        std::snprintf(out, size, "IP_ADDR [%u.%u.%u.%u]", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
        break;
    }
    case OCTET_STRING: {
        char text[kLine];
        print_octet_string_s(&value->v.os, text, sizeof text);
        std::snprintf(out, size, "STRING [%s] ", text);
        break;
    }
    case OBJECT_ID: {
        char name[121] = "";
        // A null name is printed as an empty name instead of being passed on.
        if (value->v.p_oid) name_print_from_oid(value->v.p_oid, name);
        std::snprintf(out, size, "OBJ_ID %s", name);
        break;
    }
    case NULL_TYPE:
        std::snprintf(out, size, "NULL");
        break;
    default:
        // An unknown type ends the worker instead of being printed.
        exit_snmp(SNMP_EXIT_DUMP_TYPE);
    }
}

void print_snmp_msg(const Snmp_Msg_Struct* msg, bool forward) {
    // When the log discards entries, nothing is formatted at all.
    if (islog_discarding()) return;
    char tbuf[16], sbuf[16];
    const char* type_name = message_type_name(static_cast<uint32_t>(msg->pdu.message_type), tbuf, sizeof tbuf);
    logf("SNMP %s message, req_id=%d", type_name, static_cast<int>(msg->pdu.request_id));
    log_down();
    static const char kRule[] = " +-------------------------------------------------------------";
    logf("%s", kRule);
    logf(" | message ");
    logf(" |    version %d ", static_cast<int>(msg->version));
    char community[kLine];
    // The community is cut to 256 octets and printed with a precision, so it needs no terminating
    // zero.
    size_t clen = msg->community.p_str ? std::min<size_t>(msg->community.len, kLine - 1) : 0;
    std::snprintf(community, sizeof community, "%.*s", static_cast<int>(clen),
                  clen ? reinterpret_cast<const char*>(msg->community.p_str) : "");
    logf(" |    community [%s] ", community);
    logf(" |    %s: ", type_name);
    logf(" |       request-id: %d ", static_cast<int>(msg->pdu.request_id));
    logf(" |       error-status: %s ", error_status_name(static_cast<uint32_t>(msg->pdu.error_status), sbuf, sizeof sbuf));
    logf(" |       error-index: %d ", static_cast<int>(msg->pdu.error_index));

    std::vector<const NV_Pair_Struct*> pairs;
    for (const NV_Pair_Struct* p = msg->pdu.p_nv_pair; p; p = p->p_next_nv_pair) pairs.push_back(p);
    // Bindings are collected head first; a message being sent puts its head binding last on the
    // wire, so reversing the list shows them in wire order.
    if (!forward) std::reverse(pairs.begin(), pairs.end());
    for (const NV_Pair_Struct* p : pairs) {
        char name[121];
        name_print_from_oid(&p->oid, name);
        char value[kLine];
        print_value_s(&p->value, value, sizeof value);
        logf(" |          %-25s   %s", name, value);
    }
    logf("%s", kRule);
    log_up();
}
