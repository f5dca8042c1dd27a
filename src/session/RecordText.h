// Reading fields of records that came from a file or a hub: texts may lack
// their terminator and counts may exceed their arrays, so every use goes
// through these bounded readers.
#pragma once
#include <cstring>
#include <string>

#include "model/records.h"

template <size_t N>
inline std::string stored_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

inline int stored_num_ports(const Hub_Module& m) {
    return m.num_ports > MAX_PORTS ? MAX_PORTS : m.num_ports;
}

// A segment number from a sample; anything outside 1..32 means none.
inline int stored_seg(uint8_t seg) { return seg >= 1 && seg <= MAX_SEGS ? seg : 0; }
