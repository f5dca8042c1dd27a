// Any text as the arguments of vxctl's SNMP commands, one per line: names,
// agents and set bindings. Each is refused with a message or parsed; what
// is accepted as a request and fits the computed size must encode into
// exactly that many octets. The engine's fatal ends (a name it cannot
// write, a datagram overflow) are crashes here: vxctl's checks must have
// stopped the input before.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/snmp_args.h"
#include "mgmt/snmp/dg.h"
#include "mgmt/snmp/snmp.h"
#include "worker/arena.h"

namespace {

void encode_checked(const std::string& community, Message_Type type, const std::vector<Oid>& names,
                    const std::vector<Value_Struct>* values) {
    const size_t computed = RequestOctets(community, names, values);
    if (computed > DG_MAX_OCTETS) return;  // refused by vxctl
    Snmp_Msg_Struct* msg = new_snmp_msg(community.c_str(), type);
    msg->pdu.request_id = 0xFFFFFFFF;
    for (size_t i = 0; i < names.size(); ++i) {
        add_oid_to_snmp_msg(msg, &names[i]);
        if (values) msg->pdu.p_nv_pair->value = (*values)[i];
    }
    Datagram* dg = dg_new();
    if (wr_datagram(dg, msg) != computed) __builtin_trap();
    dg_destroy(dg);
    // The values point into the parsed items: not the message's to free.
    for (NV_Pair_Struct* p = msg->pdu.p_nv_pair; p; p = p->p_next_nv_pair) p->value.type = NULL_TYPE;
    free_snmp_msg(msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') args.emplace_back();
        else if (data[i] != '\0') args.back() += static_cast<char>(data[i]);  // argv holds no NUL
    }
    CArena arena(4096, 0);
    set_thread_arena(&arena);
    std::string error;
    std::vector<Oid> names;
    for (const std::string& a : args) {
        Agent_Address address;
        ParseAgent(a, &address, &error, false);
        Oid oid;
        if (ParseObjectName(a, &oid, &error)) names.push_back(oid);
    }
    // The first line as the community, as long as vxctl allows it.
    const std::string community = args[0].size() <= CLI_MAX_COMMUNITY ? args[0] : "public";
    if (!names.empty()) encode_checked(community, GET, names, nullptr);
    std::vector<Set_Item> items;
    if (ParseSetItems(args, &items, &error)) {
        std::vector<Oid> set_names;
        std::vector<Value_Struct> values;
        for (Set_Item& item : items) {
            set_names.push_back(item.name);
            values.push_back(SetItemValue(item));
        }
        encode_checked(community, SET, set_names, &values);
    }
    set_thread_arena(nullptr);
    return 0;
}
