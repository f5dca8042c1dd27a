// Small helpers shared by the hub operations: addresses, communities, FP
// bank names, and the SNMP state and community through which a slot's
// module is reached.
//
// Threads: no shared state; every text is written into the caller's buffer,
// so two workers retrieving at once never see each other's results.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/records.h"

// Buffer size for print_ip_addr: "255.255.255.255" and its NUL.
constexpr size_t IP_ADDR_TEXT_SIZE = 16;
// Longest community the engine sends.
constexpr size_t MAX_COMMUNITY = 32;

// The hub agent's dotted address as a number, first octet in the top byte.
// 0 when the text is not four dotted decimal octets of at most 255.
uint32_t current_ip_addr(const Session_Data* p_sess);
// "%d.%d.%d.%d" of `addr` (first octet in the top byte) into `out`, which
// holds at least IP_ADDR_TEXT_SIZE characters; returns `out`.
char* print_ip_addr(uint32_t addr, char* out);

// The community that reaches the module in `slot` (1..8) through the chassis
// agent: the first 29 characters of the hub community, "-" and the slot
// digit. `slot_comm_str` holds 33 characters. A slot outside 1..8 is our own
// bug.
void make_slot_comm_str(const char* hub_comm_str, char* slot_comm_str, unsigned char slot);

// The name of an FP bank from its two ports' names: both fit, around " / ",
// in 63 characters, a short name leaving its room to the other. `out_name`
// holds 64 characters.
void build_FP_bank_name(const char* port1_name, const char* port2_name, char* out_name);

// True for a QXswitch module: it is reached through an agent of its own,
// whose SNMP state is opened only for the operation that uses it. Every other
// module's slot agent is a byte copy of the hub agent and shares its socket.
bool slot_has_own_agent(const Session_Data* p_sess, unsigned char slot);

// Opens the own agent of a QXswitch in `slot` for one operation and closes it
// again on every way out, the worker's early exit included. For any other
// module it does nothing: a byte copy of the hub agent's state is never
// opened or closed here, so the shared socket is closed once, by its owner.
class Slot_Agent_Open {
public:
    Slot_Agent_Open(Session_Data* p_sess, unsigned char slot);
    ~Slot_Agent_Open();
    Slot_Agent_Open(const Slot_Agent_Open&) = delete;
    Slot_Agent_Open& operator=(const Slot_Agent_Open&) = delete;
    // The normal way out: closes with the summary; a failing close ends the
    // worker with its code.
    void close();

private:
    Snmp_State* itsState = nullptr;  // null: nothing opened
};
