// An answer the engine's reader refuses although an agent may rightly send
// it: names of more than 40 terms or with terms above 65535 (the engine's
// `Oid`, sized for the hub's own tables) and Opaque values. Stock agents
// send them in standard groups: an IPv6 route's name has 52 terms, a UDP
// endpoint's carries a process id. vxctl reads such an answer again from
// the octets the run's log kept, with its own reader, to print it.
//
// The octets are the agent's: every length is checked against what is left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mgmt/snmp/oid.h"

struct Wide_Binding {
    std::vector<uint32_t> name;
    uint8_t tag = 0;             // the value's BER tag
    std::vector<uint8_t> value;  // its content octets
};

struct Wide_Answer {
    bool read = false;  // an answer was read (the fields below are its)
    uint32_t request_id = 0;
    uint32_t error_status = 0;
    uint32_t error_index = 0;
    std::vector<Wide_Binding> bindings;
};

// A whole SNMP version 1 response (get-response PDU), or false when the
// octets are anything else or malformed.
bool ReadWideAnswer(const uint8_t* data, size_t len, Wide_Answer* out);

// The octets of the last datagram received in a run's log ("<level> rx
// (rx_len=N), curr_len=N" and its hex rows), empty when there is none.
std::vector<uint8_t> LastReceivedOctets(const std::vector<std::string>& log_lines);
// The octets of the last datagram sent ("<level> tx (tx_len=N), ..."), as
// they went: the request to ask again.
std::vector<uint8_t> LastSentOctets(const std::vector<std::string>& log_lines);

// The name as the engine holds it: false when it has more than 40 terms or
// a term above 65535.
bool NameFitsEngine(const std::vector<uint32_t>& name, Oid* out);

// ".1.3.6..." (numeric) or named as FormatName names it, the terms past
// the engine's limits appended.
std::string FormatWideName(const std::vector<uint32_t>& name, bool numeric);
// One "NAME = TYPE: VALUE" line, as FormatBinding prints it; an Opaque
// value as "OPAQUE: " and its octets in hex.
std::string FormatWideBinding(const Wide_Binding& binding, bool numeric);

// -1, 0, 1 as `a` is before, equal to or after `b` in identifier order.
int CompareWideNames(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
