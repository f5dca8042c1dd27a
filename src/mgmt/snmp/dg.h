// One SNMP datagram buffer and the BER codec of SNMP version 1 messages.
//
// The writers encode back to front: each writes one element's octets in
// reverse at `pos` and returns how many it wrote, so every length is known
// before its header. wr_datagram encodes the whole message that way into a
// scratch buffer, from its end, and copies it into an erased datagram in
// wire order at once (dg_write.cpp).
// The readers decode forward from `pos`.
//
// Received data is hostile: every reader checks each length against the
// octets left in the datagram and ends the operation through exit_snmp with a
// code of exit_codes.h (one log line first, level reset to 0) on anything
// malformed: it never reads past curr_len and never ends the process.
// The buffer primitives below that are documented as fatal guard our own use
// of the buffer only (one log line, then the process ends with status 1).
//
// Memory: datagrams and everything a reader allocates come from the calling
// worker's arena (worker/thread_alloc.h); see snmp_msg.h for what a decoded
// message owns. Threads: a datagram belongs to one thread.
#pragma once
#include <cstdint>

#include "mgmt/snmp/exit_codes.h"
#include "mgmt/snmp/oid.h"
#include "mgmt/snmp/snmp_msg.h"

constexpr uint16_t DG_MAX_OCTETS = 1024;
// Value of every octet of an erased datagram.
constexpr uint8_t DG_ERASED_OCTET = 0xC5;

struct Datagram {
    uint16_t curr_len;  // octets in use
    uint16_t pos;       // next octet to read, or to write
    uint8_t datagram[DG_MAX_OCTETS];
};

// ---- Buffer operations ----

// Allocates an erased datagram from the worker's arena (exit_snmp(17) when
// that fails); dg_destroy releases it.
Datagram* dg_new();
void dg_destroy(Datagram* dg);
// pos 0, curr_len 0, every octet 0xC5.
void dg_erase(Datagram* dg);
void dg_reset_pos(Datagram* dg);
uint16_t dg_curr_len(const Datagram* dg);
uint16_t dg_get_pos(const Datagram* dg);
// Fatal when len exceeds 1024.
void dg_set_curr_len(Datagram* dg, uint16_t len);
// The octets, for the transport (receive into it, then dg_set_curr_len).
uint8_t* dg_string_ptr(Datagram* dg);
// True when pos >= curr_len.
bool dg_at_end(const Datagram* dg);
// The octet at pos, without moving; fatal at the end. For our own buffers
// only: the readers use their own checked access.
uint8_t dg_read(const Datagram* dg);
// dg_read, then pos + 1.
uint8_t dg_get(Datagram* dg);
// Stores at pos, then pos + 1 and curr_len + 1; fatal when pos is 1024 (a
// request of ours too big for one datagram).
void dg_put(Datagram* dg, uint8_t octet);
// All 1024 octets, curr_len and pos.
void dg_copy(const Datagram* src, Datagram* dst);
// Reverses the first curr_len octets.
void dg_reverse(Datagram* dg);

// Hex dump into the current log: nothing while the log is discarding; else
// "<label>, curr_len=<n>" (for an empty datagram followed by
// " - <<datagram is empty>> "), then one level deeper one line per 16 octets:
// "[30 26 02 ...]  [0&..]". label is our own text.
void dg_print(const Datagram* dg, const char* label);

// ---- Writers: one element backwards at pos; each returns its octet count ----

// Encodes msg into an erased (or fresh) datagram: GET, GET_NEXT or SET only
// (else 130), at least one binding, names beginning 1.3 or 0.0 (else 138,
// 139), values INTEGER, OCTET_STRING, NULL, OBJECT_ID, Counter, Gauge,
// TimeTicks or IpAddress (else 143). Returns the total octet count, equal to
// curr_len; pos is left at curr_len.
uint16_t wr_datagram(Datagram* dg, const Snmp_Msg_Struct* msg);
uint16_t wr_pdu(Datagram* dg, const Pdu_Struct* pdu);
// The list is written head first, so the head binding ends up last on the
// wire (the request builder adds bindings at the head).
uint16_t wr_var_bind_list(Datagram* dg, const NV_Pair_Struct* p_first);
uint16_t wr_var_bind(Datagram* dg, const NV_Pair_Struct* p_nv);
uint16_t wr_oid(Datagram* dg, const Oid* p_oid);
// An INTEGER value is the signed 32-bit number its word holds
// (wr_signed_integer); Counter, Gauge and TimeTicks are unsigned
// (wr_unsigned).
uint16_t wr_value(Datagram* dg, const Value_Struct* p_value);
// INTEGER (tag 2) of an unsigned number (request-id, error-status, ...),
// the fewest octets that read back as the same value under the signed rule
// of strict readers: 200 is 02 02 00 C8, 0 is 02 01 00.
uint16_t wr_integer(Datagram* dg, uint32_t value);
// The same form under another tag (Counter 41, Gauge 42, TimeTicks 43).
uint16_t wr_unsigned(Datagram* dg, uint8_t tag, uint32_t value);
// INTEGER of a signed number, minimal two's complement: -1 is 02 01 FF.
uint16_t wr_signed_integer(Datagram* dg, int32_t value);
// OCTET STRING (tag 4).
uint16_t wr_octet_str(Datagram* dg, const uint8_t* octets, uint16_t len);
// Short form up to 127, else 81 xx or 82 xx xx.
uint16_t wr_length(Datagram* dg, uint16_t len);

// ---- Readers: one element forward from pos; received data, fully checked ----

// Decodes a response from pos 0 to curr_len into msg (which it fills
// entirely; msg's previous contents are not released). Only RESPONSE PDUs
// are accepted (127 otherwise); the version's value is left to the caller.
void rd_datagram(Datagram* dg, Snmp_Msg_Struct* msg);
void rd_pdu(Datagram* dg, Pdu_Struct* pdu);
// Reads every binding up to the end of the datagram; returns the first (or
// null), linked in wire order.
NV_Pair_Struct* rd_var_bind_list(Datagram* dg);
void rd_var_bind(Datagram* dg, NV_Pair_Struct* p_nv);
void rd_oid(Datagram* dg, Oid* p_oid);
void rd_value(Datagram* dg, Value_Struct* p_value);
// INTEGER, Counter, Gauge or TimeTicks, as an unsigned number: leading zero
// octets are accepted, no sign is extended, more than 4 significant octets
// end with 145.
uint32_t rd_integer(Datagram* dg);
// Copies the octets of an OCTET STRING or IpAddress into out (which holds at
// least rd_octet_str_len octets) and returns their count.
uint16_t rd_octet_str(Datagram* dg, uint8_t* out);
// The length of the octet string at pos; pos does not move.
uint16_t rd_octet_str_len(Datagram* dg);
// A length field; checked against the octets left after it.
uint16_t rd_length(Datagram* dg);
