// The message writer. Every element is written backwards at pos, innermost
// and last first, so each length is known before its header is written; the
// caller adds the counts the writers return. wr_datagram reverses the whole
// buffer once at the end.
#include "mgmt/snmp/dg.h"

#include <cstdint>

#include "mgmt/snmp/fail.h"

namespace {

constexpr uint8_t kTagSequence = 0x30;
constexpr uint8_t kTagPduBase = 0xA0;
constexpr uint8_t kFirstOctet13 = 0x2B;  // the terms 1 and 3 as one octet (40 * 1 + 3)

// dg_put, inline (the same guard and line): the writers store octet by octet.
inline void put(Datagram* dg, uint8_t octet) {
    if (dg->pos >= DG_MAX_OCTETS || dg->curr_len >= DG_MAX_OCTETS) [[unlikely]]
        snmp_bug("ERROR: dg_put() failed!");
    dg->datagram[dg->pos++] = octet;
    ++dg->curr_len;
}

}  // namespace

uint16_t wr_length(Datagram* dg, uint16_t len) {
    if (len <= 127) {
        put(dg, static_cast<uint8_t>(len));
        return 1;
    }
    // Long form: length octets least significant first (the buffer is
    // reversed later), then 0x80 + their count.
    put(dg, static_cast<uint8_t>(len & 0xFF));
    if (len <= 0xFF) {
        put(dg, 0x81);
        return 2;
    }
    put(dg, static_cast<uint8_t>(len >> 8));
    put(dg, 0x82);
    return 3;
}

uint16_t wr_unsigned(Datagram* dg, uint8_t tag, uint32_t value) {
    uint16_t n = 0;
    uint8_t top = 0;
    do {
        top = static_cast<uint8_t>(value & 0xFF);
        put(dg, top);
        ++n;
        value >>= 8;
    } while (value != 0);
    // A strict reader takes a first content octet with its top bit set as a
    // negative number: a port index of 200 must go out as 00 C8, not C8.
    if (top & 0x80) {
        put(dg, 0x00);
        ++n;
    }
    n += wr_length(dg, n);
    put(dg, tag);
    return n + 1;
}

uint16_t wr_integer(Datagram* dg, uint32_t value) { return wr_unsigned(dg, INTEGER, value); }

uint16_t wr_signed_integer(Datagram* dg, int32_t value) {
    // Two's complement, least significant octet first (the buffer is
    // reversed later), until the rest is all sign and the last octet
    // written carries that sign: -1 is FF, 200 is 00 C8, -129 is FF 7F.
    uint16_t n = 0;
    int64_t rest = value;
    for (;;) {
        const uint8_t octet = static_cast<uint8_t>(rest & 0xFF);
        put(dg, octet);
        ++n;
        rest >>= 8;
        if ((rest == 0 && !(octet & 0x80)) || (rest == -1 && (octet & 0x80))) break;
    }
    n += wr_length(dg, n);
    put(dg, INTEGER);
    return n + 1;
}

uint16_t wr_octet_str(Datagram* dg, const uint8_t* octets, uint16_t len) {
    for (uint16_t i = len; i > 0; --i)
        put(dg, octets[i - 1]);
    uint16_t n = len;
    n += wr_length(dg, n);
    put(dg, OCTET_STRING);
    return n + 1;
}

uint16_t wr_oid(Datagram* dg, const Oid* p_oid) {
    uint16_t first = oid_get_term(p_oid, 1);
    uint16_t second = oid_get_term(p_oid, 2);
    // 0.0 (the rows of the name table under 0) has its own first octet;
    // every other name must begin 1.3. Term 2 is tested first.
    bool zero_zero = first == 0 && second == 0;
    if (!zero_zero) {
        if (second != 3)
            snmp_fail(CODEC_EXIT_WR_OID_TERM2, "ERROR: SNMP: wr_oid: oid-term #2 not 3.");
        if (first != 1)
            snmp_fail(CODEC_EXIT_WR_OID_TERM1, "ERROR: SNMP: wr_oid: oid-term #1 not 1.");
    }
    // Our own names only: an Oid of more than 40 terms is a bug.
    uint8_t count = oid_num_terms(p_oid);
    oid_get_term(p_oid, count);
    // Every term takes at most 3 octets; checked once for the whole name,
    // then written straight into the buffer. Without the room, octet by
    // octet through the guarded put (which ends on the overflow).
    uint16_t used = dg->pos > dg->curr_len ? dg->pos : dg->curr_len;
    size_t need = static_cast<size_t>(count - 2) * 3 + 1;
    uint16_t n = 0;
    if (used <= DG_MAX_OCTETS && need <= static_cast<size_t>(DG_MAX_OCTETS - used)) {
        uint8_t* out = dg->datagram + dg->pos;
        for (uint8_t i = count; i >= 3; --i) {
            // Base 128, least significant group first (the buffer is
            // reversed later); every group but the last on the wire
            // carries the high bit.
            uint32_t term = p_oid->term[i];
            *out++ = static_cast<uint8_t>(term & 0x7F);
            for (term >>= 7; term != 0; term >>= 7)
                *out++ = static_cast<uint8_t>(0x80 | (term & 0x7F));
        }
        *out++ = zero_zero ? 0x00 : kFirstOctet13;
        n = static_cast<uint16_t>(out - (dg->datagram + dg->pos));
        dg->pos = static_cast<uint16_t>(dg->pos + n);
        dg->curr_len = static_cast<uint16_t>(dg->curr_len + n);
    } else {
        for (uint8_t i = count; i >= 3; --i) {
            uint32_t term = p_oid->term[i];
            put(dg, static_cast<uint8_t>(term & 0x7F));
            ++n;
            for (term >>= 7; term != 0; term >>= 7) {
                put(dg, static_cast<uint8_t>(0x80 | (term & 0x7F)));
                ++n;
            }
        }
        put(dg, zero_zero ? 0x00 : kFirstOctet13);
        ++n;
    }
    n += wr_length(dg, n);
    put(dg, OBJECT_ID);
    return n + 1;
}

uint16_t wr_value(Datagram* dg, const Value_Struct* p_value) {
    switch (p_value->type) {
    case INTEGER:
        return wr_signed_integer(dg, static_cast<int32_t>(p_value->v.integer));
    case COUNTER:
    case GUAGE:
    case TIME_TIX:
        return wr_unsigned(dg, static_cast<uint8_t>(p_value->type), p_value->v.integer);
    case IP_ADDRESS: {
        // First address octet most significant: written last, read first.
        for (int shift = 0; shift < 32; shift += 8)
            put(dg, static_cast<uint8_t>(p_value->v.ip_addr >> shift));
        put(dg, 4);
        put(dg, IP_ADDRESS);
        return 6;
    }
    case OCTET_STRING:
        return wr_octet_str(dg, p_value->v.os.p_str, p_value->v.os.len);
    case NULL_TYPE:
        put(dg, 0x00);
        put(dg, NULL_TYPE);
        return 2;
    case OBJECT_ID:
        return wr_oid(dg, p_value->v.p_oid);
    default:
        snmp_fail(CODEC_EXIT_WR_VALUE_TYPE, "ERROR: SNMP: wr_value: bad value type.");
    }
}

uint16_t wr_var_bind(Datagram* dg, const NV_Pair_Struct* p_nv) {
    uint16_t n = wr_value(dg, &p_nv->value);
    n += wr_oid(dg, &p_nv->oid);
    n += wr_length(dg, n);
    put(dg, kTagSequence);
    return n + 1;
}

uint16_t wr_var_bind_list(Datagram* dg, const NV_Pair_Struct* p_first) {
    if (p_first == nullptr)
        snmp_bug("ERROR: SNMP: wr_var_bind_list: no bindings.");
    uint16_t n = 0;
    for (const NV_Pair_Struct* p = p_first; p != nullptr; p = p->p_next_nv_pair)
        n += wr_var_bind(dg, p);
    n += wr_length(dg, n);
    put(dg, kTagSequence);
    return n + 1;
}

uint16_t wr_pdu(Datagram* dg, const Pdu_Struct* pdu) {
    if (pdu->message_type != GET && pdu->message_type != GET_NEXT && pdu->message_type != SET)
        snmp_fail(CODEC_EXIT_WR_PDU_TYPE, "ERROR: SNMP: wr_pdu: bad PDU type.");
    uint16_t n = wr_var_bind_list(dg, pdu->p_nv_pair);
    n += wr_integer(dg, pdu->error_index);
    n += wr_integer(dg, static_cast<uint32_t>(pdu->error_status));
    n += wr_integer(dg, pdu->request_id);
    n += wr_length(dg, n);
    put(dg, static_cast<uint8_t>(kTagPduBase + pdu->message_type));
    return n + 1;
}

uint16_t wr_datagram(Datagram* dg, const Snmp_Msg_Struct* msg) {
    uint16_t n = wr_pdu(dg, &msg->pdu);
    n += wr_octet_str(dg, msg->community.p_str, msg->community.len);
    n += wr_integer(dg, msg->version);
    n += wr_length(dg, n);
    put(dg, kTagSequence);
    ++n;
    dg_reverse(dg);
    return n;
}
