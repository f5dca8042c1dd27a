// Where the small chassis of a running vx-hubsim has its ports, read back
// with net-snmp's snmpwalk: what a test compares with what Veltrax said and
// recorded. The small chassis: a repeater in slot 1 (backplane through
// chassis port 2), a MUXswitch in slot 2 (internal LANs 1 to 6 on chassis
// ports 3 to 8), a LAN switch in slot 3.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "hubsim/hubsim_process.h"

namespace hub_tables {

constexpr const char* kConnTable = "1.3.6.1.4.1.36.2.18.11.1.1.1.5.3.1";
constexpr const char* kAssignTable = "1.3.6.1.4.1.36.2.18.11.2.10.9.1";

// The rows of one table read back: row index -> column -> value.
using Rows = std::map<int, std::map<int, uint64_t>>;

inline Rows Walk(const hubsim_test::Hubsim_Process& hub, const char* table, const std::string& community,
                 const std::string& host = "127.0.0.1") {
    Rows rows;
    const std::string prefix = std::string(table) + ".";
    for (const auto& [oid, value] : hubsim_test::parse_snmp_lines(hub.snmp("snmpwalk", community, table, host))) {
        if (oid.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = oid.substr(prefix.size());
        const size_t dot = rest.find('.');
        if (dot == std::string::npos) continue;
        if (auto v = hubsim_test::snmp_number(value))
            rows[std::stoi(rest.substr(dot + 1))][std::stoi(rest.substr(0, dot))] = *v;
    }
    return rows;
}

// The segment the hub connects chassis port `chassisPort` to (0: none).
inline int SegmentOfChassisPort(const hubsim_test::Hubsim_Process& hub, int chassisPort,
                                const std::string& community = "public") {
    for (const auto& [ix, c] : Walk(hub, kConnTable, community))
        if (c.count(3) && c.at(3) == uint64_t(chassisPort) && c.count(5) && c.at(5) == 1) return int(c.at(2));
    return 0;
}

// Where the hub has slot.port: the repeater through its backplane port, a
// MUXswitch port through its valid assignment row and its internal LAN's
// chassis port.
inline int HubSegment(const hubsim_test::Hubsim_Process& hub, int slot, int port,
                      const std::string& community = "public") {
    if (slot == 1) return SegmentOfChassisPort(hub, 2, community);
    for (const auto& [ix, c] : Walk(hub, kAssignTable, community + "-2"))
        if (c.count(2) && c.at(2) == uint64_t(port) && c.count(4) && c.at(4) == 1)
            return SegmentOfChassisPort(hub, 2 + int(c.at(3)), community);
    return 0;
}

// Rows left under creation (status 3) in either table.
inline int RowsUnderCreation(const hubsim_test::Hubsim_Process& hub, const std::string& community = "public") {
    int n = 0;
    for (const Rows& t : {Walk(hub, kConnTable, community), Walk(hub, kAssignTable, community + "-2")})
        for (const auto& [ix, c] : t) n += c.count(5) ? c.at(5) == 3 : c.count(4) && c.at(4) == 3;
    return n;
}

}  // namespace hub_tables
