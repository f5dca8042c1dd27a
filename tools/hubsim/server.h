// The agent loop: one UDP socket per loopback address served, the control
// socket, all on one thread (epoll), and orderly shutdown on SIGINT and
// SIGTERM with what the run cost.
#pragma once

#include "sim.h"

#include <cstdint>
#include <string>

namespace hubsim {

struct Server_Options {
    uint32_t address = 0x7F000001;
    uint16_t port = 161;              // 0: the system picks one, reported on stdout
    int control_port = -1;            // -1: no control socket; 0: the system picks one
    uint32_t alt_address = 0x7F0000FE; // source of answers under the other-address fault
    bool verbose = false;
    std::string record;               // file that receives every request datagram ("": none)
    uint64_t resident_before = 0;     // resident octets before the chassis were made
};

// Resident memory of this process now, in octets (0 if unknown).
uint64_t resident_bytes();

// SIGINT and SIGTERM end run_server after the request in hand.
void install_stop_handlers();

// Raises the open-file limit if the addresses need it, binds every agent
// address, prints "ready port=P control=C" on stdout (a fleet adds
// "chassis=N from=A to=B") and serves until shutdown; then prints memory per
// chassis and CPU per request on stderr. Returns the process exit status.
int run_server(Sim& sim, const Server_Options& opt);

} // namespace hubsim
