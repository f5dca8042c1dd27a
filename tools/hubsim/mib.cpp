/*
 * Builds, for a hub and for each of its slots, a table of MIB entries sorted in identifier order,
 * which the agent searches for get and get-next requests. Each Mib_Entry stores its name as up to
 * MIB_NAME_TERMS 16-bit terms and a tag. It also holds either a fixed value (a number, or an index
 * into the view's text or OID pools) or a Mib_Source that value_of turns into a live value from
 * the Hub at request time. Builder functions add entries in any order, and the Mib_View
 * constructor sorts them once. update_rows later swaps out just the connection or assignment table
 * in place. Hub_Mib owns the chassis view and one view per slot through shared pointers, and
 * copies a shared view before changing it.
 */
#include "mib.h"

#include "objects.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace hubsim {
namespace {

// Identifier order, as std::map<Oid, ...> keeps it: term by term, a name
// before every longer name it begins.
template <class A, class B>
int compare_terms(const A* a, size_t na, const B* b, size_t nb)
{
    size_t n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return na < nb ? -1 : na > nb ? 1 : 0;
}

// Entry names hold 16-bit terms while Oid holds wider ones, which is why compare_terms is
// templated on both term types.
int compare(const Mib_Entry& e, const Oid& name)
{
    return compare_terms(e.name, e.name_len, name.data(), name.size());
}

bool entry_less(const Mib_Entry& a, const Mib_Entry& b)
{
    return compare_terms(a.name, a.name_len, b.name, b.name_len) < 0;
}

// True when the entry's name starts with every term of prefix; a name equal to the prefix counts.
bool has_prefix(const Mib_Entry& e, const Oid& prefix)
{
    return e.name_len >= prefix.size() && std::equal(prefix.begin(), prefix.end(), e.name);
}

// Collects the entries of one view, in any order.
struct Builder {
    // References to the vectors of the view being built (or of a temporary row list); text and OID
    // values live in the two pools and an entry's num is its index there.
    std::vector<Mib_Entry>& entries;
    std::vector<std::string>& texts;
    std::vector<Oid>& oids;

    // Writes the prefix terms, then the instance terms. The returned reference points into entries
    // and is only valid until the next push.
    Mib_Entry& add(const Oid& prefix, std::initializer_list<uint32_t> inst, uint8_t tag,
                   Mib_Source source = Mib_Source::fixed)
    {
        Mib_Entry e;
        size_t n = 0;
        auto put = [&](uint32_t t) {
            // Entries have room for MIB_NAME_TERMS terms of 16 bits, so a longer name or a term
            // above 0xFFFF stops the program instead of being cut short.
            if (n == MIB_NAME_TERMS || t > 0xFFFF)
                too_long(prefix);
            e.name[n++] = static_cast<uint16_t>(t);
        };
        for (uint32_t t : prefix)
            put(t);
        for (uint32_t t : inst)
            put(t);
        e.name_len = static_cast<uint8_t>(n);
        e.tag = tag;
        e.source = source;
        entries.push_back(e);
        return entries.back();
    }

    [[noreturn]] static void too_long(const Oid& prefix)
    {
        // Every name the emulator makes fits; one that does not is a fault
        // of this file.
        std::fprintf(stderr, "vx-hubsim: a name under %s does not fit a MIB entry\n", oid_text(prefix).c_str());
        // Aborts rather than throwing, so the bad name never reaches the sorted table.
        std::abort();
    }

    void number(const Oid& prefix, std::initializer_list<uint32_t> inst, uint8_t tag, uint32_t v)
    {
        add(prefix, inst, tag).num = v;
    }
    void integer(const Oid& prefix, std::initializer_list<uint32_t> inst, uint32_t v)
    {
        number(prefix, inst, TAG_INTEGER, v);
    }
    void text(const Oid& prefix, std::initializer_list<uint32_t> inst, std::string s)
    {
        // num is set to texts.size() before the push, so it equals the index s will occupy.
        add(prefix, inst, TAG_OCTET_STRING).num = static_cast<uint32_t>(texts.size());
        texts.push_back(std::move(s));
    }
    void object_id(const Oid& prefix, std::initializer_list<uint32_t> inst, Oid o)
    {
        add(prefix, inst, TAG_OBJECT_ID).num = static_cast<uint32_t>(oids.size());
        oids.push_back(std::move(o));
    }
    // A live entry. What key and column mean depends on source: row index and column for tables,
    // front-port index and half for port counters, group number, interface number, or entity
    // index.
    void read(const Oid& prefix, std::initializer_list<uint32_t> inst, uint8_t tag, Mib_Source source,
              uint32_t key = 0, uint8_t column = 0)
    {
        Mib_Entry& e = add(prefix, inst, tag, source);
        e.key = key;
        e.column = column;
    }
};

void add_system(Builder& b, const Hub& hub, const std::string& descr, const Oid& object_id,
                const std::string& name)
{
    b.text(SYS, {1, 0}, descr);
    b.object_id(SYS, {2, 0}, object_id);
    // The only entry of this group read live, from hub_uptime at request time.
    b.read(SYS, {3, 0}, TAG_TIME_TICKS, Mib_Source::up_time);
    b.text(SYS, {4, 0}, hub.sys_contact);
    // For a slot view the caller passes the hub name plus " slot N".
    b.text(SYS, {5, 0}, name);
    b.text(SYS, {6, 0}, hub.sys_location);
    b.integer(SYS, {7, 0}, 72);
}

// Column by column, row by row: in identifier order.
void add_conn_rows(Builder& b, const Hub& hub)
{
    // Column outer, rows inner in map key order: for rows 3 and 7 this gives 1.3, 1.7, 2.3, 2.7
    // and so on, which is already identifier order. update_rows inserts these entries without
    // sorting, so the order must stay this way.
    for (uint8_t col = 1; col <= 5; ++col)
        for (const auto& [ix, c] : hub.conns)
            b.read(CHAS_CONN_ENTRY, {col, ix}, TAG_INTEGER, Mib_Source::conn_column, ix, col);
}

void add_assign_rows(Builder& b, const Slot& s)
{
    for (uint8_t col = 1; col <= 4; ++col)
        for (const auto& [ix, a] : s.assign)
            b.read(PCOM_ASSIGN_ENTRY, {col, ix}, TAG_INTEGER, Mib_Source::assign_column, ix, col);
}

void build_chassis(Builder& b, const Hub& hub)
{
    add_system(b, hub, hub.sys_descr, CHASSIS_OBJECT_ID, hub.name);
    b.integer(CHAS, {1, 1, 0}, 8);
    b.integer(CHAS, {1, 2, 0}, static_cast<uint32_t>(hub.slots.size()));
    // Counter read live from hub.population_changes.
    b.read(CHAS, {1, 5, 0}, TAG_COUNTER, Mib_Source::population_changes);
    for (const auto& [ix, s] : hub.slots) {
        b.integer(CHAS, {1, 6, 1, 1, ix}, ix);
        b.object_id(CHAS, {1, 6, 1, 2, ix}, s.module_type);
        b.number(CHAS, {1, 6, 1, 3, ix}, TAG_TIME_TICKS, 0);
        b.text(CHAS, {1, 6, 1, 4, ix}, s.descr);
        b.text(CHAS, {1, 6, 1, 5, ix}, "V1.0");
        // Serial text derived from the slot index, e.g. slot 3 gives "HS1003".
        b.text(CHAS, {1, 6, 1, 6, ix}, "HS" + std::to_string(1000 + ix));
        b.integer(CHAS, {1, 6, 1, 8, ix}, s.oper_status);
        b.integer(CHAS, {1, 6, 1, 9, ix}, 1);
    }
    for (size_t k = 0; k < hub.entities.size(); ++k) {
        const Entity& e = hub.entities[k];
        // An entity on the hub's own address with no community of its own shows the hub community,
        // which main may already have replaced with --community.
        const std::string& comm = e.community.empty() && e.ip_is_hub ? hub.community : e.community;
        b.integer(CHAS, {2, 2, 1, 1, e.slot, e.index}, e.index);
        b.text(CHAS, {2, 2, 1, 10, e.slot, e.index}, comm);
        // Read from the hub: each chassis of a fleet has addresses of its own.
        b.read(CHAS, {2, 2, 1, 11, e.slot, e.index}, TAG_IP_ADDRESS, Mib_Source::entity_ip, static_cast<uint32_t>(k));
        b.integer(CHAS, {2, 2, 1, 12, e.slot, e.index}, e.rights);
        b.integer(CHAS, {2, 2, 1, 14, e.slot, e.index}, e.slot);
        b.integer(CHAS, {2, 2, 1, 17, e.slot, e.index}, e.access);
    }
    // Segment table, one row per entry of hub.segments, indexed by its key.
    for (const auto& [ix, g] : hub.segments) {
        b.integer(CHAS, {4, 1, 1, 1, ix}, ix);
        b.text(CHAS, {4, 1, 1, 2, ix}, g.name);
        b.integer(CHAS, {4, 1, 1, 3, ix}, g.type);
        b.integer(CHAS, {4, 1, 1, 4, ix}, g.st_sel);
        b.integer(CHAS, {4, 1, 1, 5, ix}, g.es);
    }
    for (const auto& [ix, st] : hub.subtypes) {
        b.integer(CHAS, {4, 2, 1, 1, ix}, ix);
        b.integer(CHAS, {4, 2, 1, 2, ix}, st.flavor);
        b.integer(CHAS, {4, 2, 1, 3, ix}, st.speed);
        b.integer(CHAS, {4, 2, 1, 4, ix}, st.es);
    }
    b.read(CHAS, {5, 2, 0}, TAG_COUNTER, Mib_Source::conn_changes);
    add_conn_rows(b, hub);
    // Read live from hub.port_last_change.
    b.read(CHAS, {6, 1, 0}, TAG_TIME_TICKS, Mib_Source::port_last_change);
    for (const auto& [ix, p] : hub.chas_ports) {
        b.integer(CHAS, {6, 2, 1, 1, ix}, ix);
        b.integer(CHAS, {6, 2, 1, 2, ix}, p.slot);
        b.integer(CHAS, {6, 2, 1, 4, ix}, p.type);
        b.integer(CHAS, {6, 2, 1, 5, ix}, p.st_sel);
        b.integer(CHAS, {6, 2, 1, 6, ix}, p.oper);
    }
}

// Repeater MIB: a repeater is group 1 with a port per front port; a
// MUXswitch port p is group p, port 1; an FP bank b is group b with two
// ports sharing its traffic.
void build_repeater(Builder& b, const Slot& s)
{
    struct Rptr_Port {
        uint32_t group;
        uint32_t port;
        const std::string* name;
        uint32_t front;  // index in s.ports
        uint8_t half;
    };
    // Each front port becomes one or two repeater ports. For an FP bank with three front ports
    // this gives groups 1 to 3, each with ports 1 and 2: six ports in all. half is 0 for a whole
    // port, and 1 or 2 for the two shares of a bank.
    std::vector<Rptr_Port> ports;
    for (size_t k = 0; k < s.ports.size(); ++k) {
        const Front_Port& fp = s.ports[k];
        uint32_t n = static_cast<uint32_t>(k + 1), front = static_cast<uint32_t>(k);
        switch (s.kind) {
        case Module_Kind::repeater:
            ports.push_back({1, n, &fp.name, front, 0});
            break;
        case Module_Kind::muxswitch:
            ports.push_back({n, 1, &fp.name, front, 0});
            break;
        default:
            ports.push_back({n, 1, &fp.name, front, 1});
            ports.push_back({n, 2, &fp.name2, front, 2});
            break;
        }
    }
    // The total number of repeater ports built above, e.g. 6 in the three-bank case.
    b.integer(ERPTR, {1, 8, 0}, static_cast<uint32_t>(ports.size()));
    // Ports are pushed in non-decreasing group order for every kind, so comparing with the last
    // group is enough to list each group once.
    std::vector<uint32_t> groups;
    for (const Rptr_Port& p : ports) {
        b.integer(ERPTR, {3, 1, 1, 1, p.group, p.port}, p.group);
        b.integer(ERPTR, {3, 1, 1, 2, p.group, p.port}, p.port);
        b.text(ERPTR, {3, 1, 1, 3, p.group, p.port}, *p.name);
        b.integer(RPTR_PORT_ENTRY, {1, p.group, p.port}, p.group);
        b.integer(RPTR_PORT_ENTRY, {2, p.group, p.port}, p.port);
        b.read(RPTR_PORT_ENTRY, {3, p.group, p.port}, TAG_COUNTER, Mib_Source::port_frames, p.front, p.half);
        b.read(RPTR_PORT_ENTRY, {4, p.group, p.port}, TAG_COUNTER, Mib_Source::port_octets, p.front, p.half);
        // Column 15 of the port entry is a counter that always reads 0.
        b.number(RPTR_PORT_ENTRY, {15, p.group, p.port}, TAG_COUNTER, 0);
        if (groups.empty() || groups.back() != p.group)
            groups.push_back(p.group);
    }
    for (uint32_t g : groups) {
        b.integer(RPTR_GROUP_ENTRY, {1, g}, g);
        b.read(RPTR_GROUP_ENTRY, {2, g}, TAG_COUNTER, Mib_Source::group_frames, g);
        b.read(RPTR_GROUP_ENTRY, {3, g}, TAG_COUNTER, Mib_Source::group_octets, g);
    }
    // Only port-switching kinds get the change counter, the internal LAN table and the assignment
    // table.
    if (!is_port_switching(s.kind))
        return;
    b.read(PCOM, {1, 0}, TAG_COUNTER, Mib_Source::cfg_changes);
    // One internal LAN row per k from 1 to int_lans, named e.g. "Internal LAN 2"; none when
    // int_lans is 0.
    for (uint32_t k = 1; k <= s.int_lans; ++k) {
        b.integer(PCOM, {7, 1, 1, k}, k);
        b.text(PCOM, {7, 1, 3, k}, "Internal LAN " + std::to_string(k));
    }
    add_assign_rows(b, s);
}

void build_switch(Builder& b, const Slot& s)
{
    // Interfaces are numbered from 1 in the order of s.ifs.
    b.integer(IF_MIB, {1, 0}, static_cast<uint32_t>(s.ifs.size()));
    for (size_t k = 0; k < s.ifs.size(); ++k) {
        const Interface& f = s.ifs[k];
        uint32_t i = static_cast<uint32_t>(k + 1);
        b.integer(IF_MIB, {2, 1, 1, i}, i);
        b.text(IF_MIB, {2, 1, 2, i}, f.descr);
        b.integer(IF_MIB, {2, 1, 3, i}, f.type);
        b.integer(IF_MIB, {2, 1, 4, i}, 1500);
        b.number(IF_MIB, {2, 1, 5, i}, TAG_GAUGE, f.speed);
        // Six octets: four fixed ones, then the slot index and the interface number, one octet
        // each.
        b.text(IF_MIB, {2, 1, 6, i}, std::string("\x08\x00\x2b\x10", 4) + char(s.index) + char(i));
        b.integer(IF_MIB, {2, 1, 7, i}, 1);
        b.integer(IF_MIB, {2, 1, 8, i}, f.oper);
        b.number(IF_MIB, {2, 1, 9, i}, TAG_TIME_TICKS, 0);
        // Input counters come from the segment the interface is connected to; output counters come
        // from the interface's own out_acc.
        b.read(IF_MIB, {2, 1, 10, i}, TAG_COUNTER, Mib_Source::if_in_octets, i);
        b.read(IF_MIB, {2, 1, 11, i}, TAG_COUNTER, Mib_Source::if_in_ucast, i);
        b.read(IF_MIB, {2, 1, 12, i}, TAG_COUNTER, Mib_Source::if_in_nucast, i);
        b.number(IF_MIB, {2, 1, 13, i}, TAG_COUNTER, 0);
        b.number(IF_MIB, {2, 1, 14, i}, TAG_COUNTER, 0);
        b.number(IF_MIB, {2, 1, 15, i}, TAG_COUNTER, 0);
        b.read(IF_MIB, {2, 1, 16, i}, TAG_COUNTER, Mib_Source::if_out_octets, i);
        b.read(IF_MIB, {2, 1, 17, i}, TAG_COUNTER, Mib_Source::if_out_ucast, i);
        b.read(IF_MIB, {2, 1, 18, i}, TAG_COUNTER, Mib_Source::if_out_nucast, i);
        b.number(IF_MIB, {2, 1, 19, i}, TAG_COUNTER, 0);
        b.number(IF_MIB, {2, 1, 20, i}, TAG_COUNTER, 0);
        b.number(IF_MIB, {2, 1, 21, i}, TAG_GAUGE, 0);
    }
}

// Null for the chassis view, and for a slot that the hub no longer has.
const Slot* slot_of(const Hub& hub, const View& view)
{
    auto it = hub.slots.find(view.slot);
    return view.chassis || it == hub.slots.end() ? nullptr : &it->second;
}

Value counter_of(uint32_t base, uint64_t total100)
{
    // Every live counter is kept in hundredths; counter32 combines it with the hub's counter_base
    // into the 32-bit value sent.
    return Value::counter(counter32(base, total100));
}

// A counter of whole frames, kept in hundredths like every other.
Value frames_of(uint32_t base, uint64_t whole)
{
    // Converts whole frames to hundredths, e.g. 7 frames become 700.
    return counter_of(base, whole * 100);
}

Counter_Acc port_acc(const Slot& s, uint32_t front, uint8_t half)
{
    // An index past the slot's ports gives a zero accumulator.
    if (front >= s.ports.size())
        return {};
    Counter_Acc a = s.ports[front].acc;
    // An FP bank's two ports share its traffic, the odd hundredth to the first.
    if (half == 1)
        return {a.frames100 - a.frames100 / 2, a.octets100 - a.octets100 / 2};
    if (half == 2)
        return {a.frames100 / 2, a.octets100 / 2};
    return a;
}

Counter_Acc group_acc(const Slot& s, uint32_t group)
{
    // A repeater's one group counts all its ports; any other group is one
    // front port (both halves of an FP bank).
    if (s.kind != Module_Kind::repeater)
        return group >= 1 ? port_acc(s, group - 1, 0) : Counter_Acc{};
    Counter_Acc total;
    for (const Front_Port& fp : s.ports)
        add_acc(total, fp.acc);
    return total;
}

// What interface i receives: everything on the segment its chassis port is
// connected to.
Counter_Acc interface_in(const Hub& hub, const Slot& s, uint32_t i)
{
    // The interface reads nothing when no chassis port is attached to it or its segment is not in
    // the hub.
    if (const Chas_Port* cp = find_chas_port(hub, s.index, Attach::interface, i)) {
        auto seg = hub.segments.find(chas_port_segment(hub, cp->index));
        if (seg != hub.segments.end())
            return seg->second.acc;
    }
    return {};
}

} // namespace

Mib_View::Mib_View(const Hub& hub, const View& view) : its_view(view)
{
    Builder b{its_entries, its_texts, its_oids};
    if (view.chassis) {
        // The chassis view gets the system group and the chassis tables only.
        build_chassis(b, hub);
    } else if (const Slot* s = slot_of(hub, view)) {
        add_system(b, hub, s->descr, s->module_type, hub.name + " slot " + std::to_string(s->index));
        // A slot of a kind that is neither repeater-like nor a switch gets just the system group;
        // a slot missing from the hub gets an empty view.
        if (is_repeater_like(s->kind))
            build_repeater(b, *s);
        else if (is_switch(s->kind))
            build_switch(b, *s);
    }
    // Sorted once here, so find and next can use binary search. The builders push in any order.
    std::sort(its_entries.begin(), its_entries.end(), entry_less);
    its_entries.shrink_to_fit();
}

void Mib_View::update_rows(const Hub& hub)
{
    const Slot* s = slot_of(hub, its_view);
    // Only the chassis view and port-switching slot views carry a table whose rows change.
    if (!its_view.chassis && (s == nullptr || !is_port_switching(s->kind)))
        return;
    const Oid& table = its_view.chassis ? CHAS_CONN_ENTRY : PCOM_ASSIGN_ENTRY;
    // first is the first entry not below the table prefix; the run of entries that begin with that
    // prefix ends at last.
    auto first = std::lower_bound(its_entries.begin(), its_entries.end(), table,
                                  [](const Mib_Entry& e, const Oid& name) { return compare(e, name) < 0; });
    auto last = std::find_if_not(first, its_entries.end(), [&](const Mib_Entry& e) { return has_prefix(e, table); });
    std::vector<Mib_Entry> rows;
    // The rows are built fresh from the hub into a separate list. They share the pools, but
    // connection and assignment rows add no texts or OIDs, so the pools do not grow.
    Builder b{rows, its_texts, its_oids};
    if (its_view.chassis)
        add_conn_rows(b, hub);
    else
        add_assign_rows(b, *s);
    // The new rows go where the old ones were. This keeps the whole vector sorted, because every
    // new name starts with the same prefix and add_*_rows emits them in order.
    first = its_entries.erase(first, last);
    its_entries.insert(first, rows.begin(), rows.end());
}

const Mib_Entry* Mib_View::find(const Oid& name) const
{
    // Exact match only; null when no entry has this name.
    auto it = std::lower_bound(its_entries.begin(), its_entries.end(), name,
                               [](const Mib_Entry& e, const Oid& n) { return compare(e, n) < 0; });
    return it != its_entries.end() && compare(*it, name) == 0 ? &*it : nullptr;
}

const Mib_Entry* Mib_View::next(const Oid& name) const
{
    // The first entry strictly after name, which need not exist itself. A table prefix gives that
    // table's first row; the last name gives null.
    auto it = std::upper_bound(its_entries.begin(), its_entries.end(), name,
                               [](const Oid& n, const Mib_Entry& e) { return compare(e, n) > 0; });
    return it != its_entries.end() ? &*it : nullptr;
}

Oid Mib_View::name_of(const Mib_Entry& e) const
{
    // Rebuilds the full Oid from the stored 16-bit terms.
    return Oid(e.name, e.name + e.name_len);
}

Value Mib_View::value_of(const Mib_Entry& e, const Hub& hub, uint64_t now) const
{
    const uint32_t base = hub.counter_base;
    const Slot* s = slot_of(hub, its_view);
    switch (e.source) {
    case Mib_Source::fixed:
        // Fixed texts and OIDs are looked up in the pools by num; any other fixed entry returns
        // num under the entry's tag.
        if (e.tag == TAG_OCTET_STRING)
            return Value::octets(its_texts[e.num]);
        if (e.tag == TAG_OBJECT_ID)
            return Value::object_id(its_oids[e.num]);
        {
            Value v;
            v.tag = e.tag;
            v.num = e.num;
            return v;
        }
    case Mib_Source::up_time:
        return Value::ticks(hub_uptime(hub, now));
    case Mib_Source::population_changes:
        return Value::counter(hub.population_changes);
    case Mib_Source::conn_changes:
        return Value::counter(hub.conn_changes);
    case Mib_Source::port_last_change:
        return Value::ticks(hub.port_last_change);
    case Mib_Source::conn_column: {
        auto it = hub.conns.find(e.key);
        if (it == hub.conns.end())
            break;
        const Conn_Row& c = it->second;
        // Slot 0 is padding so column numbers index directly. Column 5 shows ES_UNDER_CRE while
        // pending_reads is set, otherwise es. A column above 5 falls back to 0.
        const uint32_t cols[] = {0, e.key, c.segment, c.port, c.next_port, c.pending_reads ? ES_UNDER_CRE : c.es};
        return Value::integer(cols[e.column <= 5 ? e.column : 0]);
    }
    case Mib_Source::cfg_changes:
        return s ? Value::counter(s->cfg_changes) : Value();
    case Mib_Source::assign_column: {
        if (!s)
            break;
        auto it = s->assign.find(e.key);
        if (it == s->assign.end())
            break;
        const Assign_Row& a = it->second;
        // Same layout as the connection row, with column 4 as the state column.
        const uint32_t cols[] = {0, e.key, a.con_grp, a.int_lan, a.pending_reads ? ES_UNDER_CRE : a.es};
        return Value::integer(cols[e.column <= 4 ? e.column : 0]);
    }
    case Mib_Source::port_frames:
        return s ? counter_of(base, port_acc(*s, e.key, e.column).frames100) : Value();
    case Mib_Source::port_octets:
        return s ? counter_of(base, port_acc(*s, e.key, e.column).octets100) : Value();
    case Mib_Source::group_frames:
        return s ? counter_of(base, group_acc(*s, e.key).frames100) : Value();
    case Mib_Source::group_octets:
        return s ? counter_of(base, group_acc(*s, e.key).octets100) : Value();
    case Mib_Source::if_in_octets:
    case Mib_Source::if_in_ucast:
    case Mib_Source::if_in_nucast: {
        if (!s)
            break;
        const Counter_Acc in = interface_in(hub, *s, e.key);
        // Hundredths are cut to whole frames before the split. For frames100 = 1234 this gives 12
        // frames: 11 unicast and 1 non-unicast. Octets keep their hundredths.
        const uint64_t frames = in.frames100 / 100;
        // One frame in ten is broadcast or multicast.
        if (e.source == Mib_Source::if_in_octets)
            return counter_of(base, in.octets100);
        return frames_of(base, e.source == Mib_Source::if_in_ucast ? frames - frames / 10 : frames / 10);
    }
    case Mib_Source::if_out_octets:
    case Mib_Source::if_out_ucast:
    case Mib_Source::if_out_nucast: {
        // key is the 1-based interface number, checked against s->ifs before indexing.
        if (!s || e.key < 1 || e.key > s->ifs.size())
            break;
        const Counter_Acc& out = s->ifs[e.key - 1].out_acc;
        const uint64_t frames = out.frames100 / 100;
        if (e.source == Mib_Source::if_out_octets)
            return counter_of(base, out.octets100);
        return frames_of(base, e.source == Mib_Source::if_out_ucast ? frames - frames / 10 : frames / 10);
    }
    case Mib_Source::entity_ip: {
        if (e.key >= hub.entities.size())
            break;
        const Entity& ent = hub.entities[e.key];
        Value v;
        v.tag = TAG_IP_ADDRESS;
        // A hub-address entity reads hub.hub_ip at request time, so each chassis of a fleet
        // answers with its own address.
        v.num = ent.ip_is_hub ? hub.hub_ip : ent.ip;
        return v;
    }
    }
    // A row or module that is gone while its entry stayed: a fault of the
    // view's upkeep, answered as an empty value rather than a crash.
    return Value();
}

// One view per slot present now; a slot added to the hub later has no view, and view() returns
// null for it.
Hub_Mib::Hub_Mib(const Hub& hub) : its_chassis(std::make_shared<Mib_View>(hub, View{true, 0}))
{
    for (const auto& [ix, s] : hub.slots)
        its_slots.emplace(ix, std::make_shared<Mib_View>(hub, View{false, ix}));
}

const Mib_View* Hub_Mib::view(const View& v) const
{
    // Returns a raw pointer to a view owned here; update_rows may replace the object it points to.
    if (v.chassis)
        return its_chassis.get();
    auto it = its_slots.find(v.slot);
    return it == its_slots.end() ? nullptr : it->second.get();
}

void Hub_Mib::update_rows(const View& v, const Hub& hub)
{
    View_Ptr* p = &its_chassis;
    if (!v.chassis) {
        auto it = its_slots.find(v.slot);
        if (it == its_slots.end())
            return;
        p = &it->second;
    }
    if (!*p)
        return;
    // Copy on write: when another holder shares this view, it is swapped for a private copy first.
    // Holders of the old pointer keep an unchanged view.
    if (p->use_count() > 1)
        *p = std::make_shared<Mib_View>(**p);
    (*p)->update_rows(hub);
}

} // namespace hubsim
