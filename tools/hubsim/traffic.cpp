/*
 * Integrates port traffic into counters kept in hundredths, and keeps the agent clock, which reads
 * steady real time in 10 ms ticks or a manual tick count that only advance moves.
 */
#include "traffic.h"

#include <chrono>

namespace hubsim {

void add_traffic(Counter_Acc& acc, const Traffic& t, uint64_t ticks)
{
    // fps frames a second = fps hundredths of a frame a tick.
    acc.frames100 += uint64_t(t.fps) * ticks;
    // For example, 10 fps of 64-octet frames over 100 ticks adds 64000 hundredths, which is 640
    // octets.
    acc.octets100 += uint64_t(t.fps) * t.frame_octets * ticks;
}

void add_acc(Counter_Acc& into, const Counter_Acc& from)
{
    into.frames100 += from.frames100;
    into.octets100 += from.octets100;
}

namespace {
uint64_t steady_ms()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

Clock::Clock(bool manual) : its_manual(manual), its_start_ms(steady_ms()) {}

uint64_t Clock::now() const
{
    if (its_manual)
        return its_manual_ticks;
    // 2345 ms since construction gives 234 ticks.
    return (steady_ms() - its_start_ms) / 10;
}

void Clock::advance(uint64_t ticks)
{
    // now ignores this count unless the clock is manual.
    its_manual_ticks += ticks;
}

} // namespace hubsim
