// The four hub operations over SNMP, each run on a worker thread. Every
// failure ends the worker through exit_snmp with its code; nothing is
// returned. The caller has opened the hub agent's SNMP state
// (snmp_open on agent.snmp_state) and closes it afterwards.
#pragma once
#include <cstdint>

#include "mgmt/move_progress.h"
#include "model/records.h"

// Reads the chassis configuration into the session.
void get_hub_data(Session_Data* p_sess);
// What one reading tells of its own interval, from the agents' sysUpTime
// (hundredths of a second).
constexpr uint8_t LOAD_HUB_RESTARTED = 2;
struct Load_Reading {
    // An agent's sysUpTime went back: it restarted since the previous
    // reading (LOAD_HUB_RESTARTED: the hub's own, its change counters too).
    uint8_t restarted;
    uint8_t timed;       // at least one interval was measured
    uint8_t pad1[2];
    uint32_t min_ticks;  // the shortest interval measured
};

// One traffic sample; calc 0 only records the first counter readings.
// `reading` (may be null) receives what the reading says of its interval.
void get_load_data(Session_Data* p_sess, Load_Data* p_load, unsigned char calc, Load_Reading* reading = nullptr);
// Carries out the moves named by the sample's new_seg fields, one after the
// other; `progress` (may be null) lists them and follows each one.
void perform_moves(Session_Data* p_sess, Load_Data* p_load, Move_Progress* progress = nullptr);
// After a move run that ended early with anything but a foreign change
// (codes 11 to 13) or an abort: settles the move under way (a row it left
// under creation is removed), records the change counters the hub now
// shows, and re-reads the connection and assignment rows, so that the
// session expects what the hub holds; each begun move's hub_seg says where
// its port is. Logs what it found. Ends the worker like any reading when
// the hub cannot be read.
void resync_after_failed_moves(Session_Data* p_sess, Move_Progress* progress);
