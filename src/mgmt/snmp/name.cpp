/*
 * Translates between SNMP object names and Oid identifiers in both directions, using one name
 * table whose dotted rows are parsed into kRowOids at compile time. name_to_oid sends dotted names
 * starting "1.3.6.1." or "0." through a process-wide cache of parsed texts, and looks every other
 * name up by hash; a name with no translation ends the process through snmp_bug. name_try_to_oid
 * answers false instead. name_print_from_oid goes the other way: it picks the table row that
 * covers the most of an identifier and prints the remaining terms after that row's name. The hash
 * index and the dotted cache are built lazily and shared by all threads, while the row table
 * itself is constant.
 */
#include "mgmt/snmp/name.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "mgmt/snmp/fail.h"

// Object rows name a scalar or a table column without instance terms; prefix
// rows name a subtree and end with "." (harmless to the parser). The rows
// under 0.0 are never sent (the writer accepts only 1.3 and 0.0 names) but
// print like the others.
extern constexpr Mib_Lookup mib_lookup_tbl[MIB_LOOKUP_ROWS + 1] = {
    {"chasNumSlots", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.1"},
    {"chasNumSlotsOccupied", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.2"},
    {"chasPopulationChgs", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.5"},
    {"chasSlotIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.1"},
    {"chasSlotModuleType", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.2"},
    {"chasSlotLastChange", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.3"},
    {"chasSlotModDescr", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.4"},
    {"chasSlotModVersion", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.5"},
    {"chasSlotModSerialNum", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.6"},
    {"chasSlotModSize", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.7"},
    {"chasSlotModOperStat", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.8"},
    {"chasSlotModAdminStat", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.9"},
    {"chasSlotModNonFatal", "1.3.6.1.4.1.36.2.18.11.1.1.1.1.6.1.10"},
    {"chasEntIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1.1"},
    {"chasEntCommunity", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1.10"},
    {"chasEntIpAddress", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1.11"},
    {"chasEntCommAccess", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1.12"},
    {"chasEntAccessMethod", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1.13"},
    {"chasEntSlotNumber", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1.14"},
    {"chasEntSrcIpAddr", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1.15"},
    {"chasEntSrcSubnetMask", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1.16"},
    {"chasEntAccessChar", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1.17"},
    {"sysDescr", "1.3.6.1.2.1.1.1"},
    {"sysOID", "1.3.6.1.2.1.1.2"},
    {"sysUpTime", "1.3.6.1.2.1.1.3"},
    {"sysContact", "1.3.6.1.2.1.1.4"},
    {"sysName", "1.3.6.1.2.1.1.5"},
    {"sysLocation", "1.3.6.1.2.1.1.6"},
    {"sysServices", "1.3.6.1.2.1.1.7"},
    {"ifIndex", "1.3.6.1.2.1.2.2.1.1"},
    {"ifDescr", "1.3.6.1.2.1.2.2.1.2"},
    {"ifType", "1.3.6.1.2.1.2.2.1.3"},
    {"ifMtu", "1.3.6.1.2.1.2.2.1.4"},
    {"ifSpeed", "1.3.6.1.2.1.2.2.1.5"},
    {"ifPhysAddr", "1.3.6.1.2.1.2.2.1.6"},
    {"ifAdminStatus", "1.3.6.1.2.1.2.2.1.7"},
    {"ifOperStatus", "1.3.6.1.2.1.2.2.1.8"},
    {"ifLastChange", "1.3.6.1.2.1.2.2.1.9"},
    {"ifInOctets", "1.3.6.1.2.1.2.2.1.10"},
    {"ifInUcastPkts", "1.3.6.1.2.1.2.2.1.11"},
    {"ifInNUcastPkts", "1.3.6.1.2.1.2.2.1.12"},
    {"ifInDiscards", "1.3.6.1.2.1.2.2.1.13"},
    {"ifInErrors", "1.3.6.1.2.1.2.2.1.14"},
    {"ifInUnknownProtos", "1.3.6.1.2.1.2.2.1.15"},
    {"ifOutOctets", "1.3.6.1.2.1.2.2.1.16"},
    {"ifOutUcastPkts", "1.3.6.1.2.1.2.2.1.17"},
    {"ifOutNUcastPkts", "1.3.6.1.2.1.2.2.1.18"},
    {"ifOutDiscards", "1.3.6.1.2.1.2.2.1.19"},
    {"ifOutErrors", "1.3.6.1.2.1.2.2.1.20"},
    {"ifOutQLen", "1.3.6.1.2.1.2.2.1.21"},
    {"ifSpecific", "1.3.6.1.2.1.2.2.1.22"},
    {"pcomConTotalCfgChgs", "1.3.6.1.4.1.36.2.18.11.2.10.1"},
    {"pcomConIndex", "1.3.6.1.4.1.36.2.18.11.2.10.3.1.1"},
    {"pcomConTech", "1.3.6.1.4.1.36.2.18.11.2.10.3.1.2"},
    {"pcomConClass", "1.3.6.1.4.1.36.2.18.11.2.10.3.1.3"},
    {"pcomConGroupId", "1.3.6.1.4.1.36.2.18.11.2.10.3.1.4"},
    {"pcomConGroupSet", "1.3.6.1.4.1.36.2.18.11.2.10.3.1.5"},
    {"pcomConLabel", "1.3.6.1.4.1.36.2.18.11.2.10.3.1.6"},
    {"pcomConStSel", "1.3.6.1.4.1.36.2.18.11.2.10.3.1.7"},
    {"pcomConStIndex", "1.3.6.1.4.1.36.2.18.11.2.10.5.1.1"},
    {"pcomConStConSet", "1.3.6.1.4.1.36.2.18.11.2.10.5.1.2"},
    {"pcomConStFlavor", "1.3.6.1.4.1.36.2.18.11.2.10.5.1.3"},
    {"pcomConIntLanIndex", "1.3.6.1.4.1.36.2.18.11.2.10.7.1.1"},
    {"pcomConIntLanGrpMask", "1.3.6.1.4.1.36.2.18.11.2.10.7.1.2"},
    {"pcomConIntLanName", "1.3.6.1.4.1.36.2.18.11.2.10.7.1.3"},
    {"pcomConAssignIndex", "1.3.6.1.4.1.36.2.18.11.2.10.9.1.1"},
    {"pcomConAssignConGrp", "1.3.6.1.4.1.36.2.18.11.2.10.9.1.2"},
    {"pcomConAssignIntLan", "1.3.6.1.4.1.36.2.18.11.2.10.9.1.3"},
    {"pcomConAssignES", "1.3.6.1.4.1.36.2.18.11.2.10.9.1.4"},
    {"icomBpIfIndex", "0.0.1.10.3.1.1"},
    {"icomBpIfPortId", "0.0.1.10.3.1.2"},
    {"icomBpIfType", "0.0.1.10.3.1.3"},
    {"icomBpIfSTsel", "0.0.1.10.3.1.4"},
    {"icomBpIfOperStat", "0.0.1.10.3.1.5"},
    {"icomBpIfStIndex", "0.0.1.10.6.1.1"},
    {"icomBpIfStIfIndex", "0.0.1.10.6.1.2"},
    {"icomBpIfFlavor", "0.0.1.10.6.1.3"},
    {"icomBpIfSpeed", "0.0.1.10.6.1.4"},
    {"icomBpSigSetIndex", "0.0.1.10.8.1.1"},
    {"icomBpSigSet", "0.0.1.10.8.1.2"},
    {"icomBpSigSetIfMask", "0.0.1.10.8.1.3"},
    {"icomBpConnIndex", "0.0.1.10.10.1.1"},
    {"icomBpConnIf", "0.0.1.10.10.1.2"},
    {"icomBpConnSigSet", "0.0.1.10.10.1.3"},
    {"icomBpConnOperStat", "0.0.1.10.10.1.4"},
    {"icomBpConnAdminStat", "0.0.1.10.10.1.5"},
    {"icomBpConnES", "0.0.1.10.10.1.6"},
    {"icomLigoIndex", "0.0.1.15.2.1.1"},
    {"icomLigoType", "0.0.1.15.2.1.2"},
    {"icomLigoSTsel", "0.0.1.15.2.1.3"},
    {"icomLigoStIndex", "0.0.1.15.4.1.1"},
    {"icomLigoStLigoIndex", "0.0.1.15.4.1.2"},
    {"icomLigoStIfMask", "0.0.1.15.4.1.3"},
    {"icomLigoStLblMask", "0.0.1.15.4.1.4"},
    {"icomLigoStFlavor", "0.0.1.15.4.1.5"},
    {"icomLigoLblIndex", "0.0.1.15.6.1.1"},
    {"icomLigoLblString", "0.0.1.15.6.1.2"},
    {"chasSegIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.1.1.1"},
    {"chasSegName", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.1.1.2"},
    {"chasSegType", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.1.1.3"},
    {"chasSegStSel", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.1.1.4"},
    {"chasSegES", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.1.1.5"},
    {"zel.hub.chas.seg", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.1.1."},
    {"chasSegStIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.2.1.1"},
    {"chasSegStFlavor", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.2.1.2"},
    {"chasSegStSpeed", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.2.1.3"},
    {"chasSegStES", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.2.1.4"},
    {"zel.hub.chas.segSt", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.2.1."},
    {"chasConnChanges", "1.3.6.1.4.1.36.2.18.11.1.1.1.5.2"},
    {"chasConnIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.5.3.1.1"},
    {"chasConnSegment", "1.3.6.1.4.1.36.2.18.11.1.1.1.5.3.1.2"},
    {"chasConnPort", "1.3.6.1.4.1.36.2.18.11.1.1.1.5.3.1.3"},
    {"chasConnNextPort", "1.3.6.1.4.1.36.2.18.11.1.1.1.5.3.1.4"},
    {"chasConnES", "1.3.6.1.4.1.36.2.18.11.1.1.1.5.3.1.5"},
    {"zel.hub.chas.conn", "1.3.6.1.4.1.36.2.18.11.1.1.1.5.3.1."},
    {"chasPortLastChange", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.1"},
    {"chasPortIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.2.1.1"},
    {"chasPortSlot", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.2.1.2"},
    {"chasPortType", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.2.1.4"},
    {"chasPortSTsel", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.2.1.5"},
    {"chasPortOperStat", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.2.1.6"},
    {"zel.hub.chas.port", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.2.1."},
    {"chasPortStIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.4.1.1"},
    {"chasPortStPortIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.4.1.2"},
    {"chasPortStFlavor", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.4.1.3"},
    {"chasPortStSpeed", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.4.1.4"},
    {"zel.hub.chas.portSt", "1.3.6.1.4.1.36.2.18.11.1.1.1.6.4.1."},
    {"chasLigoIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.2.1.1"},
    {"chasLigoSlot", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.2.1.2"},
    {"chasLigoType", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.2.1.3"},
    {"chasLigoStSel", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.2.1.4"},
    {"zel.hub.chas.ligo", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.2.1."},
    {"chasLigoStIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.4.1.1"},
    {"chasLigoStLigoIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.4.1.2"},
    {"chasLigoStPortMask", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.4.1.6"},
    {"chasLigoStLabelMask", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.4.1.7"},
    {"chasLigoStFlavor", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.4.1.5"},
    {"zel.hub.chas.ligoSt", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.4.1."},
    {"chasLigoLblIndex", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.6.1.1"},
    {"chasLigoLblString", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.6.1.2"},
    {"zel.hub.chas.ligoLbl", "1.3.6.1.4.1.36.2.18.11.1.1.1.13.6.1."},
    {"erptrTotalPorts", "1.3.6.1.4.1.36.2.18.11.5.1.1.1.1.8"},
    {"erptrPortIndex", "1.3.6.1.4.1.36.2.18.11.5.1.1.1.3.1.1.2"},
    {"erptrPortName", "1.3.6.1.4.1.36.2.18.11.5.1.1.1.3.1.1.3"},
    {"erptrPortMAUType", "1.3.6.1.4.1.36.2.18.11.5.1.1.1.3.1.1.6"},
    {"rptrGrpTotFrames", "1.3.6.1.2.1.22.2.2.1.1.2"},
    {"rptrGrpTotOctets", "1.3.6.1.2.1.22.2.2.1.1.3"},
    {"rptrReadableFrames", "1.3.6.1.2.1.22.2.3.1.1.3.1"},
    {"rptrReadableOctets", "1.3.6.1.2.1.22.2.3.1.1.4.1"},
    {"rptrTotalErrors", "1.3.6.1.2.1.22.2.3.1.1.15.1"},
    {"icom", "0."},
    {"pp", "1.3.6.1."},
    {"pp.mgmt", "1.3.6.1.2."},
    {"pp.mgmt.mib2", "1.3.6.1.2.1."},
    {"zel.module", "1.3.6.1.4.1.36.2.15."},
    {"zel.hub", "1.3.6.1.4.1.36.2.18.11."},
    {"zel.hub.chas", "1.3.6.1.4.1.36.2.18.11.1.1.1."},
    {"zel.hub.chas.entTbl", "1.3.6.1.4.1.36.2.18.11.1.1.1.2.2.1."},
    {nullptr, nullptr},
};

namespace {

// The rows parsed once, at compile time; a row that does not parse stops the
// build instead of a lookup.
consteval Oid parse_row(const char* text) {
    // Terms are stored from index 1, because num_terms is incremented before each store. So
    // term[0] is never written by the parser and keeps the fill value set below, as does every
    // slot past the last term.
    Oid oid{};
    oid.num_terms = 0;
    for (uint16_t& t : oid.term)
        t = OID_FILL_TERM;
    const char* p = text;
    // Each pass reads one term and at most one following dot, so a row ending in "." (a prefix
    // row) stops cleanly at the terminator. For example, "0." yields one term, 0, and an empty
    // text yields no terms.
    while (*p != '\0') {
        // A term must start with a digit, so a leading dot, two dots in a row or any other
        // character fails the compile-time evaluation.
        if (*p < '0' || *p > '9')
            throw "name table row is not dotted numbers";
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<uint32_t>(*p - '0');
            ++p;
        }
        // Checked before the store: with num_terms already at OID_MAX_TERMS, the next term would
        // be one more than an Oid holds.
        if (value > 65535 || oid.num_terms == OID_MAX_TERMS)
            throw "name table row does not fit an Oid";
        oid.term[++oid.num_terms] = static_cast<uint16_t>(value);
        if (*p == '.')
            ++p;
    }
    return oid;
}

// Parses every row except the null terminator. Because this is consteval, any throw here or in
// parse_row becomes a compile error, so a bad row never reaches run time.
consteval std::array<Oid, MIB_LOOKUP_ROWS> parse_table() {
    std::array<Oid, MIB_LOOKUP_ROWS> rows{};
    for (size_t i = 0; i < MIB_LOOKUP_ROWS; ++i) {
        rows[i] = parse_row(mib_lookup_tbl[i].oid);
        // name_print_from_oid reserves 32 characters for a name.
        size_t len = 0;
        while (mib_lookup_tbl[i].name[len] != '\0')
            ++len;
        // The longest name allowed is 31 characters, which leaves room for the terminator in the
        // 32 characters name_print_from_oid reserves for a name.
        if (len >= 32)
            throw "name table name too long";
    }
    return rows;
}

// kRowOids[i] is the parsed form of mib_lookup_tbl[i], so an index into one is an index into the
// other; find_row and name_print_from_oid rely on this.
constexpr std::array<Oid, MIB_LOOKUP_ROWS> kRowOids = parse_table();
// MIB_LOOKUP_ROWS must count exactly the real rows, with the null row directly after them.
static_assert(mib_lookup_tbl[MIB_LOOKUP_ROWS].name == nullptr);

// Only these two prefixes use the dotted cache. In name_to_oid, a dotted text under any other root
// is looked up as a table name and so finds no translation.
bool is_dotted_name(const char* name) {
    return std::strncmp(name, "1.3.6.1.", 8) == 0 || std::strncmp(name, "0.", 2) == 0;
}

// The first row of each name, found by a hash of the name: every request
// looks its names up, and a search of the table's 158 rows took a
// comparison for each row passed. Built on first use (thread-safe), then
// only read.
const Oid* find_row(const char* name) {
    // The lambda runs once, under the initialisation guarantee of a function-local static. After
    // that the map is only read, so lookups from many threads need no lock.
    static const std::unordered_map<std::string_view, const Oid*> index = [] {
        std::unordered_map<std::string_view, const Oid*> rows;
        rows.reserve(MIB_LOOKUP_ROWS);
        for (size_t i = 0; i < MIB_LOOKUP_ROWS; ++i)
            rows.emplace(mib_lookup_tbl[i].name, &kRowOids[i]);
        return rows;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// Dotted names our code makes again and again (a column with a port, for
// every port at every poll) are parsed once per process: each text with its
// identifier goes into a table of entries that are written once and never
// changed or freed, read without a lock. A full table only means parsing.
struct Dotted {
    // The text is kept with its terminator, so only a name shorter than 64 characters is cached.
    char text[64];
    // The identifier that oid_init_from_string parsed from text.
    Oid oid;
};
// A name hashes to one home slot and may be placed there or in the next 7, wrapping at 1024. For
// example, a hash of 1020 probes slots 1020..1023 and then 0..3; a name that finds 8 slots holding
// other texts is parsed again on every call.
constexpr size_t kDottedSlots = 1024;
constexpr size_t kDottedProbes = 8;
// As a namespace-scope object this array is zero-initialised, so every slot starts empty (null). A
// slot changes from null to an entry once, by compare-exchange, and is never cleared.
std::atomic<const Dotted*> theDotted[kDottedSlots];

void dotted_to_oid(const char* name, Oid* p_oid) {
    // strnlen stops at 64. A length of 64 means the text plus its terminator cannot fit in
    // Dotted::text, so it is parsed directly without touching the cache.
    const size_t len = ::strnlen(name, sizeof(Dotted::text));
    if (len == sizeof(Dotted::text)) {
        oid_init_from_string(p_oid, name);
        return;
    }
    // Only the len characters are hashed, the same text that is compared below, so equal names
    // reach the same home slot.
    size_t h = std::hash<std::string_view>{}(std::string_view(name, len));
    Dotted* made = nullptr;
    for (size_t probe = 0; probe < kDottedProbes; ++probe) {
        std::atomic<const Dotted*>& slot = theDotted[(h + probe) % kDottedSlots];
        const Dotted* e = slot.load(std::memory_order_acquire);
        // The entry is built at most once per call, on the first empty slot. It is reused for any
        // later empty slot if this one is lost.
        if (e == nullptr) {
            if (made == nullptr) {
                made = new Dotted;
                std::memcpy(made->text, name, len + 1);
                oid_init_from_string(&made->oid, name);
            }
            // When compare_exchange_strong fails, it loads the winner's entry into e, so the text
            // comparison below checks that entry. When it succeeds, the entry now belongs to the
            // table and is never freed.
            if (slot.compare_exchange_strong(e, made, std::memory_order_acq_rel)) {
                *p_oid = made->oid;
                return;
            }
            // Another thread took the slot meanwhile: e is its entry.
        }
        // Comparing len + 1 bytes includes the terminator, so a cached text that merely starts
        // with name does not match. Here e is never null: it was either loaded non-null or
        // replaced by the failed compare-exchange.
        if (std::memcmp(e->text, name, len + 1) == 0) {
            *p_oid = e->oid;
            delete made;
            return;
        }
    }
    // Every probed slot was taken by other texts. The entry built for a lost race is still parsed,
    // so its identifier is used and the entry is freed.
    if (made != nullptr) {
        *p_oid = made->oid;
        delete made;
        return;
    }
    // Reached when all 8 probed slots held other texts and none was empty.
    oid_init_from_string(p_oid, name);
}

}  // namespace

// A null name, or a non-dotted name missing from the table, is a programming error here: it ends
// the process through snmp_bug instead of returning.
void name_to_oid(const char* name, Oid* p_oid) {
    if (name == nullptr)
        snmp_bug("ERROR: NAME: name_to_oid: no translation: (null).");
    if (is_dotted_name(name)) {
        dotted_to_oid(name, p_oid);
        return;
    }
    // This lookup is exact, unlike name_print_from_oid: "ifInOctets.5" is not a table name and so
    // ends in snmp_bug.
    const Oid* row = find_row(name);
    if (row == nullptr)
        snmp_bug("ERROR: NAME: name_to_oid: no translation: %s.", name);
    *p_oid = *row;
}

// This is the tolerant form: a null or unknown name gives false instead of ending the process. A
// name is tried as a table name before it is tried as dotted text.
bool name_try_to_oid(const char* name, Oid* p_oid) {
    if (name == nullptr)
        return false;
    if (const Oid* row = find_row(name)) {
        *p_oid = *row;
        return true;
    }
    // Dotted text here goes to oid_parse, not to the cache, so it may have any root that oid_parse
    // accepts. A name that does not start with a digit is refused without parsing.
    return name[0] >= '0' && name[0] <= '9' && oid_parse(p_oid, name);
}

void name_print_from_oid(const Oid* p_oid, char* out, size_t out_size) {
    // With no room, nothing is written, not even a terminator.
    if (out_size == 0)
        return;
    // A num_terms above OID_MAX_TERMS is read as OID_MAX_TERMS, so the loops below never read
    // terms an Oid does not hold.
    uint8_t count = p_oid->num_terms <= OID_MAX_TERMS ? p_oid->num_terms : OID_MAX_TERMS;
    // The row with the fewest terms left over; the earlier row on a tie.
    int best = -1;
    int best_diff = 0;
    // Example: for 1.3.6.1.2.1.2.2.1.10.5 (11 terms), pp (4 terms) leaves 7, pp.mgmt.mib2 (6)
    // leaves 5 and ifInOctets (10) leaves 1. So ifInOctets is chosen and the result is
    // "ifInOctets.5".
    for (size_t i = 0; i < MIB_LOOKUP_ROWS; ++i) {
        const Oid& row = kRowOids[i];
        // Rows with more terms than the name are skipped first. A remaining row qualifies only
        // when oid_common_terms_match returns 0 for it against the name.
        if (row.num_terms > count || oid_common_terms_match(&row, p_oid) != 0)
            continue;
        // diff is never negative, because longer rows were already skipped; a diff of 0 means the
        // name is exactly a row.
        int diff = count - row.num_terms;
        if (best < 0 || diff < best_diff) {
            best = static_cast<int>(i);
            best_diff = diff;
        }
    }
    if (best < 0) {
        // A received name may be longer than 120 characters in dotted
        // form: cut it, never end on it.
        oid_print_n(p_oid, out, out_size);
        return;
    }
    // Name (under 32 characters) and up to 40 terms of ".65535".
    char text[32 + OID_MAX_TERMS * 6 + 1];
    // The row's name comes first, and n counts the characters written. The buffer is sized so that
    // none of these snprintf calls is cut.
    int n = std::snprintf(text, sizeof text, "%s", mib_lookup_tbl[best].name);
    // Terms are 1-based, so the row's own terms are 1..num_terms and the leftover ones start just
    // after. With a diff of 0 the loop runs zero times and only the name is printed.
    for (uint8_t t = static_cast<uint8_t>(kRowOids[best].num_terms + 1); t <= count; ++t)
        n += std::snprintf(text + n, sizeof text - n, ".%u", static_cast<unsigned>(p_oid->term[t]));
    // Copying through snprintf means a short out receives the text cut to out_size - 1 characters
    // plus a terminator.
    std::snprintf(out, out_size, "%s", text);
}
