// Port moves with the verified protocol: check the counters, check the
// current row, create the new row, switch old and new in one request, wait
// until the new row reads valid, check the counters again expecting exactly
// the move's own increments. perform_moves itself is declared in hub_ops.h.
//
// A row read back that is not what was just checked or written means that
// someone else changed the hub between two steps: the move ends through
// exit_snmp with its own code (mgmt_codes.h), never the process.
//
// A set whose first transmission went unanswered and whose retransmission
// the agent refused (the first was carried out, its answer lost) is read
// back: where the hub holds what it meant to write, the protocol goes on.
//
// `entry` (may be null) follows the move's progress (move_progress.h). From
// the first set to its end a move is not stopped by an abort request; the
// request is honoured between moves.
#pragma once
#include <cstdint>

#include "mgmt/move_progress.h"
#include "model/records.h"

void move_port(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char port,
               Move_Entry* entry = nullptr);
// The first internal LAN (1..12) of the port-switching module in `slot` that
// is connected to segment `seg`; 0 when none is.
unsigned char find_ilan(Session_Data* p_sess, unsigned char slot, unsigned char seg);
// Moves the backplane connection of chassis port `port_ix` from row
// `curr_conn_ix` (segment `curr_seg`) to the new row `new_conn_ix` on
// `new_seg`, through the hub agent.
void move_bp_port(Session_Data* p_sess, unsigned char port_ix, unsigned char curr_seg, unsigned char curr_conn_ix,
                  unsigned char new_seg, unsigned char new_conn_ix, Move_Entry* entry = nullptr);
// Moves connection group `pcom_con_ix` of the port-switching module in `slot`
// from internal LAN `curr_ilan` (row `curr_assign_ix`) to `new_ilan` (new
// row `new_assign_ix`), through the slot agent.
void move_mux_port(Session_Data* p_sess, unsigned char slot, unsigned char pcom_con_ix, unsigned char curr_ilan,
                   unsigned char curr_assign_ix, unsigned char new_ilan, unsigned char new_assign_ix,
                   Move_Entry* entry = nullptr);
