// One running emulator: its clock and the chassis it serves, each with its
// hub, faults and agents. Everything here runs on the one thread of the
// agent loop.
#pragma once

#include "ber.h"
#include "faults.h"
#include "hub.h"
#include "mib.h"
#include "traffic.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace hubsim {

// One (address, community) pair the emulator answers to.
struct Agent_Entry {
    uint32_t ip = 0;
    std::string community;
    View view;
    std::string label;  // "chassis", "slot 3", "qxswitch slot 6"
};

// One emulated chassis and what belongs to it alone.
struct Chassis {
    uint32_t number = 1;  // 1 to N, as the control channel names it
    Hub hub;
    Hub_Mib mib;          // the agents' views of `hub`, shared with the other chassis until a set
    Faults faults;
    std::vector<Agent_Entry> agents;  // the chassis agent first
    uint64_t requests = 0;
    uint64_t dropped = 0;
};

// Where the chassis of a fleet answer. Chassis k (1 to count) answers at
// base + k - 1; a module agent of its own (an entity row's address in the
// scenario) at the same address with its second octet raised by the rank of
// that address among the scenario's entity addresses (1, 2, ...). Every
// address stays on loopback: fleet_plan_error says why a plan does not fit.
struct Fleet_Plan {
    uint32_t count = 1;
    uint32_t base = 0x7F010001;  // 127.1.0.1
    uint64_t seed = 1;           // traffic phases: the same seed gives the same counters
};

// Empty when `plan` fits `hub` (the loaded scenario), else the reason.
std::string fleet_plan_error(const Hub& hub, const Fleet_Plan& plan);

// The age a fleet's chassis `number` starts with: up to a day of ticks,
// drawn from the seed.
uint64_t chassis_age(uint64_t seed, uint32_t number);

struct Sim {
    // One chassis agent at `hub_ip`, module agents at the scenario's own
    // addresses, no age: the emulator as a single hub.
    Sim(Hub h, bool manual_clock, uint32_t hub_ip);
    // plan.count chassis of `h` with seeded ages; the plan must fit
    // (fleet_plan_error).
    Sim(const Hub& h, bool manual_clock, const Fleet_Plan& plan);

    Clock clock;
    std::vector<Chassis> chassis;
    bool fleet = false;          // built from a Fleet_Plan
    size_t max_response = 1472;  // larger answers become tooBig
    bool log_requests = false;   // fill Reply::log (the server's --verbose)
    bool shutdown = false;
    uint64_t requests = 0;       // every chassis together
    uint64_t dropped = 0;

    // The chassis answering at `ip`; null for an address nobody serves.
    Chassis* chassis_at(uint32_t ip);

private:
    void index_addresses();
    std::unordered_map<uint32_t, uint32_t> its_by_address;  // agent address -> position in `chassis`
};

// The addresses to bind: each chassis' own first, then its module agents'.
std::vector<uint32_t> agent_addresses(const Sim& sim);

// What to do with one received datagram.
struct Reply {
    bool send = false;
    bool from_other_address = false;
    std::vector<uint8_t> bytes;
    std::string log;  // one line for the request log, when the Sim asks for it
};

// Handles one request that arrived at local address `local_ip`. The bytes
// are untrusted; anything malformed is dropped, as an agent does.
Reply handle_datagram(Sim& sim, uint32_t local_ip, const uint8_t* data, size_t size);

// Runs one control command; the answer starts with "ok" or "error:". A
// command may start with "chassis K|ADDRESS|all" to name the chassis it
// acts on; without it, it acts on every chassis.
std::string control_command(Sim& sim, const std::string& line);

std::string ip_text(uint32_t ip);

} // namespace hubsim
