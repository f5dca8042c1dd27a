// The balancing algorithm, run through recommend_moves on small hubs: which
// ports it moves where, and the trace it leaves in the session log.
#include "alg/lb_alg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "alg/log_capture.h"

namespace {

uint32_t segs(std::initializer_list<int> list) {
    uint32_t m = 0;
    for (int n : list)
        m |= seg_bit(n);
    return m;
}

// The defaults are the values the worked trace logs (lanHighUtil 35.00, lanLowUtil 20.00,
// portHighLoad 15.00, portLowLoad 2.00, maxMoves 3), and the cases below fill these fields by
// position in this same order.
struct Thresholds {
    float lanHigh = 35, lanLow = 20, portHigh = 15, portLow = 2;
    int maxMoves = 3;
};

struct SegRow {
    int seg;
    float util;
};
// One port as the hub sees it: its slot and port, the segment it is on now, its load, and the mask
// of segments its module can reach.
struct PortRow {
    int slot, port, seg;
    float load;
    uint32_t mask;
};

// A hub whose participating segments, modules and ports are exactly the ones
// added, with one sample to balance.
class Hub {
public:
    // Both structures come from make_unique, which value-initialises them, and the hub counts on
    // nothing taking part until seg or port marks it LB_OK. maxMoves is narrowed to uint8_t, so
    // the out-of-range values tested below (0, 11 and 255) all arrive unchanged.
    explicit Hub(const Thresholds& t = {})
        : itsSession(std::make_unique<Session_Data>()), itsSample(std::make_unique<Load_Data>()) {
        itsSession->metrics.lanHighUtil = t.lanHigh;
        itsSession->metrics.lanLowUtil = t.lanLow;
        itsSession->metrics.portHighLoad = t.portHigh;
        itsSession->metrics.portLowLoad = t.portLow;
        itsSession->settings.maxMoves = static_cast<uint8_t>(t.maxMoves);
    }
    // Rows are added in vector order, and that order matters: with equal port loads the algorithm
    // is expected to pick the port entered first.
    Hub(const Thresholds& t, const std::vector<SegRow>& ss, const std::vector<PortRow>& ps) : Hub(t) {
        for (const SegRow& s : ss)
            seg(s.seg, s.util);
        for (const PortRow& p : ps)
            port(p.slot, p.port, p.seg, p.load, p.mask);
    }

    // A segment takes part once its session state is LB_OK, and its utilisation goes into the
    // sample's load field, which the trace prints as util.
    void seg(int n, float util) {
        itsSession->seg[n].state = LB_OK;
        itsSample->seg[n].load = util;
    }
    // Every call marks the whole module as taking part and sets num_ports to MAX_PORTS, so any
    // port index from 1 to MAX_PORTS counts. curr_seg is narrowed to uint8_t, so 40 and 255 arrive
    // unchanged in the damaged-segment test.
    void port(int slot, int p, int seg, float load, uint32_t mask) {
        Hub_Module& m = itsSession->module[slot];
        m.state = LB_OK;
        m.num_ports = MAX_PORTS;
        m.port[p].state = LB_OK;
        m.port[p].connectivity_mask = mask;
        itsSample->module[slot].port[p].load = load;
        itsSample->module[slot].port[p].curr_seg = static_cast<uint8_t>(seg);
    }
    Session_Data& session() { return *itsSession; }
    Load_Data& sample() { return *itsSample; }

    // Runs the algorithm; returns the recommendations as "s.pp->n" in slot
    // and port order.
    std::vector<std::string> run() {
        // The sample list is one-based here: index 0 stays null, and the single sample sits at
        // index 1 with a count of 1.
        Load_Data* list[2] = {nullptr, itsSample.get()};
        recommend_moves(itsSession.get(), list, 1);
        std::vector<std::string> moves;
        // Slots and ports are walked from 1 up to MAX_SLOTS and MAX_PORTS inclusive, and a new_seg
        // of 0 means no move. The result therefore comes out in slot, then port, order, whatever
        // order the algorithm chose the ports in.
        for (int s = 1; s <= MAX_SLOTS; ++s)
            for (int p = 1; p <= MAX_PORTS; ++p)
                if (int n = itsSample->module[s].port[p].new_seg) {
                    char buf[32];
                    // %02d pads the port number, so slot 1, port 2 moved to segment 3 prints as
                    // "1.02->3".
                    std::snprintf(buf, sizeof buf, "%d.%02d->%d", s, p, n);
                    moves.push_back(buf);
                }
        return moves;
    }

private:
    // Both are held by unique_ptr, so a Hub cannot be copied, and the sample stays readable after
    // run() for the checks on new_seg.
    std::unique_ptr<Session_Data> itsSession;
    std::unique_ptr<Load_Data> itsSample;
};

// Segment 2 at 50 with ports of loads 3, 8 and 12, segment 3 at 10 with two
// ports of load 1; every port can reach both segments.
const std::vector<SegRow> kExampleSegs = {{2, 50}, {3, 10}};
// Worked numbers: LAN 2 carries 3 + 8 + 12 = 23 and LAN 3 carries 2. A source port must therefore
// lie above portLowLoad 2 and below (23 - 2) / 2 = 10.5; both 3 and 8 qualify, and the test
// expects 8. After the move both LANs show 30 util, below lanHighUtil 35, so the run ends after
// one move although maxMoves is 3.
const std::vector<PortRow> kExamplePorts = {
    {1, 1, 2, 3, segs({2, 3})},  {1, 2, 2, 8, segs({2, 3})}, {1, 3, 2, 12, segs({2, 3})},
    {2, 1, 3, 1, segs({2, 3})},  {2, 2, 3, 1, segs({2, 3})},
};

// Two port-switching modules and a third module; a port moved into a LAN that
// gave up a port earlier in the run must not pick up the leftover entry.
const std::vector<SegRow> kStaleSegs = {{2, 55}, {3, 5}, {4, 51}, {5, 25}};
// Slot 1 reaches LANs 2, 3 and 4, slot 2 only LANs 2 and 5, and slot 3 only LANs 3 and 4. Port
// 3.02 at 60 is above portHighLoad 15. The stale cases raise lanLowUtil to 30, so LAN 5 at 25 also
// counts as under-used.
const std::vector<PortRow> kStalePorts = {
    {1, 1, 2, 14, segs({2, 3, 4})}, {1, 2, 2, 40, segs({2, 3, 4})}, {1, 3, 4, 10, segs({2, 3, 4})},
    {2, 1, 2, 3, segs({2, 5})},     {3, 1, 3, 1, segs({3, 4})},     {3, 2, 4, 60, segs({3, 4})},
};

// Takes the rows by value and returns the changed copy, so the shared kExamplePorts stays intact;
// when no row matches, the copy comes back unchanged.
std::vector<PortRow> with(std::vector<PortRow> ports, int slot, int port, uint32_t mask) {
    for (PortRow& p : ports)
        if (p.slot == slot && p.port == port)
            p.mask = mask;
    return ports;
}

// LogCapture lines read "<level> <text>", so only the text after the first space is compared and
// any level matches. The match is exact, leading spaces included. Lines of two characters or
// fewer, such as the blank "2 ", are skipped.
bool logged(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l.size() > 2 && l.substr(l.find(' ') + 1) == text)
            return true;
    return false;
}

// moves lists the expected recommendations in the slot and port order that run() returns; an empty
// list also requires "No recommended moves!" in the log.
struct Case {
    const char* name;
    Thresholds t;
    std::vector<SegRow> segs;
    std::vector<PortRow> ports;
    std::vector<std::string> moves;
    const char* mustLog = nullptr;  // one entry the run must write (any level)
};

TEST(RecommendMoves, Scenarios) {
    // Two sources with identical loads of 3, 8 and 12: slot 1 on LAN 2 and slot 2 on LAN 4. Every
    // port reaches LANs 2 to 5, so only tie-breaking decides between the LANs.
    const std::vector<PortRow> tied = {
        {1, 1, 2, 3, segs({2, 3, 4, 5})}, {1, 2, 2, 8, segs({2, 3, 4, 5})}, {1, 3, 2, 12, segs({2, 3, 4, 5})},
        {2, 1, 4, 3, segs({2, 3, 4, 5})}, {2, 2, 4, 8, segs({2, 3, 4, 5})}, {2, 3, 4, 12, segs({2, 3, 4, 5})},
    };
    // A Thresholds of {} keeps the defaults. In the two tie cases LANs 2 and 4 sit at 50 and LANs
    // 3 and 5 at 10. With maxMoves 1, only the lowest-numbered pair gets a move. With 3, the first
    // simulated move leaves LANs 2 and 3 at 30, as in the trace, so LANs 4 and 5 become the
    // extremes for the second move.
    const std::vector<Case> cases = {
        {"worked example: 8 of 3, 8, 12 fits under (23 - 2) / 2", {}, kExampleSegs, kExamplePorts,
         {"1.02->3"}, "Source port must be > 2.000000 and < 10.500000"},
        {"a port whose mask lacks the destination is never chosen", {}, kExampleSegs,
         with(kExamplePorts, 1, 2, segs({2})), {"1.01->3"}},
        {"equal utilisations: the lowest-numbered LANs, one move", {35, 20, 15, 2, 1},
         {{2, 50}, {4, 50}, {3, 10}, {5, 10}}, tied, {"1.02->3"}},
        {"equal utilisations: the simulated move makes the others next", {},
         {{2, 50}, {4, 50}, {3, 10}, {5, 10}}, tied, {"1.02->3", "2.02->5"}},
        {"equal port loads: the port entered first (lower slot)", {}, kExampleSegs,
         {{2, 1, 2, 8, segs({2, 3})}, {1, 5, 2, 8, segs({2, 3})}, {1, 1, 2, 3, segs({2, 3})},
          {3, 1, 3, 1, segs({2, 3})}, {3, 2, 3, 1, segs({2, 3})}},
         {"1.05->3"}},
        {"a LAN with one port is never a source", {}, {{2, 80}, {4, 50}, {3, 10}},
         {{1, 1, 2, 10, segs({2, 3, 4})}, {2, 1, 4, 3, segs({2, 3, 4})}, {2, 2, 4, 8, segs({2, 3, 4})},
          {2, 3, 4, 12, segs({2, 3, 4})}, {3, 1, 3, 1, segs({2, 3, 4})}, {3, 2, 3, 1, segs({2, 3, 4})}},
         {"2.02->3"}},
        {"only one port carries load: the LAN is excluded", {}, kExampleSegs,
         {{1, 1, 2, 0, segs({2, 3})}, {1, 2, 2, 8, segs({2, 3})}, {2, 1, 3, 1, segs({2, 3})}},
         {}, "No srcPort - excluded LAN 2."},
        {"two ports above portHighLoad: second search with ceiling 100", {}, {{2, 90}, {3, 10}},
         {{1, 1, 2, 20, segs({2, 3})}, {1, 2, 2, 30, segs({2, 3})}},
         {"1.01->3"}, "No ideal src port.  Looking for a red to move."},
        {"one port above portHighLoad: no second search", {}, {{2, 90}, {3, 10}},
         {{1, 1, 2, 20, segs({2, 3})}, {1, 2, 2, 1.5f, segs({2, 3})}},
         {}, "No srcPort - excluded LAN 2."},
        {"no LAN at or above lanHighUtil", {}, {{2, 34.9f}, {3, 10}}, kExamplePorts, {}},
        {"no LAN at or below lanLowUtil", {}, {{2, 50}, {3, 20.1f}}, kExamplePorts, {}},
        {"stale entry: a port moved in is not moved on", {35, 30, 15, 2, 3}, kStaleSegs, kStalePorts,
         {"1.01->3", "1.03->2"}, "No source port - not enough loaded ports."},
        {"stale entry, maxMoves 1", {35, 30, 15, 2, 1}, kStaleSegs, kStalePorts, {"1.01->3"}},
    };
    // Each case gets its own LogCapture and Hub, so the lines read back belong to that case's run
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture cap;
        Hub hub(c.t, c.segs, c.ports);
        EXPECT_EQ(hub.run(), c.moves);
        const auto lines = cap.take();
        if (c.mustLog) {
            EXPECT_TRUE(logged(lines, c.mustLog)) << c.mustLog;
        }
        // Checked both ways: the no-moves line must appear when no move is expected and must be
        // absent otherwise.
        EXPECT_EQ(logged(lines, "    No recommended moves!"), c.moves.empty());
    }
}

TEST(RecommendMoves, WorkedExampleTrace) {
    LogCapture cap;
    Hub hub({}, kExampleSegs, kExamplePorts);
    // The counters are process-wide and persist between tests, so whether this run dumps them
    // depends on how many runs came before. The count is read before the run because the dump is
    // due when the count before the run is a multiple of 10.
    const bool dumpsCounters = lb_counters().invocations % 10 == 0;
    hub.run();
    std::vector<std::string> lines = cap.take();
    // The second dump shows the simulated state: 1.02, with load 8, has left LAN 2 (now at load
    // 15) and is listed last under LAN 3 (now at load 10).
    const std::vector<std::string> expected = {
        "1 Entered recommendMoves.",
        "1 lanHighUtil: 35.00.",
        "1 lanLowUtil: 20.00.",
        "1 portHighLoad: 15.00.",
        "1 portLowLoad 2.00.",
        "1 maxMoves 3",
        "1 Entered processInput",
        "1 Exited processInput",
        "1 Dump of LAN and PORT structures.",
        "2 =================  LAN  =================",
        "2 LAN 2, 3 ports, 50.00 util, 23.00 load",
        "2   Port 1.01, Load 3.00000",
        "2   Port 1.02, Load 8.00000",
        "2   Port 1.03, Load 12.00000",
        "2 ",
        "2 LAN 3, 2 ports, 10.00 util, 2.00 load",
        "2   Port 2.01, Load 1.00000",
        "2   Port 2.02, Load 1.00000",
        "2 ",
        "2 ===============  End LAN  ===============",
        "1 Entered loadBalanceAlgorithm.",
        "2 Sanity checks",
        "2 Most over utilized LAN is 2",
        "2 Most under utilized LAN is 3",
        "2 Source port must be > 2.000000 and < 10.500000",
        "2 Found srcPort 1.02 with a load of 8.000000.",
        "2 Entered makeSimulatedMove.",
        "3 Dump of LAN and PORT structures.",
        "4 =================  LAN  =================",
        "4 LAN 2, 2 ports, 30.00 util, 15.00 load",
        "4   Port 1.01, Load 3.00000",
        "4   Port 1.03, Load 12.00000",
        "4 ",
        "4 LAN 3, 3 ports, 30.00 util, 10.00 load",
        "4   Port 2.01, Load 1.00000",
        "4   Port 2.02, Load 1.00000",
        "4   Port 1.02, Load 8.00000",
        "4 ",
        "4 ===============  End LAN  ===============",
        "2 Exited makeSimulatedMove.",
        "1 Exited loadBalanceAlgorithm.",
        "1 Entered processOutput",
        "2 Recommended move:",
        "2    Move 1.02 with load of 8.00 from LAN 2 --> LAN 3",
        "1 Exited processOutput",
    };
    // The expected lines form a prefix of the log. At least one more line must follow: the exit
    // line checked next, with the counter dump between them when it is due.
    ASSERT_GE(lines.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    EXPECT_EQ(lines.back(), "1 Exited recommendMoves.");
    // The counter dump, when due, sits between processOutput and the exit.
    EXPECT_EQ(lines.size() > expected.size() + 1, dumpsCounters);
    // The recommendation is also left in the sample: slot 1, port 2 gets new_seg 3.
    EXPECT_EQ(hub.sample().module[1].port[2].new_seg, 3);
    // The caller's level is restored.
    EXPECT_EQ(cap.log().GetLogLevel(), 0);
}

TEST(RecommendMoves, StaleEntryNeverSendsAPortWhereItsModuleCannotGo) {
    LogCapture cap;
    // With lanLowUtil 30 and maxMoves 3, the first two moves are expected; the third search then
    // finds no source on LAN 2 and then none on LAN 3.
    Hub hub({35, 30, 15, 2, 3}, kStaleSegs, kStalePorts);
    hub.run();
    const auto lines = cap.take();
    EXPECT_TRUE(logged(lines, "   Move 1.01 with load of 14.00 from LAN 2 --> LAN 3"));
    EXPECT_TRUE(logged(lines, "   Move 1.03 with load of 10.00 from LAN 4 --> LAN 2"));
    // After those two moves LAN 2 and then LAN 3 have nothing left to give.
    EXPECT_TRUE(logged(lines, "No srcPort - excluded LAN 2."));
    EXPECT_TRUE(logged(lines, "No srcPort - excluded LAN 3."));
    // Every recommendation is reachable by its module.
    for (int s = 1; s <= MAX_SLOTS; ++s)
        for (int p = 1; p <= MAX_PORTS; ++p)
            if (int n = hub.sample().module[s].port[p].new_seg) {
                SCOPED_TRACE(std::to_string(s) + "." + std::to_string(p));
                // The destination's bit must be set in that port's own connectivity mask.
                EXPECT_TRUE(hub.session().module[s].port[p].connectivity_mask & seg_bit(n));
            }
}

TEST(RecommendMoves, FullLanIsNeverADestination) {
    // Seven slots fill LAN 3 (utilisation 5); slot 8 offers ports on LAN 2;
    // LAN 4 at 15 is the next best destination.
    for (const int onLan3 : {223, 224}) {
        SCOPED_TRACE(onLan3);
        LogCapture cap;
        Hub hub({}, {{2, 50}, {3, 5}, {4, 15}}, {});
        // i / 32 and i % 32 fill ports 1 to 32 of slots 1 upwards. 223 ports end at 7.31, while
        // 224 fill slots 1 to 7 completely; either way slot 8 is left free for the source ports.
        for (int i = 0; i < onLan3; ++i)
            hub.port(1 + i / 32, 1 + i % 32, 3, 0.01f, segs({2, 3, 4}));
        hub.port(8, 1, 2, 3, segs({2, 3, 4}));
        hub.port(8, 2, 2, 8, segs({2, 3, 4}));
        hub.port(8, 3, 2, 12, segs({2, 3, 4}));
        // With 223 ports, LAN 3 still takes the 8 from port 8.02; with 224, the move goes to LAN 4
        // instead.
        EXPECT_EQ(hub.run(), std::vector<std::string>{onLan3 == 224 ? "8.02->4" : "8.02->3"});
    }
}

TEST(RecommendMoves, DamagedConfigurationsAreContained) {
    // Eight participating slots (a damaged file) would put 256 ports on one LAN.
    {
        LogCapture cap;
        Hub hub({}, {{2, 50}, {3, 5}}, {});
        // Every port of every slot goes on LAN 3 with load 0.5. LAN 2 has no ports, so there is
        // nothing to move and the run must give no recommendations.
        for (int s = 1; s <= MAX_SLOTS; ++s)
            for (int p = 1; p <= MAX_PORTS; ++p)
                hub.port(s, p, 3, 0.5f, segs({2, 3}));
        EXPECT_TRUE(hub.run().empty());
        const auto lines = cap.take();
        // The overflow is reported exactly once, naming the first left-out port, 8.01.
        EXPECT_EQ(count_of(lines, "2 LAN 3 holds 224 ports; port 8.01 and later ones left out."), 1);
    }
    // A curr_seg past the last segment counts as no segment, told once.
    {
        LogCapture cap;
        auto ports = kExamplePorts;
        // Port 1.02 claims segment 40 and a new port 1.04 claims 255; both lie past the last
        // segment, yet only the first is reported.
        ports[1].seg = 40;
        ports.push_back({1, 4, 255, 5, segs({2, 3})});
        Hub hub({}, kExampleSegs, ports);
        // LAN 2 keeps only 1.01 (3) and 1.03 (12); 12 is above (15 - 2) / 2.
        EXPECT_EQ(hub.run(), std::vector<std::string>{"1.01->3"});
        const auto lines = cap.take();
        EXPECT_EQ(count_of(lines, "2 Port 1.02 is on segment 40, which does not exist; taken as on no segment."), 1);
        int told = 0;
        for (const auto& l : lines)
            told += l.find("which does not exist") != std::string::npos;
        // Counts every report of a missing segment, whichever port it names: there must be one in
        // all.
        EXPECT_EQ(told, 1);
    }
}

TEST(RecommendMoves, SettingsOutOfRangeGiveNoMoves) {
    struct Row {
        const char* name;
        Thresholds t;
    };
    // A quiet NaN, which compares false with every number.
    const float nan = std::nanf("");
    // Each row breaks one setting and keeps the rest at the defaults. maxMoves values of 1, 3 and
    // 10 work in other tests, while 0, 11 and 255 are refused here.
    const Row rows[] = {
        {"maxMoves 0", {35, 20, 15, 2, 0}},
        {"maxMoves 11", {35, 20, 15, 2, 11}},
        {"maxMoves 255", {35, 20, 15, 2, 255}},
        {"lanHighUtil 0", {0, 20, 15, 2, 3}},
        {"lanLowUtil NaN", {35, nan, 15, 2, 3}},
        {"portHighLoad above 100", {35, 20, 101, 2, 3}},
        {"portLowLoad 0", {35, 20, 15, 0, 3}},
        {"portLowLoad equal to portHighLoad", {35, 20, 15, 15, 3}},
        {"portLowLoad above portHighLoad", {35, 20, 15, 16, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture cap;
        Hub hub(r.t, kExampleSegs, kExamplePorts);
        EXPECT_TRUE(hub.run().empty());
        const auto lines = cap.take();
        int told = 0;
        for (const auto& l : lines)
            told += l.rfind("2 Settings out of range, no moves: ", 0) == 0;
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(logged(lines, "    No recommended moves!"));
        // The run must stop before it chooses any LAN.
        EXPECT_FALSE(logged(lines, "Most over utilized LAN is 2"));
    }
    LogCapture cap;
    Hub hub({35, 20, 15, 2, 0}, kExampleSegs, kExamplePorts);
    hub.run();
    // The refusal names all five settings, with the floats printed to two decimals.
    EXPECT_TRUE(logged(cap.take(),
                       "Settings out of range, no moves: lanHighUtil 35.00, lanLowUtil 20.00, "
                       "portHighLoad 15.00, portLowLoad 2.00, maxMoves 0."));
}

TEST(RecommendMoves, TenMovesFillTheResultsWithoutOverrun) {
    // Twenty-four ports of load 1 on a crowded LAN, eleven empty LANs below:
    // enough for eleven moves, so the run stops at the limit of ten.
    Thresholds t{35, 90, 15, 0.5f, 10};
    LogCapture cap;
    Hub hub(t);
    hub.seg(2, 100);
    for (int n = 3; n <= 13; ++n)
        hub.seg(n, 0);
    for (int p = 1; p <= 24; ++p)
        hub.port(1, p, 2, 1, 0xFFFFFFFFu);
    const auto moves = hub.run();
    // Exactly ten recommendations, matched by ten "Move" lines in the log, each counted by its
    // prefix.
    EXPECT_EQ(moves.size(), 10u);
    int told = 0;
    for (const auto& l : cap.take())
        told += l.rfind("2    Move ", 0) == 0;
    EXPECT_EQ(told, 10);
}

TEST(Counters, DumpedEveryTenthRunAndCountingMoves) {
    LogCapture cap;
    // Taken as a snapshot because the counters accumulate across every run in the process.
    const Lb_Counters before = lb_counters();
    std::vector<int> dumpedAt;
    for (int run = 0; run < 21; ++run) {
        const uint16_t runsBefore = lb_counters().invocations;
        Hub hub({}, kExampleSegs, kExamplePorts);
        hub.run();
        const auto lines = cap.take();
        const bool dumped = count_of(lines, "1 Dump of recommendations") == 1;
        // A dump is expected exactly when the invocation count before the run is a multiple of 10.
        EXPECT_EQ(dumped, runsBefore % 10 == 0) << "run " << run;
        if (!dumped)
            continue;
        dumpedAt.push_back(run);
        // Ports 1-8 of slot 1 on the first line under "Module 1:", then LAN lines.
        const Lb_Counters& c = lb_counters();
        const auto* p1 = c.portMoveCounters[1];
        char ports[96];
        std::snprintf(ports, sizeof ports, "2 %d %d %d %d %d %d %d %d", p1[1], p1[2], p1[3], p1[4],
                      p1[5], p1[6], p1[7], p1[8]);
        char lan2[96];
        std::snprintf(lan2, sizeof lan2, "2 LAN 2 - source port:  %d, dest port: %d",
                      c.lanMoveCounters[2][0], c.lanMoveCounters[2][1]);
        auto at = std::find(lines.begin(), lines.end(), "1 Dump of recommendations");
        // Offsets: at[1] is an empty level-1 line, and forty module lines follow from at[2] (eight
        // modules of five lines each). LAN lines therefore start at at[42], LAN 2's line is
        // at[43], and the exit line at at[49] leaves seven LAN lines.
        ASSERT_GE(lines.end() - at, 2 + 8 * 5 + 7 + 1);
        EXPECT_EQ(at[1], "1 ");
        EXPECT_EQ(at[2], "2 Module 1:");
        EXPECT_EQ(at[3], ports);
        EXPECT_EQ(at[2 + 8 * 5 + 1], lan2);
        EXPECT_EQ(at[2 + 8 * 5 + 7], "1 Exited recommendMoves.");
    }
    ASSERT_GE(dumpedAt.size(), 2u);
    EXPECT_EQ(dumpedAt[1] - dumpedAt[0], 10);

    const Lb_Counters& after = lb_counters();
    // invocations is 16 bits wide; the uint16_t cast keeps the difference right even if the count
    // wraps during the loop.
    EXPECT_EQ(uint16_t(after.invocations - before.invocations), 21);
    // Each run moves 1.02 from LAN 2 to LAN 3. So port 1.02's count, LAN 2's source count and LAN
    // 3's destination count each rise by 21, while LAN 3 is never a source.
    EXPECT_EQ(after.portMoveCounters[1][2] - before.portMoveCounters[1][2], 21);
    EXPECT_EQ(after.lanMoveCounters[2][0] - before.lanMoveCounters[2][0], 21);
    EXPECT_EQ(after.lanMoveCounters[3][1] - before.lanMoveCounters[3][1], 21);
    EXPECT_EQ(after.lanMoveCounters[3][0], before.lanMoveCounters[3][0]);
}

}  // namespace
