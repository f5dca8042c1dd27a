// The in-memory form of one SNMP version 1 message, as the codec (dg.h)
// writes and reads it.
//
// Ownership: a message owns everything it points to; all of it comes from
// the calling worker's arena (worker/thread_alloc.h). A decoded message
// (rd_datagram) holds: community.p_str (len + 1 octets, the last 0); its
// bindings, linked in wire order; for an OCTET_STRING value v.os.p_str
// (len + 1 octets, the last 0); for an OBJECT_ID value v.p_oid. The reader
// allocates the bindings of one message together, one block holding them in
// list order, and the request layer those of a request, one block holding
// them in reverse list order (it adds each at the head): a binding next to
// its predecessor in memory lies in the predecessor's block (two blocks of
// the arena never touch, each has its header in front), and the release
// walks the list accordingly, freeing each block through its lowest binding.
// Bindings added one by one (add_name_to_snmp_msg) have a block each. The
// reader links every binding into the message as soon as it takes it,
// owning nothing yet, so a message abandoned half-read by exit_snmp can
// still be released by walking it (null pointers mean "nothing yet").
#pragma once
#include <cstdint>

#include "mgmt/snmp/oid.h"
#include "model/enums.h"  // Message_Type, Error_Status

// The BER tag of each value kind.
enum Value_Type : int32_t {
    INTEGER = 2,
    OCTET_STRING = 4,
    NULL_TYPE = 5,
    OBJECT_ID = 6,
    SEQUENCE = 16,
    IP_ADDRESS = 64,
    COUNTER = 65,
    GUAGE = 66,
    TIME_TIX = 67,
};

struct Octet_String_Struct {
    uint16_t len;    // octets, without the extra 0 of decoded strings
    uint8_t* p_str;  // the octets
};

struct Value_Struct {
    Value_Type type;
    union {
        uint32_t integer;   // sent as a signed 32-bit number; received unsigned (see int_octets)
        uint32_t counter;
        uint32_t guage;
        uint32_t ip_addr;   // first address octet in the most significant byte
        uint32_t time_tix;  // hundredths of a second
        Oid* p_oid;
        Octet_String_Struct os;
    } v;
    // Content octets of a received INTEGER, Counter, Gauge or TimeTicks
    // (leading zero octets included, 255 for more), 0 otherwise. The reader
    // never extends the sign: a front end that shows an INTEGER as the
    // signed number the agent meant (FF is -1, 00 FF is 255) sign-extends
    // from this many octets.
    uint8_t int_octets;
};

struct NV_Pair_Struct {
    NV_Pair_Struct* p_next_nv_pair;  // null for the last binding
    Oid oid;                         // the object name
    Value_Struct value;
};

struct Pdu_Struct {
    Message_Type message_type;
    uint32_t request_id;
    Error_Status error_status;  // as received; may lie outside the enumeration
    uint32_t error_index;
    NV_Pair_Struct* p_nv_pair;  // first binding, or null
};

struct Snmp_Msg_Struct {
    uint32_t version;  // 0 for SNMP version 1
    Octet_String_Struct community;
    Pdu_Struct pdu;
};
