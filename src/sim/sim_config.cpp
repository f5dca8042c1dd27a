// Simulated configuration retrieval.
#include "sim/AgentData.h"

#include <cstdio>

#include "log/logf.h"
#include "mgmt/mod_info.h"
#include "sim/sim_state.h"
#include "worker/exit_snmp.h"

namespace {

// A slot's state as a retrieval from a chassis whose modules are all up
// would give it: without it no sawtooth slot could ever be read or moved.
State state_of_type(uint8_t mod_type) {
    if (!module_is_supported(mod_type)) return UNSUPPORTED;
    return module_isa_switch(mod_type) ? LB_SWITCH : LB_OK;
}

void get_segments(Session_Data* p_sess) {
    logf("Segments:");
    log_down();
    for (int n = 1; n <= MAX_SEGS; ++n) {
        sim::step(p_sess);
        Hub_Segment& seg = p_sess->seg[n];
        std::snprintf(seg.name, sizeof seg.name, "%s", sim::seg_name(n));
        seg.state = UNDEF;
        if (n <= 10) {
            seg.state = LB_OK;
            logf("Segment %d: %s; LB_OK", n, seg.name);
        } else if (n == 15 || n == 19) {
            seg.state = EXCLUDED;
            logf("Segment %d: %s; EXCLUDED", n, seg.name);
        }
        sim::exchange();
    }
    log_up();
}

void set_sample_module(Hub_Module& module, int slot) {
    module.state = NON_EXISTANT;
    const char* oid = nullptr;
    if (slot == 1) oid = "1.3.6.1.4.1.36.2.15.9.16.1";  // MUXswitch 470CP
    if (slot == 5) oid = "1.3.6.1.4.1.36.2.15.9.14.1";  // MUXswitch 470TP
    if (oid != nullptr) {
        module.state = LB_OK;
        module.mod_type = module_type_from_oid(oid);
        module.num_ports = module_num_ports(module.mod_type);
    }
}

// Port counts are the chassis's, not the catalogue's: the repeaters show 32
// ports each and slot 3 has 24.
void set_sawtooth_module(Hub_Module& module, int slot) {
    if (slot == 2) {
        module.mod_type = module_type_from_oid("1.3.6.1.4.1.36.2.15.3.7.1");  // ZELbridge 470MX
    } else if (slot != 3) {
        module.mod_type = module_type_from_oid("1.3.6.1.4.1.36.2.15.9.7.1");  // ZELrepeater 470TM
    }
    module.num_ports = slot == 3 ? 24 : 32;
    module.state = state_of_type(module.mod_type);
}

void get_modules(Session_Data* p_sess, bool sample) {
    logf("Modules:");
    log_down();
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        sim::step(p_sess);
        Hub_Module& module = p_sess->module[slot];
        if (sample) {
            set_sample_module(module, slot);
        } else {
            set_sawtooth_module(module, slot);
        }
        // A stored count above what a module can hold is cut here, so that
        // no later loop over this session runs past the port array.
        module.num_ports = uint8_t(sim::port_count(module));
        logf("Slot %d: %s", slot, module_name(module.mod_type));
        log_down();
        for (int p = 1; p <= module.num_ports; ++p) {
            sim::step(p_sess);
            Hub_Port& port = module.port[p];
            std::snprintf(port.name, sizeof port.name, "%s", sim::port_name(p));
            port.state = LB_OK;
            logf("Port %d: %s", p, port.name);
            sim::exchange();
        }
        log_up();
    }
    log_up();
}

}  // namespace

void test_get_hub_data(Session_Data* p_sess) {
    const bool sample = sim::is_sample_hub(p_sess);
    if (sample) {
        auto lock = sim::lock_tables();
        sim::tables().sample_1 = 0;
    }
    get_segments(p_sess);
    if (sim::community_is(p_sess, "session")) exit_snmp(2);  // stands for a time-out
    get_modules(p_sess, sample);
}
