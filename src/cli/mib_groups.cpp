#include "cli/mib_groups.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "mgmt/snmp/name.h"

const Mib_Group mib_groups[] = {
    // "iso.3.6.1..." is how net-snmp prints what it has no MIB for: taken
    // as input, never printed.
    {"iso", "1", false},
    {"mib-2", "1.3.6.1.2.1", true},
    {"system", "1.3.6.1.2.1.1", true},
    {"interfaces", "1.3.6.1.2.1.2", true},
    {"ifTable", "1.3.6.1.2.1.2.2", true},
    {"ifEntry", "1.3.6.1.2.1.2.2.1", true},
    {"at", "1.3.6.1.2.1.3", true},
    {"ip", "1.3.6.1.2.1.4", true},
    {"icmp", "1.3.6.1.2.1.5", true},
    {"tcp", "1.3.6.1.2.1.6", true},
    {"udp", "1.3.6.1.2.1.7", true},
    {"snmp", "1.3.6.1.2.1.11", true},
    // Repeater statistics: the group and port tables the loads come from.
    {"rptrGrpTable", "1.3.6.1.2.1.22.2.2.1", true},
    {"rptrPortTable", "1.3.6.1.2.1.22.2.3.1", true},
    // The chassis tables of the configuration retrieval and the moves.
    {"chasSlotTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6", true},
    {"chasEntTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2", true},
    {"chasSegTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.1", true},
    {"chasSegStTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.2", true},
    {"chasConnTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.5.3", true},
    {"chasPortTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.2", true},
    {"chasPortStTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.4", true},
    {"chasLigoTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.2", true},
    {"chasLigoStTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.4", true},
    {"chasLigoLblTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.6", true},
    // The port-switching modules' tables.
    {"pcomConTable", "1.3.6.1.4.1.36.2.18.11.2.10.3", true},
    {"pcomConStTable", "1.3.6.1.4.1.36.2.18.11.2.10.5", true},
    {"pcomConIntLanTable", "1.3.6.1.4.1.36.2.18.11.2.10.7", true},
    {"pcomConAssignTable", "1.3.6.1.4.1.36.2.18.11.2.10.9", true},
    // The repeaters' port names.
    {"erptrPortTable", "1.3.6.1.4.1.36.2.18.11.5.1.1.1.3.1", true},
};
const size_t mib_group_count = sizeof mib_groups / sizeof mib_groups[0];

namespace {

struct Named_Row {
    const char* name;
    Oid oid;
};

// Every row that may name an identifier for output, parsed once.
const std::vector<Named_Row>& printing_rows() {
    static const std::vector<Named_Row> rows = [] {
        std::vector<Named_Row> out;
        for (size_t i = 0; i < mib_group_count; ++i) {
            if (!mib_groups[i].prints) continue;
            Named_Row r{mib_groups[i].name, {}};
            oid_init_from_string(&r.oid, mib_groups[i].oid);
            out.push_back(r);
        }
        for (size_t i = 0; mib_lookup_tbl[i].name; ++i) {
            const char* name = mib_lookup_tbl[i].name;
            // Whole standard trees: every unknown object would carry them.
            if (!std::strcmp(name, "icom") || !std::strcmp(name, "pp") || !std::strcmp(name, "pp.mgmt") ||
                !std::strcmp(name, "pp.mgmt.mib2"))
                continue;
            Named_Row r{name, {}};
            oid_init_from_string(&r.oid, mib_lookup_tbl[i].oid);
            out.push_back(r);
        }
        return out;
    }();
    return rows;
}

}  // namespace

bool mib_group_to_oid(std::string_view name, Oid* out) {
    for (size_t i = 0; i < mib_group_count; ++i) {
        if (name == mib_groups[i].name) {
            oid_init_from_string(out, mib_groups[i].oid);
            return true;
        }
    }
    return false;
}

void mib_name_of(const Oid* oid, char* out, size_t size) {
    if (size == 0) return;
    const uint8_t count = oid->num_terms <= OID_MAX_TERMS ? oid->num_terms : OID_MAX_TERMS;
    const Named_Row* best = nullptr;
    for (const Named_Row& r : printing_rows()) {
        if (r.oid.num_terms > count || oid_common_terms_match(&r.oid, oid) != 0) continue;
        // The longest prefix; on a tie the engine's row, which comes later
        // and is the name the rest of the system uses.
        if (!best || r.oid.num_terms >= best->oid.num_terms) best = &r;
    }
    if (!best || count == 0) {
        oid_print_n(oid, out, size);
        return;
    }
    // A name and up to 40 terms of ".65535".
    char text[64 + OID_MAX_TERMS * 6];
    int n = std::snprintf(text, sizeof text, "%s", best->name);
    for (uint8_t t = static_cast<uint8_t>(best->oid.num_terms + 1); t <= count; ++t)
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%u", static_cast<unsigned>(oid->term[t]));
    std::snprintf(out, size, "%s", text);
}
