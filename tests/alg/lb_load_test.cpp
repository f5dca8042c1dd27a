// Load formulas: counter differences across a wrap, 64-bit totals, the
// interval product, and the logged oddities of received counters.
#include "alg/lb_load.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "alg/log_capture.h"

namespace {

// The largest 32-bit counter value, after which counters wrap to 0.
constexpr uint32_t kMax = 0xFFFFFFFFu;

TEST(CounterDiff, IsTheModularDifference) {
    struct Row { const char* name; uint32_t prv, cur, diff; };
    // The difference is unsigned subtraction modulo 2^32. From 0xFFFFFFF0 to 0x10 is 0x10 + 0x10 =
    // 0x20, and from 1 to 0 is one short of a full turn, which is kMax.
    const Row rows[] = {
        {"no wrap", 5, 10, 5},
        {"unchanged", 77, 77, 0},
        {"wrapped to small", 0xFFFFFFF0u, 0x10, 0x20},
        {"wrapped from max to 0", kMax, 0, 1},
        {"wrapped almost a full turn", 1, 0, kMax},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(counter_diff(r.prv, r.cur), r.diff);
    }
}

TEST(PortLoad, FromCounterDifferences) {
    // 100 frames and 10000 octets in one second: (100 * 20 + 10000) bytes of
    // a 10 Mbit/s wire = 0.96 percent.
    struct Row { const char* name; uint32_t t0, f0, o0, t1, f1, o1; float load; };
    // The wrapped row, traced: time 0xFFFFFFC0 to 0x24 is 64 + 36 = 100 hundredths, frames kMax to
    // 99 is 100, and octets 0xFFFFF000 to 0x1710 is 4096 + 5904 = 10000. That makes it equal to
    // the plain row.
    const Row rows[] = {
        {"plain", 1000, 100, 0, 1100, 200, 10000, 0.96f},
        {"every counter wrapped", 0xFFFFFFC0u, kMax, 0xFFFFF000u, 0x24, 99, 0x1710, 0.96f},
        {"idle", 500, 7, 9, 600, 7, 9, 0.0f},
    };
    LogCapture cap;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FLOAT_EQ(calculate_port_load(r.t0, r.f0, r.o0, r.t1, r.f1, r.o1), r.load);
    }
    // None of these rows is odd enough to write a log entry.
    EXPECT_TRUE(cap.take().empty());
}

TEST(SegLoad, SumsInSixtyFourBits) {
    struct Row {
        const char* name;
        uint32_t dt, inOct, inU, inNU, outOct, outU, outNU;  // differences
        double load;
    };
    // The expected values follow (packets * 16 + octets * 0.8) / (dt * 100). The plain row gives
    // (100 * 16 + 10000 * 0.8) / 10000 = 0.96. With no octets, each packet counts as 200 octets:
    // (1600 + 16000) / 10000 = 1.76.
    const Row rows[] = {
        {"plain", 100, 4000, 10, 20, 6000, 30, 40, 0.96},
        {"no octets counted: 200 per packet", 100, 0, 10, 20, 0, 30, 40, 1.76},
        {"packet sum past 32 bits", 4000000000u, 0, 0x80000000u, 0x80000000u, 0, 0x80000000u,
         0x80000000u, 8589934592.0 * 176.0 / 4e11},
        {"octet sum past 32 bits", 4000000000u, 0xF0000000u, 1, 1, 0xF0000000u, 1, 1,
         (4 * 16.0 + 2.0 * 0xF0000000u * 0.8) / 4e11},
        {"packets times 200 past 32 bits", 10000000, 0, 30000000, 0, 0, 0, 0,
         (30000000 * 16.0 + 30000000 * 200.0 * 0.8) / 1e9},
    };
    LogCapture cap;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Start every counter somewhere near the top so that each one wraps.
        const uint32_t base = 0xFFFFFF00u;
        const float load = calculate_seg_load(base, base, base, base, base, base, base,
                                              base + r.dt, base + r.inOct, base + r.inU, base + r.inNU,
                                              base + r.outOct, base + r.outU, base + r.outNU);
        // A relative tolerance of one part per million, since the result is a float.
        EXPECT_NEAR(load, r.load, r.load * 1e-6);
    }
}

TEST(CalculateLoad, IntervalTimesHundredDoesNotWrap) {
    // 50 000 000 hundredths (almost six days): * 100 is past 2^32.
    LogCapture cap;
    // 4e9 packets * 16 over 5e9 gives 12.8; here octets of 0 are not replaced by 200 per packet.
    EXPECT_FLOAT_EQ(calculate_load(50000000u, 4000000000u, 0), 12.8f);
    EXPECT_FLOAT_EQ(calculate_load(kMax, 0, 0), 0.0f);
}

TEST(CalculateLoad, OddCountersAreLoggedNotFatal) {
    struct Row {
        const char* name;
        uint32_t t, pkts, octets;
        float load;
        std::vector<std::string> log;
    };
    const std::vector<Row> rows = {
        {"same sysUpTime twice", 0, 10, 1000, 0.0f,
         {"0 No time between readings in calculate_load (Pkts = 10, Octets = 1000); load taken as 0."}},
        {"octets without packets", 100, 0, 1000, 0.08f,
         {"0 Assertion failure in calculate_load.", "0 ...TotalPkt = 0, totalOctets = 1000"}},
        {"above 100 percent is returned as it is", 1, 1000, 100000, 960.0f,
         {"0 Assertion failure in calculate_load.",
          "0 ...Load = 960.00, Time = 1, Pkts = 1000, Octets = 100000."}},
        {"ordinary", 100, 100, 10000, 0.96f, {}},
    };
    LogCapture cap;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each odd input logs at level 0 and still returns a number: no elapsed time gives 0,
        // octets without packets are still counted, and 960 percent is returned unchanged.
        EXPECT_FLOAT_EQ(calculate_load(r.t, r.pkts, r.octets), r.load);
        EXPECT_EQ(cap.take(), r.log);
    }
    // The port formula meets the same case when a module reports one sysUpTime twice.
    EXPECT_FLOAT_EQ(calculate_port_load(300, 1, 2, 300, 11, 1002), 0.0f);
    EXPECT_EQ(cap.take().size(), 1u);
}

}  // namespace
