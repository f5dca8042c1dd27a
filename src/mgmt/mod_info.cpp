/*
 * Holds the constant catalogue of manageable module types and answers questions about a type
 * number by reading its row. Every lookup goes through row(), which turns any byte outside the
 * table into row 0. The three module_type_from_oid overloads compare a reported identifier, as
 * text, as a term array or as an engine Oid, against rows 1 onward and return the first match or
 * 0. Family tests compare module_family, while the FP and 470EX tests compare the row's OID text.
 */
#include "mgmt/mod_info.h"

#include <cstring>

#include "mgmt/snmp/oid.h"

// Row order defines the type numbers held in Hub_Module::mod_type, so inserting a row renumbers
// every type after it; the last three values are port count, internal LAN count and can_do_mask.
const Module_Info supported_modules[NUM_MODULE_TYPES] = {
    {"", "", MOD_FAMILY_UNSUPPORTED, 0, 0, 0},
    {"ZELrepeater 470TM", "1.3.6.1.4.1.36.2.15.9.7.1", MOD_FAMILY_REPEATER, 1, 0, 1},
    {"ZELrepeater 470GM", "1.3.6.1.4.1.36.2.15.9.13.1", MOD_FAMILY_REPEATER, 1, 0, 1},
    {"MUXswitch 470TP", "1.3.6.1.4.1.36.2.15.9.14.1", MOD_FAMILY_MUXSWITCH, 32, 6, 1},
    {"MUXswitch 470CP", "1.3.6.1.4.1.36.2.15.9.16.1", MOD_FAMILY_MUXSWITCH, 16, 6, 1},
    // A repeater by name, but read and moved like a port-switching module.
    {"ZELrepeater 470FP", "1.3.6.1.4.1.36.2.15.9.12.1", MOD_FAMILY_MUXSWITCH, 6, 6, 1},
    {"MUXswitch 470FP", "1.3.6.1.4.1.36.2.15.9.21.1", MOD_FAMILY_MUXSWITCH, 6, 6, 1},
    {"MUXswitch 470TP/12", "1.3.6.1.4.1.36.2.15.9.23.1", MOD_FAMILY_MUXSWITCH, 32, 12, 3},
    {"ZELbridge 470MX", "1.3.6.1.4.1.36.2.15.3.7.1", MOD_FAMILY_ZELSWITCH, 7, 0, 0},
    {"ZELswitch 470EE", "1.3.6.1.4.1.36.2.15.3.8.1", MOD_FAMILY_ZELSWITCH, 6, 0, 0},
    {"PKswitch 470TX", "1.3.6.1.4.1.36.2.15.3.10.1", MOD_FAMILY_ZELSWITCH, 7, 0, 0},
    {"ZELswitch 470EF", "1.3.6.1.4.1.36.2.15.3.11.1", MOD_FAMILY_ZELSWITCH, 7, 0, 0},
    {"ZELswitch 470FO", "1.3.6.1.4.1.36.2.15.3.16.1", MOD_FAMILY_ZELSWITCH, 7, 0, 0},
    // Port 1 of a QXswitch is its internal-bus interface.
    {"QXswitch 470EA", "1.3.6.1.4.1.36.2.15.11.12.1", MOD_FAMILY_QXSWITCH, 13, 0, 0},
    {"QXswitch 470EF-MM", "1.3.6.1.4.1.36.2.15.11.13.1", MOD_FAMILY_QXSWITCH, 13, 0, 0},
    {"QXswitch 470EX", "1.3.6.1.4.1.36.2.15.11.14.1", MOD_FAMILY_QXSWITCH, 13, 0, 0},
    {"QXswitch 470EE", "1.3.6.1.4.1.36.2.15.11.15.1", MOD_FAMILY_QXSWITCH, 13, 0, 0},
    {"QXswitch 470EF-MX", "1.3.6.1.4.1.36.2.15.11.26.1", MOD_FAMILY_QXSWITCH, 13, 0, 0},
    {"QXswitch 470LL", "1.3.6.1.4.1.36.2.15.11.29.1", MOD_FAMILY_QXSWITCH, 13, 0, 0},
};

namespace {

// Stored records can hold any byte as a type: anything outside the table is
// the unknown row, never an index past it.
const Module_Info& row(uint8_t type) {
    return supported_modules[type < NUM_MODULE_TYPES ? type : 0];
}

// True when the dotted text `text` (a table row, so well formed) names
// exactly the terms given.
bool oid_text_equals_terms(const char* text, const uint16_t* terms, size_t count) {
    // Parses one decimal term at a time and compares it with terms[n] at once, so a longer text
    // fails as soon as n reaches count, and a shorter one fails at the final n == count test.
    // Example: "1.3.6" against {1,3,6} matches all three and returns true; against {1,3} the third
    // term finds n at count and returns false.
    size_t n = 0;
    const char* p = text;
    while (*p != '\0') {
        uint32_t value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + uint32_t(*p - '0');
        if (n >= count || terms[n] != value) return false;
        ++n;
        if (*p == '.') ++p;
    }
    return n == count;
}

}  // namespace

uint8_t module_type_from_oid(const char* oid) {
    if (oid == nullptr) return 0;
    // Starts at row 1, so row 0 is never a match, only the result when nothing matches; strcmp
    // needs the whole text equal, so an extra term gives 0.
    for (uint8_t t = 1; t < NUM_MODULE_TYPES; ++t) {
        if (std::strcmp(supported_modules[t].oid, oid) == 0) return t;
    }
    return 0;
}

uint8_t module_type_from_oid(const uint16_t* terms, size_t count) {
    if (terms == nullptr) return 0;
    for (uint8_t t = 1; t < NUM_MODULE_TYPES; ++t) {
        if (oid_text_equals_terms(supported_modules[t].oid, terms, count)) return t;
    }
    return 0;
}

uint8_t module_type_from_oid(const Oid* oid) {
    if (oid == nullptr) return 0;
    // One element is given up because terms are read from term[1]; a num_terms of capacity or more
    // is cut to capacity, so the comparison never reads past the array.
    constexpr size_t capacity = sizeof(oid->term) / sizeof(oid->term[0]) - 1;
    size_t count = oid->num_terms < capacity ? oid->num_terms : capacity;
    return module_type_from_oid(&oid->term[1], count);
}

bool module_is_supported(uint8_t type) { return type != 0 && type < NUM_MODULE_TYPES; }

const char* module_name(uint8_t type) { return row(type).name; }

Module_Family module_family(uint8_t type) { return row(type).mod_family; }

uint8_t module_num_ports(uint8_t type) { return row(type).num_ports; }

uint8_t module_num_intlans(uint8_t type) {
    // Reads the row's count only for the port-switching family, so any other type answers 0
    // whatever its row holds.
    return module_isa_muxswitch(type) ? row(type).num_intlans : 0;
}

bool module_isa_switch(uint8_t type) {
    Module_Family f = module_family(type);
    return f == MOD_FAMILY_ZELSWITCH || f == MOD_FAMILY_QXSWITCH;
}

bool module_isa_repeater(uint8_t type) { return module_family(type) == MOD_FAMILY_REPEATER; }

bool module_isa_muxswitch(uint8_t type) { return module_family(type) == MOD_FAMILY_MUXSWITCH; }

// Both FP types ("MUXswitch 470FP", "ZELrepeater 470FP") are recognised by
// their identifiers, not their row numbers, so that the rows may be reordered.
bool module_isa_FP(uint8_t type) {
    const char* oid = row(type).oid;
    return std::strcmp(oid, "1.3.6.1.4.1.36.2.15.9.21.1") == 0 ||
           std::strcmp(oid, "1.3.6.1.4.1.36.2.15.9.12.1") == 0;
}

bool module_isa_QXSWITCH_470EX(uint8_t type) {
    return std::strcmp(row(type).oid, "1.3.6.1.4.1.36.2.15.11.14.1") == 0;
}

// Each test masks one bit of can_do_mask; e.g. a row with mask 3 answers true to both, a row with
// 0 to neither.
bool module_can_do_imb6(uint8_t type) { return (row(type).can_do_mask & MOD_CAN_DO_IMB6) != 0; }

bool module_can_do_imb2(uint8_t type) { return (row(type).can_do_mask & MOD_CAN_DO_IMB2) != 0; }
