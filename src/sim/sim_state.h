// The simulation's process-wide tables and the small steps every simulated
// operation is made of. Internal to the simulated hub.
#pragma once
#include <cstdint>
#include <mutex>

#include "model/records.h"

namespace sim {

// The tables that change as sessions read and move. Guarded by lock_tables():
// every access, read or write, holds the lock.
struct Tables {
    double saw_seg_load[MAX_SEGS + 1];
    double saw_port_load[MAX_PORTS + 1];
    int saw_port_seg[MAX_PORTS + 1];
    uint8_t sample_conn[MAX_SLOTS + 1][MAX_PORTS + 1];  // sample hub's current connections
    int32_t sample_1;                                   // sample-hub readings since retrieval
    uint32_t rand_next;                                  // state of the random sequence
};

std::unique_lock<std::mutex> lock_tables();
Tables& tables();  // caller holds lock_tables()
void reset_tables_locked();

// Sample hub's connection of every slot's port p at each (re)start.
extern const uint8_t sample_initial_conn[MAX_PORTS + 1];

// "Segment n" for 1..32; "NOT USED" for 0 and for any number outside the
// table, so that a segment number from a stored sample never indexes past it.
const char* seg_name(int n);
// The fixed port names; "NOT USED" outside 1..32.
const char* port_name(int p);

// The next value 0..32767 of the random sequence, and its seed; caller holds
// the lock.
int rand_locked();
void srand_locked(uint32_t seed);
float rand_load_locked(float min, float max);

// "1.1.1.1" and "1.1.1.2" are the sample hub; the address field need not be
// terminated.
bool is_sample_hub(const Session_Data* p_sess);
bool address_is(const Session_Data* p_sess, const char* ip_addr);
bool community_is(const Session_Data* p_sess, const char* comm_str);

// The start of every loop step: an abort request ends the worker (code 1).
void step(const Session_Data* p_sess);
// One simulated SNMP exchange, reported like a real one.
void exchange();

// A module's port count as a loop bound: a stored record may hold more than
// the 32 ports a module can have.
int port_count(const Hub_Module& module);

}  // namespace sim
