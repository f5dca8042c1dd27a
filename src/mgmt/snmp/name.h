// The MIB name table: every managed object the system names, mapped to its
// object identifier text, and the two translations built on it.
//
// Threads: the table is constant; both functions are safe on any thread.
#pragma once
#include <cstddef>

#include "mgmt/snmp/oid.h"

struct Mib_Lookup {
    const char* name;  // null in the closing row
    const char* oid;   // dotted text; prefix rows end with "."
};

constexpr size_t MIB_LOOKUP_ROWS = 158;
// The rows in their fixed order, then a closing row whose name is null.
extern const Mib_Lookup mib_lookup_tbl[MIB_LOOKUP_ROWS + 1];

// Size of the buffer name_print_from_oid fills by default.
constexpr size_t NAME_PRINT_SIZE = 121;

// A dotted identifier ("1.3.6.1." or "0." first) is parsed as it stands;
// any other text must be the exact name of a row (no instance suffix is
// recognised). A name the table does not hold is a programming error: one
// log line, then the process ends with status 1.
void name_to_oid(const char* name, Oid* p_oid);

// The same for text from outside (an operator's command line): false when
// the name is neither in the table nor a valid dotted identifier (see
// oid_parse); never ends the process.
bool name_try_to_oid(const char* name, Oid* p_oid);

// The most specific row that is a prefix of the identifier, then "." and
// each remaining term ("ifInOctets.7", "zel.hub.chas.seg.9.2"); the dotted
// form when no row is a prefix. The identifier may come from a response:
// text that does not fit out (out_size characters with the NUL) is cut,
// never overflowed, and nothing here ends the process.
void name_print_from_oid(const Oid* p_oid, char* out, size_t out_size = NAME_PRINT_SIZE);
