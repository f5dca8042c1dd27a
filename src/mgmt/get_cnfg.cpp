/*
 * Reads the hub's chassis tables through the hub agent into the session, in the order get_hub_data
 * fixes: segments, their subtypes, slots, each working module's agent and port names, then the
 * chassis port table. Each reader clears its part of the session before filling it, so rows
 * missing from this answer leave nothing behind. Later steps depend on earlier ones: the subtype
 * read uses the segment states and selectors, and the agent search uses the module states. At the
 * end the connection table, read into a temporary Load_Data, decides which Ethernet segments keep
 * LB_OK.
 */
#include "mgmt/get_cnfg.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "log/logf.h"
#include "mgmt/entity.h"
#include "mgmt/get_load.h"
#include "mgmt/hub_ops.h"
#include "mgmt/mod_info.h"
#include "mgmt/snmp/snmp.h"
#include "mgmt/util.h"
#include "model/display.h"
#include "worker/thread_alloc.h"

namespace {

// One chasSeg row as the walk stores it. The tables below are read back as t[k] for row k, and a
// row left all zero (index 0) was not filled.
struct Chas_Seg_Tbl_Entry {
    uint8_t index;
    char name[33];
    uint32_t name_len;
    Port_Seg_Type type;
    uint16_t seg_st_sel;
    Entry_Status es;
};

struct Chas_Seg_St_Tbl_Entry {
    uint8_t index;
    Seg_St_Flavor flavor;
    uint32_t speed;
    Entry_Status es;
};

struct Chas_Slot_Tbl_Entry {
    uint8_t index;
    char module_oid[50];
    uint32_t module_oid_len;
    Slot_Oper_Status oper_status;
};

// Row capacities. Each vector holds one element more, so rows 1..N can be read as t[1]..t[N].
constexpr uint16_t kSegRows = 40;
constexpr uint16_t kSegStRows = 40;
constexpr uint16_t kSlotRows = 30;
// The speed expected of a segment subtype. Another speed is only logged, and the flavour still
// counts.
constexpr uint32_t kSubtypeSpeed = 10000;

}  // namespace

void get_chas_seg_tbl(Session_Data* p_sess) {
    // Value-initialised, so every row the walk does not fill keeps index 0 and is skipped below.
    std::vector<Chas_Seg_Tbl_Entry> t(kSegRows + 1);
    Agent& hub = p_sess->agent;
    snmp_get_table("chasSeg table", &hub.snmp_state, hub.comm_str, kSegRows, sizeof t[0], 4, "%1N %D %eN %2N %eN",
                   "chasSegIndex", &t[0].index, "chasSegName", t[0].name, unsigned{sizeof t[0].name}, &t[0].name_len,
                   "chasSegType", &t[0].type, "chasSegStSel", &t[0].seg_st_sel, "chasSegES", &t[0].es);
    log_down();
    logf("chasSeg table");
    logf("%2s  %16s  %4s  %2s  %2s", "ix", "name", "type", "st", "es");
    logf("%.2s  %.16s  %.4s  %.2s  %.2s", LINE, LINE, LINE, LINE, LINE);
    for (int k = 1; k <= kSegRows; ++k) {
        const auto& r = t[k];
        if (r.index == 0) continue;
        logf("%2d  %16.16s  %4.4s  %2d  %2.2s", r.index, r.name, display(port_seg_type, r.type), r.seg_st_sel,
             display(entry_status, r.es));
    }
    log_up();

    // A fresh start: nothing of an earlier retrieval of this record survives.
    for (int n = 0; n <= MAX_SEGS; ++n) {
        // Element 0 is cleared as well, so every entry from 0 to MAX_SEGS starts NON_EXISTANT
        // before the rows are applied.
        std::memset(&p_sess->seg[n], 0, sizeof p_sess->seg[n]);
        p_sess->seg[n].state = NON_EXISTANT;
    }
    for (int k = 1; k <= kSegRows; ++k) {
        const auto& r = t[k];
        // A row not marked valid leaves its segment NON_EXISTANT.
        if (r.index == 0 || r.es != ENTRY_STATUS_VALID) continue;
        // The row number is used as the segment number, so it must fit seg[0..MAX_SEGS].
        if (k > MAX_SEGS) {
            logf("chasSeg table: segment %d is above %d, ignored.", k, MAX_SEGS);
            continue;
        }
        Hub_Segment& seg = p_sess->seg[k];
        // Segment 1 gets a fixed name and EXCLUDED whatever the agent reports. Later steps look
        // only at LB_OK segments, and the final check starts at 2, so it never participates.
        if (k == 1) {
            std::snprintf(seg.name, sizeof seg.name, "%s", "Thinwire");
            seg.state = EXCLUDED;
        } else {
            // The precision limits the copy to 32 characters of the received name.
            std::snprintf(seg.name, sizeof seg.name, "%.32s", r.name);
            if (r.type == PORT_SEG_TYPE_ETHERNET) {
                seg.state = LB_OK;
                // Only an Ethernet segment keeps its subtype selector, which get_chas_seg_st_tbl
                // looks up as a row of the subtype table.
                seg.seg_st_sel = r.seg_st_sel;
            } else {
                seg.state = UNSUPPORTED;
            }
        }
    }
}

// Must run after get_chas_seg_tbl, because it reads the segment states and selectors that call
// leaves. It turns each LB_OK segment's subtype flavour into a bit of one of the two session
// masks.
void get_chas_seg_st_tbl(Session_Data* p_sess) {
    std::vector<Chas_Seg_St_Tbl_Entry> t(kSegStRows + 1);
    Agent& hub = p_sess->agent;
    snmp_get_table("chasSegSt table", &hub.snmp_state, hub.comm_str, kSegStRows, sizeof t[0], 8, "%1N %eN %4N %eN",
                   "chasSegStIndex", &t[0].index, "chasSegStFlavor", &t[0].flavor, "chasSegStSpeed", &t[0].speed,
                   "chasSegStES", &t[0].es);
    log_down();
    logf("chasSegmentSubtype table \n");
    logf("%2s  %12s  %9s  %14s \n", "ix", "flavor", "speed", "entry status");
    logf("%.2s  %.12s  %.9s  %.14s \n", LINE, LINE, LINE, LINE);
    for (int k = 1; k <= kSegStRows; ++k) {
        const auto& r = t[k];
        if (r.index == 0) continue;
        logf("%3d  %12.12s  %9d  %14.14s \n", r.index, display(seg_st_flavor, r.flavor), static_cast<int>(r.speed),
             display(entry_status, r.es));
    }
    log_up();

    // Rebuilt by every retrieval: a segment that changed flavour or went
    // away must not stay reachable through an old bit.
    p_sess->seg_imb6_mask = 0;
    p_sess->seg_imb2_mask = 0;
    for (int n = 1; n <= MAX_SEGS; ++n) {
        const Hub_Segment& seg = p_sess->seg[n];
        if (seg.state != LB_OK) continue;
        const unsigned sel = seg.seg_st_sel;
        // The selector indexes t, which has kSegStRows + 1 elements. A selector of 0 or 41 would
        // fall outside the rows read.
        if (sel < 1 || sel > kSegStRows) {
            logf("chasSegSt: segment %d names subtype %u, outside 1..%d: no flavour.", n, sel, kSegStRows);
            continue;
        }
        const auto& r = t[sel];
        if (r.index == 0 || r.es != ENTRY_STATUS_VALID) {
            logf("chasSegSt: segment %d names subtype %u, which is %s: no flavour.", n, sel,
                 r.index == 0 ? "empty" : "not valid");
            continue;
        }
        if (r.speed != kSubtypeSpeed)
            logf("chasSegSt: segment %d subtype %u has speed %u, not %u.", n, sel, static_cast<unsigned>(r.speed),
                 static_cast<unsigned>(kSubtypeSpeed));
        // An IMB subtype sets the segment's bit in seg_imb6_mask and IMB2 sets it in
        // seg_imb2_mask. Any other flavour sets neither, yet the segment stays LB_OK.
        // get_chas_port_tbl combines these masks into repeater connectivity masks.
        if (r.flavor == SEG_ST_FLAVOR_IMB)
            p_sess->seg_imb6_mask |= seg_bit(n);
        else if (r.flavor == SEG_ST_FLAVOR_IMB2)
            p_sess->seg_imb2_mask |= seg_bit(n);
        else
            logf("chasSegSt: segment %d subtype %u has flavour %s: no flavour bit.", n, sel,
                 display(seg_st_flavor, r.flavor));
    }
}

// Decides each slot's module type and state. get_all_slot_agents and every later per-module step
// select modules by the states set here.
void get_chas_slot_tbl(Session_Data* p_sess) {
    std::vector<Chas_Slot_Tbl_Entry> t(kSlotRows + 1);
    Agent& hub = p_sess->agent;
    snmp_get_table("chasSlot table", &hub.snmp_state, hub.comm_str, kSlotRows, sizeof t[0], 5, "%1N %O %eN",
                   "chasSlotIndex", &t[0].index, "chasSlotModuleType", t[0].module_oid,
                   unsigned{sizeof t[0].module_oid}, &t[0].module_oid_len, "chasSlotModOperStat", &t[0].oper_status);
    log_down();
    logf("%2s  %30s  %9s", "ix", "oid", "oper stat");
    logf("%.2s  %.30s  %.9s", LINE, LINE, LINE);
    for (int k = 1; k <= kSlotRows; ++k) {
        const auto& r = t[k];
        if (r.index == 0) continue;
        logf("%2d  %-30.30s  %9.9s", r.index, r.module_oid, display(slot_oper_status, r.oper_status));
    }
    log_up();

    // A fresh start for every slot: ports, chassis port indexes, internal-LAN
    // connections and masks of an earlier retrieval would otherwise survive
    // and keep a re-retrieved session from counting its ThinWire ports and
    // rebuilding its port-switching masks.
    for (int s = 0; s <= MAX_SLOTS; ++s) {
        Hub_Module& m = p_sess->module[s];
        // The memset also zeroes num_ports, so a module that ends up UNSUPPORTED, LB_BAD or absent
        // keeps 0 ports, and port loops bounded by num_ports do nothing for it.
        std::memset(&m, 0, sizeof m);
        m.state = NON_EXISTANT;
        for (int p = 0; p <= MAX_PORTS; ++p) m.port[p].state = NON_EXISTANT;
    }
    // Both bounds apply: rows past MAX_SLOTS have no module entry, and slots past kSlotRows have
    // no row.
    for (int k = 1; k <= MAX_SLOTS && k <= kSlotRows; ++k) {
        const auto& r = t[k];
        if (r.index == 0) continue;
        Hub_Module& m = p_sess->module[k];
        m.mod_type = module_type_from_oid(r.module_oid);
        // The tests run in this order. An unsupported type is UNSUPPORTED whatever its status. A
        // supported one that is up or has a non-fatal error becomes LB_SWITCH for a LAN switch and
        // LB_OK otherwise. Any other status gives LB_BAD.
        if (!module_is_supported(m.mod_type))
            m.state = UNSUPPORTED;
        else if (r.oper_status == SLOT_OPER_STATUS_UP || r.oper_status == SLOT_OPER_STATUS_NON_FATAL_ERROR)
            m.state = module_isa_switch(m.mod_type) ? LB_SWITCH : LB_OK;
        else
            m.state = LB_BAD;
    }
    for (int s = 1; s <= MAX_SLOTS; ++s) {
        Hub_Module& m = p_sess->module[s];
        // Port counts come from the module type, not from the agent, and only working modules get
        // them.
        if (m.state == LB_OK || m.state == LB_SWITCH) m.num_ports = module_num_ports(m.mod_type);
    }
}

// Must follow get_chas_slot_tbl, whose states select the modules.
void get_all_slot_agents(Session_Data* p_sess) {
    // Slot agents are never left open by an operation, so old contents are
    // dropped without closing anything.
    for (int s = 0; s <= MAX_SLOTS; ++s) std::memset(&p_sess->slot_agent[s], 0, sizeof p_sess->slot_agent[s]);
    for (unsigned char slot = MAX_SLOTS; slot >= 1; --slot) {
        Hub_Module& m = p_sess->module[slot];
        if (m.state != LB_OK && m.state != LB_SWITCH) continue;
        Agent& a = p_sess->slot_agent[slot];
        if (module_family(m.mod_type) == MOD_FAMILY_QXSWITCH) {
            char ip[IP_ADDR_TEXT_SIZE] = "";
            char comm[MAX_COMMUNITY + 1] = "";
            // On failure the slot agent stays zeroed and the module has been set to NO_IP, so the
            // LB_SWITCH tests in get_hub_data skip it.
            if (!get_one_slot_agent(p_sess, slot, ip, comm)) continue;
            std::snprintf(a.ip_addr, sizeof a.ip_addr, "%s", ip);
            std::snprintf(a.comm_str, sizeof a.comm_str, "%s", comm);
            // Only address, community, timeout and retries are set. Every other field keeps the
            // zero from the memset above.
            a.timeout = p_sess->agent.timeout;
            a.retries = p_sess->agent.retries;
        } else {
            // Whole-struct copy of the hub agent; the community is then replaced by the slot's
            // form of it from make_slot_comm_str.
            a = p_sess->agent;
            make_slot_comm_str(p_sess->agent.comm_str, a.comm_str, slot);
        }
    }
}

// Each step reads states written by the steps before it, so the calls below cannot be reordered.
// For example, get_chas_port_tbl needs the port states and the segment masks.
void get_hub_data(Session_Data* p_sess) {
    logf("determine participating segments");
    log_down();
    get_chas_seg_tbl(p_sess);
    get_chas_seg_st_tbl(p_sess);
    log_up();

    logf("determine participating modules & ports");
    log_down();
    logf("get chasSlotTbl to determine participating modules");
    log_down();
    get_chas_slot_tbl(p_sess);
    log_up();

    logf("get/make slot agent for each supported module");
    log_down();
    get_all_slot_agents(p_sess);
    log_up();

    logf("for participating repeaters, get port states & names");
    log_down();
    for (unsigned char slot = MAX_SLOTS; slot >= 1; --slot) {
        const Hub_Module& m = p_sess->module[slot];
        // Repeaters and port-switching modules answer through the erptr tables. An FP module has
        // two names per port, which are joined into one.
        if (m.state == LB_OK && (module_isa_repeater(m.mod_type) || module_isa_muxswitch(m.mod_type))) {
            if (module_isa_FP(m.mod_type))
                get_FP_erptr_tbl(p_sess, slot);
            else
                get_erptr_tbl(p_sess, slot);
        } else if (m.state == LB_SWITCH && module_isa_switch(m.mod_type)) {
            // A LAN switch is read through its own agent, which is opened only for this read and
            // closed again.
            Slot_Agent_Open own(p_sess, slot);
            get_mib2_if_tbl(p_sess, slot);
            own.close();
        }
    }
    log_up();

    for (int slot = MAX_SLOTS; slot >= 1; --slot) {
        Hub_Module& m = p_sess->module[slot];
        if (m.state != LB_OK || !module_isa_muxswitch(m.mod_type)) continue;
        // Connection group p of a port-switching module is its port p; for example, port 3 uses
        // group 3.
        for (int p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p) m.port[p].pcom_con_ix = static_cast<uint8_t>(p);
    }

    logf("get chasPortTbl to determine each port's port_tbl_ix");
    log_down();
    // Needs the port states set above and the segment masks from get_chas_seg_st_tbl.
    get_chas_port_tbl(p_sess);
    log_up();

    // thread_calloc ends the worker with code 17 when the heap is exhausted.
    auto* load = static_cast<Load_Data*>(thread_calloc(1, sizeof(Load_Data)));
    get_chas_conn_tbl(p_sess, load);

    bool measured[MAX_SEGS + 1] = {};
    for (int slot = MAX_SLOTS; slot >= 1; --slot) {
        const Hub_Module& m = p_sess->module[slot];
        if (m.state != LB_SWITCH) continue;
        for (int p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p) {
            uint8_t n = load->module[slot].port[p].curr_seg;
            // A segment counts as measured when a working port of a working LAN switch sits on it
            // now. A curr_seg of 0 means no segment, and values above MAX_SEGS are out of range.
            if (m.port[p].state == LB_SWITCH && n != 0 && n <= MAX_SEGS) measured[n] = true;
        }
    }
    thread_free(load);
    // Starts at 2 because segment 1 is EXCLUDED. An Ethernet segment that no switch port sits on
    // becomes UNSUPPORTED and loses its name.
    for (int n = 2; n <= MAX_SEGS; ++n) {
        Hub_Segment& seg = p_sess->seg[n];
        if (seg.state == LB_OK && !measured[n]) {
            seg.state = UNSUPPORTED;
            seg.name[0] = '\0';
        }
    }
    // Closes the log level opened before the slot table step, which had no matching close.
    log_up();
}
