// Worker exit codes of the message codec (dg.h). Each is passed to exit_snmp
// after exactly one line in the current log (quoted beside it), the log level
// having been reset to 0 first; owners show codes above 100 as
// "Internal SNMP error #%lu - refer to log file".
//
// 122..148 are the codec's checks of the message layout. 150..159 are kept
// for responses that lie about their own size or shape (truncated, lengths
// past the datagram, names too long): each such fault has a code of its own,
// so a log and a worker's exit code alone tell which one an agent sent.
// The transport, exchange and request layer keep theirs in snmp_codes.h.
#pragma once
#include <cstdint>

enum Codec_Exit_Code : uint32_t {
    CODEC_EXIT_NO_MEMORY = 17,  // (no line) a datagram, community, binding, string or identifier

    CODEC_EXIT_MSG_TAG = 122,         // "ERROR: SNMP: rd_datagram: bad tag."
    CODEC_EXIT_MSG_NOT_AT_END = 123,  // "ERROR: SNMP: rd_datagram: not at end of datagram."
    CODEC_EXIT_MSG_LEFT_OVER = 124,   // "ERROR: SNMP: rd_datagram: octets left over."
    CODEC_EXIT_PDU_CLASS = 125,       // "ERROR: SNMP: rd_pdu: hdr tag not contxt specific."
    CODEC_EXIT_PDU_PRIMITIVE = 126,   // "ERROR: SNMP: rd_pdu: hdr tag not constructed."
    CODEC_EXIT_PDU_TYPE = 127,        // "ERROR: SNMP: rd_pdu: bad PDU type (%d)."
    CODEC_EXIT_PDU_NOT_AT_END = 128,  // "ERROR: SNMP: rd_pdu: not at end of datagram."
    CODEC_EXIT_PDU_LEFT_OVER = 129,   // "ERROR: SNMP: rd_pdu: octets left over."
    CODEC_EXIT_WR_PDU_TYPE = 130,     // "ERROR: SNMP: wr_pdu: bad PDU type."
    CODEC_EXIT_LIST_TAG = 131,        // "ERROR: SNMP: rd_var_bind_list: bad tag."
    CODEC_EXIT_LIST_LEFT_OVER = 132,  // "ERROR: SNMP: rd_var_bind_list: octets left over."
    CODEC_EXIT_BIND_TAG = 133,        // "ERROR: SNMP: rd_var_bind: bad tag."
    CODEC_EXIT_BIND_LEFT_OVER = 134,  // "ERROR: SNMP: rd_var_bind: octets left over."
    CODEC_EXIT_OID_TAG = 135,         // "ERROR: SNMP: rd_oid: bad tag."
    CODEC_EXIT_OID_FIRST = 136,       // "ERROR: SNMP: rd_oid: 1st byte of OID not 43."
    CODEC_EXIT_OID_TERM = 137,        // "ERROR: SNMP: rd_oid: OID term overflow."
    CODEC_EXIT_WR_OID_TERM1 = 138,    // "ERROR: SNMP: wr_oid: oid-term #1 not 1."
    CODEC_EXIT_WR_OID_TERM2 = 139,    // "ERROR: SNMP: wr_oid: oid-term #2 not 3."
    CODEC_EXIT_IP_LEN = 140,          // "ERROR: SNMP: rd_value: IP_ADDR len not 4."
    CODEC_EXIT_NULL_LEN = 141,        // "ERROR: SNMP: rd_value: NULL len not 0."
    CODEC_EXIT_VALUE_TAG = 142,       // "ERROR: SNMP: rd_value: unk tag %08x " (trailing blank)
    CODEC_EXIT_WR_VALUE_TYPE = 143,   // "ERROR: SNMP: wr_value: bad value type."
    CODEC_EXIT_INT_TAG = 144,         // "ERROR: SNMP: rd_integer: bad tag."
    CODEC_EXIT_INT_BIG = 145,         // "ERROR: SNMP: rd_integer: int bigger than 4bytes."
    CODEC_EXIT_OS_LEN_TAG = 146,      // "ERROR: SNMP: rd_octet_str_len: bad tag."
    CODEC_EXIT_OS_TAG = 147,          // "ERROR: SNMP: rd_octet_str: bad tag."
    CODEC_EXIT_LEN_SIZE = 148,        // "ERROR: SNMP: rd_length: length > 2."

    // Malformed responses. The datagram ran out where an element (its tag,
    // its length octets) should begin.
    CODEC_EXIT_TRUNCATED = 150,   // "ERROR: SNMP: malformed response: ends at octet %u, before its lengths say."
    // A length larger than the octets left in the datagram.
    CODEC_EXIT_LEN_PAST_END = 151,  // "ERROR: SNMP: rd_length: malformed response: length %u past end (%u octets left)."
    // An object identifier of more than 40 terms (an Oid holds 40).
    CODEC_EXIT_OID_TOO_LONG = 152,  // "ERROR: SNMP: rd_oid: malformed response: name of more than 40 terms."
    // Guard of the binding loop: a binding that consumed no octet would be
    // read again for ever. Every binding consumes at least its tag, so this
    // is never expected; it stays as the loop's safety net.
    CODEC_EXIT_NO_PROGRESS = 153,  // "ERROR: SNMP: rd_var_bind_list: malformed response: binding of no octets."
    // 154..159 free for the codec.
};
