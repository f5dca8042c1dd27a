// Durations in the Prometheus histogram's cumulative form: how long polls
// took, and how late polls and ticks started.
#pragma once
#include <array>
#include <cstdint>

struct DurationHistogram {
    // Upper bounds in seconds: a simulated hub answers in microseconds, a
    // real one in milliseconds per request, a silent one only after its
    // time-outs and retries.
    static constexpr std::array<double, 12> kBounds = {0.001, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                       0.25,  0.5,   1,    2.5,   10,   60};
    std::array<uint64_t, kBounds.size()> buckets{};  // observations <= each bound
    uint64_t count = 0;
    double sum = 0;
    void Observe(double seconds);
};
