// The message writer. Elements are encoded innermost and last first, so that
// each length is known before its header: into a scratch buffer, from its
// end toward its start, each element landing in front of what was written
// before it. The message then already reads in wire order and goes into the
// datagram in one copy; nothing is reversed octet by octet.
//
// The public writers keep their contract of writing one element backwards
// at pos (what the caller reverses later): they encode the element the same
// way and store it reversed. The room checks are made per element with the
// element's exact size, in the order the elements are written, so that a
// request too big for one datagram ends at the same element, with the same
// line, as a writer that checked every octet.
#include "mgmt/snmp/dg.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mgmt/snmp/fail.h"

namespace {

constexpr uint8_t kTagSequence = 0x30;
constexpr uint8_t kTagPduBase = 0xA0;
constexpr uint8_t kFirstOctet13 = 0x2B;  // the terms 1 and 3 as one octet (40 * 1 + 3)

// The writers fill a buffer downward: each takes `p`, the first octet
// written so far, and `lim`, the lowest octet it may use, and returns the new
// first octet. Kept in registers, not in the datagram: a store of an octet
// may alias any field, so fields would be reloaded after every octet.

[[noreturn]] void no_room() { snmp_bug("ERROR: dg_put() failed!"); }

inline uint8_t* reserve(uint8_t* p, const uint8_t* lim, size_t n) {
    if (static_cast<size_t>(p - lim) < n) [[unlikely]]
        no_room();
    return p - n;
}

inline uint8_t* put_length(uint8_t* p, const uint8_t* lim, size_t len) {
    if (len <= 127) {
        p = reserve(p, lim, 1);
        p[0] = static_cast<uint8_t>(len);
    } else if (len <= 0xFF) {
        p = reserve(p, lim, 2);
        p[0] = 0x81;
        p[1] = static_cast<uint8_t>(len);
    } else {
        p = reserve(p, lim, 3);
        p[0] = 0x82;
        p[1] = static_cast<uint8_t>(len >> 8);
        p[2] = static_cast<uint8_t>(len);
    }
    return p;
}

// Tag and length in front of the content that runs from p to content_end.
inline uint8_t* put_header(uint8_t* p, const uint8_t* lim, uint8_t tag, const uint8_t* content_end) {
    p = put_length(p, lim, static_cast<size_t>(content_end - p));
    p = reserve(p, lim, 1);
    p[0] = tag;
    return p;
}

// Tag, one-octet length and the n lowest octets of value, most significant
// first.
inline uint8_t* put_number(uint8_t* p, const uint8_t* lim, uint8_t tag, uint32_t value, uint32_t n) {
    p = reserve(p, lim, n + 2);
    p[0] = tag;
    p[1] = static_cast<uint8_t>(n);
    for (uint32_t i = 0; i < n; ++i)
        p[2 + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * (n - 1 - i)));
    return p;
}

inline uint32_t significant_bits(uint32_t v) { return v == 0 ? 0 : 32 - static_cast<uint32_t>(__builtin_clz(v)); }

// An unsigned number under `tag`: the fewest octets, at least one; a first
// content octet with its top bit set gets a 00 in front, or a strict reader
// takes it as a negative number (a port index of 200 must go out as 00 C8,
// not C8).
uint8_t* put_unsigned(uint8_t* p, const uint8_t* lim, uint8_t tag, uint32_t value) {
    return put_number(p, lim, tag, value, significant_bits(value) / 8 + 1);
}

// An INTEGER of a signed number in minimal two's complement: -1 is FF,
// 200 is 00 C8, -129 is FF 7F.
uint8_t* put_signed_integer(uint8_t* p, const uint8_t* lim, int32_t value) {
    const uint32_t bits = significant_bits(value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
    return put_number(p, lim, INTEGER, static_cast<uint32_t>(value), bits / 8 + 1);
}

uint8_t* put_octets(uint8_t* p, const uint8_t* lim, const uint8_t* octets, uint16_t len) {
    uint8_t* end = p;
    if (len != 0) {
        p = reserve(p, lim, len);
        std::memcpy(p, octets, len);
    }
    return put_header(p, lim, OCTET_STRING, end);
}

// Base 128, most significant group first, the high bit on every group but
// the last; our terms are 16 bits, so at most three groups.
inline uint8_t* put_term(uint8_t* o, uint16_t term) {
    if (term < 0x80) {
        *--o = static_cast<uint8_t>(term);
    } else if (term < 0x4000) {
        o -= 2;
        o[0] = static_cast<uint8_t>(0x80 | (term >> 7));
        o[1] = static_cast<uint8_t>(term & 0x7F);
    } else {
        o -= 3;
        o[0] = static_cast<uint8_t>(0x80 | (term >> 14));
        o[1] = static_cast<uint8_t>(0x80 | ((term >> 7) & 0x7F));
        o[2] = static_cast<uint8_t>(term & 0x7F);
    }
    return o;
}

inline size_t term_octets(uint16_t term) { return term < 0x80 ? 1 : term < 0x4000 ? 2 : 3; }

[[noreturn]] void oid_misuse(const Oid* p_oid) {
    // Our own misuse (an empty name, more than 40 terms): the checks in their
    // usual order, each ending with its own line.
    uint16_t first = oid_get_term(p_oid, 1);
    uint16_t second = oid_get_term(p_oid, 2);
    if (!(first == 0 && second == 0)) {
        if (second != 3)
            snmp_fail(CODEC_EXIT_WR_OID_TERM2, "ERROR: SNMP: wr_oid: oid-term #2 not 3.");
        if (first != 1)
            snmp_fail(CODEC_EXIT_WR_OID_TERM1, "ERROR: SNMP: wr_oid: oid-term #1 not 1.");
    }
    oid_get_term(p_oid, p_oid->num_terms);
    snmp_bug("ERROR: OID: oid_get_term: bad term_num, %d.", p_oid->num_terms);
}

uint8_t* put_oid(uint8_t* p, const uint8_t* lim, const Oid* p_oid) {
    const uint8_t count = p_oid->num_terms;
    if (count < 2 || count > OID_MAX_TERMS) [[unlikely]]
        oid_misuse(p_oid);
    const uint16_t first = p_oid->term[1];
    const uint16_t second = p_oid->term[2];
    // 0.0 (the rows of the name table under 0) has its own first octet;
    // every other name must begin 1.3. Term 2 is tested first.
    const bool zero_zero = first == 0 && second == 0;
    if (!zero_zero) {
        if (second != 3)
            snmp_fail(CODEC_EXIT_WR_OID_TERM2, "ERROR: SNMP: wr_oid: oid-term #2 not 3.");
        if (first != 1)
            snmp_fail(CODEC_EXIT_WR_OID_TERM1, "ERROR: SNMP: wr_oid: oid-term #1 not 1.");
    }
    uint8_t* end = p;
    const uint8_t first_octet = zero_zero ? 0x00 : kFirstOctet13;
    // Most names have no term above 127: one octet each, in order. A larger
    // term sends the name the general way, over whatever this wrote.
    const size_t short_form = count - 1u;
    if (static_cast<size_t>(p - lim) >= short_form) {
        uint8_t* o = p - short_form;
        o[0] = first_octet;
        uint8_t i = 3;
        for (; i <= count; ++i) {
            const uint16_t term = p_oid->term[i];
            if (term >= 0x80)
                break;
            o[i - 2] = static_cast<uint8_t>(term);
        }
        if (i > count)
            return put_header(o, lim, OBJECT_ID, end);
    }
    // Otherwise at most three octets a term plus the first octet; only near a
    // full datagram is the exact size worked out first.
    size_t need = static_cast<size_t>(count - 2) * 3 + 1;
    if (static_cast<size_t>(p - lim) < need) {
        need = 1;
        for (uint8_t i = 3; i <= count; ++i)
            need += term_octets(p_oid->term[i]);
        reserve(p, lim, need);
    }
    uint8_t* o = p;
    for (uint8_t i = count; i >= 3; --i)
        o = put_term(o, p_oid->term[i]);
    *--o = first_octet;
    return put_header(o, lim, OBJECT_ID, end);
}

uint8_t* put_value(uint8_t* p, const uint8_t* lim, const Value_Struct* p_value) {
    switch (p_value->type) {
    case INTEGER:
        return put_signed_integer(p, lim, static_cast<int32_t>(p_value->v.integer));
    case COUNTER:
    case GUAGE:
    case TIME_TIX:
        return put_unsigned(p, lim, static_cast<uint8_t>(p_value->type), p_value->v.integer);
    case IP_ADDRESS:
        // First address octet most significant.
        return put_number(p, lim, IP_ADDRESS, p_value->v.ip_addr, 4);
    case OCTET_STRING:
        return put_octets(p, lim, p_value->v.os.p_str, p_value->v.os.len);
    case NULL_TYPE:
        p = reserve(p, lim, 2);
        p[0] = NULL_TYPE;
        p[1] = 0x00;
        return p;
    case OBJECT_ID:
        return put_oid(p, lim, p_value->v.p_oid);
    default:
        snmp_fail(CODEC_EXIT_WR_VALUE_TYPE, "ERROR: SNMP: wr_value: bad value type.");
    }
}

uint8_t* put_var_bind(uint8_t* p, const uint8_t* lim, const NV_Pair_Struct* p_nv) {
    uint8_t* end = p;
    p = put_value(p, lim, &p_nv->value);
    p = put_oid(p, lim, &p_nv->oid);
    return put_header(p, lim, kTagSequence, end);
}

// Head first: the head binding lands last on the wire (the request builder
// adds bindings at the head).
uint8_t* put_var_bind_list(uint8_t* p, const uint8_t* lim, const NV_Pair_Struct* p_first) {
    if (p_first == nullptr)
        snmp_bug("ERROR: SNMP: wr_var_bind_list: no bindings.");
    uint8_t* end = p;
    for (const NV_Pair_Struct* nv = p_first; nv != nullptr; nv = nv->p_next_nv_pair)
        p = put_var_bind(p, lim, nv);
    return put_header(p, lim, kTagSequence, end);
}

uint8_t* put_pdu(uint8_t* p, const uint8_t* lim, const Pdu_Struct* pdu) {
    if (pdu->message_type != GET && pdu->message_type != GET_NEXT && pdu->message_type != SET)
        snmp_fail(CODEC_EXIT_WR_PDU_TYPE, "ERROR: SNMP: wr_pdu: bad PDU type.");
    uint8_t* end = p;
    p = put_var_bind_list(p, lim, pdu->p_nv_pair);
    p = put_unsigned(p, lim, INTEGER, pdu->error_index);
    p = put_unsigned(p, lim, INTEGER, static_cast<uint32_t>(pdu->error_status));
    p = put_unsigned(p, lim, INTEGER, pdu->request_id);
    return put_header(p, lim, static_cast<uint8_t>(kTagPduBase + pdu->message_type), end);
}

uint8_t* put_message(uint8_t* p, const uint8_t* lim, const Snmp_Msg_Struct* msg) {
    uint8_t* end = p;
    p = put_pdu(p, lim, &msg->pdu);
    p = put_octets(p, lim, msg->community.p_str, msg->community.len);
    p = put_unsigned(p, lim, INTEGER, msg->version);
    return put_header(p, lim, kTagSequence, end);
}

// What the datagram still takes at pos: a writer may go neither past the
// buffer's end nor past 1024 octets in use.
uint16_t room_of(const Datagram* dg) {
    const uint16_t used = std::max(dg->pos, dg->curr_len);
    return used >= DG_MAX_OCTETS ? 0 : static_cast<uint16_t>(DG_MAX_OCTETS - used);
}

// Runs `write(p, lim)` on the scratch buffer with the datagram's room; the
// encoded octets are [*out, scratch end).
template <class F>
uint16_t encode(const Datagram* dg, uint8_t (&scratch)[DG_MAX_OCTETS], uint8_t** out, F&& write) {
    uint8_t* end = scratch + DG_MAX_OCTETS;
    *out = write(end, end - room_of(dg));
    return static_cast<uint16_t>(end - *out);
}

// Stores n encoded octets backwards at pos, as one writer of the element
// would have: the caller reverses the buffer later.
void store_backwards(Datagram* dg, const uint8_t* octets, uint16_t n) {
    std::reverse_copy(octets, octets + n, dg->datagram + dg->pos);
    dg->pos = static_cast<uint16_t>(dg->pos + n);
    dg->curr_len = static_cast<uint16_t>(dg->curr_len + n);
}

template <class F>
uint16_t write_backwards(Datagram* dg, F&& write) {
    uint8_t scratch[DG_MAX_OCTETS];
    uint8_t* octets = nullptr;
    uint16_t n = encode(dg, scratch, &octets, write);
    store_backwards(dg, octets, n);
    return n;
}

}  // namespace

uint16_t wr_length(Datagram* dg, uint16_t len) {
    return write_backwards(dg, [&](uint8_t* p, const uint8_t* lim) { return put_length(p, lim, len); });
}

uint16_t wr_unsigned(Datagram* dg, uint8_t tag, uint32_t value) {
    return write_backwards(dg, [&](uint8_t* p, const uint8_t* lim) { return put_unsigned(p, lim, tag, value); });
}

uint16_t wr_integer(Datagram* dg, uint32_t value) { return wr_unsigned(dg, INTEGER, value); }

uint16_t wr_signed_integer(Datagram* dg, int32_t value) {
    return write_backwards(dg, [&](uint8_t* p, const uint8_t* lim) { return put_signed_integer(p, lim, value); });
}

uint16_t wr_octet_str(Datagram* dg, const uint8_t* octets, uint16_t len) {
    return write_backwards(dg, [&](uint8_t* p, const uint8_t* lim) { return put_octets(p, lim, octets, len); });
}

uint16_t wr_oid(Datagram* dg, const Oid* p_oid) {
    return write_backwards(dg, [&](uint8_t* p, const uint8_t* lim) { return put_oid(p, lim, p_oid); });
}

uint16_t wr_value(Datagram* dg, const Value_Struct* p_value) {
    return write_backwards(dg, [&](uint8_t* p, const uint8_t* lim) { return put_value(p, lim, p_value); });
}

uint16_t wr_var_bind(Datagram* dg, const NV_Pair_Struct* p_nv) {
    return write_backwards(dg, [&](uint8_t* p, const uint8_t* lim) { return put_var_bind(p, lim, p_nv); });
}

uint16_t wr_var_bind_list(Datagram* dg, const NV_Pair_Struct* p_first) {
    return write_backwards(dg, [&](uint8_t* p, const uint8_t* lim) { return put_var_bind_list(p, lim, p_first); });
}

uint16_t wr_pdu(Datagram* dg, const Pdu_Struct* pdu) {
    return write_backwards(dg, [&](uint8_t* p, const uint8_t* lim) { return put_pdu(p, lim, pdu); });
}

uint16_t wr_datagram(Datagram* dg, const Snmp_Msg_Struct* msg) {
    uint8_t scratch[DG_MAX_OCTETS];
    uint8_t* octets = nullptr;
    const uint16_t n = encode(dg, scratch, &octets, [&](uint8_t* p, const uint8_t* lim) { return put_message(p, lim, msg); });
    if (dg->pos == 0 && dg->curr_len == 0) {
        // An erased datagram, as every caller hands over: the message is
        // already in wire order.
        std::memcpy(dg->datagram, octets, n);
        dg->pos = n;
        dg->curr_len = n;
    } else {
        // Anything else gets what writing backwards and reversing the whole
        // buffer gives.
        store_backwards(dg, octets, n);
        dg_reverse(dg);
    }
    return n;
}
