// Traffic model: frames per second and frame size per port, integrated over
// clock ticks into counters that wrap as Counter32 does.
#pragma once

#include <cstdint>

namespace hubsim {

struct Traffic {
    uint32_t fps = 0;           // frames per second
    uint32_t frame_octets = 0;  // octets per frame
};

// Totals in hundredths of a frame and of an octet, so that integrating tick
// by tick or in one step gives the same counters.
struct Counter_Acc {
    uint64_t frames100 = 0;
    uint64_t octets100 = 0;
};

void add_traffic(Counter_Acc& acc, const Traffic& t, uint64_t ticks);
void add_acc(Counter_Acc& into, const Counter_Acc& from);

// Counter32 as seen on the wire: the scenario's starting value plus the
// whole frames or octets counted, modulo 2^32.
inline uint32_t counter32(uint32_t base, uint64_t total100)
{
    return static_cast<uint32_t>(base + total100 / 100);
}

// The agent clock: real time since start, or a manual clock that moves only
// when told (tests, demos that step).
class Clock {
public:
    explicit Clock(bool manual);
    uint64_t now() const;       // ticks
    void advance(uint64_t ticks);
    bool manual() const { return its_manual; }

private:
    bool its_manual;
    uint64_t its_manual_ticks = 0;
    uint64_t its_start_ms = 0;
};

} // namespace hubsim
