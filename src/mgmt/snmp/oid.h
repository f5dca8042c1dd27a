// Object identifiers of the SNMP engine: a fixed-size value (at most 40 terms
// of 16 bits each, numbered from 1) and its free functions. No allocation.
//
// Misuse by our own code (a term number out of range, a 41st term, a term
// above 65535 in our own text, a dotted form over 120 characters from
// oid_print_s) is a programming error: one log line, then the process ends
// with status 1. Received names never reach those paths: the message reader
// checks terms and term counts itself, and text built from received names
// goes through oid_print_n, which never fails.
//
// Threads: plain values; safe on any thread.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t OID_MAX_TERMS = 40;
// Longest dotted form oid_print_s writes; its buffer holds this plus the NUL.
constexpr size_t OID_MAX_PRINT_CHARS = 120;
constexpr size_t OID_PRINT_SIZE = OID_MAX_PRINT_CHARS + 1;
// Value of every term element after oid_init.
constexpr uint16_t OID_FILL_TERM = 251;

struct Oid {
    uint8_t num_terms;                 // 0..40
    uint16_t term[OID_MAX_TERMS + 1];  // term n is term[n]; term[0] unused
};

// num_terms 0, every element of term (0..40) set to 251.
void oid_init(Oid* p_oid);
uint8_t oid_num_terms(const Oid* p_oid);
// Term number term_num, 1 <= term_num <= num_terms (else fatal).
uint16_t oid_get_term(const Oid* p_oid, uint8_t term_num);
// The last term; the identifier must not be empty (else fatal).
uint16_t oid_inst(const Oid* p_oid);
// Adds one term at the end; fatal when 40 are held.
void oid_append_term(Oid* p_oid, uint16_t term);

// Empties the identifier, then parses dotted base-ten text of our own (name
// table rows, text we printed). "" gives no terms; a trailing "." is
// harmless. A term above 65535, or text that is not dotted base-ten numbers
// (letters, signs, empty pieces such as "1..3"), is fatal.
void oid_init_from_string(Oid* p_oid, const char* text);

// The same parse for text from outside (an operator's command line): false
// instead of a fatal end on text that is not 0..40 dotted terms of 0..65535,
// or is longer than 120 characters; p_oid is then unspecified.
bool oid_parse(Oid* p_oid, const char* text);

// Writes the dotted form ("1.3.6.1.2.1.1.1") into out, which must hold
// OID_PRINT_SIZE characters. A form over 120 characters is fatal. An empty
// identifier prints its fill value, 251.
void oid_print_s(const Oid* p_oid, char* out);

// Bounded dotted form for names that came from outside: writes at most
// out_size - 1 characters and a NUL (nothing when out_size is 0), and returns
// the length of the complete form, as snprintf does, so a caller can tell a
// form that did not fit (return value >= out_size) or that exceeds 120
// characters. Never fails. The complete form of 40 terms is at most 239
// characters.
size_t oid_print_n(const Oid* p_oid, char* out, size_t out_size);

// 0 when a and b agree on every term that both have (one is a prefix of the
// other, or they are equal); else the position of the first difference
// counted from the end of the shorter one (1: only the last common term
// differs).
uint8_t oid_common_terms_match(const Oid* a, const Oid* b);
// Same length and same terms.
uint8_t oid_same(const Oid* a, const Oid* b);
// Equal but for one instance term: a prefix of the other with at most one
// term more, or of equal length differing only in the last term.
uint8_t oid_same_except_inst(const Oid* a, const Oid* b);
