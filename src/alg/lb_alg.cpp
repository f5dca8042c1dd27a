/*
 * Turns one load sample into recommended port moves. recommend_moves checks its input and
 * allocates zero-filled LAN and RESULTS arrays. processInput then fills the LANs from the
 * session's states and the sample's loads. loadBalanceAlgorithm repeatedly pairs the busiest
 * qualifying LAN with the idlest one, asks findSourcePort for a port and records it.
 * makeSimulatedMove shifts that port's load and entry between the two LANs, so the next choice
 * sees the changed figures. processOutput copies the recorded moves into new_seg of the sample.
 * The LAN array is the only state the steps share, and the steps must run in this order.
 */
#include "alg/lb_alg.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "log/logf.h"

namespace {

// Index n is segment n for 1..MAX_SEGS; index 0 collects ports on no segment or an out-of-range
// one. The search loops start at 1, so LAN 0 never takes part.
constexpr int NUM_LANS = MAX_SEGS + 1;

// An index our own code got wrong: one log line, then the process ends.
[[noreturn]] void internal_error(const char* what) {
    logf("Internal error in the balancing algorithm: %s.", what);
    std::exit(1);
}

// A threshold must be a percentage the editors could have stored: above 0 and
// at most 100. NaN fails both comparisons.
bool threshold_ok(float t) { return t > 0.0f && t <= 100.0f; }

// Deleter for the calloc'd arrays, so unique_ptr releases them with free rather than delete.
struct Free {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

// The log_down here is matched by the log_up at the end. Each early end goes through
// internal_error or exit, so no path returns with them unbalanced.
void recommend_moves(Session_Data* ps_session, Load_Data** pps_load, unsigned char num_samples) {
    (void)num_samples;
    log_down();
    logf("Entered recommendMoves.");
    if (ps_session == nullptr || pps_load == nullptr || pps_load[1] == nullptr)
        internal_error("no session or no sample");
    const Metrics& m = ps_session->metrics;
    const uint8_t maxMoves = ps_session->settings.maxMoves;
    logf("lanHighUtil: %4.2f.", m.lanHighUtil);
    logf("lanLowUtil: %4.2f.", m.lanLowUtil);
    logf("portHighLoad: %4.2f.", m.portHighLoad);
    logf("portLowLoad %4.2f.", m.portLowLoad);
    logf("maxMoves %d", maxMoves);

    // calloc zero-fills both arrays. Every LAN starts excluded with no ports, and every RESULTS
    // entry has module 0, which is the end mark processOutput stops at. The extra RESULTS entry
    // keeps one zero entry even after LB_MAX_MOVES moves.
    std::unique_ptr<LAN, Free> lans(static_cast<LAN*>(std::calloc(NUM_LANS, sizeof(LAN))));
    std::unique_ptr<RESULTS, Free> results(
        static_cast<RESULTS*>(std::calloc(LB_MAX_MOVES + 1, sizeof(RESULTS))));
    if (!lans || !results) {
        logf("Unable to malloc memory in loadBalanceInit.  Exiting.");
        std::exit(1);
    }

    processInput(ps_session, pps_load, lans.get());
    logLan(lans.get());
    loadBalanceAlgorithm(lans.get(), results.get(), m.lanHighUtil, m.lanLowUtil, m.portHighLoad,
                         m.portLowLoad, maxMoves);
    processOutput(pps_load, results.get());
    // Both arrays are freed here, before the counters are logged, rather than at scope end.
    lans.reset();
    results.reset();

    // The counters are logged when the value lb_count_run returns is a multiple of ten, for
    // example on 10 or 20.
    if (lb_count_run() % 10 == 0)
        logCounters();
    logf("Exited recommendMoves.");
    log_up();
}

void processInput(Session_Data* ps_session, Load_Data** pps_load, LAN* lans) {
    logf("Entered processInput");
    log_down();
    const Load_Data& sample = *pps_load[1];
    // Only segments whose state is LB_OK take part. load starts at 0 and is summed from the ports
    // below, while util is taken from the sample as it stands.
    for (int n = 1; n <= MAX_SEGS; ++n) {
        if (ps_session->seg[n].state != LB_OK)
            continue;
        lans[n].included = 1;
        lans[n].util = sample.seg[n].load;
        lans[n].load = 0.0f;
    }
    // Both faults below come from the sample or the stored configuration, not
    // from this code, so each is told once per run rather than per port.
    bool badSegLogged = false;
    bool fullLogged = false;
    for (int s = 1; s <= MAX_SLOTS; ++s) {
        const Hub_Module& mod = ps_session->module[s];
        if (mod.state != LB_OK)
            continue;
        for (int p = 1; p <= MAX_PORTS; ++p) {
            if (mod.port[p].state != LB_OK)
                continue;
            const Load_Port& lp = sample.module[s].port[p];
            // Ports on excluded segments are still filed under their LAN, but such a LAN never
            // takes part in the search.
            int m = lp.curr_seg;
            if (m > MAX_SEGS) {
                if (!badSegLogged)
                    logf("Port %1d.%02d is on segment %d, which does not exist; taken as on no segment.",
                         s, p, m);
                badSegLogged = true;
                m = 0;
            }
            LAN& lan = lans[m];
            // Only a configuration with more than seven participating slots
            // (a damaged file) can fill a LAN; the surplus ports sit out.
            if (lan.numPorts >= LB_MAX_LAN_PORTS) {
                if (!fullLogged)
                    logf("LAN %d holds %d ports; port %1d.%02d and later ones left out.", m,
                         LB_MAX_LAN_PORTS, s, p);
                fullLogged = true;
                continue;
            }
            // The pre-increment skips entry 0: a LAN's first port lands in entry 1.
            PORT& e = lan.as_port[++lan.numPorts];
            e.load = lp.load;
            e.port = static_cast<uint8_t>(p);
            e.module = static_cast<uint8_t>(s);
            e.included = 1;
            e.conMask = mod.port[p].connectivity_mask;
            lan.load += lp.load;
        }
    }
    log_up();
    logf("Exited processInput");
}

void loadBalanceAlgorithm(LAN* lans, RESULTS* results, float lanHighUtil, float lanLowUtil,
                          float portHighLoad, float portLowLoad, unsigned char maxMoves) {
    logf("Entered loadBalanceAlgorithm.");
    log_down();
    logf("Sanity checks");
    if (lans == nullptr || results == nullptr)
        internal_error("no LAN or result array");
    // The thresholds and the move limit come from the agents file: a damaged
    // or foreign file must not overrun the results or move ports at random.
    if (maxMoves < 1 || maxMoves > LB_MAX_MOVES || !threshold_ok(lanHighUtil) ||
        !threshold_ok(lanLowUtil) || !threshold_ok(portHighLoad) || !threshold_ok(portLowLoad) ||
        !(portLowLoad < portHighLoad)) {
        logf("Settings out of range, no moves: lanHighUtil %4.2f, lanLowUtil %4.2f, portHighLoad %4.2f, "
             "portLowLoad %4.2f, maxMoves %d.",
             lanHighUtil, lanLowUtil, portHighLoad, portLowLoad, maxMoves);
        log_up();
        logf("Exited loadBalanceAlgorithm.");
        return;
    }

    RESULTS* r = results;
    // moveCount counts only moves made, since a LAN exclusion does not increment it. With maxMoves
    // 3, moves are made at counts 1, 2 and 3, and count 4 ends the loop.
    int moveCount = 1;
    do {
        int over = 0;
        int under = 0;
        for (int n = 1; n <= MAX_SEGS; ++n) {
            const LAN& lan = lans[n];
            if (!lan.included)
                continue;
            // over is the LAN with the highest util at or above lanHighUtil that has at least two
            // ports. under is the LAN with the lowest util at or below lanLowUtil that still has
            // room for a port. Ties keep the lower segment number.
            if (lan.util >= lanHighUtil && lan.numPorts > 1 && (over == 0 || lan.util > lans[over].util))
                over = n;
            if (lan.util <= lanLowUtil && lan.numPorts < LB_MAX_LAN_PORTS &&
                (under == 0 || lan.util < lans[under].util))
                under = n;
        }
        if (over == 0 || under == 0)
            break;
        logf("Most over utilized LAN is %d", over);
        logf("Most under utilized LAN is %d", under);

        int src = findSourcePort(lans, over, under, portHighLoad, portLowLoad);
        // This is a fallback for when nothing fits the band but more than one port is above
        // portHighLoad. The search runs again with 100 as the cap, so a port heavier than
        // portHighLoad may go. The half-difference cap in findSourcePort still applies.
        if (src == 0 && countPorts(&lans[over], Above, portHighLoad) > 1) {
            logf("No ideal src port.  Looking for a red to move.");
            src = findSourcePort(lans, over, under, 100.0f, portLowLoad);
        }
        // The excluded LAN can no longer be picked as over or under. The continue jumps to the
        // loop condition without using up a move, and since each exclusion removes a LAN for good,
        // the loop ends.
        if (src == 0) {
            lans[over].included = 0;
            logf("No srcPort - excluded LAN %d.", over);
            continue;
        }

        PORT& e = lans[over].as_port[src];
        r->portIndex = static_cast<uint8_t>(src);
        r->portNumber = e.port;
        r->module = e.module;
        r->srcLan = static_cast<uint8_t>(over);
        r->dstLan = static_cast<uint8_t>(under);
        r->portLoad = e.load;
        logf("Found srcPort %1d.%02d with a load of %f.", e.module, e.port, e.load);
        // Clearing this entry's flag before makeSimulatedMove means the gap it leaves keeps the
        // cleared flag.
        e.included = 0;
        makeSimulatedMove(lans, r);
        ++r;
        ++moveCount;
    } while (moveCount <= maxMoves);
    log_up();
    logf("Exited loadBalanceAlgorithm.");
}

// Both comparisons are strict, so a port whose load equals the limit counts neither Above nor
// Below.
int countPorts(LAN* ps_lan, Limit aboveOrBelow, float load) {
    if (aboveOrBelow != Above && aboveOrBelow != Below)
        internal_error("countPorts selector");
    int count = 0;
    for (int i = 1; i <= ps_lan->numPorts; ++i) {
        const float l = ps_lan->as_port[i].load;
        if (aboveOrBelow == Above ? l > load : l < load)
            ++count;
    }
    return count;
}

int findSourcePort(LAN* as_lan, int mostUtilized, int leastUtilized, float portHighLoad,
                   float portLowLoad) {
    if (mostUtilized < 1 || mostUtilized > MAX_SEGS || leastUtilized < 1 || leastUtilized > MAX_SEGS)
        internal_error("findSourcePort LAN number");
    const LAN& most = as_lan[mostUtilized];
    const LAN& least = as_lan[leastUtilized];
    if (most.numPorts < 2) {
        logf("No source port - not enough ports attached");
        return 0;
    }
    // Moving a port of half the load difference evens out the two LANs. For example, with loads 60
    // and 20 the cap is 20. With portHighLoad 15 it becomes 15, so with portLowLoad 2 only loads
    // strictly between 2 and 15 qualify.
    float upper = (most.load - least.load) / 2;
    if (upper > portHighLoad)
        upper = portHighLoad;
    logf("Source port must be > %f and < %f", portLowLoad, upper);

    // A candidate's conMask must contain the destination segment's bit, so that the port can be
    // connected there. Among the qualifying candidates, the heaviest is chosen.
    const uint32_t reach = seg_bit(leastUtilized);
    int loaded = 0;
    int best = 0;
    for (int i = 1; i <= most.numPorts; ++i) {
        const PORT& e = most.as_port[i];
        // Ports with zero load, or a NaN load, and ports already excluded are skipped and not
        // counted. Fewer than two loaded ports gives no source, even if one of them fits the band.
        if (!(e.load > 0.0f) || !e.included)
            continue;
        ++loaded;
        if (e.load > portLowLoad && e.load < upper && (e.conMask & reach) &&
            (best == 0 || e.load > most.as_port[best].load))
            best = i;
    }
    if (loaded < 2) {
        logf("No source port - not enough loaded ports.");
        return 0;
    }
    return best;
}

void makeSimulatedMove(LAN* lans, RESULTS* result) {
    logf("Entered makeSimulatedMove.");
    log_down();
    if (result->srcLan < 1 || result->srcLan > MAX_SEGS || result->dstLan < 1 ||
        result->dstLan > MAX_SEGS)
        internal_error("makeSimulatedMove LAN number");
    LAN& src = lans[result->srcLan];
    LAN& dst = lans[result->dstLan];
    // The destination needs a free entry. The under selection already required one, so this check
    // only fails on a RESULTS entry made some other way.
    if (result->portIndex < 1 || result->portIndex > src.numPorts || dst.numPorts >= LB_MAX_LAN_PORTS)
        internal_error("makeSimulatedMove port entry");
    PORT& moved = src.as_port[result->portIndex];
    const float p = moved.load;

    // The receiving entry may be one the LAN gave up earlier in this run; it
    // is written whole, so the port takes neither that entry's included flag
    // nor another port's mask, and is never offered as a source again.
    PORT& in = dst.as_port[++dst.numPorts];
    in.port = moved.port;
    in.module = moved.module;
    in.load = p;
    in.included = 0;
    in.conMask = moved.conMask;
    dst.load += p;
    // Each percent of load moves 2.5 points of utilisation. A port with a load of 4 raises the
    // destination's util by 10 and lowers the source's by 10.
    dst.util += p * LOAD_TO_UTIL_FACTOR;

    src.load -= p;
    src.util -= p * LOAD_TO_UTIL_FACTOR;
    // The last port fills the gap but keeps the moved port's cleared flag, so
    // it is not offered as a source again in this run either.
    const PORT& last = src.as_port[src.numPorts];
    // The last entry is copied into the gap, and then the count drops. When the moved port is
    // itself the last entry, it copies onto itself and is then dropped.
    moved.port = last.port;
    moved.module = last.module;
    moved.load = last.load;
    --src.numPorts;

    lb_count_move(in.module, in.port, result->srcLan, result->dstLan);
    logLan(lans);
    log_up();
    logf("Exited makeSimulatedMove.");
}

void processOutput(Load_Data** pps_load, RESULTS* results) {
    logf("Entered processOutput");
    log_down();
    logf("Recommended move:");
    Load_Data& sample = *pps_load[1];
    int i = 0;
    // The loop reads until an entry with module 0 or LB_MAX_MOVES entries. It writes dstLan as the
    // new segment of each recommended port in the sample, which is the only change made to the
    // caller's data.
    for (; i < LB_MAX_MOVES && results[i].module != 0; ++i) {
        const RESULTS& r = results[i];
        if (r.module > MAX_SLOTS || r.portNumber < 1 || r.portNumber > MAX_PORTS)
            internal_error("processOutput port");
        sample.module[r.module].port[r.portNumber].new_seg = r.dstLan;
        logf("   Move %1d.%02d with load of %4.2f from LAN %d --> LAN %d", r.module, r.portNumber,
             r.portLoad, r.srcLan, r.dstLan);
    }
    if (i == 0)
        logf("    No recommended moves!");
    log_up();
    logf("Exited processOutput");
}

void logLan(LAN* ps_lan) {
    logf("Dump of LAN and PORT structures.");
    log_down();
    // The dump is a few hundred entries; skip building it when they would be dropped.
    if (!islog_discarding()) {
        logf("=================  LAN  =================");
        for (int n = 1; n <= MAX_SEGS; ++n) {
            const LAN& lan = ps_lan[n];
            if (!lan.included)
                continue;
            logf("LAN %d, %d ports, %4.2f util, %4.2f load", n, lan.numPorts, lan.util, lan.load);
            for (int i = 1; i <= lan.numPorts; ++i)
                logf("  Port %1d.%02d, Load %7.5f", lan.as_port[i].module, lan.as_port[i].port,
                     lan.as_port[i].load);
            // A blank line in the log between LANs.
            logf("\n");
        }
        logf("===============  End LAN  ===============");
    }
    log_up();
}
