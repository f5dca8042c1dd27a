// Statistics of the balancing algorithm: how many runs, and how many moves it
// recommended per port and per LAN. They live as long as the process, are
// shared by every hub document and are never reset. Only the UI thread, which
// runs every recommendation, may touch them; they are not guarded.
#pragma once
#include <cstdint>

#include "model/records.h"

struct Lb_Counters {
    uint16_t invocations;  // completed runs
    uint16_t portMoveCounters[MAX_SLOTS + 1][MAX_PORTS + 1];
    uint16_t lanMoveCounters[MAX_SEGS + 1][2];  // [n][0] moves out of LAN n, [n][1] into it
};

// Read access for the hub views and for tests.
const Lb_Counters& lb_counters();

// Counts one recommended move of port slot.port from LAN src to LAN dst.
void lb_count_move(int slot, int port, int src, int dst);
// Counts a completed run; returns the number of runs before it.
uint16_t lb_count_run();

// Dumps the counters: every slot's ports, and LANs 1 to 7.
void logCounters();
