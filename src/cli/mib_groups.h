// Names vxctl knows besides the engine's name table: the MIB-II groups and
// tables, and the chassis and module tables whose columns the table holds.
// The engine's table names columns, never tables or groups, so without
// these "walk ADDRESS ifTable" had no name to start from; Debian ships no
// MIB files that could supply them.
#pragma once
#include <cstddef>
#include <string_view>

#include "mgmt/snmp/oid.h"

struct Mib_Group {
    const char* name;
    const char* oid;  // dotted
    bool prints;      // used when naming an identifier for output
};

extern const Mib_Group mib_groups[];
extern const size_t mib_group_count;

// The identifier of a group or table name (exact, case-sensitive).
bool mib_group_to_oid(std::string_view name, Oid* out);

// The vxctl name of an identifier: the most specific of the groups above
// and the engine's rows (but for the rows naming whole standard trees,
// "icom", "pp", "pp.mgmt" and "pp.mgmt.mib2", which would name unrelated
// objects), then the remaining terms; the dotted form when none is a
// prefix. The identifier may come from an agent: the text is bounded.
void mib_name_of(const Oid* oid, char* out, size_t size);
