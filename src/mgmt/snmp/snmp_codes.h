// Worker exit codes of the transport, the exchange and the request layer.
// The codec's codes (122..148 and its malformed-response codes) live in
// exit_codes.h. Every code here is written after exactly one log line (quoted
// beside it) unless said otherwise; owners show codes above 100 as
// "Internal SNMP error #%lu - refer to log file".
#pragma once
#include <cstdint>

enum Snmp_Exit_Code : uint32_t {
    SNMP_EXIT_ABORTED = 1,        // (only the exit_snmp line) abort seen at an SNMP event
    SNMP_EXIT_NO_RESPONSE = 2,    // "ERROR: Unable to communicate with %s. Exceeded max timeouts and retrys."
    SNMP_EXIT_NO_MEMORY = 17,     // "SNMP: snmp_op: could not CALLOC p_tx_snmp_msg." / "... p_rx_snmp_msg."

    // Request layer.
    SNMP_EXIT_LEFT_OVER = 101,    // "SNMP: snmp_op: NV pairs left-over." / "SNMP: parse_set_resp: NV pairs left-over."
    SNMP_EXIT_RAN_OUT = 102,      // "SNMP: parse_get_resp: ran out of NV pairs." / parse_set_resp
    SNMP_EXIT_NAME_DIFF = 103,    // "SNMP: parse_get_resp: rx name diff." / "SNMP: parse_set_resp: rx name does not match requested name."
    SNMP_EXIT_INST_GT = 104,      // "SNMP: parse_get_resp: rx inst > entries."
    SNMP_EXIT_DIFF_INST = 105,    // "SNMP: parse_get_resp: diff instance."
    SNMP_EXIT_BAD_TYPE = 106,     // "SNMP: parse_get_resp: NVP for %%%c bad." and the other type lines
    SNMP_EXIT_GT_UINT16 = 107,    // "SNMP: parse_get_resp: rx GT UINT16."
    SNMP_EXIT_GT_UINT8 = 108,     // "SNMP: parse_get_resp: rx GT UINT8."
    SNMP_EXIT_OS_LEN = 109,       // "SNMP: parse_get_resp: rx OS len GT term's string len."
    SNMP_EXIT_NO_NUL_ROOM = 110,  // "SNMP: parse_get_resp: no room for disp str NUL."
    SNMP_EXIT_OID_LEN = 111,      // "SNMP: parse_get_resp: rx OID len GT term's string len."
    SNMP_EXIT_SET_INT = 112,      // "SNMP: parse_set_resp: integer diff than one set."
    SNMP_EXIT_SET_OS_LEN = 113,   // "SNMP: parse_set_resp: OS len diff than one set."
    SNMP_EXIT_SET_OS = 114,       // "SNMP: parse_set_resp: OS diff than one set."

    // Exchange.
    SNMP_EXIT_NOT_RESPONSE = 115,  // "SNMP: send_recv_and_check_snmp_msg: rx msg not of type RESPONSE."
    SNMP_EXIT_VERSION = 116,       // "SNMP: send_recv_and_check_snmp_msg: rx msg version != 0."
    SNMP_EXIT_COMM_LEN = 117,      // "SNMP: send_recv_and_check_snmp_msg: rx community len diff."
    SNMP_EXIT_COMM = 118,          // "SNMP: send_recv_and_check_snmp_msg: rx community diff."
    SNMP_EXIT_MSG_ERROR = 120,     // "SNMP: send_recv_and_check_snmp_msg: rx msg error: %s."
    SNMP_EXIT_DUMP_TYPE = 121,     // (none) a value of unknown type reached the dump

    // A walk whose agent answered a get-next with a row that does not lie
    // after the one asked from: without this the walk would ask for the
    // same rows for ever.
    SNMP_EXIT_WALK_STUCK = 160,    // "SNMP: parse_get_resp: agent's get-next did not advance (inst %u after %u)."

    // Transport.
    IO_EXIT_STARTUP = 200,   // "ERROR: IO: WSAStartup (%d)"
    IO_EXIT_SOCKET = 201,    // "ERROR: IO: socket (%d)"
    IO_EXIT_IOCTL = 202,     // "ERROR: IO: ioctl (%d)"
    IO_EXIT_SEND_ADDR = 203, // "ERROR: IO: io_send: not an IP addr."
    IO_EXIT_SENDTO = 204,    // "ERROR: IO: io_send: sendto (%d)"
    IO_EXIT_SHORT_SEND = 205,// "ERROR: IO: only sent %d of %d requested."
    IO_EXIT_RECV_ADDR = 206, // "ERROR: IO: io_receive: not an IP addr."
    // Also a datagram longer than the receive buffer: taking its first
    // octets would decode a message that the agent never sent. Its line
    // adds the sizes: "ERROR: IO: recvfrom (%d): rx datagram of %d octets exceeds %d."
    IO_EXIT_RECVFROM = 207,  // "ERROR: IO: recvfrom (%d)"
    // No longer raised: a datagram from another address is logged and
    // dropped (io.h). The number keeps its old meaning in old logs.
    IO_EXIT_WRONG_PEER = 208,
    IO_EXIT_CLOSE = 209,     // "ERROR: IO: closesocket (%d)"
    IO_EXIT_CLEANUP = 210,   // "ERROR: IO: WSACleanup (%d)"
};
