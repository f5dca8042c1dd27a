// The own agent of a QXswitch module, found in the chassis entity table.
#pragma once
#include <cstdint>

#include "model/records.h"

// Searches the hub's chasEntity rows of `slot` for an agent that is not the
// hub agent itself, is read-write and has write access. On success writes
// its address into `ip_addr` (16 characters) and its community, exactly as
// long as received, into `comm_str` (33 characters) and returns true. When
// the walk leaves the slot's rows without one, the module becomes NO_IP and
// false is returned; the outputs are then untouched. A hub without entry 1
// (noSuchName) is searched from entry 2 on.
bool get_slot_ip_comm(Session_Data* p_sess, unsigned char slot, char* ip_addr, char* comm_str);
// The same, as configuration retrieval names it.
bool get_one_slot_agent(Session_Data* p_sess, unsigned char slot, char* ip_addr, char* comm_str);
