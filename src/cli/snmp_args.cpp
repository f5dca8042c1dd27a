/*
 * Checks what an operator types for the SNMP commands and turns it into the engine's structures.
 * Bad input gets an escaped error line and a false return. ParseSetItems hands each binding to
 * parse_item, which resolves the name through ParseObjectName (built on parse_dotted and
 * lookup_name) and the value through parse_value and parse_octets. SetItemValue lends a parsed
 * item to the engine as a Value_Struct that points into that item. RequestOctets adds up encoded
 * sizes with the private tlv helpers, so an oversized request is caught before it is built.
 */
#include "cli/snmp_args.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>

#include "cli/mib_groups.h"
#include "cli/text_escape.h"
#include "mgmt/snmp/dg.h"
#include "mgmt/snmp/name.h"

namespace {

// An empty text never passes, so callers that pass a piece between two separators also reject
// doubled, leading or stray separators this way.
bool all_of(const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

constexpr const char* kDigits = "0123456789";

// A whole number with an optional sign and nothing else (no blanks, no
// base prefix: "010" is ten).
bool parse_number(const std::string& text, int64_t* out) {
    // The sign is only looked at when the text is non-empty. An empty text makes i equal to the
    // size and returns false on the next line, before text[0] is read again.
    size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // A bare sign has no digits. At most twelve digits keeps the value far inside int64_t, so the
    // loop cannot overflow, and callers range-check the result afterwards.
    if (i == text.size() || text.size() - i > 12) return false;
    int64_t value = 0;
    for (size_t k = i; k < text.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
        value = value * 10 + (text[k] - '0');
    }
    *out = text[0] == '-' ? -value : value;
    return true;
}

// Dotted base-ten terms with a message for each way the text can fail. A
// trailing "." is harmless, as in the engine's parser.
bool parse_dotted(const std::string& text, Oid* out, std::string* error) {
    // Terms are stored from index 1 (term[++num_terms]), so term[0] is never written here. Empty
    // text leaves zero terms and returns true; callers reject that by term count.
    oid_init(out);
    size_t i = 0;
    while (i < text.size()) {
        size_t dot = text.find('.', i);
        if (dot == std::string::npos) dot = text.size();
        // A trailing dot ends the loop because i becomes the size. A leading or doubled dot gives
        // an empty piece, which all_of refuses.
        const std::string piece = text.substr(i, dot - i);
        if (!all_of(piece, kDigits)) {
            *error = EscapeText(text) + ": not an object identifier (dotted numbers)";
            return false;
        }
        // The length test comes first, so stoul never sees a long run of digits. "000001" is
        // refused although its value is 1.
        if (piece.size() > 5 || std::stoul(piece) > 65535) {
            *error = EscapeText(text) + ": a term above 65535";
            return false;
        }
        if (out->num_terms == OID_MAX_TERMS) {
            *error = EscapeText(text) + ": more than 40 terms";
            return false;
        }
        out->term[++out->num_terms] = static_cast<uint16_t>(std::stoul(piece));
        i = dot + 1;
    }
    return true;
}

// A name of the groups or of the engine's table, exactly.
bool lookup_name(const std::string& name, Oid* out) {
    // Group names win over the engine's table. A name starting with a digit is never offered to
    // the table lookup.
    if (mib_group_to_oid(name, out)) return true;
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    return name_try_to_oid(name.c_str(), out);
}

bool sendable(const Oid& oid) {
    if (oid.num_terms < 2) return false;
    // The first two terms sit at term[1] and term[2]. The check above guarantees both exist.
    return (oid.term[1] == 1 && oid.term[2] == 3) || (oid.term[1] == 0 && oid.term[2] == 0);
}

// Transports net-snmp names before an address; only UDP over IPv4 is ours.
bool is_transport(const std::string& word) {
    static const char* const kTransports[] = {"udp",  "tcp",     "udp6",    "tcp6", "udpv6", "tcpv6",
                                              "udpipv6", "tcpipv6", "unix", "ipx",   "aal5pvc", "pvc",
                                              "dtlsudp", "dtls",    "tlstcp", "tls", "ssh"};
    for (const char* t : kTransports)
        if (word == t) return true;
    return false;
}

bool parse_octets(char type, const std::string& text, std::string* out, std::string* error) {
    out->clear();
    if (type == 's' || type == 'D') {
        *out = text;
        return true;
    }
    if (type == 'x') {
        // "0A 1B", "0A1B" or "0a:1b": pairs of hex digits, separators between.
        std::string digits;
        bool hex = true;
        for (char c : text) {
            // Separators are simply dropped rather than checked for position, so "0 A1B" is read
            // the same as "0A1B". Empty text yields zero octets and succeeds.
            if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
            else if (c != ' ' && c != ':') hex = false;
        }
        // An odd count, as in "0A1", cannot be split into whole octets.
        if (!hex || digits.size() % 2 != 0) {
            *error = "not hex octets: " + EscapeText(text);
            return false;
        }
        for (size_t i = 0; i < digits.size(); i += 2)
            out->push_back(static_cast<char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        return true;
    }
    // 'd': decimal octets, "10.27.3" or "10 27 3".
    size_t i = 0;
    // Empty text yields no octets. A trailing separator ends the loop, and two separators in a row
    // give an empty piece, which is refused.
    while (i < text.size()) {
        size_t end = text.find_first_of(". ", i);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(i, end - i);
        int64_t v = 0;
        // all_of runs before parse_number so that a sign, which parse_number would accept, is
        // refused inside an octet.
        if (!all_of(piece, kDigits) || !parse_number(piece, &v) || v > 255) {
            *error = "not decimal octets (0 to 255): " + EscapeText(text);
            return false;
        }
        out->push_back(static_cast<char>(v));
        i = end + 1;
    }
    return true;
}

bool parse_value(char type, const std::string& text, Set_Item* item, std::string* error) {
    int64_t n = 0;
    switch (type) {
    case 'i':
    case 'N':
        // parse_number already allows twelve digits, so values beyond 32 bits come back parsed and
        // are refused here by range rather than by overflow.
        if (!parse_number(text, &n) || n < INT32_MIN || n > INT32_MAX) {
            *error = "INTEGER values are -2147483648 to 2147483647: " + EscapeText(text);
            return false;
        }
        item->type = INTEGER;
        // Stored as two's complement, for example -1 becomes 0xFFFFFFFF. value_octets casts it
        // back to int32_t to size it.
        item->number = static_cast<uint32_t>(static_cast<int32_t>(n));
        return true;
    case 'u':
    case 't':
        if (!parse_number(text, &n) || n < 0 || n > UINT32_MAX) {
            *error = std::string(type == 'u' ? "Gauge32" : "TimeTicks") +
                     " values are 0 to 4294967295: " + EscapeText(text);
            return false;
        }
        item->type = type == 'u' ? GUAGE : TIME_TIX;
        item->number = static_cast<uint32_t>(n);
        return true;
    case 'a': {
        in_addr a{};
        if (!all_of(text, "0123456789.") || inet_pton(AF_INET, text.c_str(), &a) != 1) {
            *error = "not an IPv4 address: " + EscapeText(text);
            return false;
        }
        item->type = IP_ADDRESS;
        item->number = ntohl(a.s_addr);
        return true;
    }
    case 'o':
        // The type is set before the name is parsed, so on failure the item already says
        // OBJECT_ID. Callers discard it.
        item->type = OBJECT_ID;
        return ParseObjectName(text, &item->oid, error);
    case 's':
    case 'D':
    case 'x':
    case 'd':
        item->type = OCTET_STRING;
        if (!parse_octets(type, text, &item->octets, error)) return false;
        // The limit is checked after decoding, so "0A 1B" counts as 2 octets, not 5 characters.
        if (item->octets.size() > DG_MAX_OCTETS) {
            *error = "a value of " + std::to_string(item->octets.size()) + " octets cannot be sent (1024 at most)";
            return false;
        }
        return true;
    default:
        *error = "unknown type " + EscapeText(std::string(1, type)) +
                 " (i INTEGER, u Gauge32, t TimeTicks, a IpAddress, o OID, s text, x hex, d decimal octets)";
        return false;
    }
}

bool parse_item(const std::string& name, const std::string& type, const std::string& value, Set_Item* item,
                std::string* error) {
    // The name is checked before the type, so a bad name is the error reported even when the type
    // is bad too.
    if (!ParseObjectName(name, &item->name, error)) return false;
    if (type.size() != 1) {
        *error = "unknown type " + EscapeText(type) +
                 " (i INTEGER, u Gauge32, t TimeTicks, a IpAddress, o OID, s text, x hex, d decimal octets)";
        return false;
    }
    return parse_value(type[0], value, item, error);
}

// ---- encoded sizes, as the message writer makes them ----

size_t length_octets(size_t n) { return n <= 127 ? 1 : n <= 255 ? 2 : 3; }
// Tag octet, length octets, then content. For example, tlv(200) = 1 + 2 + 200 = 203.
size_t tlv(size_t content) { return 1 + length_octets(content) + content; }

size_t unsigned_octets(uint32_t v) {
    size_t n = 1;
    while (v > 0xFF) v >>= 8, ++n;
    // 200 (0xC8) takes one octet plus a leading zero, giving 2. 0xFFFFFFFF gives 5.
    return (v & 0x80) ? n + 1 : n;  // a leading zero keeps it positive
}

size_t signed_octets(int32_t v) {
    size_t n = 1;
    int64_t rest = v;
    while (!(rest >= -128 && rest <= 127)) rest >>= 8, ++n;
    return n;
}

size_t oid_octets(const Oid& oid) {
    size_t n = 1;  // the first two terms share one octet
    // Each later term is written in base 128 with seven bits per octet, so a term up to 65535
    // needs at most 3 octets. For 1.3.6.1.2.1.1.1.0 the total is 1 + 7 = 8.
    for (uint8_t i = 3; i <= oid.num_terms; ++i) n += oid.term[i] < 0x80 ? 1 : oid.term[i] < 0x4000 ? 2 : 3;
    return n;
}

size_t value_octets(const Value_Struct& v) {
    switch (v.type) {
    case INTEGER: return tlv(signed_octets(static_cast<int32_t>(v.v.integer)));
    case COUNTER:
    case GUAGE:
    case TIME_TIX: return tlv(unsigned_octets(v.v.integer));
    case IP_ADDRESS: return tlv(4);
    case OCTET_STRING: return tlv(v.v.os.len);
    // A missing OID pointer is counted as one content octet.
    case OBJECT_ID: return tlv(v.v.p_oid ? oid_octets(*v.v.p_oid) : 1);
    default: return tlv(0);  // NULL
    }
}

}  // namespace

bool ParseAgent(const std::string& text, Agent_Address* out, std::string* error, bool resolve) {
    std::string rest = text;
    const size_t colon = rest.find(':');
    // Only a known transport word before the first colon counts as a prefix, so "host:161" goes on
    // to the port parsing below.
    if (colon != std::string::npos && is_transport(rest.substr(0, colon))) {
        if (rest.substr(0, colon) != "udp") {
            *error = EscapeText(text) + ": only udp (IPv4) is supported";
            return false;
        }
        rest = rest.substr(colon + 1);
    }
    if (!rest.empty() && rest[0] == '[') {
        *error = EscapeText(text) + ": IPv6 is not supported";
        return false;
    }
    std::string host = rest;
    // Without an explicit port, port stays 0.
    out->port = 0;
    const size_t port_colon = rest.find(':');
    if (port_colon != std::string::npos) {
        // A second colon could only come from an IPv6 spelling, since the transport prefix is
        // already removed.
        if (rest.find(':', port_colon + 1) != std::string::npos) {
            *error = EscapeText(text) + ": IPv6 is not supported";
            return false;
        }
        host = rest.substr(0, port_colon);
        const std::string port = rest.substr(port_colon + 1);
        int64_t p = 0;
        if (!all_of(port, kDigits) || !parse_number(port, &p) || p < 1 || p > 65535) {
            *error = EscapeText(text) + ": the port is a number from 1 to 65535";
            return false;
        }
        out->port = static_cast<uint16_t>(p);
    }
    if (host.empty()) {
        *error = EscapeText(text) + ": no address";
        return false;
    }
    in_addr a{};
    // A host of only digits and dots, such as "1.2.3", is never looked up as a name. It must parse
    // as an address or be refused.
    if (all_of(host, "0123456789.")) {
        // Strictly four decimal numbers: the engine holds 15 characters,
        // and a longer spelling (leading zeros) was cut to another address.
        if (inet_pton(AF_INET, host.c_str(), &a) != 1) {
            *error = EscapeText(host) + ": not an IPv4 address (four numbers 0 to 255, no leading zeros)";
            return false;
        }
    } else if (!resolve) {
        *error = EscapeText(host) + ": host names are not looked up here";
        return false;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            *error = "unknown host: " + EscapeText(host);
            return false;
        }
        // Only the first IPv4 result is used. The list is freed right after the address is copied
        // out.
        a = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    if (a.s_addr == INADDR_BROADCAST) {
        // The engine takes this one for "not an address" (it is the
        // conversion's error value) and the limited broadcast is no agent.
        *error = EscapeText(host) + ": the broadcast address is no agent's address";
        return false;
    }
    char dotted[INET_ADDRSTRLEN];
    // The address is written back in canonical dotted form, so ip never holds more than 15
    // characters whatever the operator typed.
    inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    out->ip = dotted;
    return true;
}

bool ParseObjectName(const std::string& text, Oid* out, std::string* error) {
    if (text.empty()) {
        *error = "an empty name";
        return false;
    }
    std::string t = text;
    // net-snmp prints identifiers with a leading dot.
    if (t.size() > 1 && t[0] == '.' && std::isdigit(static_cast<unsigned char>(t[1]))) t.erase(0, 1);
    if (std::isdigit(static_cast<unsigned char>(t[0]))) {
        if (!parse_dotted(t, out, error)) return false;
    } else if (!lookup_name(t, out)) {
        // A name followed by index terms: the longest known name first
        // gives way to shorter ones ("zel.hub.chas.seg.9.2").
        bool found = false;
        // The search moves leftward from the last dot and stops at the first prefix that is a
        // known name. It never considers a dot in the first position.
        for (size_t dot = t.rfind('.'); dot != std::string::npos && dot > 0 && !found;
             dot = t.rfind('.', dot - 1)) {
            const std::string suffix = t.substr(dot + 1);
            // An empty suffix (from a trailing dot) is skipped, so "ifDescr.3." falls back to the
            // prefix "ifDescr" with the suffix "3.", and parse_dotted accepts that trailing dot.
            if (!all_of(suffix, "0123456789.") || !lookup_name(t.substr(0, dot), out)) continue;
            Oid terms;
            // A bad suffix, such as a term above 65535, ends the search at once with
            // parse_dotted's message, which quotes only the suffix. Shorter names are not tried.
            if (!parse_dotted(suffix, &terms, error)) return false;
            if (out->num_terms + terms.num_terms > OID_MAX_TERMS) {
                *error = EscapeText(text) + ": more than 40 terms";
                return false;
            }
            for (uint8_t i = 1; i <= terms.num_terms; ++i) out->term[++out->num_terms] = terms.term[i];
            found = true;
        }
        if (!found) {
            *error = "not a MIB name or object identifier: " + EscapeText(text);
            return false;
        }
    }
    // These checks run for every path, dotted or named, so a group name shorter than two terms is
    // still refused.
    if (out->num_terms < 2) {
        *error = EscapeText(text) + ": an object identifier has at least two terms (1.3...)";
        return false;
    }
    if (!sendable(*out)) {
        *error = EscapeText(text) + ": an object identifier begins 1.3 (or 0.0)";
        return false;
    }
    return true;
}

bool ParseSetItems(const std::vector<std::string>& args, std::vector<Set_Item>* out, std::string* error) {
    // The vector is cleared first. On an error it keeps the items parsed before the failing one.
    out->clear();
    for (size_t i = 0; i < args.size();) {
        Set_Item item;
        const size_t eq = args[i].find('=');
        if (eq != std::string::npos) {
            // NAME=TYPE:VALUE
            const size_t colon = args[i].find(':', eq);
            if (colon == std::string::npos) {
                *error = "expected NAME=TYPE:VALUE, got " + EscapeText(args[i]);
                return false;
            }
            if (!parse_item(args[i].substr(0, eq), args[i].substr(eq + 1, colon - eq - 1), args[i].substr(colon + 1),
                            &item, error))
                return false;
            ++i;
        } else {
            // NAME TYPE VALUE, as snmpset takes them.
            if (args.size() - i < 3) {
                *error = "expected NAME TYPE VALUE (or NAME=TYPE:VALUE) after " + EscapeText(args[i]);
                return false;
            }
            if (!parse_item(args[i], args[i + 1], args[i + 2], &item, error)) return false;
            i += 3;
        }
        out->push_back(std::move(item));
    }
    // An empty argument list makes no bindings and is refused here.
    if (out->empty()) {
        *error = "nothing to set";
        return false;
    }
    return true;
}

Value_Struct SetItemValue(Set_Item& item) {
    Value_Struct v{};
    v.type = item.type;
    if (item.type == OCTET_STRING) {
        // The length and pointer refer to the item's own string, so changing octets after this
        // call leaves the value pointing at freed or altered memory.
        v.v.os.len = static_cast<uint16_t>(item.octets.size());
        v.v.os.p_str = reinterpret_cast<uint8_t*>(item.octets.data());
    } else if (item.type == OBJECT_ID) {
        v.v.p_oid = &item.oid;
    } else {
        v.v.integer = item.number;
    }
    return v;
}

size_t RequestOctets(const std::string& community, const std::vector<Oid>& names,
                     const std::vector<Value_Struct>* values) {
    size_t list = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // A missing value list, or one shorter than names, counts each remaining binding as NULL,
        // which is two octets.
        const size_t value = values && i < values->size() ? value_octets((*values)[i]) : tlv(0);
        list += tlv(tlv(oid_octets(names[i])) + value);
    }
    // request-id at its widest (five octets), error-status and error-index 0.
    const size_t pdu = tlv(tlv(5) + tlv(1) + tlv(1) + tlv(list));
    // Worked example with community "public" and one get of 1.3.6.1.2.1.1.1.0. The binding is
    // tlv(tlv(8) + 2) = 14. The PDU is tlv(7 + 3 + 3 + 16) = 31. The message is tlv(3 + 8 + 31) =
    // 44 octets.
    return tlv(tlv(1) + tlv(community.size()) + pdu);
}
