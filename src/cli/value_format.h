// How vxctl prints what an agent answered: one "NAME = TYPE: VALUE" line per
// binding, in the forms net-snmp's snmpget prints, so that an operator's
// scripts read both alike. Every value may come from the wire: strings are
// quoted with their control characters escaped, binary strings shown in
// hex, and nothing is printed raw.
#pragma once
#include <cstdint>
#include <string>

#include "mgmt/snmp/snmp_msg.h"

// `numeric`: names as ".1.3.6.1..." (net-snmp's -On); else by name
// (mib_groups.h), dotted when no name is known.
std::string FormatName(const Oid* oid, bool numeric);
// "INTEGER: -1", "STRING: \"text\"", "Hex-STRING: CE 9E ", "OID: sysUpTime",
// "Timeticks: (123) 0:00:01.23", "IpAddress: 10.1.2.3", "Counter32: 5",
// "Gauge32: 5", "NULL"; an empty string is just "\"\"".
std::string FormatValue(const Value_Struct* value, bool numeric);
std::string FormatBinding(const Oid* name, const Value_Struct* value, bool numeric);

// An INTEGER as the agent meant it under BER's signed rule (FF is -1,
// 00 FF is 255), from the octet count the reader kept.
int64_t ReceivedInteger(const Value_Struct* value);
