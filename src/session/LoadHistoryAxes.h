// The scales of the load history chart: where the time ticks fall and what
// they read, and the percent ticks. Plain C++ so that the choices can be
// tested without a window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TimeTick {
    int32_t time = 0;   // seconds since 1970
    std::string label;  // local time, 24-hour on every locale
};

// Ticks between first and last (inclusive) on a plot `width` pixels wide,
// at least `minSpacing` pixels apart, on round local times (whole seconds,
// minutes, hours or days). Labels read "%H:%M:%S" below a minute's step,
// "%H:%M" below a day's step, and "%m/%d" for days and for ticks at local
// midnight. At most width / minSpacing + 2 ticks, whatever the times.
std::vector<TimeTick> ChooseTimeTicks(int32_t first, int32_t last, int32_t width, int32_t minSpacing);

// Percent ticks from 0 to `top` (a multiple of 10 from 10 to 100) in
// equal steps, at most seven of them.
std::vector<int> ChoosePercentTicks(int top);

// The tooltip of a stretch without samples between the samples at `from`
// and `to`: "No samples from 04:01:10 to 04:15:22 (14 min 12 s)", local
// time, with the day ("12/12 23:58:40") when the two days differ.
std::string GapText(int32_t from, int32_t to);
