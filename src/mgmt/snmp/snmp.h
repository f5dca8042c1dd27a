// The SNMP exchange and the request layer.
//
// Exchange (exchange.cpp): one Snmp_State per agent; a request is numbered,
// sent, waited for in steps of at most 10 ms up to the agent's timeout, sent
// again up to its retry count, and its response's header checked. An abort
// request ends the wait at its next step (honour_abort_request). Every
// failure writes one log line and ends the calling worker through exit_snmp
// (codes in snmp_codes.h); nothing is returned.
//
// Requests (requests.cpp): snmp_get, snmp_get_next, snmp_set and
// snmp_get_table take a format string that describes the variable bindings
// (see format below) and store the converted, range-checked values into the
// caller's variables.
//
// Dumps (dump.cpp): the structured message dump written for every message
// sent and received, when the current log records the level.
//
// Threads: a state is used by one worker at a time; everything a message
// holds comes from the calling worker's arena (thread_alloc.h). The
// noSuchName escape is held per thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "mgmt/snmp/dg.h"
#include "model/display.h"
#include "model/records.h"

// ---- Exchange ----------------------------------------------------------

// Zeroes the whole state, opens its socket and copies address, timeout (ms)
// and retries. On a worker a failure ends the worker; on a thread that is no
// worker (the window thread) it is logged and false is returned instead.
bool snmp_open(Snmp_State* ss, const char* ip_addr, uint16_t timeout, uint8_t retries);
// Closes the socket, writes the transport's line and the summary, zeroes the
// transport part (the counters stay). Failure as for snmp_open.
bool snmp_close(Snmp_State* ss);

// Numbers the request, exchanges it and checks the response's header and
// error-status. Returns only with a response to this very request.
void send_recv_and_check_snmp_msg(Snmp_State* ss, Snmp_Msg_Struct* request, Snmp_Msg_Struct* response);
// The checks of a response against its request: type, version, community,
// then error-status (noSuchName resumes the armed caller). Spends the
// noSuchName escape, whatever the response says.
void check_snmp_response(const Snmp_Msg_Struct* request, const Snmp_Msg_Struct* response);
// The retry loop.
void send_and_recv_snmp_msg(Snmp_State* ss, Snmp_Msg_Struct* request, Snmp_Msg_Struct* response);
// Dump, encode, hex dump, send; records most_recent_tx.
void send_snmp_msg(Snmp_State* ss, Snmp_Msg_Struct* msg);
// Takes one waiting datagram, if any: records most_recent_rx, hex dump,
// decode, dump. Returns its octets, 0 when nothing was waiting.
int recv_snmp_msg(Snmp_State* ss, Snmp_Msg_Struct* msg);

// Seconds since the program started (the summary's total).
double snmp_process_seconds();

// ---- Dumps -------------------------------------------------------------

// Name of a message type / error status; a value outside the tables prints
// as its number into `buf`.
const char* message_type_name(uint32_t type, char* buf, size_t size);
const char* error_status_name(uint32_t status, char* buf, size_t size);

// The structured dump; `forward` false for a request, whose binding list is
// held in reverse. Written only when the log records the current level.
void print_snmp_msg(const Snmp_Msg_Struct* msg, bool forward);
// Value as the dump shows it ("INTEGER 5", "TIME [0001 00:00:01.23]", ...),
// cut to `size`. A value of a type no dump knows ends the worker (121).
void print_value_s(const Value_Struct* value, char* out, size_t size);
// Text when printable, text with "." for late non-printables, hex otherwise;
// cut to `size`.
void print_octet_string_s(const Octet_String_Struct* os, char* out, size_t size);

// ---- Messages ----------------------------------------------------------

// A new message from the worker's arena: version 0, the community copied,
// the type, request-id, error-status and error-index 0, no bindings.
Snmp_Msg_Struct* new_snmp_msg(const char* community, Message_Type type);
void init_snmp_msg(Snmp_Msg_Struct* msg, const char* community, Message_Type type);
// A binding with a NULL value at the head of the list, named `name` plus
// `inst` as one more term when has_inst.
void add_name_to_snmp_msg(Snmp_Msg_Struct* msg, const char* name, bool has_inst, uint16_t inst);
void add_oid_to_snmp_msg(Snmp_Msg_Struct* msg, const Oid* name);
// Sets the value of the binding at the head of the list: 'N' an INTEGER,
// 'D' an OCTET STRING of the text's length.
void add_value_to_snmp_msg(Snmp_Msg_Struct* msg, char letter, uint32_t number, const char* text);
// Releases what the message holds (community, bindings, strings, names), and
// the message itself for free_snmp_msg. Null is ignored.
void clear_snmp_msg(Snmp_Msg_Struct* msg);
void free_snmp_msg(Snmp_Msg_Struct* msg);

// ---- Requests ----------------------------------------------------------
//
// Format: "@R" takes an unsigned 16-bit instance appended to every following
// name; "@W" (get-next and walks) takes a uint16_t* that receives each row's
// instance. A variable is "%", an optional width (1, 2, 4 or e = 4, an
// enumeration) and a letter, and takes the MIB name (or dotted identifier)
// then its destinations:
//   N C G T I   one pointer to an unsigned integer of the width
//               (INTEGER, Counter, Gauge, TimeTicks, IpAddress)
//   D S         char* buffer, unsigned size, uint32_t* length (OCTET STRING;
//               D adds a zero octet)
//   O           char* buffer, unsigned size, uint32_t* length (dotted text)
// In a set, N takes an unsigned 32-bit value and D a text instead.
//
// Misuse of the format (unknown directive, bad width, a letter the request
// does not allow, a name longer than 60 characters or a community longer
// than 32, per_pdu outside 1..39) is a bug: one log line, process exit 1.

void snmp_get(const char* comment, Snmp_State* ss, const char* community, const char* format, ...);
void snmp_get_next(const char* comment, Snmp_State* ss, const char* community, const char* format, ...);
void snmp_set(const char* comment, Snmp_State* ss, const char* community, const char* format, ...);
// Walks the named columns by get-next requests of per_pdu rows each; the row
// with instance k goes to element k (1..entries) of the caller's array of
// entries + 1 elements of entry_size octets, into which the destinations
// point (element 0).
void snmp_get_table(const char* comment, Snmp_State* ss, const char* community, uint16_t entries,
                    uint32_t entry_size, uint8_t per_pdu, const char* format, ...);

// The one-shot noSuchName escape. Runs `request` with the escape armed for
// the calling thread's next response: when that response says noSuchName,
// the call in progress is abandoned, the log level is put back where it was
// and false is returned; otherwise `request` runs on and true is returned.
// Only the first response is covered: the escape is disarmed as soon as it
// has been handled, whatever its status, and when `request` ends any way.
// The checking and storing half of a request, on a response already
// received and checked: per_pdu rows of `format` for a get or get-next
// (`walk`: every name carries the walk's instance *p_inst, which the last
// row's instance replaces). Returns NO_MORE when a get-next left a column.
// The arguments are those of the request's format.
Error_Status snmp_parse_get_resp(const Snmp_Msg_Struct* rx, Message_Type type, bool walk, uint16_t* p_inst,
                                 uint8_t per_pdu, uint16_t entries, uint32_t entry_size, const char* format, ...);

bool snmp_escape_no_such_name(const std::function<void()>& request);
// True while the calling thread's escape is armed.
bool snmp_no_such_name_armed();

// The escape for a request whose first answer may have been lost. Runs
// `request` (one request) with the escape armed: when its response carries
// an error status and answered a retransmission (the first try timed out),
// the call is abandoned after one log line, the log level is put back and
// the error status is returned. The agent may then have carried out the
// first transmission and refused the second, so the caller reads back what
// the request meant to change. 0 when `request` ran on; an error answer to
// a first transmission ends the worker as always (120).
// When no try is answered at all, the call is abandoned the same way and
// SNMP_RETRY_NO_ANSWER is returned: the agent may have carried out the
// request and every answer been lost. A caller whose read-back finds
// nothing done ends as the time-out would have (snmp_fail_no_response).
uint32_t snmp_escape_refused_retry(const std::function<void()>& request);
constexpr uint32_t SNMP_RETRY_NO_ANSWER = 0x100;  // above every error status
// Ends the worker as a request that no try got an answer to: the log line,
// the operator's text, SNMP_EXIT_NO_RESPONSE.
[[noreturn]] void snmp_fail_no_response(const Snmp_State* ss);

// ---- Tool requests -----------------------------------------------------

// One request naming `count` identifiers (get, get-next) or carrying the
// given bindings (set: `values` gives each binding's value, INTEGER or
// OCTET STRING): the response, checked as every exchange is, from the
// worker's arena (free_snmp_msg). For front ends that print whatever the
// agent returns; the management code uses the format calls.
Snmp_Msg_Struct* snmp_request(const char* comment, Snmp_State* ss, const char* community, Message_Type type,
                              const Oid* names, const Value_Struct* values, int count);
