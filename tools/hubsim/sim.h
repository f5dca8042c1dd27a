// One running emulator: the hub, its clock, its faults, and the agents it
// answers as. Everything here runs on the one thread of the agent loop.
#pragma once

#include "ber.h"
#include "faults.h"
#include "hub.h"
#include "mib.h"
#include "traffic.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hubsim {

// One (address, community) pair the emulator answers to.
struct Agent_Entry {
    uint32_t ip = 0;
    std::string community;
    View view;
    std::string label;  // "chassis", "slot 3", "qxswitch slot 6"
};

struct Sim {
    Sim(Hub h, bool manual_clock, uint32_t hub_ip);

    Hub hub;
    Hub_Mib mib;  // the agents' views of `hub`, built once
    Clock clock;
    Faults faults;
    std::vector<Agent_Entry> agents;
    size_t max_response = 1472;  // larger answers become tooBig
    bool log_requests = false;   // fill Reply::log (the server's --verbose)
    bool shutdown = false;
    uint64_t requests = 0;
    uint64_t dropped = 0;
};

// The addresses to bind: the chassis agent's first, then each module agent's.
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

// Runs one control command; the answer starts with "ok" or "error:".
std::string control_command(Sim& sim, const std::string& line);

std::string ip_text(uint32_t ip);

} // namespace hubsim
