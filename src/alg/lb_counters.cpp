#include "alg/lb_counters.h"

#include "log/logf.h"

namespace {
Lb_Counters theCounters{};
}

const Lb_Counters& lb_counters() { return theCounters; }

void lb_count_move(int slot, int port, int src, int dst) {
    // Callers pass indexes taken from their own LAN records, never raw input;
    // the range test keeps a wrong one from writing past the tables.
    if (slot >= 1 && slot <= MAX_SLOTS && port >= 1 && port <= MAX_PORTS)
        ++theCounters.portMoveCounters[slot][port];
    if (src >= 0 && src <= MAX_SEGS)
        ++theCounters.lanMoveCounters[src][0];
    if (dst >= 0 && dst <= MAX_SEGS)
        ++theCounters.lanMoveCounters[dst][1];
}

uint16_t lb_count_run() { return theCounters.invocations++; }

void logCounters() {
    logf("Dump of recommendations");
    logf("\n");
    log_down();
    if (!islog_discarding()) {
        for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
            logf("Module %d:", slot);
            const uint16_t* c = theCounters.portMoveCounters[slot];
            for (int first = 1; first <= MAX_PORTS; first += 8)
                logf("%d %d %d %d %d %d %d %d", c[first], c[first + 1], c[first + 2], c[first + 3],
                     c[first + 4], c[first + 5], c[first + 6], c[first + 7]);
        }
        // Only the first seven LANs: the dump has always stopped there.
        for (int n = 1; n <= 7; ++n)
            logf("LAN %d - source port:  %d, dest port: %d", n, theCounters.lanMoveCounters[n][0],
                 theCounters.lanMoveCounters[n][1]);
    }
    log_up();
}
