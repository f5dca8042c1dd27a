/*
 * Implements fixed-size object identifiers, with terms stored from index 1. parse_dotted turns
 * dotted base-ten text into terms and serves both the fatal oid_init_from_string and oid_parse,
 * which returns false instead. put_decimal and oid_print_n build the dotted form, and oid_print_s
 * adds the 120-character limit on top. Each parse starts with oid_init, and both equality tests
 * rest on oid_common_terms_match.
 */
#include "mgmt/snmp/oid.h"

#include <array>
#include <cstring>

#include "mgmt/snmp/fail.h"

namespace {

enum class Parse_Result { ok, term_too_big, not_dotted, too_many_terms };

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Dotted base-ten terms, each 0..65535. An empty text and a trailing "." end
// the parse quietly: name table prefix rows are stored with one.
Parse_Result parse_dotted(Oid* p_oid, const char* text) {
    // Because the identifier is emptied first, a failed parse leaves p_oid holding the terms read
    // before the failure.
    oid_init(p_oid);
    const char* p = text;
    while (*p != '\0') {
        // An empty piece ("1..3" or a leading ".") fails here. After a trailing "." the loop
        // condition ends the parse with ok instead.
        if (!is_digit(*p))
            return Parse_Result::not_dotted;
        uint32_t value = 0;
        while (is_digit(*p)) {
            value = value * 10 + static_cast<uint32_t>(*p - '0');
            // Checked after every digit, so "65536" fails on its last digit and value never grows
            // past 655359.
            if (value > 65535)
                return Parse_Result::term_too_big;
            ++p;
        }
        // The count is checked before storing, so a 41st term returns too_many_terms without
        // writing.
        if (p_oid->num_terms == OID_MAX_TERMS)
            return Parse_Result::too_many_terms;
        // The pre-increment fills term 1 first; term[0] stays the fill value.
        p_oid->term[++p_oid->num_terms] = static_cast<uint16_t>(value);
        if (*p == '\0')
            break;
        if (*p != '.')
            return Parse_Result::not_dotted;
        ++p;
    }
    return Parse_Result::ok;
}

// Base-ten digits of value at out; returns their count (at most 5).
size_t put_decimal(char* out, uint16_t value) {
    char digits[5];
    size_t n = 0;
    do {
        // Digits come out lowest first and are reversed below; the do-while writes "0" for a value
        // of 0.
        digits[n++] = static_cast<char>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
    } while (value != 0);
    for (size_t i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

}  // namespace

void oid_init(Oid* p_oid) {
    // One copy of a filled pattern: every received name starts here.
    static constexpr auto kFilled = [] {
        std::array<uint16_t, OID_MAX_TERMS + 1> terms{};
        terms.fill(OID_FILL_TERM);
        return terms;
    }();
    static_assert(sizeof kFilled == sizeof p_oid->term);
    p_oid->num_terms = 0;
    // The copy covers all 41 elements, term[0] included.
    std::memcpy(p_oid->term, kFilled.data(), sizeof p_oid->term);
}

uint8_t oid_num_terms(const Oid* p_oid) { return p_oid->num_terms; }

uint16_t oid_get_term(const Oid* p_oid, uint8_t term_num) {
    if (term_num == 0 || term_num > p_oid->num_terms || term_num > OID_MAX_TERMS)
        snmp_bug("ERROR: OID: oid_get_term: bad term_num, %d.", term_num);
    return p_oid->term[term_num];
}

uint16_t oid_inst(const Oid* p_oid) {
    if (p_oid->num_terms == 0)
        snmp_bug("ERROR: OID: oid_inst: num_terms==0.");
    return oid_get_term(p_oid, p_oid->num_terms);
}

void oid_append_term(Oid* p_oid, uint16_t term) {
    if (p_oid->num_terms >= OID_MAX_TERMS)
        snmp_bug("ERROR: OID: oid_append_term: too many terms.");
    p_oid->term[++p_oid->num_terms] = term;
}

void oid_init_from_string(Oid* p_oid, const char* text) {
    if (text == nullptr)
        snmp_bug("ERROR: OID: oid_init_from_string: no text.");
    switch (parse_dotted(p_oid, text)) {
    case Parse_Result::ok:
        return;
    case Parse_Result::term_too_big:
        snmp_bug("ERROR: OID: oid_init_from_string: term>16bits.");
    case Parse_Result::too_many_terms:
        snmp_bug("ERROR: OID: oid_append_term: too many terms.");
    case Parse_Result::not_dotted:
        snmp_bug("ERROR: OID: oid_init_from_string: not dotted numbers: %.120s.", text);
    }
    snmp_bug("ERROR: OID: oid_init_from_string: unknown parse result.");
}

bool oid_parse(Oid* p_oid, const char* text) {
    if (text == nullptr || std::strlen(text) > OID_MAX_PRINT_CHARS)
        return false;
    return parse_dotted(p_oid, text) == Parse_Result::ok;
}

size_t oid_print_n(const Oid* p_oid, char* out, size_t out_size) {
    // 40 terms of five digits and their dots: 239 characters.
    char text[OID_MAX_TERMS * 6];
    // A count above 40 is clamped so the loop stays inside term.
    uint8_t count = p_oid->num_terms <= OID_MAX_TERMS ? p_oid->num_terms : OID_MAX_TERMS;
    // Term 1 is written even for an empty identifier, which so shows its
    // fill value.
    size_t n = put_decimal(text, p_oid->term[1]);
    for (uint8_t i = 2; i <= count; ++i) {
        text[n++] = '.';
        n += put_decimal(text + n, p_oid->term[i]);
    }
    if (out_size > 0) {
        // Example: a complete form of 10 characters and out_size 4 keeps 3 characters and a NUL,
        // yet still returns 10.
        size_t kept = n < out_size - 1 ? n : out_size - 1;
        std::memcpy(out, text, kept);
        out[kept] = '\0';
    }
    return n;
}

void oid_print_s(const Oid* p_oid, char* out) {
    // The complete length is compared, so a form cut to 120 characters in out is still fatal.
    if (oid_print_n(p_oid, out, OID_PRINT_SIZE) > OID_MAX_PRINT_CHARS)
        snmp_bug("ERROR: OID: oid_print_s: overflow result str.");
}

uint8_t oid_common_terms_match(const Oid* a, const Oid* b) {
    uint8_t m = a->num_terms < b->num_terms ? a->num_terms : b->num_terms;
    if (m > OID_MAX_TERMS)
        m = OID_MAX_TERMS;
    for (uint8_t i = 1; i <= m; ++i) {
        if (a->term[i] != b->term[i])
            return static_cast<uint8_t>(m - i + 1);
    }
    return 0;
}

uint8_t oid_same(const Oid* a, const Oid* b) {
    return oid_common_terms_match(a, b) == 0 && a->num_terms == b->num_terms;
}

uint8_t oid_same_except_inst(const Oid* a, const Oid* b) {
    uint8_t match = oid_common_terms_match(a, b);
    int diff = static_cast<int>(a->num_terms) - static_cast<int>(b->num_terms);
    if (match == 0)
        return diff >= -1 && diff <= 1;
    // Otherwise only the last common term may differ, and the lengths must be equal.
    return match == 1 && diff == 0;
}
