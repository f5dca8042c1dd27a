// The agent loop: UDP sockets on loopback addresses, the control socket,
// and orderly shutdown on SIGINT and SIGTERM.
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
};

// SIGINT and SIGTERM end run_server after the request in hand.
void install_stop_handlers();

// Binds every agent address, prints "ready port=P control=C" on stdout and
// serves until shutdown. Returns the process exit status.
int run_server(Sim& sim, const Server_Options& opt);

} // namespace hubsim
