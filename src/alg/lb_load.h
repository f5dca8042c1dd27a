// Load formulas: turn the difference of two counter readings into a percent
// utilisation of a 10 Mbit/s Ethernet. The load reading calls them for every
// port and every measured segment; received counters may be anything, so no
// argument can make them fail: odd values are logged and a figure is returned.
#pragma once
#include <cstdint>

// Difference of two readings of a 32-bit counter that may have wrapped once
// in between: the modular difference (cur - prv) mod 2^32.
constexpr uint32_t counter_diff(uint32_t prv, uint32_t cur) { return cur - prv; }

// Load of a repeater or port-switching port from its sysUpTime (hundredths of
// a second), readable-frames and readable-octets counters.
float calculate_port_load(uint32_t prvSysUpTime, uint32_t prvRdblFrames, uint32_t prvRdblOctets,
                          uint32_t newSysUpTime, uint32_t newRdblFrames, uint32_t newRdblOctets);

// Load of a segment from the interface counters of the LAN switch port that
// measures it. Totals are summed in 64 bits, so four large packet differences
// cannot wrap. A switch that counts packets but no octets is credited 200
// octets per packet.
float calculate_seg_load(uint32_t prvSysUpTime, uint32_t prvInOctets, uint32_t prvInUcast,
                         uint32_t prvInNUcast, uint32_t prvOutOctets, uint32_t prvOutUcast,
                         uint32_t prvOutNUcast, uint32_t newSysUpTime, uint32_t newInOctets,
                         uint32_t newInUcast, uint32_t newInNUcast, uint32_t newOutOctets,
                         uint32_t newOutUcast, uint32_t newOutNUcast);

// (totalPackets * 16 + totalOctets * 0.8) / (timeInterval * 100): each frame
// costs 20 bytes of preamble and gap besides its octets. An interval of 0 (an
// agent that answered the same sysUpTime twice) gives 0 and a log line. A
// result above 100 is logged and returned unchanged.
float calculate_load(uint32_t timeInterval, uint32_t totalPackets, uint32_t totalOctets);
