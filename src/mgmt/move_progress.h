// What became of each move of one perform_moves run. The worker fills it as
// it goes, so that an owner reading it after an early end (exit_snmp) knows
// which moves were made, which one was under way and how far it got, and
// which were never begun.
//
// Threads: written by the move worker only; its owner reads it once the
// worker has ended.
#pragma once
#include <cstdint>

#include "model/records.h"

// How far one move got, in the order of its protocol.
enum Move_Stage : uint8_t {
    MOVE_PENDING = 0,    // not begun
    MOVE_CHECKING = 1,   // counters and current row checked: nothing changed on the hub yet
    MOVE_CREATING = 2,   // create request sent: a new row may exist, under creation
    MOVE_SWITCHING = 3,  // switch request sent: the port may be on either row
    MOVE_SWITCHED = 4,   // switch answered (or read back): the port is on the new row
    MOVE_DONE = 5,       // the protocol completed
};

struct Move_Entry {
    uint8_t slot;
    uint8_t port;
    uint8_t from_seg;  // the segment the port was on
    uint8_t to_seg;    // the segment it was to go to
    uint8_t stage;     // Move_Stage
    uint8_t old_row;   // its current connection or assignment row
    uint8_t new_row;   // the row the move creates
    // After a failure, the segment the hub shows the port on once read
    // back (resync_after_failed_moves); 0 when unknown.
    uint8_t hub_seg;
    // A set of the move went unanswered (or its retry was refused) and
    // reading the rows back showed it had taken effect.
    uint8_t read_back;
};

constexpr int MOVE_PROGRESS_MAX = MAX_SLOTS * MAX_PORTS;

struct Move_Progress {
    uint16_t count;     // entries listed, in the order they are carried out
    uint8_t resynced;   // the session was brought back in line with the hub after a failure
    uint8_t pad1;
    Move_Entry move[MOVE_PROGRESS_MAX];
};

// The entry of the move under way (the first not done and not pending), or
// null.
inline Move_Entry* move_in_flight(Move_Progress* p) {
    for (int i = 0; i < p->count; ++i)
        if (p->move[i].stage != MOVE_PENDING && p->move[i].stage != MOVE_DONE) return &p->move[i];
    return nullptr;
}
