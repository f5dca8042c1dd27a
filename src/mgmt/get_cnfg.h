// Hub configuration retrieval: reads the chassis MIB through the hub agent
// (and the modules through their slot agents) into the session: which
// segments and modules exist and participate, which agent reaches each
// module, port names and states, and the chassis port, connection and
// internal-LAN numbering that load reading and moves rely on.
//
// Runs on a worker, on the worker's own copy of the session. Every answer is
// received data: a number that becomes an index is checked against its
// array, and a row that does not fit is logged and skipped. Every SNMP
// failure ends the worker through exit_snmp, the session partly filled.
#pragma once
#include <cstdint>

#include "model/records.h"

// The steps of get_hub_data (hub_ops.h), in its order.
void get_chas_seg_tbl(Session_Data* p_sess);
void get_chas_seg_st_tbl(Session_Data* p_sess);
void get_chas_slot_tbl(Session_Data* p_sess);
// The agent of every working module: a byte copy of the hub agent with the
// slot community, or for a QXswitch its own agent from the entity table
// (NO_IP when there is none). A QXswitch's state is not opened here: each
// operation opens it for its own use (Slot_Agent_Open, util.h).
void get_all_slot_agents(Session_Data* p_sess);
// Port names and states of a repeater, port-switching, FP or LAN switch
// module, through its slot agent.
void get_erptr_tbl(Session_Data* p_sess, unsigned char slot);
void get_FP_erptr_tbl(Session_Data* p_sess, unsigned char slot);
void get_mib2_if_tbl(Session_Data* p_sess, unsigned char slot);
// Each port's chassis port index, the internal LANs' backplane ports, the
// repeaters' connectivity masks and prohibit_moves.
void get_chas_port_tbl(Session_Data* p_sess);
