/*
 * Models the hub: uptime and traffic integration, the segment each front port is on, and set
 * requests on the chassis connection table or a port-switching slot's assignment table. hub_set
 * works on a copy of the hub and commits it only if every binding succeeds. It first creates each
 * row named by a create request, then applies every binding through set_conn or set_assign. Every
 * change of connections or assignments sets topology_changed, so the next integration finds each
 * port's segment again before adding traffic. note_read counts down delayed validations, and the
 * foreign moves and restart change state outside set requests.
 */
#include "hub.h"

#include "objects.h"

#include <algorithm>
#include <initializer_list>
#include <set>

namespace hubsim {
namespace {

// Equal names count as having the prefix.
bool has_prefix(const Oid& name, const Oid& prefix)
{
    return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

// Only an INTEGER with a valid number is accepted; the callers turn a refusal into badValue.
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
    // The name must be the entry followed by exactly two arcs, column and row index.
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
    // Segment and port can be written only while the row is under creation. The segment must be 1
    // to 32 and the port an existing chassis port, and each such write counts a change.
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
        // createRequest is accepted only for rows made in hub_set's first pass of this same
        // request.
        return created.count(ix) ? ERR_NO_ERROR : ERR_BAD_VALUE;
    case ES_VALID: {
        // Validating an already valid row succeeds and counts nothing.
        if (row.es == ES_VALID)
            return ERR_NO_ERROR;
        auto seg = hub.segments.find(row.segment);
        // Validation needs a valid segment and an existing chassis port, and no other valid
        // single-port row on the same port.
        if (seg == hub.segments.end() || seg->second.es != ES_VALID || !hub.chas_ports.count(row.port))
            return ERR_BAD_VALUE;
        // A chassis port is on one segment at a time.
        for (const auto& [other_ix, other] : hub.conns)
            if (other_ix != ix && other.es == ES_VALID && other.port == row.port && other.next_port == 255)
                return ERR_BAD_VALUE;
        row.es = ES_VALID;
        // The row reports under creation for this many reads of its status; note_read counts them
        // down.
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
        // Any other value, including underCreation written directly, is refused.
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
    // Only columns 2 to 4 exist here; the index column is not writable.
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
        // The group must be 1 to the number of ports and the internal LAN 1 to int_lans, and no
        // other valid row may hold the same group.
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
    // Matches only the status column with an INTEGER createRequest and an index of 1 to 255.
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
    // The hub community is cut to 29 characters: "public" and slot 3 give "public-3".
    return hub_community.substr(0, 29) + "-" + std::to_string(slot);
}

void hub_start(Hub& hub, uint64_t now)
{
    hub.uptime_origin = now;
    hub.integrated_to = now;
    // Counters restart from counter_start, and nothing is owed for the time before now.
    hub.counter_base = hub.counter_start;
}

uint32_t hub_uptime(const Hub& hub, uint64_t now)
{
    // Age is added, so an aged hub reports a longer uptime: origin 1000, now 1500 and age 200 give
    // 700. The result wraps at 32 bits.
    return static_cast<uint32_t>(now - hub.uptime_origin + hub.age);
}

const Chas_Port* find_chas_port(const Hub& hub, uint32_t slot, Attach attach, uint32_t n)
{
    // A backplane match ignores n; the others need attach_n to equal n. The lowest index wins,
    // since the map is ordered.
    for (const auto& [ix, cp] : hub.chas_ports)
        if (cp.slot == slot && cp.attach == attach && (attach == Attach::backplane || cp.attach_n == n))
            return &cp;
    return nullptr;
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
    // A repeater puts every port on its backplane port's segment. A port-switching port goes
    // through its valid assignment row to an internal LAN's chassis port. Other kinds are on no
    // segment.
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

namespace {

// Adds `dt` ticks of every port's traffic with the connections as they are.
void integrate(Hub& hub, uint64_t dt)
{
    // Segments are found again only after a topology change. A port on segment 0 or an unknown
    // segment adds traffic to its own counters only.
    if (hub.topology_changed) {
        for (auto& [ix, s] : hub.slots)
            for (size_t k = 0; k < s.ports.size(); ++k)
                s.ports[k].segment = front_port_segment(hub, s, static_cast<uint32_t>(k + 1));
        hub.topology_changed = false;
    }
    for (auto& [ix, s] : hub.slots) {
        for (Front_Port& fp : s.ports) {
            add_traffic(fp.acc, fp.traffic, dt);
            auto seg = hub.segments.find(fp.segment);
            if (seg != hub.segments.end())
                add_traffic(seg->second.acc, fp.traffic, dt);
        }
        for (Interface& f : s.ifs)
            add_traffic(f.out_acc, f.traffic, dt);
    }
}

} // namespace

void hub_advance(Hub& hub, uint64_t now)
{
    // A clock that has not moved adds nothing; otherwise exactly the ticks since the last call are
    // integrated.
    if (now <= hub.integrated_to)
        return;
    integrate(hub, now - hub.integrated_to);
    hub.integrated_to = now;
}

void hub_age(Hub& hub, uint64_t ticks)
{
    // Ageing adds traffic with the current connections and moves uptime, but leaves integrated_to,
    // so the clock's own ticks are still integrated later.
    hub.age += ticks;
    if (ticks > 0)
        integrate(hub, ticks);
}

void note_read(Hub& hub, const View& view, const Oid& name)
{
    if (view.chassis) {
        const size_t n = CHAS_CONN_ENTRY.size();
        // Only reads of a connection's status column count; for a slot view only the assignment
        // status column does.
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
    // Every early return leaves the real hub untouched.
    Hub work = hub;
    Slot* slot = nullptr;
    if (!view.chassis) {
        auto it = work.slots.find(view.slot);
        // Only port-switching slots accept sets; for any other slot every binding fails with
        // noSuchName.
        if (it != work.slots.end() && is_port_switching(it->second.kind))
            slot = &it->second;
    }
    const Oid& entry = view.chassis ? CHAS_CONN_ENTRY : PCOM_ASSIGN_ENTRY;
    const uint32_t status_col = view.chassis ? 5 : 4;

    std::set<uint32_t> created;
    for (size_t i = 0; i < binds.size(); ++i) {
        uint32_t ix = 0;
        // First pass. A create on a row that existed before the request is refused with that
        // binding's index, and a repeated create of a row made by this request is skipped. For
        // example, a create of row 7 sent with its segment and port makes row 7 under creation
        // here, and the second pass then writes both columns.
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
    // Set even when the request changed nothing, so the segments are found again on the next
    // advance.
    work.topology_changed = true;
    hub = std::move(work);
    return {};
}

std::string foreign_move_bp(Hub& hub, uint32_t chas_port, uint32_t segment, uint64_t now)
{
    // Only the existence of the segment is checked, not its status. The lowest valid single-port
    // row of the chassis port is moved.
    auto seg = hub.segments.find(segment);
    if (seg == hub.segments.end())
        return "no segment " + std::to_string(segment);
    for (auto& [ix, c] : hub.conns) {
        if (c.es == ES_VALID && c.next_port == 255 && c.port == chas_port) {
            c.segment = segment;
            hub.topology_changed = true;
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
    // Moves the lowest valid assignment row of the port; three changes, as a move through set
    // requests counts.
    for (auto& [ix, a] : s.assign) {
        if (a.es == ES_VALID && a.con_grp == port) {
            a.int_lan = int_lan;
            hub.topology_changed = true;
            s.cfg_changes += 3;
            return {};
        }
    }
    return "no valid assignment row for port " + std::to_string(port);
}

// Uptime and age restart at zero and every accumulator is emptied. Counters restart from 0 rather
// than counter_start, and the change counters are cleared unless asked to keep them.
void hub_restart(Hub& hub, uint64_t now, bool keep_change_counters)
{
    hub.uptime_origin = now;
    hub.age = 0;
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
