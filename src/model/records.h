// The fixed-size records that describe one hub, one stored configuration and
// one load sample. They are written to the agents file and the data file byte
// for byte, so their layout is a file format: little-endian, IEEE single
// floats, enumerations as signed 32-bit, and every padding byte kept as a
// named field so that a byte copy reproduces it. Each size and offset is
// asserted below; changing any of them breaks every stored file.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "model/enums.h"

static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the stored record layout is little-endian"
#endif

// Index conventions: slots 1..8, ports 1..32, segments 1..32, internal LANs
// 1..12; entry 0 of every array exists and is never used.
constexpr int MAX_SLOTS = 8;
constexpr int MAX_PORTS = 32;
constexpr int MAX_SEGS = 32;
constexpr int MAX_INT_LANS = 12;

// Segment n has bit n - 1 of a segment mask.
constexpr uint32_t seg_bit(int seg) { return uint32_t{1} << (seg - 1); }

struct Io_State {
    uint32_t socket_id;
    uint32_t tx_octets_h;
    uint32_t tx_octets;
    uint32_t rx_octets_h;
    uint32_t rx_octets;
};

// The SNMP engine's working state for one agent; run-time only, but stored
// with the agent, so its layout is fixed too.
struct Snmp_State {
    Io_State io_state;
    char ip_addr[16];
    uint16_t timeout;
    uint8_t retries;
    uint8_t pad1;
    uint32_t req_id;
    uint32_t most_recent_tx;
    uint32_t tx_octets_h;
    uint32_t tx_octets;
    uint32_t most_recent_rx;
    uint32_t rx_octets_h;
    uint32_t rx_octets;
    uint32_t retry_count;
    uint32_t retry_10msec;
    uint32_t wait_10msec;
};

struct Agent {
    char ip_addr[16];
    char comm_str[33];
    uint8_t pad1;
    uint16_t timeout;  // milliseconds
    uint8_t retries;
    uint8_t pad2[3];
    Snmp_State snmp_state;
    int32_t reservedForFutureExpansion[100];
};

struct Metrics {
    float red_threshold;
    float yellow_threshold;
    float noise_threshold;
    float lanHighUtil;
    float lanLowUtil;
    float portHighLoad;
    float portLowLoad;
    uint8_t filePurgeInterval;
    uint8_t syncToDatabase;
    uint8_t pad1[2];
    int32_t reservedForFutureExpansion[100];
};

// How an unattended service runs an agent (vxd; `vxctl agents mode`). Taken
// from the first reserved word of Settings, so records written before it
// existed read 0, "not set". Any other value read from a file counts as not
// set too.
enum Run_Mode : int32_t {
    RUN_MODE_UNSET = 0,
    RUN_MODE_PASSIVE = 1,
    RUN_MODE_ACTIVE = 2,
    RUN_MODE_CONFIRM = 3,
    RUN_MODE_STOP = 4,
};

struct Settings {
    uint8_t samples_to_keep;
    uint8_t moves_per_cycle;
    uint8_t polling_interval;  // seconds
    uint8_t maxMoves;
    int32_t run_mode;  // Run_Mode; stored as read, checked where it is used
    int32_t reservedForFutureExpansion[99];
};

struct Hub_Port {
    State state;
    char name[65];
    uint8_t pad1[3];
    uint32_t connectivity_mask;
    uint32_t prv_sys_time;
    uint32_t prv_rdbl_frames;
    uint32_t prv_rdbl_octets;
    uint8_t port_tbl_ix;
    uint8_t conn_tbl_ix;
    uint8_t pcom_con_ix;
    uint8_t assign_ix;
    uint8_t mux_just_moved;
    uint8_t pad2[3];
    float prv_load;
};

struct Hub_Module {
    uint8_t mod_type;
    uint8_t pad1[3];
    State state;
    uint8_t num_ports;
    uint8_t pad2[3];
    Hub_Port port[MAX_PORTS + 1];
    uint8_t int_lan_bp_port_ix[MAX_INT_LANS + 1];
    uint8_t seg_int_lan_conn_to[MAX_INT_LANS + 1];
    uint8_t first_unused_pcom_assign_ix;
    uint8_t pad3;
    uint32_t pcom_con_config_changes;
};

struct Hub_Segment {
    State state;
    char name[33];
    uint8_t pad1;
    uint16_t seg_st_sel;
    uint8_t load_calculated;
    uint8_t pad2[3];
    uint32_t prv_sys_time;
    uint32_t prv_in_octets;
    uint32_t prv_in_Ucast;
    uint32_t prv_in_NUcast;
    uint32_t prv_out_octets;
    uint32_t prv_out_Ucast;
    uint32_t prv_out_NUcast;
};

struct Session_Data {
    Agent agent;
    Metrics metrics;
    Settings settings;
    Hub_Module module[MAX_SLOTS + 1];
    Hub_Segment seg[MAX_SEGS + 1];
    uint8_t prohibit_moves;
    uint8_t disp_seg_as_load;
    uint8_t abort_req;  // shared between threads: use abort_requested()/set_abort_req()
    uint8_t slot_has_agent[MAX_SLOTS + 1];
    Agent slot_agent[MAX_SLOTS + 1];
    uint8_t first_unused_conn_ix;
    uint8_t pad1[3];
    uint32_t seg_imb6_mask;
    uint32_t seg_imb2_mask;
    uint32_t chas_population_changes;
    uint32_t chas_port_last_change;
    uint32_t chas_conn_changes;
};

struct Agent_Config {
    char name[33];
    uint8_t pad1[3];
    uint32_t port_hist_max;
    uint32_t seg_hist_max;
    Session_Data config;
};

struct Load_Port {
    float load;        // percent
    uint8_t curr_seg;  // 0 = unknown or not on a participating segment
    uint8_t new_seg;   // 0 = no move
    uint8_t pad1[2];
};

struct Load_Module {
    Load_Port port[MAX_PORTS + 1];
};

struct Load_Segment {
    float load;  // percent utilisation
};

struct Load_Data {
    int32_t time;  // seconds since 1970-01-01 00:00 UTC, when the reading started
    Load_Module module[MAX_SLOTS + 1];
    Load_Segment seg[MAX_SEGS + 1];
};

// The user interface sets abort_req while a worker reads it; the byte stays a
// plain field of the stored layout, so the accesses are made atomic instead.
inline bool abort_requested(const Session_Data* sd) {
    return std::atomic_ref<const uint8_t>(sd->abort_req).load(std::memory_order_acquire) != 0;
}
inline void set_abort_req(Session_Data* sd, bool on) {
    std::atomic_ref<uint8_t>(sd->abort_req).store(on ? 1 : 0, std::memory_order_release);
}

#define VX_LAYOUT(T, size) \
    static_assert(sizeof(T) == (size), #T " size"); \
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>, #T)
#define VX_AT(T, field, off) static_assert(offsetof(T, field) == (off), #T "." #field)

VX_LAYOUT(Io_State, 20);
VX_AT(Io_State, socket_id, 0); VX_AT(Io_State, tx_octets_h, 4); VX_AT(Io_State, tx_octets, 8);
VX_AT(Io_State, rx_octets_h, 12); VX_AT(Io_State, rx_octets, 16);

VX_LAYOUT(Snmp_State, 80);
VX_AT(Snmp_State, io_state, 0); VX_AT(Snmp_State, ip_addr, 20); VX_AT(Snmp_State, timeout, 36);
VX_AT(Snmp_State, retries, 38); VX_AT(Snmp_State, req_id, 40); VX_AT(Snmp_State, most_recent_tx, 44);
VX_AT(Snmp_State, tx_octets_h, 48); VX_AT(Snmp_State, tx_octets, 52);
VX_AT(Snmp_State, most_recent_rx, 56); VX_AT(Snmp_State, rx_octets_h, 60);
VX_AT(Snmp_State, rx_octets, 64); VX_AT(Snmp_State, retry_count, 68);
VX_AT(Snmp_State, retry_10msec, 72); VX_AT(Snmp_State, wait_10msec, 76);

VX_LAYOUT(Agent, 536);
VX_AT(Agent, ip_addr, 0); VX_AT(Agent, comm_str, 16); VX_AT(Agent, pad1, 49);
VX_AT(Agent, timeout, 50); VX_AT(Agent, retries, 52); VX_AT(Agent, pad2, 53);
VX_AT(Agent, snmp_state, 56); VX_AT(Agent, reservedForFutureExpansion, 136);

VX_LAYOUT(Metrics, 432);
VX_AT(Metrics, red_threshold, 0); VX_AT(Metrics, yellow_threshold, 4);
VX_AT(Metrics, noise_threshold, 8); VX_AT(Metrics, lanHighUtil, 12); VX_AT(Metrics, lanLowUtil, 16);
VX_AT(Metrics, portHighLoad, 20); VX_AT(Metrics, portLowLoad, 24);
VX_AT(Metrics, filePurgeInterval, 28); VX_AT(Metrics, syncToDatabase, 29); VX_AT(Metrics, pad1, 30);
VX_AT(Metrics, reservedForFutureExpansion, 32);

VX_LAYOUT(Settings, 404);
VX_AT(Settings, samples_to_keep, 0); VX_AT(Settings, moves_per_cycle, 1);
VX_AT(Settings, polling_interval, 2); VX_AT(Settings, maxMoves, 3);
VX_AT(Settings, run_mode, 4); VX_AT(Settings, reservedForFutureExpansion, 8);

VX_LAYOUT(Hub_Port, 100);
VX_AT(Hub_Port, state, 0); VX_AT(Hub_Port, name, 4); VX_AT(Hub_Port, pad1, 69);
VX_AT(Hub_Port, connectivity_mask, 72); VX_AT(Hub_Port, prv_sys_time, 76);
VX_AT(Hub_Port, prv_rdbl_frames, 80); VX_AT(Hub_Port, prv_rdbl_octets, 84);
VX_AT(Hub_Port, port_tbl_ix, 88); VX_AT(Hub_Port, conn_tbl_ix, 89); VX_AT(Hub_Port, pcom_con_ix, 90);
VX_AT(Hub_Port, assign_ix, 91); VX_AT(Hub_Port, mux_just_moved, 92); VX_AT(Hub_Port, pad2, 93);
VX_AT(Hub_Port, prv_load, 96);

VX_LAYOUT(Hub_Module, 3344);
VX_AT(Hub_Module, mod_type, 0); VX_AT(Hub_Module, pad1, 1); VX_AT(Hub_Module, state, 4);
VX_AT(Hub_Module, num_ports, 8); VX_AT(Hub_Module, pad2, 9); VX_AT(Hub_Module, port, 12);
VX_AT(Hub_Module, int_lan_bp_port_ix, 3312); VX_AT(Hub_Module, seg_int_lan_conn_to, 3325);
VX_AT(Hub_Module, first_unused_pcom_assign_ix, 3338); VX_AT(Hub_Module, pad3, 3339);
VX_AT(Hub_Module, pcom_con_config_changes, 3340);

VX_LAYOUT(Hub_Segment, 72);
VX_AT(Hub_Segment, state, 0); VX_AT(Hub_Segment, name, 4); VX_AT(Hub_Segment, pad1, 37);
VX_AT(Hub_Segment, seg_st_sel, 38); VX_AT(Hub_Segment, load_calculated, 40);
VX_AT(Hub_Segment, pad2, 41); VX_AT(Hub_Segment, prv_sys_time, 44);
VX_AT(Hub_Segment, prv_in_octets, 48); VX_AT(Hub_Segment, prv_in_Ucast, 52);
VX_AT(Hub_Segment, prv_in_NUcast, 56); VX_AT(Hub_Segment, prv_out_octets, 60);
VX_AT(Hub_Segment, prv_out_Ucast, 64); VX_AT(Hub_Segment, prv_out_NUcast, 68);

VX_LAYOUT(Session_Data, 38704);
VX_AT(Session_Data, agent, 0); VX_AT(Session_Data, metrics, 536); VX_AT(Session_Data, settings, 968);
VX_AT(Session_Data, module, 1372); VX_AT(Session_Data, seg, 31468);
VX_AT(Session_Data, prohibit_moves, 33844); VX_AT(Session_Data, disp_seg_as_load, 33845);
VX_AT(Session_Data, abort_req, 33846); VX_AT(Session_Data, slot_has_agent, 33847);
VX_AT(Session_Data, slot_agent, 33856); VX_AT(Session_Data, first_unused_conn_ix, 38680);
VX_AT(Session_Data, pad1, 38681); VX_AT(Session_Data, seg_imb6_mask, 38684);
VX_AT(Session_Data, seg_imb2_mask, 38688); VX_AT(Session_Data, chas_population_changes, 38692);
VX_AT(Session_Data, chas_port_last_change, 38696); VX_AT(Session_Data, chas_conn_changes, 38700);

VX_LAYOUT(Agent_Config, 38748);
VX_AT(Agent_Config, name, 0); VX_AT(Agent_Config, pad1, 33); VX_AT(Agent_Config, port_hist_max, 36);
VX_AT(Agent_Config, seg_hist_max, 40); VX_AT(Agent_Config, config, 44);

VX_LAYOUT(Load_Port, 8);
VX_AT(Load_Port, load, 0); VX_AT(Load_Port, curr_seg, 4); VX_AT(Load_Port, new_seg, 5);
VX_AT(Load_Port, pad1, 6);
VX_LAYOUT(Load_Module, 264);
VX_LAYOUT(Load_Segment, 4);
VX_LAYOUT(Load_Data, 2512);
VX_AT(Load_Data, time, 0); VX_AT(Load_Data, module, 4); VX_AT(Load_Data, seg, 2380);

#undef VX_LAYOUT
#undef VX_AT
