#include "hub.h"

#include <algorithm>
#include <initializer_list>
#include <set>

namespace hubsim {
namespace {

Oid cat(const Oid& base, std::initializer_list<uint32_t> terms)
{
    Oid o = base;
    o.insert(o.end(), terms.begin(), terms.end());
    return o;
}

const Oid SYS = {1, 3, 6, 1, 2, 1, 1};
const Oid CHAS = {1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 1, 1, 1};
const Oid CHAS_CONN_ENTRY = cat(CHAS, {5, 3, 1});
const Oid ERPTR = {1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 5, 1, 1, 1};
const Oid RPTR_GROUP_ENTRY = {1, 3, 6, 1, 2, 1, 22, 2, 2, 1, 1};
const Oid RPTR_PORT_ENTRY = {1, 3, 6, 1, 2, 1, 22, 2, 3, 1, 1};
const Oid PCOM = {1, 3, 6, 1, 4, 1, 36, 2, 18, 11, 2, 10};
const Oid PCOM_ASSIGN_ENTRY = cat(PCOM, {9, 1});
const Oid IF_MIB = {1, 3, 6, 1, 2, 1, 2};
const Oid CHASSIS_OBJECT_ID = {1, 3, 6, 1, 4, 1, 36, 2, 15, 1, 1};

bool has_prefix(const Oid& name, const Oid& prefix)
{
    return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

bool is_port_switching(Module_Kind k)
{
    return k == Module_Kind::muxswitch || k == Module_Kind::fp;
}

bool is_repeater_like(Module_Kind k)
{
    return k == Module_Kind::repeater || is_port_switching(k);
}

bool is_switch(Module_Kind k)
{
    return k == Module_Kind::lanswitch || k == Module_Kind::qxswitch;
}

const Chas_Port* find_chas_port(const Hub& hub, uint32_t slot, Attach attach, uint32_t n)
{
    for (const auto& [ix, cp] : hub.chas_ports)
        if (cp.slot == slot && cp.attach == attach && (attach == Attach::backplane || cp.attach_n == n))
            return &cp;
    return nullptr;
}

void add_system(const Hub& hub, Mib& out, const std::string& descr, const Oid& object_id,
                const std::string& name, uint32_t uptime)
{
    out[cat(SYS, {1, 0})] = Value::octets(descr);
    out[cat(SYS, {2, 0})] = Value::object_id(object_id);
    out[cat(SYS, {3, 0})] = Value::ticks(uptime);
    out[cat(SYS, {4, 0})] = Value::octets(hub.sys_contact);
    out[cat(SYS, {5, 0})] = Value::octets(name);
    out[cat(SYS, {6, 0})] = Value::octets(hub.sys_location);
    out[cat(SYS, {7, 0})] = Value::integer(72);
}

void build_chassis(const Hub& hub, uint32_t uptime, Mib& out)
{
    add_system(hub, out, hub.sys_descr, CHASSIS_OBJECT_ID, hub.name, uptime);
    out[cat(CHAS, {1, 1, 0})] = Value::integer(8);
    out[cat(CHAS, {1, 2, 0})] = Value::integer(static_cast<uint32_t>(hub.slots.size()));
    out[cat(CHAS, {1, 5, 0})] = Value::counter(hub.population_changes);
    for (const auto& [ix, s] : hub.slots) {
        out[cat(CHAS, {1, 6, 1, 1, ix})] = Value::integer(ix);
        out[cat(CHAS, {1, 6, 1, 2, ix})] = Value::object_id(s.module_type);
        out[cat(CHAS, {1, 6, 1, 3, ix})] = Value::ticks(0);
        out[cat(CHAS, {1, 6, 1, 4, ix})] = Value::octets(s.descr);
        out[cat(CHAS, {1, 6, 1, 5, ix})] = Value::octets("V1.0");
        out[cat(CHAS, {1, 6, 1, 6, ix})] = Value::octets("HS" + std::to_string(1000 + ix));
        out[cat(CHAS, {1, 6, 1, 8, ix})] = Value::integer(s.oper_status);
        out[cat(CHAS, {1, 6, 1, 9, ix})] = Value::integer(1);
    }
    for (const Entity& e : hub.entities) {
        uint32_t ip = e.ip_is_hub ? hub.hub_ip : e.ip;
        const std::string& comm = e.community.empty() && e.ip_is_hub ? hub.community : e.community;
        out[cat(CHAS, {2, 2, 1, 1, e.slot, e.index})] = Value::integer(e.index);
        out[cat(CHAS, {2, 2, 1, 10, e.slot, e.index})] = Value::octets(comm);
        out[cat(CHAS, {2, 2, 1, 11, e.slot, e.index})] = Value::ip(ip);
        out[cat(CHAS, {2, 2, 1, 12, e.slot, e.index})] = Value::integer(e.rights);
        out[cat(CHAS, {2, 2, 1, 14, e.slot, e.index})] = Value::integer(e.slot);
        out[cat(CHAS, {2, 2, 1, 17, e.slot, e.index})] = Value::integer(e.access);
    }
    for (const auto& [ix, g] : hub.segments) {
        out[cat(CHAS, {4, 1, 1, 1, ix})] = Value::integer(ix);
        out[cat(CHAS, {4, 1, 1, 2, ix})] = Value::octets(g.name);
        out[cat(CHAS, {4, 1, 1, 3, ix})] = Value::integer(g.type);
        out[cat(CHAS, {4, 1, 1, 4, ix})] = Value::integer(g.st_sel);
        out[cat(CHAS, {4, 1, 1, 5, ix})] = Value::integer(g.es);
    }
    for (const auto& [ix, st] : hub.subtypes) {
        out[cat(CHAS, {4, 2, 1, 1, ix})] = Value::integer(ix);
        out[cat(CHAS, {4, 2, 1, 2, ix})] = Value::integer(st.flavor);
        out[cat(CHAS, {4, 2, 1, 3, ix})] = Value::integer(st.speed);
        out[cat(CHAS, {4, 2, 1, 4, ix})] = Value::integer(st.es);
    }
    out[cat(CHAS, {5, 2, 0})] = Value::counter(hub.conn_changes);
    for (const auto& [ix, c] : hub.conns) {
        out[cat(CHAS_CONN_ENTRY, {1, ix})] = Value::integer(ix);
        out[cat(CHAS_CONN_ENTRY, {2, ix})] = Value::integer(c.segment);
        out[cat(CHAS_CONN_ENTRY, {3, ix})] = Value::integer(c.port);
        out[cat(CHAS_CONN_ENTRY, {4, ix})] = Value::integer(c.next_port);
        out[cat(CHAS_CONN_ENTRY, {5, ix})] = Value::integer(c.pending_reads ? ES_UNDER_CRE : c.es);
    }
    out[cat(CHAS, {6, 1, 0})] = Value::ticks(hub.port_last_change);
    for (const auto& [ix, p] : hub.chas_ports) {
        out[cat(CHAS, {6, 2, 1, 1, ix})] = Value::integer(ix);
        out[cat(CHAS, {6, 2, 1, 2, ix})] = Value::integer(p.slot);
        out[cat(CHAS, {6, 2, 1, 4, ix})] = Value::integer(p.type);
        out[cat(CHAS, {6, 2, 1, 5, ix})] = Value::integer(p.st_sel);
        out[cat(CHAS, {6, 2, 1, 6, ix})] = Value::integer(p.oper);
    }
}

// One repeater port as the repeater MIB sees it: group g, port i. Totals
// stay in hundredths so that a group counts exactly the sum of its ports.
struct Rptr_Port {
    uint32_t group;
    uint32_t port;
    const std::string* name;
    uint64_t frames100;
    uint64_t octets100;
};

void build_repeater(const Hub& hub, const Slot& s, Mib& out)
{
    std::vector<Rptr_Port> ports;
    for (size_t k = 0; k < s.ports.size(); ++k) {
        const Front_Port& fp = s.ports[k];
        uint32_t n = static_cast<uint32_t>(k + 1);
        uint64_t f = fp.acc.frames100, o = fp.acc.octets100;
        switch (s.kind) {
        case Module_Kind::repeater:
            ports.push_back({1, n, &fp.name, f, o});
            break;
        case Module_Kind::muxswitch:
            ports.push_back({n, 1, &fp.name, f, o});
            break;
        default:
            // An FP bank is one group of two repeater ports sharing its traffic.
            ports.push_back({n, 1, &fp.name, f - f / 2, o - o / 2});
            ports.push_back({n, 2, &fp.name2, f / 2, o / 2});
            break;
        }
    }
    std::map<uint32_t, Counter_Acc> groups;
    for (const Rptr_Port& p : ports)
        add_acc(groups[p.group], Counter_Acc{p.frames100, p.octets100});
    uint32_t base = hub.counter_base;
    out[cat(ERPTR, {1, 8, 0})] = Value::integer(static_cast<uint32_t>(ports.size()));
    for (const Rptr_Port& p : ports) {
        out[cat(ERPTR, {3, 1, 1, 1, p.group, p.port})] = Value::integer(p.group);
        out[cat(ERPTR, {3, 1, 1, 2, p.group, p.port})] = Value::integer(p.port);
        out[cat(ERPTR, {3, 1, 1, 3, p.group, p.port})] = Value::octets(*p.name);
        out[cat(RPTR_PORT_ENTRY, {1, p.group, p.port})] = Value::integer(p.group);
        out[cat(RPTR_PORT_ENTRY, {2, p.group, p.port})] = Value::integer(p.port);
        out[cat(RPTR_PORT_ENTRY, {3, p.group, p.port})] = Value::counter(counter32(base, p.frames100));
        out[cat(RPTR_PORT_ENTRY, {4, p.group, p.port})] = Value::counter(counter32(base, p.octets100));
        out[cat(RPTR_PORT_ENTRY, {15, p.group, p.port})] = Value::counter(0);
    }
    for (const auto& [g, tot] : groups) {
        out[cat(RPTR_GROUP_ENTRY, {1, g})] = Value::integer(g);
        out[cat(RPTR_GROUP_ENTRY, {2, g})] = Value::counter(counter32(base, tot.frames100));
        out[cat(RPTR_GROUP_ENTRY, {3, g})] = Value::counter(counter32(base, tot.octets100));
    }
    if (!is_port_switching(s.kind))
        return;
    out[cat(PCOM, {1, 0})] = Value::counter(s.cfg_changes);
    for (uint32_t k = 1; k <= s.int_lans; ++k) {
        out[cat(PCOM, {7, 1, 1, k})] = Value::integer(k);
        out[cat(PCOM, {7, 1, 3, k})] = Value::octets("Internal LAN " + std::to_string(k));
    }
    for (const auto& [ix, a] : s.assign) {
        out[cat(PCOM_ASSIGN_ENTRY, {1, ix})] = Value::integer(ix);
        out[cat(PCOM_ASSIGN_ENTRY, {2, ix})] = Value::integer(a.con_grp);
        out[cat(PCOM_ASSIGN_ENTRY, {3, ix})] = Value::integer(a.int_lan);
        out[cat(PCOM_ASSIGN_ENTRY, {4, ix})] = Value::integer(a.pending_reads ? ES_UNDER_CRE : a.es);
    }
}

void build_switch(const Hub& hub, const Slot& s, Mib& out)
{
    uint32_t base = hub.counter_base;
    out[cat(IF_MIB, {1, 0})] = Value::integer(static_cast<uint32_t>(s.ifs.size()));
    for (size_t k = 0; k < s.ifs.size(); ++k) {
        const Interface& f = s.ifs[k];
        uint32_t i = static_cast<uint32_t>(k + 1);
        // What the interface receives is everything on its segment.
        Counter_Acc in;
        if (const Chas_Port* cp = find_chas_port(hub, s.index, Attach::interface, i)) {
            auto seg = hub.segments.find(chas_port_segment(hub, cp->index));
            if (seg != hub.segments.end())
                in = seg->second.acc;
        }
        uint64_t in_frames = in.frames100 / 100, out_frames = f.out_acc.frames100 / 100;
        // One frame in ten is broadcast or multicast.
        auto c = [base](uint64_t whole) { return Value::counter(counter32(base, whole * 100)); };
        out[cat(IF_MIB, {2, 1, 1, i})] = Value::integer(i);
        out[cat(IF_MIB, {2, 1, 2, i})] = Value::octets(f.descr);
        out[cat(IF_MIB, {2, 1, 3, i})] = Value::integer(f.type);
        out[cat(IF_MIB, {2, 1, 4, i})] = Value::integer(1500);
        out[cat(IF_MIB, {2, 1, 5, i})] = Value::gauge(f.speed);
        out[cat(IF_MIB, {2, 1, 6, i})] = Value::octets(std::string("\x08\x00\x2b\x10", 4) + char(s.index) + char(i));
        out[cat(IF_MIB, {2, 1, 7, i})] = Value::integer(1);
        out[cat(IF_MIB, {2, 1, 8, i})] = Value::integer(f.oper);
        out[cat(IF_MIB, {2, 1, 9, i})] = Value::ticks(0);
        out[cat(IF_MIB, {2, 1, 10, i})] = Value::counter(counter32(base, in.octets100));
        out[cat(IF_MIB, {2, 1, 11, i})] = c(in_frames - in_frames / 10);
        out[cat(IF_MIB, {2, 1, 12, i})] = c(in_frames / 10);
        out[cat(IF_MIB, {2, 1, 13, i})] = Value::counter(0);
        out[cat(IF_MIB, {2, 1, 14, i})] = Value::counter(0);
        out[cat(IF_MIB, {2, 1, 15, i})] = Value::counter(0);
        out[cat(IF_MIB, {2, 1, 16, i})] = Value::counter(counter32(base, f.out_acc.octets100));
        out[cat(IF_MIB, {2, 1, 17, i})] = c(out_frames - out_frames / 10);
        out[cat(IF_MIB, {2, 1, 18, i})] = c(out_frames / 10);
        out[cat(IF_MIB, {2, 1, 19, i})] = Value::counter(0);
        out[cat(IF_MIB, {2, 1, 20, i})] = Value::counter(0);
        out[cat(IF_MIB, {2, 1, 21, i})] = Value::gauge(0);
    }
}

bool set_integer(const Var_Bind& b, uint32_t& v)
{
    if (b.value.tag != TAG_INTEGER || !b.value.num_valid)
        return false;
    v = b.value.num;
    return true;
}

// chasConnTable: every column written counts one connection change, so the
// create request (status, segment, port) and the switch (invalidate,
// validate) of one move count five.
uint32_t set_conn(Hub& hub, const Var_Bind& b, const std::set<uint32_t>& created, uint64_t now)
{
    const size_t n = CHAS_CONN_ENTRY.size();
    if (b.name.size() != n + 2 || !has_prefix(b.name, CHAS_CONN_ENTRY))
        return ERR_NO_SUCH_NAME;
    uint32_t col = b.name[n], ix = b.name[n + 1];
    if (ix < 1 || ix > 255 || col < 1 || col > 5)
        return ERR_NO_SUCH_NAME;
    if (col == 1 || col == 4)
        return ERR_NO_SUCH_NAME; // not writable
    uint32_t v = 0;
    if (!set_integer(b, v))
        return ERR_BAD_VALUE;
    auto it = hub.conns.find(ix);
    if (it == hub.conns.end())
        return ERR_NO_SUCH_NAME;
    Conn_Row& row = it->second;
    if (col == 2 || col == 3) {
        if (row.es != ES_UNDER_CRE)
            return ERR_BAD_VALUE;
        if (col == 2) {
            if (v < 1 || v > 32)
                return ERR_BAD_VALUE;
            row.segment = v;
        } else {
            if (!hub.chas_ports.count(v))
                return ERR_BAD_VALUE;
            row.port = v;
        }
        ++hub.conn_changes;
        return ERR_NO_ERROR;
    }
    switch (v) {
    case ES_CREATE_REQ:
        return created.count(ix) ? ERR_NO_ERROR : ERR_BAD_VALUE;
    case ES_VALID: {
        if (row.es == ES_VALID)
            return ERR_NO_ERROR;
        auto seg = hub.segments.find(row.segment);
        if (seg == hub.segments.end() || seg->second.es != ES_VALID || !hub.chas_ports.count(row.port))
            return ERR_BAD_VALUE;
        // A chassis port is on one segment at a time.
        for (const auto& [other_ix, other] : hub.conns)
            if (other_ix != ix && other.es == ES_VALID && other.port == row.port && other.next_port == 255)
                return ERR_BAD_VALUE;
        row.es = ES_VALID;
        row.pending_reads = hub.delay_validation;
        ++hub.conn_changes;
        hub.port_last_change = hub_uptime(hub, now);
        return ERR_NO_ERROR;
    }
    case ES_INVALID:
        // An invalidated row is gone: its index is free for the next create.
        if (row.es == ES_VALID)
            hub.port_last_change = hub_uptime(hub, now);
        hub.conns.erase(it);
        ++hub.conn_changes;
        return ERR_NO_ERROR;
    default:
        return ERR_BAD_VALUE;
    }
}

// pcomConAssign: only the status column counts, so one move (create,
// invalidate, validate) counts three.
uint32_t set_assign(Slot& s, uint32_t delay, const Var_Bind& b, const std::set<uint32_t>& created)
{
    const size_t n = PCOM_ASSIGN_ENTRY.size();
    if (b.name.size() != n + 2 || !has_prefix(b.name, PCOM_ASSIGN_ENTRY))
        return ERR_NO_SUCH_NAME;
    uint32_t col = b.name[n], ix = b.name[n + 1];
    if (ix < 1 || ix > 255 || col < 2 || col > 4)
        return ERR_NO_SUCH_NAME;
    uint32_t v = 0;
    if (!set_integer(b, v))
        return ERR_BAD_VALUE;
    auto it = s.assign.find(ix);
    if (it == s.assign.end())
        return ERR_NO_SUCH_NAME;
    Assign_Row& row = it->second;
    if (col == 2 || col == 3) {
        if (row.es != ES_UNDER_CRE)
            return ERR_BAD_VALUE;
        (col == 2 ? row.con_grp : row.int_lan) = v;
        return ERR_NO_ERROR;
    }
    switch (v) {
    case ES_CREATE_REQ:
        return created.count(ix) ? ERR_NO_ERROR : ERR_BAD_VALUE;
    case ES_VALID:
        if (row.es == ES_VALID)
            return ERR_NO_ERROR;
        if (row.con_grp < 1 || row.con_grp > s.ports.size() || row.int_lan < 1 || row.int_lan > s.int_lans)
            return ERR_BAD_VALUE;
        for (const auto& [other_ix, other] : s.assign)
            if (other_ix != ix && other.es == ES_VALID && other.con_grp == row.con_grp)
                return ERR_BAD_VALUE;
        row.es = ES_VALID;
        row.pending_reads = delay;
        ++s.cfg_changes;
        return ERR_NO_ERROR;
    case ES_INVALID:
        s.assign.erase(it);
        ++s.cfg_changes;
        return ERR_NO_ERROR;
    default:
        return ERR_BAD_VALUE;
    }
}

// A create request may name its status after the other columns; the row
// exists for the whole request as soon as any binding asks for it.
bool is_create_req(const Var_Bind& b, const Oid& entry, uint32_t status_col, uint32_t& ix)
{
    if (b.name.size() != entry.size() + 2 || !has_prefix(b.name, entry) || b.name[entry.size()] != status_col)
        return false;
    ix = b.name[entry.size() + 1];
    return ix >= 1 && ix <= 255 && b.value.tag == TAG_INTEGER && b.value.num_valid && b.value.num == ES_CREATE_REQ;
}

} // namespace

const char* module_kind_text(Module_Kind k)
{
    switch (k) {
    case Module_Kind::repeater: return "repeater";
    case Module_Kind::muxswitch: return "muxswitch";
    case Module_Kind::fp: return "fp";
    case Module_Kind::lanswitch: return "lanswitch";
    case Module_Kind::qxswitch: return "qxswitch";
    case Module_Kind::other: return "other";
    }
    return "?";
}

std::string slot_community(const std::string& hub_community, uint32_t slot)
{
    return hub_community.substr(0, 29) + "-" + std::to_string(slot);
}

void hub_start(Hub& hub, uint64_t now)
{
    hub.uptime_origin = now;
    hub.integrated_to = now;
    hub.counter_base = hub.counter_start;
}

uint32_t hub_uptime(const Hub& hub, uint64_t now)
{
    return static_cast<uint32_t>(now - hub.uptime_origin);
}

uint32_t chas_port_segment(const Hub& hub, uint32_t chas_port)
{
    for (const auto& [ix, c] : hub.conns)
        if (c.es == ES_VALID && c.next_port == 255 && c.port == chas_port)
            return c.segment;
    return 0;
}

uint32_t front_port_segment(const Hub& hub, const Slot& s, uint32_t port)
{
    if (s.kind == Module_Kind::repeater) {
        const Chas_Port* cp = find_chas_port(hub, s.index, Attach::backplane, 0);
        return cp ? chas_port_segment(hub, cp->index) : 0;
    }
    if (!is_port_switching(s.kind))
        return 0;
    for (const auto& [ix, a] : s.assign) {
        if (a.es != ES_VALID || a.con_grp != port)
            continue;
        const Chas_Port* cp = find_chas_port(hub, s.index, Attach::intlan, a.int_lan);
        return cp ? chas_port_segment(hub, cp->index) : 0;
    }
    return 0;
}

void hub_advance(Hub& hub, uint64_t now)
{
    if (now <= hub.integrated_to)
        return;
    uint64_t dt = now - hub.integrated_to;
    for (auto& [ix, s] : hub.slots) {
        for (size_t k = 0; k < s.ports.size(); ++k) {
            Front_Port& fp = s.ports[k];
            add_traffic(fp.acc, fp.traffic, dt);
            auto seg = hub.segments.find(front_port_segment(hub, s, static_cast<uint32_t>(k + 1)));
            if (seg != hub.segments.end())
                add_traffic(seg->second.acc, fp.traffic, dt);
        }
        for (Interface& f : s.ifs)
            add_traffic(f.out_acc, f.traffic, dt);
    }
    hub.integrated_to = now;
}

void build_view(const Hub& hub, const View& view, uint64_t now, Mib& out)
{
    out.clear();
    uint32_t uptime = hub_uptime(hub, now);
    if (view.chassis) {
        build_chassis(hub, uptime, out);
        return;
    }
    auto it = hub.slots.find(view.slot);
    if (it == hub.slots.end())
        return;
    const Slot& s = it->second;
    add_system(hub, out, s.descr, s.module_type, hub.name + " slot " + std::to_string(s.index), uptime);
    if (is_repeater_like(s.kind))
        build_repeater(hub, s, out);
    else if (is_switch(s.kind))
        build_switch(hub, s, out);
}

void note_read(Hub& hub, const View& view, const Oid& name)
{
    if (view.chassis) {
        const size_t n = CHAS_CONN_ENTRY.size();
        if (name.size() == n + 2 && has_prefix(name, CHAS_CONN_ENTRY) && name[n] == 5) {
            auto it = hub.conns.find(name[n + 1]);
            if (it != hub.conns.end() && it->second.pending_reads > 0)
                --it->second.pending_reads;
        }
        return;
    }
    auto s = hub.slots.find(view.slot);
    const size_t n = PCOM_ASSIGN_ENTRY.size();
    if (s == hub.slots.end() || name.size() != n + 2 || !has_prefix(name, PCOM_ASSIGN_ENTRY) || name[n] != 4)
        return;
    auto it = s->second.assign.find(name[n + 1]);
    if (it != s->second.assign.end() && it->second.pending_reads > 0)
        --it->second.pending_reads;
}

Set_Result hub_set(Hub& hub, const View& view, const std::vector<Var_Bind>& binds, uint64_t now)
{
    Hub work = hub;
    Slot* slot = nullptr;
    if (!view.chassis) {
        auto it = work.slots.find(view.slot);
        if (it != work.slots.end() && is_port_switching(it->second.kind))
            slot = &it->second;
    }
    const Oid& entry = view.chassis ? CHAS_CONN_ENTRY : PCOM_ASSIGN_ENTRY;
    const uint32_t status_col = view.chassis ? 5 : 4;

    std::set<uint32_t> created;
    for (size_t i = 0; i < binds.size(); ++i) {
        uint32_t ix = 0;
        if ((view.chassis || slot) && is_create_req(binds[i], entry, status_col, ix)) {
            bool exists = view.chassis ? work.conns.count(ix) != 0 : slot->assign.count(ix) != 0;
            if (exists && !created.count(ix))
                return {ERR_BAD_VALUE, static_cast<uint32_t>(i + 1)};
            if (exists)
                continue;
            created.insert(ix);
            if (view.chassis) {
                Conn_Row r;
                r.index = ix;
                r.es = ES_UNDER_CRE;
                work.conns[ix] = r;
                ++work.conn_changes;
            } else {
                Assign_Row r;
                r.index = ix;
                r.es = ES_UNDER_CRE;
                slot->assign[ix] = r;
                ++slot->cfg_changes;
            }
        }
    }
    for (size_t i = 0; i < binds.size(); ++i) {
        uint32_t err = ERR_NO_SUCH_NAME;
        if (view.chassis)
            err = set_conn(work, binds[i], created, now);
        else if (slot)
            err = set_assign(*slot, work.delay_validation, binds[i], created);
        if (err != ERR_NO_ERROR)
            return {err, static_cast<uint32_t>(i + 1)};
    }
    hub = std::move(work);
    return {};
}

std::string foreign_move_bp(Hub& hub, uint32_t chas_port, uint32_t segment, uint64_t now)
{
    auto seg = hub.segments.find(segment);
    if (seg == hub.segments.end())
        return "no segment " + std::to_string(segment);
    for (auto& [ix, c] : hub.conns) {
        if (c.es == ES_VALID && c.next_port == 255 && c.port == chas_port) {
            c.segment = segment;
            // Counted as another manager's move would be counted.
            hub.conn_changes += 5;
            hub.port_last_change = hub_uptime(hub, now);
            return {};
        }
    }
    return "no valid connection row carries chassis port " + std::to_string(chas_port);
}

std::string foreign_move_mux(Hub& hub, uint32_t slot, uint32_t port, uint32_t int_lan)
{
    auto it = hub.slots.find(slot);
    if (it == hub.slots.end() || !is_port_switching(it->second.kind))
        return "slot " + std::to_string(slot) + " holds no port-switching module";
    Slot& s = it->second;
    if (int_lan < 1 || int_lan > s.int_lans)
        return "no internal LAN " + std::to_string(int_lan);
    for (auto& [ix, a] : s.assign) {
        if (a.es == ES_VALID && a.con_grp == port) {
            a.int_lan = int_lan;
            s.cfg_changes += 3;
            return {};
        }
    }
    return "no valid assignment row for port " + std::to_string(port);
}

void hub_restart(Hub& hub, uint64_t now, bool keep_change_counters)
{
    hub.uptime_origin = now;
    hub.integrated_to = now;
    hub.counter_base = 0;
    hub.port_last_change = 0;
    for (auto& [ix, g] : hub.segments)
        g.acc = {};
    for (auto& [ix, s] : hub.slots) {
        for (Front_Port& p : s.ports)
            p.acc = {};
        for (Interface& f : s.ifs)
            f.out_acc = {};
        if (!keep_change_counters)
            s.cfg_changes = 0;
    }
    if (!keep_change_counters) {
        hub.population_changes = 0;
        hub.conn_changes = 0;
    }
}

} // namespace hubsim
