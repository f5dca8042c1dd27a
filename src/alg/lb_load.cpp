/*
 * Turns two readings of switch counters into a percent load of a 10 Mbit/s link. The three public
 * functions differ only in how they form the interval, packet and octet totals: calculate_load
 * takes totals directly, the port form takes three counter differences, and the segment form sums
 * seven. All of them then pass through load_from_totals, which logs odd input and always returns a
 * figure.
 */
#include "alg/lb_load.h"

#include "log/logf.h"

namespace {

// The one formula behind all three entry points. Totals arrive in 64 bits so
// that a segment's summed counters keep every bit; the divisor is formed in
// double because interval * 100 passes 2^32 after about 497 days.
float load_from_totals(uint64_t timeInterval, uint64_t totalPackets, uint64_t totalOctets) {
    const auto ull = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    if (timeInterval == 0) {
        logf("No time between readings in calculate_load (Pkts = %llu, Octets = %llu); load taken as 0.",
             ull(totalPackets), ull(totalOctets));
        return 0.0f;
    }
    // Packets 0 with octets set is only logged; the load is still computed from the octets.
    if (totalPackets == 0 && totalOctets != 0) {
        logf("Assertion failure in calculate_load.");
        logf("...TotalPkt = %llu, totalOctets = %llu", ull(totalPackets), ull(totalOctets));
    }
    // Worked example: 100 hundredths of a second, 1000 packets and 100000 octets give 16000 +
    // 80000 = 96000 over 10000, a load of 9.6 percent.
    const double bits = static_cast<double>(totalPackets) * 16.0 + static_cast<double>(totalOctets) * 0.8;
    const float load = static_cast<float>(bits / (static_cast<double>(timeInterval) * 100.0));
    if (load > 100.0f) {
        logf("Assertion failure in calculate_load.");
        logf("...Load = %5.2f, Time = %llu, Pkts = %llu, Octets = %llu.", load, ull(timeInterval),
             ull(totalPackets), ull(totalOctets));
    }
    return load;
}

}  // namespace

float calculate_load(uint32_t timeInterval, uint32_t totalPackets, uint32_t totalOctets) {
    return load_from_totals(timeInterval, totalPackets, totalOctets);
}

float calculate_port_load(uint32_t prvSysUpTime, uint32_t prvRdblFrames, uint32_t prvRdblOctets,
                          uint32_t newSysUpTime, uint32_t newRdblFrames, uint32_t newRdblOctets) {
    // counter_diff keeps a single wrap correct: a previous 0xFFFFFFF0 and a new 0x10 give 32.
    return load_from_totals(counter_diff(prvSysUpTime, newSysUpTime),
                            counter_diff(prvRdblFrames, newRdblFrames),
                            counter_diff(prvRdblOctets, newRdblOctets));
}

float calculate_seg_load(uint32_t prvSysUpTime, uint32_t prvInOctets, uint32_t prvInUcast,
                         uint32_t prvInNUcast, uint32_t prvOutOctets, uint32_t prvOutUcast,
                         uint32_t prvOutNUcast, uint32_t newSysUpTime, uint32_t newInOctets,
                         uint32_t newInUcast, uint32_t newInNUcast, uint32_t newOutOctets,
                         uint32_t newOutUcast, uint32_t newOutNUcast) {
    // Widening only the first term is enough: each later uint32_t difference is then added in 64
    // bits.
    const uint64_t totalPackets = uint64_t{counter_diff(prvInUcast, newInUcast)} +
                                  counter_diff(prvInNUcast, newInNUcast) +
                                  counter_diff(prvOutUcast, newOutUcast) +
                                  counter_diff(prvOutNUcast, newOutNUcast);
    uint64_t totalOctets =
        uint64_t{counter_diff(prvInOctets, newInOctets)} + counter_diff(prvOutOctets, newOutOctets);
    // Some switches count packets but leave the octet counters at 0.
    if (totalPackets != 0 && totalOctets == 0)
        totalOctets = totalPackets * 200;
    return load_from_totals(counter_diff(prvSysUpTime, newSysUpTime), totalPackets, totalOctets);
}
