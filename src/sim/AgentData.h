// The simulated hub: stand-ins for the four hub operations, used for every
// agent whose address text begins with "1.", so that the whole management
// cycle runs without hardware. "1.1.1.1" and "1.1.1.2" show a small hub with
// random loads around one hot port (the sample hub); every other "1." address
// shows a full chassis whose loads climb in a sawtooth.
//
// Each operation takes the same records, and has the same effects on them,
// as the operation it stands for. The readings and moves run on workers: each
// step that stands for one SNMP exchange reports it (report_snmp_send(0), a
// yield, report_snmp_recv(0)); an abort_req seen at any loop step, and the
// communities "session", "load" and "move", end the worker through
// exit_snmp (codes 1 and 2), leaving what was written so far.
//
// Threads: the simulation's tables are process-wide and shared by every
// simulated session (the sawtooth keeps climbing across sessions, the sample
// hub remembers its moves). Each operation holds the tables' lock while it
// uses them, so several sessions may run at once on different workers and
// the window thread; one operation's reading is never mixed with another's.
#pragma once
#include "mgmt/move_progress.h"
#include "model/records.h"

// True when the session's agent is served by the simulation: its address
// text begins with "1." (only those two characters decide: "10.1.1.1" is a
// real agent).
bool is_simulated_agent(const Session_Data* p_sess);

// Configuration retrieval: segment names and states, slot types, states and
// port counts, port names and states. Nothing else of the session changes.
// Worker only.
void test_get_hub_data(Session_Data* p_sess);

// One load reading into `p_load` (segment and port loads, current segments).
// Worker only.
void test_get_load_data(Session_Data* p_sess, Load_Data* p_load);

// Writes recommendations into the new_seg fields of sample 1 of the
// one-based list `pps_load` (element 0 is not read), at most
// settings.moves_per_cycle of them. Makes no exchanges and never ends the
// calling thread, so the window thread may call it. A missing list or
// sample 1 recommends nothing. `num_samples` is not used.
void test_recommend_moves(Session_Data* p_sess, Load_Data** pps_load, unsigned char num_samples);

// Carries out the moves named by the new_seg fields of `p_load`; the sample
// hub shows moved ports on their new segment from the next reading on.
// `progress` (may be null) lists the moves and follows each, as for the
// real operation. Worker only.
void test_perform_moves(Session_Data* p_sess, Load_Data* p_load, Move_Progress* progress = nullptr);

// A load between min and max (inclusive), from the simulation's own
// pseudo-random sequence of values 0..32767 (seeded from the clock at each
// sample-hub reading). Any thread.
float rand_load(float min, float max);

// Puts every table back to its state at program start: the sawtooth values,
// the sample hub's connections and reading count, the random sequence.
// For tests, which need a known starting point.
void sim_reset_tables();
