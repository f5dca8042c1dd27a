// What vxctl's SNMP commands take from the command line, checked before a
// request is built. The engine treats names, communities and sizes as the
// program's own and ends the process on misuse; here every input of an
// operator is refused with a line that says what is wrong, instead.
//
// No function here talks to the network, except ParseAgent's host name
// lookup (and only when asked to resolve).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mgmt/snmp/snmp_msg.h"

// The longest community the engine takes.
constexpr size_t CLI_MAX_COMMUNITY = 32;

struct Agent_Address {
    std::string ip;     // dotted IPv4, at most 15 characters
    uint16_t port = 0;  // 0: VX_SNMP_PORT, else the "snmp" service
};

// ADDRESS, ADDRESS:PORT, udp:ADDRESS[:PORT] or a host name (resolved to
// its first IPv4 address when `resolve`; refused otherwise).
bool ParseAgent(const std::string& text, Agent_Address* out, std::string* error, bool resolve = true);

// A name of the engine's table or of the groups (mib_groups.h), either
// followed by index terms ("ifDescr.3", "ifTable.1.2"), or a dotted
// identifier (a leading "." is allowed, as net-snmp prints them). The
// result has 2 to 40 terms of at most 65535 and begins 1.3 or 0.0, the
// only names the message writer takes.
bool ParseObjectName(const std::string& text, Oid* out, std::string* error);

// One binding of a set. TYPE as snmpset takes it: i INTEGER (signed 32-bit),
// u Gauge32, t TimeTicks, a IpAddress, o OBJECT IDENTIFIER, s text,
// x hex octets ("0A 1B" or "0A1B"), d decimal octets ("10.27" or "10 27");
// N and D are i and s by the engine's letters.
struct Set_Item {
    Oid name{};
    Value_Type type = NULL_TYPE;
    uint32_t number = 0;  // INTEGER (two's complement), Gauge, TimeTicks, IpAddress
    std::string octets;   // OCTET STRING
    Oid oid{};            // OBJECT IDENTIFIER
};

// NAME=TYPE:VALUE, or NAME, TYPE and VALUE as three arguments: the
// arguments after the agent are taken in whichever form each one has.
bool ParseSetItems(const std::vector<std::string>& args, std::vector<Set_Item>* out, std::string* error);

// The value of an item, pointing into the item (which must outlive it).
Value_Struct SetItemValue(Set_Item& item);

// The octets the engine would encode a request of these bindings into,
// with the widest request-id: a request longer than 1024 octets cannot be
// sent (the datagram buffer), so it is refused before it is built. `values`
// is null for a get or get-next (NULL values).
size_t RequestOctets(const std::string& community, const std::vector<Oid>& names,
                     const std::vector<Value_Struct>* values);
