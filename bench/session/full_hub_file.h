// A data file of a full hub (7 slots of 32 ports, 12 segments) with
// `samples` samples of varying loads, for the export's figures.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/records.h"

// Writes a data file as raw bytes: one Session_Data, then `samples` Load_Data records stamped a
// second apart from 944402587. Slots 1 to 7 get 32 LB_OK ports and segments 2 to 13 are LB_OK. A
// port's load is (n*7 + slot*32 + port) % 10000 / 97, so port 1 of slot 1 in sample 0 gets 33/97,
// about 0.34; a segment's is (n + seg) % 100. Writing stops at the first failed fwrite; false
// comes back for that, a failed open or a failed fclose.
inline bool write_full_hub_file(const std::string& path, uint32_t samples) {
    Session_Data sd{};
    sd.metrics.lanHighUtil = 45;
    sd.metrics.lanLowUtil = 25;
    sd.metrics.portHighLoad = 45;
    sd.metrics.portLowLoad = 25;
    for (int slot = 1; slot <= 7; ++slot) {
        sd.module[slot].state = LB_OK;
        sd.module[slot].num_ports = 32;
        for (int port = 1; port <= 32; ++port) sd.module[slot].port[port].state = LB_OK;
    }
    for (int seg = 2; seg <= 13; ++seg) {
        sd.seg[seg].state = LB_OK;
        std::snprintf(sd.seg[seg].name, sizeof sd.seg[seg].name, "Segment %d", seg);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(&sd, sizeof sd, 1, f) == 1;
    Load_Data ld{};
    for (uint32_t n = 0; ok && n < samples; ++n) {
        ld.time = static_cast<int32_t>(944402587 + n);
        for (int slot = 1; slot <= 7; ++slot)
            for (int port = 1; port <= 32; ++port)
                ld.module[slot].port[port].load = static_cast<float>((n * 7 + slot * 32 + port) % 10000) / 97.0f;
        for (int seg = 2; seg <= 13; ++seg) ld.seg[seg].load = static_cast<float>((n + seg) % 100);
        ok = std::fwrite(&ld, sizeof ld, 1, f) == 1;
    }
    return std::fclose(f) == 0 && ok;
}
