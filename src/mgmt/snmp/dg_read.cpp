// The message reader. Every octet of a response is taken through a cursor
// that knows the octets left, and every length is checked against what is
// left before anything is read under it: a response can end the operation
// (exit_snmp with a code of exit_codes.h) but never read past curr_len.
//
// Leniencies, on purpose (agents in the field send them): an INTEGER may
// carry any number of leading zero octets and is never sign-extended; a
// length may use the long form with 0 to 2 octets; a binding whose value is
// NULL may count one octet too few; an object identifier's last group left
// open is dropped. None of them lets a read leave the datagram.
#include "mgmt/snmp/dg.h"

#include <algorithm>
#include <cstring>

#include "mgmt/snmp/fail.h"
#include "worker/exit_snmp.h"
#include "worker/thread_alloc.h"

namespace {

constexpr uint8_t kTagSequence = 0x30;
constexpr uint8_t kFirstOctet13 = 0x2B;

// The read position, kept in registers while a message is read (every store
// into a decoded name could alias the datagram's fields) and stored back
// into the datagram when a reader returns or ends the operation.
struct In {
    Datagram* dg;
    const uint8_t* d;
    uint32_t pos;
    uint32_t end;  // curr_len, never past the buffer (dg_set_curr_len)

    explicit In(Datagram* g)
        : dg(g), d(g->datagram), pos(g->pos), end(std::min<uint32_t>(g->curr_len, DG_MAX_OCTETS)) {}
    uint32_t left() const { return pos < end ? end - pos : 0; }
    bool at_end() const { return pos >= end; }
    void sync() const { dg->pos = static_cast<uint16_t>(pos); }
};

// Runs a reader on the datagram's own position.
template <class F>
auto read_at_pos(Datagram* dg, F&& read) {
    In in(dg);
    auto result = read(in);
    in.sync();
    return result;
}

[[noreturn]] void truncated(const In& in) {
    in.sync();
    snmp_fail(CODEC_EXIT_TRUNCATED, "ERROR: SNMP: malformed response: ends at octet %u, before its lengths say.",
              static_cast<unsigned>(in.pos));
}

inline uint8_t take(In& in) {
    if (in.left() == 0) [[unlikely]]
        truncated(in);
    return in.d[in.pos++];
}

inline uint8_t peek(const In& in) {
    if (in.left() == 0) [[unlikely]]
        truncated(in);
    return in.d[in.pos];
}

void* arena_calloc(size_t size) {
    void* block = thread_calloc(1, size);
    if (block == nullptr)
        exit_snmp(CODEC_EXIT_NO_MEMORY);
    return block;
}

uint16_t read_length_any(In& in) {
    uint8_t first = take(in);
    uint32_t len = first;
    if (first & 0x80) {
        uint8_t count = first & 0x7F;
        if (count > 2) {
            in.sync();
            snmp_fail(CODEC_EXIT_LEN_SIZE, "ERROR: SNMP: rd_length: length > 2.");
        }
        len = 0;
        for (uint8_t i = 0; i < count; ++i)
            len = (len << 8) | take(in);
    }
    // Everything under a length lies in this datagram, or the response lies.
    if (len > in.left()) {
        in.sync();
        snmp_fail(CODEC_EXIT_LEN_PAST_END,
                  "ERROR: SNMP: rd_length: malformed response: length %u past end (%u octets left).",
                  static_cast<unsigned>(len), static_cast<unsigned>(in.left()));
    }
    return static_cast<uint16_t>(len);
}

// Most lengths are one octet that fits what is left: taken at once; the
// rest, and every fault, the whole way.
inline uint16_t read_length(In& in) {
    if (in.pos < in.end) {
        const uint8_t first = in.d[in.pos];
        if (first < 0x80 && first < in.end - in.pos) {
            ++in.pos;
            return first;
        }
    }
    return read_length_any(in);
}

// Also gives the count of content octets through *octets.
inline uint32_t read_integer(In& in, uint16_t* octets = nullptr) {
    uint8_t tag = take(in);
    if (tag != INTEGER && tag != COUNTER && tag != GUAGE && tag != TIME_TIX) {
        in.sync();
        snmp_fail(CODEC_EXIT_INT_TAG, "ERROR: SNMP: rd_integer: bad tag.");
    }
    const uint32_t len = read_length(in);  // no more than is left
    if (octets) *octets = static_cast<uint16_t>(len);
    const uint8_t* octet = in.d + in.pos;
    // Leading zero octets add nothing; more than four octets after them do
    // not fit.
    uint32_t i = 0;
    while (i < len && octet[i] == 0)
        ++i;
    if (len - i > 4) {
        in.sync();
        snmp_fail(CODEC_EXIT_INT_BIG, "ERROR: SNMP: rd_integer: int bigger than 4bytes.");
    }
    uint32_t value = 0;
    for (; i < len; ++i)
        value = (value << 8) | octet[i];
    in.pos += len;
    return value;
}

uint16_t read_octet_str_len(In& in) {
    const uint32_t saved = in.pos;
    uint8_t tag = take(in);
    if (tag != OCTET_STRING && tag != IP_ADDRESS) {
        in.sync();
        snmp_fail(CODEC_EXIT_OS_LEN_TAG, "ERROR: SNMP: rd_octet_str_len: bad tag.");
    }
    uint16_t len = read_length(in);
    in.pos = saved;
    return len;
}

uint16_t read_octet_str(In& in, uint8_t* out) {
    uint8_t tag = take(in);
    if (tag != OCTET_STRING && tag != IP_ADDRESS) {
        in.sync();
        snmp_fail(CODEC_EXIT_OS_TAG, "ERROR: SNMP: rd_octet_str: bad tag.");
    }
    uint16_t len = read_length(in);  // no more than is left
    std::memcpy(out, in.d + in.pos, len);
    in.pos += len;
    return len;
}

[[noreturn]] void term_overflow(const In& in) {
    in.sync();
    snmp_fail(CODEC_EXIT_OID_TERM, "ERROR: SNMP: rd_oid: OID term overflow.");
}

[[noreturn]] void too_many_terms(const In& in) {
    in.sync();
    snmp_fail(CODEC_EXIT_OID_TOO_LONG, "ERROR: SNMP: rd_oid: malformed response: name of more than 40 terms.");
}

void read_oid(In& in, Oid* p_oid) {
    oid_init(p_oid);
    if (take(in) != OBJECT_ID) {
        in.sync();
        snmp_fail(CODEC_EXIT_OID_TAG, "ERROR: SNMP: rd_oid: bad tag.");
    }
    const uint32_t len = read_length(in);  // no more than is left
    if (len == 0)
        return;
    const uint8_t* octet = in.d + in.pos;
    in.pos += len;
    const uint8_t first = octet[0];
    if (len == 1 && first == 0) {
        p_oid->num_terms = 1;
        p_oid->term[1] = 0;
        return;
    }
    if (first != kFirstOctet13 && first != 0) {
        in.sync();
        snmp_fail(CODEC_EXIT_OID_FIRST, "ERROR: SNMP: rd_oid: 1st byte of OID not 43.");
    }
    uint16_t* term = p_oid->term;
    term[1] = first == 0 ? 0 : 1;
    term[2] = first == 0 ? 0 : 3;
    uint32_t count = 2;
    uint32_t i = 1;
    // Every term takes an octet at least: a name this short cannot pass 40
    // terms, and its one-octet terms are taken without further checks.
    if (len <= OID_MAX_TERMS - 1) {
        while (i < len && !(octet[i] & 0x80))
            term[++count] = octet[i++];
    }
    while (i < len) {
        uint32_t value = octet[i++];
        if (value & 0x80) {
            // A term of several groups. Stop adding once past 16 bits, so
            // that a long run of continuation octets cannot wrap the sum
            // back into range; a group left open at the end is dropped.
            value &= 0x7F;
            bool overflow = false;
            for (;;) {
                if (i == len) {
                    p_oid->num_terms = static_cast<uint8_t>(count);
                    return;
                }
                const uint8_t o = octet[i++];
                if (!overflow) {
                    value = (value << 7) | (o & 0x7F);
                    overflow = value > 65535;
                }
                if (!(o & 0x80))
                    break;
            }
            if (overflow)
                term_overflow(in);
        }
        if (count >= OID_MAX_TERMS)
            too_many_terms(in);
        term[++count] = static_cast<uint16_t>(value);
    }
    p_oid->num_terms = static_cast<uint8_t>(count);
}

void read_value(In& in, Value_Struct* p_value) {
    // Pointers first at null: a value abandoned half-read owns nothing yet.
    std::memset(&p_value->v, 0, sizeof p_value->v);
    p_value->int_octets = 0;
    uint8_t tag = peek(in);
    p_value->type = static_cast<Value_Type>(tag);
    switch (tag) {
    case INTEGER:
    case COUNTER:
    case GUAGE:
    case TIME_TIX: {
        // The content octet count is kept with the value.
        uint16_t len = 0;
        p_value->v.integer = read_integer(in, &len);
        p_value->int_octets = static_cast<uint8_t>(len < 255 ? len : 255);
        return;
    }
    case OCTET_STRING: {
        uint16_t len = read_octet_str_len(in);
        // One octet more, left 0, so the string can be used as text.
        p_value->v.os.p_str = static_cast<uint8_t*>(arena_calloc(static_cast<size_t>(len) + 1));
        p_value->v.os.len = read_octet_str(in, p_value->v.os.p_str);
        return;
    }
    case NULL_TYPE:
        take(in);
        if (read_length(in) != 0) {
            in.sync();
            snmp_fail(CODEC_EXIT_NULL_LEN, "ERROR: SNMP: rd_value: NULL len not 0.");
        }
        return;
    case OBJECT_ID:
        p_value->v.p_oid = static_cast<Oid*>(arena_calloc(sizeof(Oid)));
        read_oid(in, p_value->v.p_oid);
        return;
    case IP_ADDRESS: {
        take(in);
        if (read_length(in) != 4) {
            in.sync();
            snmp_fail(CODEC_EXIT_IP_LEN, "ERROR: SNMP: rd_value: IP_ADDR len not 4.");
        }
        uint32_t addr = 0;
        for (int i = 0; i < 4; ++i)
            addr = (addr << 8) | take(in);
        p_value->v.ip_addr = addr;
        return;
    }
    default:
        in.sync();
        snmp_fail(CODEC_EXIT_VALUE_TAG, "ERROR: SNMP: rd_value: unk tag %08x ", static_cast<unsigned>(tag));
    }
}

void read_var_bind(In& in, NV_Pair_Struct* p_nv) {
    if (take(in) != kTagSequence) {
        in.sync();
        snmp_fail(CODEC_EXIT_BIND_TAG, "ERROR: SNMP: rd_var_bind: bad tag.");
    }
    const uint32_t len = read_length(in);
    const uint32_t start = in.pos;
    read_oid(in, &p_nv->oid);
    read_value(in, &p_nv->value);
    const uint32_t read = in.pos - start;
    // Tolerated: a NULL value whose two octets the binding's length counts
    // as one (some agents send it so). The octets are inside the datagram.
    const bool null_short_by_one = p_nv->value.type == NULL_TYPE && read == len + 1;
    if (read != len && !null_short_by_one) {
        in.sync();
        snmp_fail(CODEC_EXIT_BIND_LEFT_OVER, "ERROR: SNMP: rd_var_bind: octets left over.");
    }
}

// How many bindings the octets from pos on look like: a first guess that
// sizes one block for all of them. Wrong guesses cost an allocation, never
// a read: the reader checks everything again.
uint32_t count_bindings(const In& in) {
    uint32_t n = 0;
    uint32_t pos = in.pos;
    while (in.end - pos >= 2 && in.d[pos] == kTagSequence) {
        uint32_t len = in.d[pos + 1];
        pos += 2;
        if (len & 0x80) {
            const uint32_t count = len & 0x7F;
            if (count > 2 || in.end - pos < count)
                break;
            len = 0;
            for (uint32_t i = 0; i < count; ++i)
                len = (len << 8) | in.d[pos++];
        }
        if (len > in.end - pos)
            break;
        pos += len;
        ++n;
    }
    return n;
}

// A binding that owns nothing yet, so that a message abandoned half-read can
// be released by walking it.
NV_Pair_Struct* empty_binding(NV_Pair_Struct* p_nv) {
    p_nv->p_next_nv_pair = nullptr;
    p_nv->value.type = static_cast<Value_Type>(0);
    std::memset(&p_nv->value.v, 0, sizeof p_nv->value.v);
    return p_nv;
}

// Reads bindings up to the end of the datagram, linking each into *pp_link
// as soon as it is taken, so that a message left half-read by an early exit
// still holds every block it owns. The bindings the datagram seems to hold
// come from one block, in list order (snmp_msg.h says how it is released);
// any beyond the guess get a block each. A guess above zero means at least
// two octets are left, so the block's first binding is always linked.
void read_bindings(In& in, NV_Pair_Struct** pp_link) {
    *pp_link = nullptr;
    if (take(in) != kTagSequence) {
        in.sync();
        snmp_fail(CODEC_EXIT_LIST_TAG, "ERROR: SNMP: rd_var_bind_list: bad tag.");
    }
    const uint32_t len = read_length(in);
    const uint32_t start = in.pos;
    const uint32_t guessed = count_bindings(in);
    NV_Pair_Struct* block = nullptr;
    if (guessed != 0) {
        block = static_cast<NV_Pair_Struct*>(thread_malloc(guessed * sizeof(NV_Pair_Struct)));
        if (block == nullptr)
            exit_snmp(CODEC_EXIT_NO_MEMORY);
    }
    uint32_t used = 0;
    while (!in.at_end()) {
        const uint32_t before = in.pos;
        NV_Pair_Struct* p_nv = used < guessed
                                   ? empty_binding(block + used++)
                                   : static_cast<NV_Pair_Struct*>(arena_calloc(sizeof(NV_Pair_Struct)));
        *pp_link = p_nv;
        pp_link = &p_nv->p_next_nv_pair;
        read_var_bind(in, p_nv);
        if (in.pos == before) {
            in.sync();
            snmp_fail(CODEC_EXIT_NO_PROGRESS,
                      "ERROR: SNMP: rd_var_bind_list: malformed response: binding of no octets.");
        }
    }
    if (in.pos - start != len) {
        in.sync();
        snmp_fail(CODEC_EXIT_LIST_LEFT_OVER, "ERROR: SNMP: rd_var_bind_list: octets left over.");
    }
}

void read_pdu(In& in, Pdu_Struct* pdu) {
    pdu->p_nv_pair = nullptr;
    uint8_t tag = take(in);
    if ((tag & 0xC0) != 0x80) {
        in.sync();
        snmp_fail(CODEC_EXIT_PDU_CLASS, "ERROR: SNMP: rd_pdu: hdr tag not contxt specific.");
    }
    if ((tag & 0x20) == 0) {
        in.sync();
        snmp_fail(CODEC_EXIT_PDU_PRIMITIVE, "ERROR: SNMP: rd_pdu: hdr tag not constructed.");
    }
    int type = tag & 0x1F;
    pdu->message_type = static_cast<Message_Type>(type);
    if (type != RESPONSE) {
        in.sync();
        snmp_fail(CODEC_EXIT_PDU_TYPE, "ERROR: SNMP: rd_pdu: bad PDU type (%d).", type);
    }
    const uint32_t len = read_length(in);
    const uint32_t start = in.pos;
    pdu->request_id = read_integer(in);
    pdu->error_status = static_cast<Error_Status>(read_integer(in));
    pdu->error_index = read_integer(in);
    read_bindings(in, &pdu->p_nv_pair);
    if (!in.at_end()) {
        in.sync();
        snmp_fail(CODEC_EXIT_PDU_NOT_AT_END, "ERROR: SNMP: rd_pdu: not at end of datagram.");
    }
    if (in.pos - start != len) {
        in.sync();
        snmp_fail(CODEC_EXIT_PDU_LEFT_OVER, "ERROR: SNMP: rd_pdu: octets left over.");
    }
}

}  // namespace

uint16_t rd_length(Datagram* dg) {
    return read_at_pos(dg, [](In& in) { return read_length(in); });
}

uint32_t rd_integer(Datagram* dg) {
    return read_at_pos(dg, [](In& in) { return read_integer(in); });
}

uint16_t rd_octet_str_len(Datagram* dg) {
    return read_at_pos(dg, [](In& in) { return read_octet_str_len(in); });
}

uint16_t rd_octet_str(Datagram* dg, uint8_t* out) {
    return read_at_pos(dg, [out](In& in) { return read_octet_str(in, out); });
}

void rd_oid(Datagram* dg, Oid* p_oid) {
    read_at_pos(dg, [p_oid](In& in) { return read_oid(in, p_oid), 0; });
}

void rd_value(Datagram* dg, Value_Struct* p_value) {
    read_at_pos(dg, [p_value](In& in) { return read_value(in, p_value), 0; });
}

void rd_var_bind(Datagram* dg, NV_Pair_Struct* p_nv) {
    read_at_pos(dg, [p_nv](In& in) { return read_var_bind(in, p_nv), 0; });
}

NV_Pair_Struct* rd_var_bind_list(Datagram* dg) {
    NV_Pair_Struct* p_first = nullptr;
    read_at_pos(dg, [&](In& in) { return read_bindings(in, &p_first), 0; });
    return p_first;
}

void rd_pdu(Datagram* dg, Pdu_Struct* pdu) {
    read_at_pos(dg, [pdu](In& in) { return read_pdu(in, pdu), 0; });
}

void rd_datagram(Datagram* dg, Snmp_Msg_Struct* msg) {
    std::memset(msg, 0, sizeof *msg);
    dg->pos = 0;
    In in(dg);
    if (take(in) != kTagSequence) {
        in.sync();
        snmp_fail(CODEC_EXIT_MSG_TAG, "ERROR: SNMP: rd_datagram: bad tag.");
    }
    const uint32_t len = read_length(in);
    const uint32_t start = in.pos;
    msg->version = read_integer(in);
    const uint16_t comm_len = read_octet_str_len(in);
    msg->community.p_str = static_cast<uint8_t*>(arena_calloc(static_cast<size_t>(comm_len) + 1));
    msg->community.len = read_octet_str(in, msg->community.p_str);
    read_pdu(in, &msg->pdu);
    if (!in.at_end()) {
        in.sync();
        snmp_fail(CODEC_EXIT_MSG_NOT_AT_END, "ERROR: SNMP: rd_datagram: not at end of datagram.");
    }
    if (in.pos - start != len) {
        in.sync();
        snmp_fail(CODEC_EXIT_MSG_LEFT_OVER, "ERROR: SNMP: rd_datagram: octets left over.");
    }
    in.sync();
}
