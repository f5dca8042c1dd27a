// The emulated chassis: its tables, its modules and their traffic, the views
// each agent answers from, and the set requests that move ports.
//
// Single-threaded: the agent loop owns the one Hub. Times are in ticks,
// hundredths of a second, as sysUpTime counts them.
#pragma once

#include "ber.h"
#include "traffic.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hubsim {

// What a module answers: the chassis reaches the first three through the
// slot community, LAN switches answer with the interfaces table.
enum class Module_Kind { repeater, muxswitch, fp, lanswitch, qxswitch, other };
const char* module_kind_text(Module_Kind k);

inline bool is_port_switching(Module_Kind k)
{
    return k == Module_Kind::muxswitch || k == Module_Kind::fp;
}

inline bool is_repeater_like(Module_Kind k)
{
    return k == Module_Kind::repeater || is_port_switching(k);
}

inline bool is_switch(Module_Kind k)
{
    return k == Module_Kind::lanswitch || k == Module_Kind::qxswitch;
}

// Wire values of the row status columns.
enum : uint32_t { ES_VALID = 1, ES_CREATE_REQ = 2, ES_UNDER_CRE = 3, ES_INVALID = 4 };

struct Front_Port {
    std::string name;
    std::string name2;  // second port of an FP bank
    Traffic traffic;
    Counter_Acc acc;
    uint32_t segment = 0;  // where its traffic goes, worked out again after every change of topology
};

struct Interface {
    std::string descr;
    uint32_t type = 6;
    uint32_t speed = 10000000;
    uint32_t oper = 1;
    Traffic traffic;     // the interface's own transmitted traffic
    Counter_Acc out_acc;
};

struct Assign_Row {
    uint32_t index = 0;
    uint32_t con_grp = 0;
    uint32_t int_lan = 0;
    uint32_t es = ES_VALID;
    uint32_t pending_reads = 0; // reads that still show a validated row under creation
};

struct Slot {
    uint32_t index = 0;
    Module_Kind kind = Module_Kind::other;
    Oid module_type;
    uint32_t oper_status = 1;
    std::string descr;
    uint32_t int_lans = 0;
    std::vector<Front_Port> ports;  // repeater ports, port-switching ports or FP banks
    std::vector<Interface> ifs;     // LAN switch interfaces, ifIndex = position + 1
    std::map<uint32_t, Assign_Row> assign;
    uint32_t cfg_changes = 0;       // pcomConTotalCfgChgs
};

struct Segment {
    uint32_t index = 0;
    std::string name;
    uint32_t type = 2;
    uint32_t st_sel = 0;
    uint32_t es = ES_VALID;
    Counter_Acc acc;  // traffic of every port while it was on this segment
};

struct Seg_Subtype {
    uint32_t index = 0;
    uint32_t flavor = 3;
    uint32_t speed = 10000;
    uint32_t es = ES_VALID;
};

// What a chassis port row stands for, so that traffic finds its segment.
enum class Attach { none, thinwire, backplane, intlan, interface };

struct Chas_Port {
    uint32_t index = 0;
    uint32_t slot = 0;
    uint32_t type = 2;
    uint32_t st_sel = 0;
    uint32_t oper = 5;
    Attach attach = Attach::none;
    uint32_t attach_n = 0;  // internal LAN or ifIndex
};

struct Conn_Row {
    uint32_t index = 0;
    uint32_t segment = 0;
    uint32_t port = 0;
    uint32_t next_port = 255;
    uint32_t es = ES_VALID;
    uint32_t pending_reads = 0;
};

struct Entity {
    uint32_t slot = 0;
    uint32_t index = 0;
    bool ip_is_hub = false;  // the chassis agent's own address, whatever --address says
    uint32_t ip = 0;
    std::string community;   // empty with ip_is_hub: the hub community
    uint32_t rights = 2;
    uint32_t access = 3;
};

struct Hub {
    std::string name;
    std::string description;
    std::string community = "public";
    std::string sys_descr = "Veltrax hub emulator";
    std::string sys_contact;
    std::string sys_location;
    uint32_t counter_start = 0;  // every traffic counter starts here (near 2^32 to test wrap)
    uint32_t population_changes = 0;
    uint32_t conn_changes = 0;
    uint32_t port_last_change = 0;

    std::map<uint32_t, Segment> segments;
    std::map<uint32_t, Seg_Subtype> subtypes;
    std::map<uint32_t, Slot> slots;
    std::map<uint32_t, Chas_Port> chas_ports;
    std::map<uint32_t, Conn_Row> conns;
    std::vector<Entity> entities;

    // Run-time state.
    uint32_t hub_ip = 0x7F000001;   // the chassis agent's address, for entity rows
    uint64_t uptime_origin = 0;     // clock ticks at which sysUpTime was 0
    uint64_t age = 0;               // ticks the chassis had run before the clock started
    uint64_t integrated_to = 0;     // clock ticks up to which traffic has been added
    uint32_t counter_base = 0;
    uint32_t delay_validation = 0;  // fault: reads during which a new row is not yet valid
    bool topology_changed = true;   // connections or assignments changed since the ports' segments were found
};

// Which MIB a request reaches: the chassis, or the module in one slot.
struct View {
    bool chassis = true;
    uint32_t slot = 0;
};

// Starts the clock of a freshly loaded hub at `now`.
void hub_start(Hub& hub, uint64_t now);

// Adds the traffic of every port from the last call up to `now` to the
// port, group and segment counters, with the connections as they are.
// Whatever changes connections or assignments sets topology_changed.
void hub_advance(Hub& hub, uint64_t now);

uint32_t hub_uptime(const Hub& hub, uint64_t now);

// Makes a freshly started hub look as if it had been running for `ticks`
// already: sysUpTime starts there and every traffic counter holds what that
// time carried. Chassis of one scenario so differ in phase, not in load.
void hub_age(Hub& hub, uint64_t ticks);

// The chassis port of a module's backplane connection, internal LAN n or
// interface n; null when the module has none.
const Chas_Port* find_chas_port(const Hub& hub, uint32_t slot, Attach attach, uint32_t n);
// The segment a chassis port is connected to: its lowest valid single-port
// connection row; 0 when there is none.
uint32_t chas_port_segment(const Hub& hub, uint32_t chas_port);
// The segment a front port (repeater port, port-switching port, FP bank) is on.
uint32_t front_port_segment(const Hub& hub, const Slot& slot, uint32_t port);

// A get or get-next has returned `name`: a row whose validation is being
// delayed counts one read.
void note_read(Hub& hub, const View& view, const Oid& name);

struct Set_Result {
    uint32_t error_status = ERR_NO_ERROR;
    uint32_t error_index = 0;  // 1-based binding that failed
};

// Applies a set request as one unit: either every binding is applied in
// order, or none is and the first failing binding is named.
Set_Result hub_set(Hub& hub, const View& view, const std::vector<Var_Bind>& binds, uint64_t now);

// Foreign changes and restarts, for fault injection. Each returns an empty
// string on success, else the reason.
std::string foreign_move_bp(Hub& hub, uint32_t chas_port, uint32_t segment, uint64_t now);
std::string foreign_move_mux(Hub& hub, uint32_t slot, uint32_t port, uint32_t int_lan);
void hub_restart(Hub& hub, uint64_t now, bool keep_change_counters);

// The community of the module in `slot` through the chassis agent.
std::string slot_community(const std::string& hub_community, uint32_t slot);

} // namespace hubsim
