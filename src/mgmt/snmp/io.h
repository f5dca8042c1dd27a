// UDP transport of the SNMP engine: one non-blocking IPv4 datagram socket per
// agent, kept in an Io_State (model/records.h), with the octet counters that
// io_close summarises in the log.
//
// Threads: an Io_State is used by one thread at a time. Every failure writes
// one line to the calling thread's current log and ends the operation
// through exit_snmp with its code (200..210, see snmp_codes.h); the *_status
// variants of io_open and io_close return the code instead, for callers that
// run on no worker and must report the failure themselves.
#pragma once
#include <cstdint>

#include "model/records.h"

// The octets one received datagram may hold (the exchange's buffer size).
constexpr uint16_t IO_MAX_DATAGRAM = 1024;

// Zeroes the state and opens a non-blocking socket; a step that fails undoes
// the steps before it, so a failed open leaves the state closed (all zero).
void io_open(Io_State* io);
uint32_t io_open_status(Io_State* io);  // 0 or the failure's code

// Sends one datagram to the agent's SNMP port (snmp_port()).
void io_send(Io_State* io, const char* ip_addr, const uint8_t* octets, uint16_t len);

// Takes one waiting datagram into `buf`: its length, or 0 when none is
// waiting. A datagram from another address than ip_addr is logged and
// dropped (0, as if none were waiting); one from the agent larger than
// `size` is detected, not cut, and ends the operation (207).
uint16_t io_receive(Io_State* io, const char* ip_addr, uint8_t* buf, uint16_t size);

// Waits until a datagram is waiting or `timeout_ms` has passed (0: just look);
// true when one is waiting. A failure of the wait itself counts as "waiting",
// so that io_receive reports the error.
bool io_wait(Io_State* io, int timeout_ms);

// Closes the socket, writes "IO: tx=%.1f, rx=%.1f Kbytes." and zeroes the state.
void io_close(Io_State* io);
uint32_t io_close_status(Io_State* io);  // 0 or the failure's code

// The agents' UDP port: VX_SNMP_PORT when it holds a port number, else the
// "snmp"/"udp" service, else 161. Read at every send, so a test may point the
// engine at its own agent.
uint16_t snmp_port();

// Adds n octets to a base-10^9 (high, low) counter pair.
void io_count_octets(uint32_t* high, uint32_t* low, uint32_t n);
