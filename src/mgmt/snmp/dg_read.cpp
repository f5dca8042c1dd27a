// The message reader. Every octet of a response is taken through take(),
// which knows the octets left, and every length is checked against what is
// left before anything is read under it: a response can end the operation
// (exit_snmp with a code of exit_codes.h) but never read past curr_len.
//
// Leniencies, on purpose (agents in the field send them): an INTEGER may
// carry any number of leading zero octets and is never sign-extended; a
// length may use the long form with 0 to 2 octets; a binding whose value is
// NULL may count one octet too few; an object identifier's last group left
// open is dropped. None of them lets a read leave the datagram.
#include "mgmt/snmp/dg.h"

#include <cstring>

#include "mgmt/snmp/fail.h"
#include "worker/exit_snmp.h"
#include "worker/thread_alloc.h"

namespace {

constexpr uint8_t kTagSequence = 0x30;
constexpr uint8_t kFirstOctet13 = 0x2B;

// What is left to read; curr_len never exceeds the buffer (dg_set_curr_len).
uint16_t left(const Datagram* dg) {
    uint16_t end = dg->curr_len < DG_MAX_OCTETS ? dg->curr_len : DG_MAX_OCTETS;
    return dg->pos < end ? static_cast<uint16_t>(end - dg->pos) : 0;
}

[[noreturn]] void truncated(const Datagram* dg) {
    snmp_fail(CODEC_EXIT_TRUNCATED,
              "ERROR: SNMP: malformed response: ends at octet %u, before its lengths say.",
              static_cast<unsigned>(dg->pos));
}

uint8_t take(Datagram* dg) {
    if (left(dg) == 0)
        truncated(dg);
    return dg->datagram[dg->pos++];
}

uint8_t peek(const Datagram* dg) {
    if (left(dg) == 0)
        truncated(dg);
    return dg->datagram[dg->pos];
}

void* arena_calloc(size_t size) {
    void* block = thread_calloc(1, size);
    if (block == nullptr)
        exit_snmp(CODEC_EXIT_NO_MEMORY);
    return block;
}

// Reads bindings up to the end of the datagram, linking each into *pp_link
// as soon as it is allocated, so that a message left half-read by an early
// exit still holds every block it owns.
void read_bindings(Datagram* dg, NV_Pair_Struct** pp_link) {
    *pp_link = nullptr;
    if (take(dg) != kTagSequence)
        snmp_fail(CODEC_EXIT_LIST_TAG, "ERROR: SNMP: rd_var_bind_list: bad tag.");
    uint16_t len = rd_length(dg);
    uint16_t start = dg->pos;
    while (!dg_at_end(dg)) {
        uint16_t before = dg->pos;
        auto* p_nv = static_cast<NV_Pair_Struct*>(arena_calloc(sizeof(NV_Pair_Struct)));
        *pp_link = p_nv;
        pp_link = &p_nv->p_next_nv_pair;
        rd_var_bind(dg, p_nv);
        if (dg->pos == before)
            snmp_fail(CODEC_EXIT_NO_PROGRESS,
                      "ERROR: SNMP: rd_var_bind_list: malformed response: binding of no octets.");
    }
    if (dg->pos - start != len)
        snmp_fail(CODEC_EXIT_LIST_LEFT_OVER, "ERROR: SNMP: rd_var_bind_list: octets left over.");
}

}  // namespace

uint16_t rd_length(Datagram* dg) {
    uint8_t first = take(dg);
    uint16_t len = first;
    if (first & 0x80) {
        uint8_t count = first & 0x7F;
        if (count > 2)
            snmp_fail(CODEC_EXIT_LEN_SIZE, "ERROR: SNMP: rd_length: length > 2.");
        len = 0;
        for (uint8_t i = 0; i < count; ++i)
            len = static_cast<uint16_t>((len << 8) | take(dg));
    }
    // Everything under a length lies in this datagram, or the response lies.
    if (len > left(dg))
        snmp_fail(CODEC_EXIT_LEN_PAST_END,
                  "ERROR: SNMP: rd_length: malformed response: length %u past end (%u octets left).",
                  static_cast<unsigned>(len), static_cast<unsigned>(left(dg)));
    return len;
}

uint32_t rd_integer(Datagram* dg) {
    uint8_t tag = take(dg);
    if (tag != INTEGER && tag != COUNTER && tag != GUAGE && tag != TIME_TIX)
        snmp_fail(CODEC_EXIT_INT_TAG, "ERROR: SNMP: rd_integer: bad tag.");
    uint16_t len = rd_length(dg);  // no more than is left
    const uint8_t* octet = dg->datagram + dg->pos;
    uint32_t value = 0;
    for (uint16_t i = 0; i < len; ++i) {
        if ((value >> 24) != 0)
            snmp_fail(CODEC_EXIT_INT_BIG, "ERROR: SNMP: rd_integer: int bigger than 4bytes.");
        value = (value << 8) | octet[i];
    }
    dg->pos = static_cast<uint16_t>(dg->pos + len);
    return value;
}

uint16_t rd_octet_str_len(Datagram* dg) {
    uint16_t saved = dg->pos;
    uint8_t tag = take(dg);
    if (tag != OCTET_STRING && tag != IP_ADDRESS)
        snmp_fail(CODEC_EXIT_OS_LEN_TAG, "ERROR: SNMP: rd_octet_str_len: bad tag.");
    uint16_t len = rd_length(dg);
    dg->pos = saved;
    return len;
}

uint16_t rd_octet_str(Datagram* dg, uint8_t* out) {
    uint8_t tag = take(dg);
    if (tag != OCTET_STRING && tag != IP_ADDRESS)
        snmp_fail(CODEC_EXIT_OS_TAG, "ERROR: SNMP: rd_octet_str: bad tag.");
    uint16_t len = rd_length(dg);  // no more than is left
    std::memcpy(out, dg->datagram + dg->pos, len);
    dg->pos = static_cast<uint16_t>(dg->pos + len);
    return len;
}

void rd_oid(Datagram* dg, Oid* p_oid) {
    oid_init(p_oid);
    if (take(dg) != OBJECT_ID)
        snmp_fail(CODEC_EXIT_OID_TAG, "ERROR: SNMP: rd_oid: bad tag.");
    uint16_t len = rd_length(dg);  // no more than is left
    if (len == 0)
        return;
    const uint8_t* octet = dg->datagram + dg->pos;
    dg->pos = static_cast<uint16_t>(dg->pos + len);
    uint8_t first = octet[0];
    if (len == 1 && first == 0) {
        p_oid->num_terms = 1;
        p_oid->term[1] = 0;
        return;
    }
    if (first != kFirstOctet13 && first != 0)
        snmp_fail(CODEC_EXIT_OID_FIRST, "ERROR: SNMP: rd_oid: 1st byte of OID not 43.");
    uint8_t count = 2;
    p_oid->term[1] = first == 0 ? 0 : 1;
    p_oid->term[2] = first == 0 ? 0 : 3;
    uint32_t value = 0;
    bool overflow = false;
    for (uint16_t i = 1; i < len; ++i) {
        // Stop adding once past 16 bits, so that a long run of continuation
        // octets cannot wrap the sum back into range.
        if (!overflow) {
            value = (value << 7) | (octet[i] & 0x7F);
            overflow = value > 65535;
        }
        if (octet[i] & 0x80)
            continue;  // the term goes on
        if (overflow)
            snmp_fail(CODEC_EXIT_OID_TERM, "ERROR: SNMP: rd_oid: OID term overflow.");
        if (count >= OID_MAX_TERMS)
            snmp_fail(CODEC_EXIT_OID_TOO_LONG,
                      "ERROR: SNMP: rd_oid: malformed response: name of more than 40 terms.");
        p_oid->term[++count] = static_cast<uint16_t>(value);
        value = 0;
    }
    // A group still open at the end is dropped, not an error.
    p_oid->num_terms = count;
}

void rd_value(Datagram* dg, Value_Struct* p_value) {
    // Pointers first at null: a value abandoned half-read owns nothing yet.
    std::memset(&p_value->v, 0, sizeof p_value->v);
    p_value->int_octets = 0;
    uint8_t tag = peek(dg);
    p_value->type = static_cast<Value_Type>(tag);
    switch (tag) {
    case INTEGER:
    case COUNTER:
    case GUAGE:
    case TIME_TIX: {
        // The content length first (rd_integer reads it again, with the
        // same checks), so that the octet count can be kept.
        const uint16_t start = dg->pos;
        take(dg);
        const uint16_t len = rd_length(dg);
        dg->pos = start;
        p_value->v.integer = rd_integer(dg);
        p_value->int_octets = static_cast<uint8_t>(len < 255 ? len : 255);
        return;
    }
    case OCTET_STRING: {
        uint16_t len = rd_octet_str_len(dg);
        // One octet more, left 0, so the string can be used as text.
        p_value->v.os.p_str = static_cast<uint8_t*>(arena_calloc(static_cast<size_t>(len) + 1));
        p_value->v.os.len = rd_octet_str(dg, p_value->v.os.p_str);
        return;
    }
    case NULL_TYPE:
        take(dg);
        if (rd_length(dg) != 0)
            snmp_fail(CODEC_EXIT_NULL_LEN, "ERROR: SNMP: rd_value: NULL len not 0.");
        return;
    case OBJECT_ID:
        p_value->v.p_oid = static_cast<Oid*>(arena_calloc(sizeof(Oid)));
        rd_oid(dg, p_value->v.p_oid);
        return;
    case IP_ADDRESS: {
        take(dg);
        if (rd_length(dg) != 4)
            snmp_fail(CODEC_EXIT_IP_LEN, "ERROR: SNMP: rd_value: IP_ADDR len not 4.");
        uint32_t addr = 0;
        for (int i = 0; i < 4; ++i)
            addr = (addr << 8) | take(dg);
        p_value->v.ip_addr = addr;
        return;
    }
    default:
        snmp_fail(CODEC_EXIT_VALUE_TAG, "ERROR: SNMP: rd_value: unk tag %08x ", static_cast<unsigned>(tag));
    }
}

void rd_var_bind(Datagram* dg, NV_Pair_Struct* p_nv) {
    if (take(dg) != kTagSequence)
        snmp_fail(CODEC_EXIT_BIND_TAG, "ERROR: SNMP: rd_var_bind: bad tag.");
    uint16_t len = rd_length(dg);
    uint16_t start = dg->pos;
    rd_oid(dg, &p_nv->oid);
    rd_value(dg, &p_nv->value);
    uint16_t read = static_cast<uint16_t>(dg->pos - start);
    // Tolerated: a NULL value whose two octets the binding's length counts
    // as one (some agents send it so). The octets are inside the datagram.
    bool null_short_by_one = p_nv->value.type == NULL_TYPE && read == len + 1;
    if (read != len && !null_short_by_one)
        snmp_fail(CODEC_EXIT_BIND_LEFT_OVER, "ERROR: SNMP: rd_var_bind: octets left over.");
}

NV_Pair_Struct* rd_var_bind_list(Datagram* dg) {
    NV_Pair_Struct* p_first = nullptr;
    read_bindings(dg, &p_first);
    return p_first;
}

void rd_pdu(Datagram* dg, Pdu_Struct* pdu) {
    pdu->p_nv_pair = nullptr;
    uint8_t tag = take(dg);
    if ((tag & 0xC0) != 0x80)
        snmp_fail(CODEC_EXIT_PDU_CLASS, "ERROR: SNMP: rd_pdu: hdr tag not contxt specific.");
    if ((tag & 0x20) == 0)
        snmp_fail(CODEC_EXIT_PDU_PRIMITIVE, "ERROR: SNMP: rd_pdu: hdr tag not constructed.");
    int type = tag & 0x1F;
    pdu->message_type = static_cast<Message_Type>(type);
    if (type != RESPONSE)
        snmp_fail(CODEC_EXIT_PDU_TYPE, "ERROR: SNMP: rd_pdu: bad PDU type (%d).", type);
    uint16_t len = rd_length(dg);
    uint16_t start = dg->pos;
    pdu->request_id = rd_integer(dg);
    pdu->error_status = static_cast<Error_Status>(rd_integer(dg));
    pdu->error_index = rd_integer(dg);
    read_bindings(dg, &pdu->p_nv_pair);
    if (!dg_at_end(dg))
        snmp_fail(CODEC_EXIT_PDU_NOT_AT_END, "ERROR: SNMP: rd_pdu: not at end of datagram.");
    if (dg->pos - start != len)
        snmp_fail(CODEC_EXIT_PDU_LEFT_OVER, "ERROR: SNMP: rd_pdu: octets left over.");
}

void rd_datagram(Datagram* dg, Snmp_Msg_Struct* msg) {
    std::memset(msg, 0, sizeof *msg);
    dg->pos = 0;
    if (take(dg) != kTagSequence)
        snmp_fail(CODEC_EXIT_MSG_TAG, "ERROR: SNMP: rd_datagram: bad tag.");
    uint16_t len = rd_length(dg);
    uint16_t start = dg->pos;
    msg->version = rd_integer(dg);
    uint16_t comm_len = rd_octet_str_len(dg);
    msg->community.p_str = static_cast<uint8_t*>(arena_calloc(static_cast<size_t>(comm_len) + 1));
    msg->community.len = rd_octet_str(dg, msg->community.p_str);
    rd_pdu(dg, &msg->pdu);
    if (!dg_at_end(dg))
        snmp_fail(CODEC_EXIT_MSG_NOT_AT_END, "ERROR: SNMP: rd_datagram: not at end of datagram.");
    if (dg->pos - start != len)
        snmp_fail(CODEC_EXIT_MSG_LEFT_OVER, "ERROR: SNMP: rd_datagram: octets left over.");
}
