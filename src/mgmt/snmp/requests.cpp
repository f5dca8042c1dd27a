// The request layer: the format language, the building of requests and the
// checking and storing of responses. One core, snmp_op, serves all four calls.
#include "mgmt/snmp/snmp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "log/logf.h"
#include "mgmt/snmp/fail.h"
#include "mgmt/snmp/name.h"
#include "mgmt/snmp/snmp_codes.h"
#include "worker/arena.h"
#include "worker/thread_alloc.h"

namespace {

constexpr size_t kMaxCommunity = 32;
constexpr size_t kMaxName = 60;
constexpr int kMaxPerPdu = 39;

// ---- format directives ----

struct Directive {
    enum Kind { End, Inst, Walk, Var } kind = End;
    int width = 4;  // octets of a numeric destination
    char letter = 0;
};

// Reads the next directive; anything that is not part of one is skipped. A
// malformed directive is our own bug, not the agent's.
Directive next_directive(const char*& p, const char* format) {
    Directive d;
    for (; *p; ++p) {
        if (*p == '@') {
            char c = p[1];
            if (c != 'R' && c != 'W') snmp_bug("ERROR: SNMP: bad directive @%c in format \"%s\".", c ? c : '?', format);
            p += 2;
            d.kind = c == 'R' ? Directive::Inst : Directive::Walk;
            return d;
        }
        if (*p == '%') {
            ++p;
            if (*p == '1' || *p == '2' || *p == '4') {
                d.width = *p - '0';
                ++p;
            } else if (*p == 'e') {
                ++p;
            }
            char c = *p;
            if (!c || !std::strchr("NCGTIDSO", c))
                snmp_bug("ERROR: SNMP: bad variable %%%c in format \"%s\".", c ? c : '?', format);
            ++p;
            d.kind = Directive::Var;
            d.letter = c;
            return d;
        }
    }
    return d;
}

bool is_string_letter(char c) { return c == 'D' || c == 'S' || c == 'O'; }

const char* take_name(va_list& ap, const char* format) {
    const char* name = va_arg(ap, const char*);
    if (!name || std::strlen(name) > kMaxName) snmp_bug("ERROR: SNMP: bad name in format \"%s\".", format);
    return name;
}

// The message records come from the worker's arena; a failure there gets the
// line that names which message could not be had.
Snmp_Msg_Struct* alloc_msg(const char* line) {
    if (CArena* arena = get_thread_arena()) {
        void* p = arena->Alloc(sizeof(Snmp_Msg_Struct));
        if (!p) snmp_fail(SNMP_EXIT_NO_MEMORY, "%s", line);
        std::memset(p, 0, sizeof(Snmp_Msg_Struct));
        return static_cast<Snmp_Msg_Struct*>(p);
    }
    return static_cast<Snmp_Msg_Struct*>(thread_calloc(1, sizeof(Snmp_Msg_Struct)));
}

// Releases a message on every way out of a request, the escape's included.
struct MsgGuard {
    Snmp_Msg_Struct* msg;
    ~MsgGuard() { free_snmp_msg(msg); }
};

// Whether `got` is `name` with one more term: exactly the requested column.
// A name with more terms (a table indexed by two terms, or a subtree below
// the column) is another column. `name` holds at most 39 terms (see
// with_room_for_inst).
bool in_column(const Oid& name, const Oid& got) {
    return got.num_terms == name.num_terms + 1 &&
           std::memcmp(got.term + 1, name.term + 1, name.num_terms * sizeof got.term[0]) == 0;
}

// `name` followed by `inst`, as asked: the name and, when has_inst, the
// instance as one more term.
bool is_name_asked(const Oid& name, bool has_inst, uint16_t inst, const Oid& got) {
    if (!has_inst) return oid_same(&name, &got);
    return in_column(name, got) && got.term[got.num_terms] == inst;
}

// A name of ours with no room for an instance term is our bug: the line of
// oid_append_term, as when the name was copied with its instance.
const Oid& with_room_for_inst(const Oid& name) {
    if (name.num_terms >= OID_MAX_TERMS) {
        Oid copy = name;
        oid_append_term(&copy, 0);
    }
    return name;
}

void store_number(void* dest, int width, uint32_t v) {
    if (width == 1) {
        uint8_t b = static_cast<uint8_t>(v);
        std::memcpy(dest, &b, 1);
    } else if (width == 2) {
        uint16_t h = static_cast<uint16_t>(v);
        std::memcpy(dest, &h, 2);
    } else {
        std::memcpy(dest, &v, 4);
    }
}

char* at(void* p, size_t offset) { return static_cast<char*>(p) + offset; }

struct OpArgs {
    Message_Type type;
    bool auto_inst;       // a table walk: every name gets the row's instance
    uint16_t* p_inst;     // the walk's instance variable, or null
    uint16_t entries;
    uint32_t entry_size;
    const char* format;
};

// One directive of a request with the caller's arguments for it: the format
// is read and its names are found once per request (once per walk), not
// once for every row built and every row checked.
struct Item {
    Directive d;
    uint16_t inst = 0;          // @R: the instance
    uint16_t* p_walk = nullptr;  // @W: the caller's field in element 0
    Oid name;                   // a variable: its name, without instance
    void* dest = nullptr;       // numeric destination, or the text buffer
    unsigned size = 0;          // D S O: the buffer's size
    uint32_t* p_len = nullptr;  // D S O: where the length goes
    uint32_t value = 0;         // set N: the value
    const char* text = nullptr;  // set D: the text
};

// The items of one request: our formats hold a dozen directives at most,
// kept on the stack; a longer one moves to the heap.
class Items {
public:
    Items() {}
    ~Items() {}  // the items are trivially destroyed
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;

    Item& add() {
        if (itsCount == kInline && itsMore.empty()) itsMore.assign(itsInline, itsInline + kInline);
        if (!itsMore.empty()) return itsMore.emplace_back();
        return *new (&itsInline[itsCount++]) Item{};
    }
    const Item* begin() const { return itsMore.empty() ? itsInline : itsMore.data(); }
    const Item* end() const { return itsMore.empty() ? itsInline + itsCount : itsMore.data() + itsMore.size(); }

private:
    static constexpr size_t kInline = 16;
    // Raw room, made into items one by one: no construction of all sixteen.
    union {
        Item itsInline[kInline];
    };
    size_t itsCount = 0;
    std::vector<Item> itsMore;
};

// Reads the format and the caller's arguments into items, with the checks
// the format's misuse gets, in the format's order.
void compile(const OpArgs& op, va_list args, Items& items) {
    va_list ap;
    va_copy(ap, args);
    bool user_inst = false;
    const char* p = op.format;
    for (Directive d = next_directive(p, op.format); d.kind != Directive::End; d = next_directive(p, op.format)) {
        Item& it = items.add();
        it.d = d;
        if (d.kind == Directive::Inst) {
            if (op.auto_inst) snmp_bug("ERROR: SNMP: @R in a table walk: \"%s\".", op.format);
            it.inst = static_cast<uint16_t>(va_arg(ap, unsigned));
            user_inst = true;
            continue;
        }
        if (d.kind == Directive::Walk) {
            if (op.type == SET) snmp_bug("ERROR: SNMP: @W in a set: \"%s\".", op.format);
            if (op.type != GET_NEXT) snmp_bug("ERROR: SNMP: @W outside get-next: \"%s\".", op.format);
            it.p_walk = va_arg(ap, uint16_t*);
            continue;
        }
        if (op.type == SET) {
            if (d.letter != 'N' && d.letter != 'D') snmp_bug("ERROR: SNMP: %%%c in a set: \"%s\".", d.letter, op.format);
            name_to_oid(take_name(ap, op.format), &it.name);
            if (d.letter == 'N') {
                it.value = va_arg(ap, uint32_t);
            } else {
                it.text = va_arg(ap, const char*);
                if (!it.text) it.text = "";
            }
            continue;
        }
        if (!op.auto_inst && !user_inst) snmp_bug("ERROR: SNMP: name without instance in \"%s\".", op.format);
        name_to_oid(take_name(ap, op.format), &it.name);
        if (is_string_letter(d.letter)) {
            it.dest = va_arg(ap, char*);
            it.size = va_arg(ap, unsigned);
            it.p_len = va_arg(ap, uint32_t*);
        } else {
            it.dest = va_arg(ap, void*);
        }
    }
    va_end(ap);
}

// The bindings of one request, taken from one block: each is added at the
// head of the list, so the list runs down through the block, its last
// binding the block's first, which the release frees (snmp_msg.h). Linked as
// soon as taken: a request abandoned half-built still owns every block.
class Bindings {
public:
    explicit Bindings(size_t count)
        : itsBlock(count ? static_cast<NV_Pair_Struct*>(thread_malloc(count * sizeof(NV_Pair_Struct))) : nullptr),
          itsCount(count) {}

    // A binding of `name` with one more term, the instance, when has_inst.
    void add(Snmp_Msg_Struct* msg, const Oid& name, bool has_inst, uint16_t inst) {
        if (itsUsed == itsCount) snmp_bug("ERROR: SNMP: snmp_op: more bindings than counted.");
        NV_Pair_Struct* nv = itsBlock + itsUsed++;
        nv->oid = name;
        nv->value.type = NULL_TYPE;
        std::memset(&nv->value.v, 0, sizeof nv->value.v);
        nv->p_next_nv_pair = msg->pdu.p_nv_pair;
        msg->pdu.p_nv_pair = nv;
        if (has_inst) oid_append_term(&nv->oid, inst);
    }

private:
    NV_Pair_Struct* itsBlock;
    size_t itsCount;
    size_t itsUsed = 0;
};

size_t variables_of(const Items& items) {
    size_t n = 0;
    for (const Item& it : items) n += it.d.kind == Directive::Var;
    return n;
}

// The bindings of one row: every name gets the row's instance, or the one
// an @R before it gave.
void build_get_msg(Snmp_Msg_Struct* msg, Bindings& bindings, const Items& items, uint16_t inst) {
    for (const Item& it : items) {
        if (it.d.kind == Directive::Inst)
            inst = it.inst;
        else if (it.d.kind == Directive::Var)
            bindings.add(msg, it.name, true, inst);
    }
}

void build_set_msg(Snmp_Msg_Struct* msg, Bindings& bindings, const Items& items) {
    bool has_inst = false;
    uint16_t inst = 0;
    for (const Item& it : items) {
        if (it.d.kind == Directive::Inst) {
            inst = it.inst;
            has_inst = true;
        } else if (it.d.kind == Directive::Var) {
            bindings.add(msg, it.name, has_inst, inst);
            if (it.d.letter == 'N')
                add_value_to_snmp_msg(msg, 'N', it.value, nullptr);
            else
                add_value_to_snmp_msg(msg, 'D', 0, it.text);
        }
    }
}

Value_Type value_type_of(char letter) {
    switch (letter) {
    case 'N': return INTEGER;
    case 'C': return COUNTER;
    case 'G': return GUAGE;
    case 'T': return TIME_TIX;
    case 'I': return IP_ADDRESS;
    case 'O': return OBJECT_ID;
    default: return OCTET_STRING;
    }
}

// Checks and stores one row. `asked` is the instance the row was asked with.
Error_Status parse_get_resp(const OpArgs& op, const Items& items, NV_Pair_Struct** cursor,
                            uint16_t asked) {
    uint16_t inst = asked;
    uint16_t* p_walk = nullptr;
    bool first = true;
    uint16_t row_inst = 0;
    size_t offset = 0;
    for (const Item& it : items) {
        const Directive& d = it.d;
        if (d.kind == Directive::Inst) {
            inst = it.inst;
            continue;
        }
        if (d.kind == Directive::Walk) {
            p_walk = it.p_walk;
            continue;
        }
        NV_Pair_Struct* nv = *cursor;
        if (!nv) snmp_fail(SNMP_EXIT_RAN_OUT, "SNMP: parse_get_resp: ran out of NV pairs.");
        const Oid& name = with_room_for_inst(it.name);

        if (op.type == GET) {
            if (!is_name_asked(name, true, inst, nv->oid))
                snmp_fail(SNMP_EXIT_NAME_DIFF, "SNMP: parse_get_resp: rx name diff.");
        } else {
            if (!in_column(name, nv->oid)) return NO_MORE;  // the column has ended
            uint16_t got = oid_inst(&nv->oid);
            if (first) {
                // A walk asks for the row after `asked`; an agent that
                // answers with the same row or an earlier one would keep
                // the walk asking for ever.
                if (op.auto_inst && got <= asked)
                    snmp_fail(SNMP_EXIT_WALK_STUCK,
                              "SNMP: parse_get_resp: agent's get-next did not advance (inst %u after %u).",
                              static_cast<unsigned>(got), static_cast<unsigned>(asked));
                if (op.entries != 0 && got > op.entries)
                    snmp_fail(SNMP_EXIT_INST_GT, "SNMP: parse_get_resp: rx inst > entries.");
                row_inst = got;
                offset = static_cast<size_t>(row_inst) * op.entry_size;
                if (p_walk) store_number(at(p_walk, offset), 2, row_inst);
                if (op.p_inst) *op.p_inst = row_inst;
                first = false;
            } else if (got != row_inst) {
                snmp_fail(SNMP_EXIT_DIFF_INST, "SNMP: parse_get_resp: diff instance.");
            }
        }

        const Value_Struct& v = nv->value;
        if (!is_string_letter(d.letter)) {
            if (v.type != value_type_of(d.letter))
                snmp_fail(SNMP_EXIT_BAD_TYPE, "SNMP: parse_get_resp: NVP for %%%c bad.", d.letter);
            uint32_t n = v.v.integer;  // every numeric kind shares the word
            if (d.width == 1 && n >= 256) snmp_fail(SNMP_EXIT_GT_UINT8, "SNMP: parse_get_resp: rx GT UINT8.");
            if (d.width == 2 && n >= 65536) snmp_fail(SNMP_EXIT_GT_UINT16, "SNMP: parse_get_resp: rx GT UINT16.");
            store_number(at(it.dest, offset), d.width, n);
        } else {
            char* out = at(it.dest, offset);
            uint32_t* out_len = reinterpret_cast<uint32_t*>(at(it.p_len, offset));
            const unsigned size = it.size;
            if (d.letter == 'O') {
                if (v.type != OBJECT_ID)
                    snmp_fail(SNMP_EXIT_BAD_TYPE, "SNMP: parse_get_resp: rx NVP for %%O is not OBJECT_ID.");
                Oid empty;
                oid_init(&empty);
                char text[OID_PRINT_SIZE];
                // The bounded print: a received identifier may print longer
                // than any buffer of ours (40 terms of 65535).
                size_t len = oid_print_n(v.v.p_oid ? v.v.p_oid : &empty, text, sizeof text);
                uint32_t len32 = static_cast<uint32_t>(len);
                std::memcpy(out_len, &len32, 4);
                if (len > OID_MAX_PRINT_CHARS || len >= size)
                    snmp_fail(SNMP_EXIT_OID_LEN, "SNMP: parse_get_resp: rx OID len GT term's string len.");
                std::memcpy(out, text, len + 1);
            } else {
                if (v.type != OCTET_STRING)
                    snmp_fail(SNMP_EXIT_BAD_TYPE, "SNMP: parse_get_resp: rx NVP for %%%c is wrong.", d.letter);
                uint32_t len = v.v.os.len;
                std::memcpy(out_len, &len, 4);
                if (len > size) snmp_fail(SNMP_EXIT_OS_LEN, "SNMP: parse_get_resp: rx OS len GT term's string len.");
                if (d.letter == 'D' && len == size)
                    snmp_fail(SNMP_EXIT_NO_NUL_ROOM, "SNMP: parse_get_resp: no room for disp str NUL.");
                if (len) std::memcpy(out, v.v.os.p_str, len);
                if (d.letter == 'D') out[len] = '\0';
            }
        }
        *cursor = nv->p_next_nv_pair;
    }
    return NO_ERR;
}

void parse_set_resp(const Snmp_Msg_Struct* rx, const Items& items) {
    const NV_Pair_Struct* nv = rx->pdu.p_nv_pair;
    bool has_inst = false;
    uint16_t inst = 0;
    for (const Item& it : items) {
        if (it.d.kind == Directive::Inst) {
            inst = it.inst;
            has_inst = true;
            continue;
        }
        if (it.d.kind != Directive::Var) continue;
        if (!nv) snmp_fail(SNMP_EXIT_RAN_OUT, "SNMP: parse_set_resp: ran out of NV pairs.");
        // The whole name, instance included: an agent that set another row
        // did not do what was asked.
        const Oid& name = has_inst ? with_room_for_inst(it.name) : it.name;
        if (!is_name_asked(name, has_inst, inst, nv->oid))
            snmp_fail(SNMP_EXIT_NAME_DIFF, "SNMP: parse_set_resp: rx name does not match requested name.");
        if (it.d.letter == 'N') {
            if (nv->value.type != INTEGER)
                snmp_fail(SNMP_EXIT_BAD_TYPE, "SNMP: parse_set_resp: rx NVP for %%N is wrong.");
            if (nv->value.v.integer != it.value)
                snmp_fail(SNMP_EXIT_SET_INT, "SNMP: parse_set_resp: integer diff than one set.");
        } else {
            size_t len = std::strlen(it.text);
            if (nv->value.type != OCTET_STRING)
                snmp_fail(SNMP_EXIT_BAD_TYPE, "SNMP: parse_set_resp: rx NVP for %%D is wrong.");
            if (nv->value.v.os.len != len)
                snmp_fail(SNMP_EXIT_SET_OS_LEN, "SNMP: parse_set_resp: OS len diff than one set.");
            if (len && std::memcmp(nv->value.v.os.p_str, it.text, len) != 0)
                snmp_fail(SNMP_EXIT_SET_OS, "SNMP: parse_set_resp: OS diff than one set.");
        }
        nv = nv->p_next_nv_pair;
    }
    if (nv) snmp_fail(SNMP_EXIT_LEFT_OVER, "SNMP: parse_set_resp: NV pairs left-over.");
}

Error_Status parse_rows(const Snmp_Msg_Struct* rx, const OpArgs& op, const Items& items,
                        uint16_t inst0, uint8_t per_pdu) {
    Error_Status status = NO_ERR;
    NV_Pair_Struct* cursor = rx->pdu.p_nv_pair;
    for (int i = 0; i < per_pdu && status == NO_ERR; ++i)
        status = parse_get_resp(op, items, &cursor, static_cast<uint16_t>(inst0 + i));
    if (status == NO_ERR && cursor) snmp_fail(SNMP_EXIT_LEFT_OVER, "SNMP: snmp_op: NV pairs left-over.");
    return status;
}

Error_Status snmp_op(Snmp_State* ss, const char* community, const OpArgs& op, uint8_t per_pdu,
                     const Items& items) {
    const uint16_t inst0 = op.p_inst ? *op.p_inst : 0;
    MsgGuard tx{alloc_msg("SNMP: snmp_op: could not CALLOC p_tx_snmp_msg.")};
    init_snmp_msg(tx.msg, community, op.type);
    const size_t rows = op.type == SET ? 1 : per_pdu;
    Bindings bindings(rows * variables_of(items));
    if (op.type == SET) {
        build_set_msg(tx.msg, bindings, items);
    } else {
        for (size_t i = 0; i < rows; ++i) build_get_msg(tx.msg, bindings, items, static_cast<uint16_t>(inst0 + i));
    }

    MsgGuard rx{alloc_msg("SNMP: snmp_op: could not CALLOC p_rx_snmp_msg.")};
    send_recv_and_check_snmp_msg(ss, tx.msg, rx.msg);
    free_snmp_msg(tx.msg);
    tx.msg = nullptr;

    if (op.type == SET) {
        parse_set_resp(rx.msg, items);
        return NO_ERR;
    }
    return parse_rows(rx.msg, op, items, inst0, per_pdu);
}

// The checks of the call's own arguments, before anything is read.
void check_call(const char* community, uint8_t per_pdu) {
    if (!community || std::strlen(community) > kMaxCommunity)
        snmp_bug("ERROR: SNMP: snmp_op: community longer than %d.", static_cast<int>(kMaxCommunity));
    if (per_pdu < 1 || per_pdu > kMaxPerPdu) snmp_bug("ERROR: SNMP: snmp_op: per_pdu %d.", per_pdu);
}

void one_request(const char* call, const char* comment, Snmp_State* ss, const char* community, Message_Type type,
                 const char* format, va_list args) {
    logf("%s, (%s).", call, comment ? comment : "");
    log_down();
    OpArgs op{type, false, nullptr, 0, 0, format};
    check_call(community, 1);
    Items items;
    compile(op, args, items);
    snmp_op(ss, community, op, 1, items);
    log_up();
}

}  // namespace

// ---- messages ----

void init_snmp_msg(Snmp_Msg_Struct* msg, const char* community, Message_Type type) {
    std::memset(msg, 0, sizeof *msg);
    size_t len = std::strlen(community);
    msg->community.len = static_cast<uint16_t>(len);
    msg->community.p_str = static_cast<uint8_t*>(thread_calloc(len + 1, 1));
    std::memcpy(msg->community.p_str, community, len);
    msg->pdu.message_type = type;
    msg->pdu.error_status = NO_ERR;
}

Snmp_Msg_Struct* new_snmp_msg(const char* community, Message_Type type) {
    auto* msg = static_cast<Snmp_Msg_Struct*>(thread_calloc(1, sizeof(Snmp_Msg_Struct)));
    init_snmp_msg(msg, community, type);
    return msg;
}

static NV_Pair_Struct* push_binding(Snmp_Msg_Struct* msg) {
    auto* nv = static_cast<NV_Pair_Struct*>(thread_calloc(1, sizeof(NV_Pair_Struct)));
    nv->value.type = NULL_TYPE;
    nv->p_next_nv_pair = msg->pdu.p_nv_pair;
    msg->pdu.p_nv_pair = nv;
    return nv;
}

void add_name_to_snmp_msg(Snmp_Msg_Struct* msg, const char* name, bool has_inst, uint16_t inst) {
    NV_Pair_Struct* nv = push_binding(msg);
    name_to_oid(name, &nv->oid);
    if (has_inst) oid_append_term(&nv->oid, inst);
}

void add_oid_to_snmp_msg(Snmp_Msg_Struct* msg, const Oid* name) {
    NV_Pair_Struct* nv = push_binding(msg);
    nv->oid = *name;
}

void add_value_to_snmp_msg(Snmp_Msg_Struct* msg, char letter, uint32_t number, const char* text) {
    NV_Pair_Struct* nv = msg->pdu.p_nv_pair;
    if (!nv) snmp_bug("ERROR: SNMP: add_value_to_snmp_msg: no binding.");
    if (letter == 'N') {
        nv->value.type = INTEGER;
        nv->value.v.integer = number;
    } else if (letter == 'D') {
        size_t len = std::strlen(text);
        if (len > DG_MAX_OCTETS) snmp_bug("ERROR: SNMP: add_value_to_snmp_msg: string of %zu octets.", len);
        nv->value.type = OCTET_STRING;
        nv->value.v.os.len = static_cast<uint16_t>(len);
        nv->value.v.os.p_str = static_cast<uint8_t*>(thread_calloc(len + 1, 1));
        std::memcpy(nv->value.v.os.p_str, text, len);
    } else {
        snmp_bug("ERROR: SNMP: add_value_to_snmp_msg: bad letter %c.", letter);
    }
}

void clear_snmp_msg(Snmp_Msg_Struct* msg) {
    if (!msg) return;
    thread_free(msg->community.p_str);
    // Bindings next to each other in memory share one block (snmp_msg.h),
    // which goes, through its lowest binding, once all of them are walked.
    NV_Pair_Struct* block = nullptr;
    const NV_Pair_Struct* prev = nullptr;
    for (NV_Pair_Struct* nv = msg->pdu.p_nv_pair; nv != nullptr;) {
        NV_Pair_Struct* next = nv->p_next_nv_pair;
        if (nv->value.type == OCTET_STRING)
            thread_free(nv->value.v.os.p_str);
        else if (nv->value.type == OBJECT_ID)
            thread_free(nv->value.v.p_oid);
        if (prev != nullptr && (nv == prev + 1 || nv == prev - 1)) {
            if (nv < block) block = nv;
        } else {
            thread_free(block);
            block = nv;
        }
        prev = nv;
        nv = next;
    }
    thread_free(block);
    std::memset(msg, 0, sizeof *msg);
}

void free_snmp_msg(Snmp_Msg_Struct* msg) {
    if (!msg) return;
    clear_snmp_msg(msg);
    thread_free(msg);
}

// ---- the four calls ----

void snmp_get(const char* comment, Snmp_State* ss, const char* community, const char* format, ...) {
    va_list args;
    va_start(args, format);
    one_request("snmp_get", comment, ss, community, GET, format, args);
    va_end(args);
}

void snmp_get_next(const char* comment, Snmp_State* ss, const char* community, const char* format, ...) {
    va_list args;
    va_start(args, format);
    one_request("snmp_get_next", comment, ss, community, GET_NEXT, format, args);
    va_end(args);
}

void snmp_set(const char* comment, Snmp_State* ss, const char* community, const char* format, ...) {
    va_list args;
    va_start(args, format);
    one_request("snmp_set", comment, ss, community, SET, format, args);
    va_end(args);
}

void snmp_get_table(const char* comment, Snmp_State* ss, const char* community, uint16_t entries,
                    uint32_t entry_size, uint8_t per_pdu, const char* format, ...) {
    if (entries == 0 || entry_size == 0) snmp_bug("ERROR: SNMP: snmp_get_table: entries or entry_size 0.");
    logf("snmp_get_table, (%s).", comment ? comment : "");
    log_down();
    va_list args;
    va_start(args, format);
    uint16_t inst = 0;
    OpArgs op{GET_NEXT, true, &inst, entries, entry_size, format};
    check_call(community, per_pdu);
    // One reading of the format for the whole walk.
    Items items;
    compile(op, args, items);
    va_end(args);
    while (snmp_op(ss, community, op, per_pdu, items) != NO_MORE) {
    }
    log_up();
}

Error_Status snmp_parse_get_resp(const Snmp_Msg_Struct* rx, Message_Type type, bool walk, uint16_t* p_inst,
                                 uint8_t per_pdu, uint16_t entries, uint32_t entry_size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    OpArgs op{type, walk, p_inst, entries, entry_size, format};
    Items items;
    compile(op, args, items);
    va_end(args);
    return parse_rows(rx, op, items, p_inst ? *p_inst : 0, per_pdu);
}

Snmp_Msg_Struct* snmp_request(const char* comment, Snmp_State* ss, const char* community, Message_Type type,
                              const Oid* names, const Value_Struct* values, int count) {
    char tbuf[16];
    logf("snmp_request %s, (%s).", message_type_name(static_cast<uint32_t>(type), tbuf, sizeof tbuf),
         comment ? comment : "");
    log_down();
    if (!community || std::strlen(community) > kMaxCommunity)
        snmp_bug("ERROR: SNMP: snmp_request: community longer than %d.", static_cast<int>(kMaxCommunity));
    MsgGuard tx{alloc_msg("SNMP: snmp_op: could not CALLOC p_tx_snmp_msg.")};
    init_snmp_msg(tx.msg, community, type);
    for (int i = 0; i < count; ++i) {
        add_oid_to_snmp_msg(tx.msg, &names[i]);
        if (type != SET || !values) continue;
        const Value_Struct& v = values[i];
        NV_Pair_Struct* nv = tx.msg->pdu.p_nv_pair;
        if (v.type == OCTET_STRING) {
            nv->value.type = OCTET_STRING;
            nv->value.v.os.len = v.v.os.len;
            nv->value.v.os.p_str = static_cast<uint8_t*>(thread_calloc(size_t{v.v.os.len} + 1, 1));
            if (v.v.os.len) std::memcpy(nv->value.v.os.p_str, v.v.os.p_str, v.v.os.len);
        } else if (v.type == INTEGER) {
            nv->value = v;
        }
    }
    MsgGuard rx{alloc_msg("SNMP: snmp_op: could not CALLOC p_rx_snmp_msg.")};
    send_recv_and_check_snmp_msg(ss, tx.msg, rx.msg);
    Snmp_Msg_Struct* response = rx.msg;
    rx.msg = nullptr;
    log_up();
    return response;
}
