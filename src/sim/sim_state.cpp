/*
 * Holds the simulation's process-wide tables behind one mutex, together with the helpers every
 * simulated operation uses. These cover name lookups, the table lock, a seeded pseudo-random
 * generator, address and community tests, and each step's abort check and exchange report.
 * Functions named _locked expect the caller to hold lock_tables(); rand_load and sim_reset_tables
 * take the lock themselves. initial_tables gives the same state both at program start and on
 * reset.
 */
#include "sim/sim_state.h"

#include <cstring>
#include <thread>

#include "sim/AgentData.h"
#include "worker/exit_snmp.h"
#include "worker/report.h"

namespace sim {

namespace {

const char* const seg_names[MAX_SEGS + 1] = {
    "NOT USED",   "Segment 1",  "Segment 2",  "Segment 3",  "Segment 4",  "Segment 5",
    "Segment 6",  "Segment 7",  "Segment 8",  "Segment 9",  "Segment 10", "Segment 11",
    "Segment 12", "Segment 13", "Segment 14", "Segment 15", "Segment 16", "Segment 17",
    "Segment 18", "Segment 19", "Segment 20", "Segment 21", "Segment 22", "Segment 23",
    "Segment 24", "Segment 25", "Segment 26", "Segment 27", "Segment 28", "Segment 29",
    "Segment 30", "Segment 31", "Segment 32",
};

const char* const port_names[MAX_PORTS + 1] = {
    "NOT USED",    "Alice",       "Bruno",       "File Server", "Carla",
    "Dmitri",      "Print Server", "Elena",      "Farid",       "Mail Server",
    "Greta",       "Hiroshi",     "Web Server",  "Ingrid",      "Jonas",
    "Katya",       "Lars",        "Mina",        "Nils",        "Odile",
    "Pavel",       "Quentin",     "Rosa",        "Sven",        "Tamsin",
    "Captain Nemo", "Ahab",       "Gulliver",    "Ophelia",     "Quixote",
    "Sancho",      "Ishmael",     "Crusoe",
};

constexpr double saw_initial_load[MAX_PORTS + 1] = {
    0,  // unused
    0,  12, 27, 34, 41, 53, 64, 72, 81, 93, 4,  17, 28, 36, 44, 56,
    67, 74, 87, 91, 2,  11, 23, 37, 41, 58, 67, 71, 89, 92, 6,  18,
};

constexpr int saw_initial_port_seg[MAX_PORTS + 1] = {
    0,  // unused
    0, 5, 7, 2, 9, 10, 3, 6, 4, 11, 8, 12, 3, 4, 1, 7,
    2, 12, 6, 9, 11, 5, 8, 10, 5, 7, 9, 4, 1, 2, 12, 0,
};

// One loop fills the segment and the port tables.
static_assert(MAX_SEGS == MAX_PORTS);

constexpr Tables initial_tables() {
    Tables t{};
    for (int i = 0; i <= MAX_PORTS; ++i) {
        // The segment and port sawtooth tables start from the same values, and the static_assert
        // above lets one index cover both.
        t.saw_seg_load[i] = saw_initial_load[i];
        t.saw_port_load[i] = saw_initial_load[i];
        t.saw_port_seg[i] = saw_initial_port_seg[i];
    }
    t.sample_1 = 0;
    t.rand_next = 1;  // the sequence of a generator nobody has seeded
    return t;
}

std::mutex the_lock;
// Constant-initialised: ready before any static constructor could read it.
constinit Tables the_tables = initial_tables();

}  // namespace

const uint8_t sample_initial_conn[MAX_PORTS + 1] = {
    0,  // unused
    5, 4, 2, 3, 2, 5, 2, 3, 5, 5, 2, 4, 1, 6, 3, 3,
    6, 6, 4, 6, 2, 1, 4, 5, 3, 6, 4, 3, 6, 5, 2, 4,
};

// Returns a unique_lock, so a caller holds the mutex until its local goes out of scope, across a
// whole operation.
std::unique_lock<std::mutex> lock_tables() { return std::unique_lock<std::mutex>(the_lock); }

Tables& tables() { return the_tables; }

void reset_tables_locked() { the_tables = initial_tables(); }

// An out-of-range number reads as entry 0, "NOT USED", so a stray connection is logged under that
// name instead of indexing past the table.
const char* seg_name(int n) { return seg_names[n >= 0 && n <= MAX_SEGS ? n : 0]; }

const char* port_name(int p) { return port_names[p >= 0 && p <= MAX_PORTS ? p : 0]; }

// The classic portable generator: 15-bit values, the range the load formula
// is made for, whatever the C library's RAND_MAX. Our own state also keeps
// concurrent sessions off the C library's unguarded one.
int rand_locked() {
    the_tables.rand_next = the_tables.rand_next * 1103515245u + 12345u;
    // Takes 15 bits from above the low 16 bits of the state, giving values 0..32767.
    return int((the_tables.rand_next / 65536u) % 32768u);
}

void srand_locked(uint32_t seed) { the_tables.rand_next = seed; }

float rand_load_locked(float min, float max) {
    float r = float(rand_locked());
    // Maps 0..32767 onto [min, max]. For example, rand_load_locked(18, 25) with r = 16384 gives
    // about 21.5.
    return r / 32767.0f * (max - min) + min;
}

bool address_is(const Session_Data* p_sess, const char* ip_addr) {
    // strncmp is bounded by the field size, so an unterminated field is not read past its end.
    return std::strncmp(p_sess->agent.ip_addr, ip_addr, sizeof p_sess->agent.ip_addr) == 0;
}

bool is_sample_hub(const Session_Data* p_sess) {
    return address_is(p_sess, "1.1.1.1") || address_is(p_sess, "1.1.1.2");
}

bool community_is(const Session_Data* p_sess, const char* comm_str) {
    return std::strncmp(p_sess->agent.comm_str, comm_str, sizeof p_sess->agent.comm_str) == 0;
}

void step(const Session_Data* p_sess) {
    // An abort request ends the calling worker through exit_snmp(1), so each loop that calls step
    // stops there with what it has written.
    if (abort_requested(p_sess)) exit_snmp(1);
}

void exchange() {
    report_snmp_send(0);
    std::this_thread::yield();
    report_snmp_recv(0);
}

int port_count(const Hub_Module& module) {
    // Caps the count at MAX_PORTS, so loops bounded by it stay inside the port arrays.
    return module.num_ports <= MAX_PORTS ? module.num_ports : MAX_PORTS;
}

}  // namespace sim

bool is_simulated_agent(const Session_Data* p_sess) {
    return p_sess->agent.ip_addr[0] == '1' && p_sess->agent.ip_addr[1] == '.';
}

float rand_load(float min, float max) {
    auto lock = sim::lock_tables();
    return sim::rand_load_locked(min, max);
}

void sim_reset_tables() {
    auto lock = sim::lock_tables();
    sim::reset_tables_locked();
}
