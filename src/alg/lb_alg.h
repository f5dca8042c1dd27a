// The balancing algorithm: from one load sample, recommend up to maxMoves
// port moves from the most over-utilised participating LAN to the most
// under-utilised one, simulating each move so the next choice sees its
// effect. The only output is new_seg of the moved ports in the sample and a
// trace in the calling thread's current log.
//
// Threads: recommend_moves runs on the UI thread only; the statistics
// counters it keeps (lb_counters.h) are process-wide and unguarded.
#pragma once
#include <cstdint>

#include "alg/lb_counters.h"
#include "alg/lb_load.h"
#include "model/records.h"

// Most ports one LAN can hold: seven participating slots of 32 ports.
constexpr int LB_MAX_LAN_PORTS = 224;
// Most moves of one run; the results array has one more, zeroed, as the end mark.
constexpr int LB_MAX_MOVES = 10;
// Utilisation, in percent, that one percent of port load adds to a segment.
constexpr float LOAD_TO_UTIL_FACTOR = 2.5f;

// One port as the simulation sees it.
struct PORT {
    uint8_t included;  // 1 = may still be chosen as a source port in this run
    uint32_t conMask;  // segment bit mask the port can be connected to
    uint8_t port;
    uint8_t module;
    float load;  // percent
};

// One segment. as_port entries 1..numPorts are the ports on it; entry 0 unused.
struct LAN {
    uint8_t included;  // 1 = takes part in this run
    uint8_t numPorts;
    float util;  // utilisation, percent, adjusted by simulated moves
    float load;  // sum of its port loads, adjusted by simulated moves
    PORT as_port[LB_MAX_LAN_PORTS + 1];
};

// One recommended move; module 0 ends the list.
struct RESULTS {
    uint8_t module;
    uint8_t portIndex;  // entry in the source LAN's as_port
    uint8_t portNumber;
    uint8_t srcLan;
    uint8_t dstLan;
    float portLoad;
};

enum Limit : int32_t { Above = 1, Below = 2 };

// Balances pps_load[1] (pps_load is one-based; element 0 is never read) of
// the session and writes new_seg of each recommended port into it. The caller
// clears new_seg beforehand. num_samples is not used. Settings and sample come
// from files and the hub and are checked: bad settings give a log line and no
// recommendation, a curr_seg above 32 counts as no segment.
void recommend_moves(Session_Data* ps_session, Load_Data** pps_load, unsigned char num_samples);

// The steps of a run, for callers that drive a simulation themselves. `lans`
// is an array of 33 LAN records (LAN n = segment n), `results` of
// LB_MAX_MOVES + 1 RESULTS, both zero-filled before processInput.
void processInput(Session_Data* ps_session, Load_Data** pps_load, LAN* lans);
void loadBalanceAlgorithm(LAN* lans, RESULTS* results, float lanHighUtil, float lanLowUtil,
                          float portHighLoad, float portLowLoad, unsigned char maxMoves);
int countPorts(LAN* ps_lan, Limit aboveOrBelow, float load);
// Returns the as_port entry of LAN mostUtilized to move to leastUtilized, 0 for none.
int findSourcePort(LAN* as_lan, int mostUtilized, int leastUtilized, float portHighLoad,
                   float portLowLoad);
void makeSimulatedMove(LAN* lans, RESULTS* result);
void processOutput(Load_Data** pps_load, RESULTS* results);
// Dumps the included LANs 1..32 of the array.
void logLan(LAN* ps_lan);
