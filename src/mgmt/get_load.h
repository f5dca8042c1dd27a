// Load retrieval: which segment every port is on, and the traffic counters
// of every participating module and measuring switch port turned into
// percent loads. get_load_data itself is declared in hub_ops.h.
//
// Received data: every segment, slot, port, internal LAN and chassis port
// number of an answer is checked before it indexes anything; rows that do
// not fit are logged and skipped.
#pragma once
#include <cstdint>

#include "mgmt/hub_ops.h"
#include "model/records.h"

// Reads the chassis connection table: each connected port's curr_seg and
// conn_tbl_ix, first_unused_conn_ix, and the internal LANs' segments with
// the port-switching connectivity masks. An internal LAN found on another
// segment than recorded ends the worker with code 13.
void get_chas_conn_tbl(Session_Data* p_sess, Load_Data* p_load);
// The participating port whose chassis port index is `port_tbl_ix` (highest
// slot, lowest port first); false, outputs 0, when there is none.
bool found_bp_port(Session_Data* p_sess, unsigned char port_tbl_ix, unsigned char* slot, unsigned char* port);
// The same for the internal LANs of working port-switching modules.
bool found_int_lan_bp_port(Session_Data* p_sess, unsigned char port_tbl_ix, unsigned char* slot,
                           unsigned char* int_lan);
// The port assignments of the port-switching module in `slot`.
void get_pcom_assign_tbl(Session_Data* p_sess, Load_Data* p_load, unsigned char slot);

// Counter readers, one per module family. With calc 0 they only record the
// counters; with calc 1 they also compute the loads into the sample, and
// note each interval and any agent restart (its sysUpTime went back: the
// affected loads are 0 and the new counters are kept as the base of the
// next reading) in `reading`.
void get_MUX_port_loads(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char calc,
                        Load_Reading* reading);
void get_TMM_port_loads(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char calc,
                        Load_Reading* reading);
void get_FP_port_loads(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char calc,
                       Load_Reading* reading);
void get_seg_loads(Session_Data* p_sess, Load_Data* p_load, unsigned char slot, unsigned char calc,
                   Load_Reading* reading);
