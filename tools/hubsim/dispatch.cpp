#include "sim.h"

#include <cstdio>

namespace hubsim {
namespace {

const char* pdu_text(uint8_t t)
{
    switch (t) {
    case PDU_GET: return "get";
    case PDU_GET_NEXT: return "get-next";
    case PDU_SET: return "set";
    default: return "?";
    }
}

const Agent_Entry* find_agent(const Sim& sim, uint32_t local_ip, const std::string& community)
{
    for (const Agent_Entry& a : sim.agents)
        if (a.ip == local_ip && a.community == community)
            return &a;
    return nullptr;
}

std::string binds_text(const std::vector<Var_Bind>& binds, bool with_values)
{
    std::string s;
    for (const Var_Bind& b : binds) {
        s += " " + oid_text(b.name);
        if (with_values)
            s += "=" + value_text(b.value);
    }
    return s;
}

} // namespace

std::string ip_text(uint32_t ip)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return buf;
}

Sim::Sim(Hub h, bool manual_clock, uint32_t hub_ip) : hub(std::move(h)), clock(manual_clock)
{
    hub.hub_ip = hub_ip;
    hub_start(hub, clock.now());
    mib = Hub_Mib(hub);
    agents.push_back({hub_ip, hub.community, View{true, 0}, "chassis"});
    for (const auto& [ix, s] : hub.slots)
        agents.push_back({hub_ip, slot_community(hub.community, ix), View{false, ix}, "slot " + std::to_string(ix)});
    // A module with an entity row of its own address answers there.
    for (const Entity& e : hub.entities) {
        if (e.ip_is_hub || e.ip == hub_ip || !hub.slots.count(e.slot))
            continue;
        if (find_agent(*this, e.ip, e.community))
            continue;
        agents.push_back({e.ip, e.community, View{false, e.slot},
                          std::string(module_kind_text(hub.slots[e.slot].kind)) + " slot " + std::to_string(e.slot)});
    }
}

std::vector<uint32_t> agent_addresses(const Sim& sim)
{
    std::vector<uint32_t> out;
    for (const Agent_Entry& a : sim.agents) {
        bool seen = false;
        for (uint32_t ip : out)
            seen = seen || ip == a.ip;
        if (!seen)
            out.push_back(a.ip);
    }
    return out;
}

Reply handle_datagram(Sim& sim, uint32_t local_ip, const uint8_t* data, size_t size)
{
    Reply reply;
    ++sim.requests;
    const bool log = sim.log_requests;
    Request req;
    Decode_Result dr = decode_request(data, size, req);
    if (dr != Decode_Result::ok) {
        ++sim.dropped;
        if (log)
            reply.log = "dropped " + std::to_string(size) + " octets: " + decode_result_text(dr);
        return reply;
    }
    const Agent_Entry* agent = find_agent(sim, local_ip, req.community);
    std::string head;
    if (log)
        head = std::string(pdu_text(req.pdu_type)) + " to " + ip_text(local_ip);
    if (!agent) {
        ++sim.dropped;
        if (log)
            reply.log = head + ": dropped, unknown community " + value_text(Value::octets(req.community)).substr(7);
        return reply;
    }
    if (log)
        head += " (" + agent->label + ")" + binds_text(req.binds, req.pdu_type == PDU_SET);
    if (sim.faults.timeout.take()) {
        ++sim.dropped;
        if (log)
            reply.log = head + " => no answer (fault timeout)";
        return reply;
    }

    uint64_t now = sim.clock.now();
    hub_advance(sim.hub, now);

    Response rsp;
    rsp.community = req.community;
    rsp.request_id = req.request_id;
    rsp.binds = req.binds;

    if (sim.faults.error.take()) {
        rsp.error_status = sim.faults.error_status;
        rsp.error_index = rsp.error_status == ERR_TOO_BIG ? 0 : 1;
    } else if (req.pdu_type == PDU_SET) {
        Set_Result r = hub_set(sim.hub, agent->view, req.binds, now);
        rsp.error_status = r.error_status;
        rsp.error_index = r.error_index;
        // Rows may have come or gone: the view's table follows.
        if (r.error_status == ERR_NO_ERROR)
            if (Mib_View* view = sim.mib.view(agent->view))
                view->update_rows(sim.hub);
    } else {
        static const Mib_View empty;
        const Mib_View* view = sim.mib.view(agent->view);
        if (!view)
            view = &empty;
        bool stuck = req.pdu_type == PDU_GET_NEXT && sim.faults.stuck_next.take();
        for (size_t i = 0; i < req.binds.size(); ++i) {
            const Oid& name = req.binds[i].name;
            const Mib_Entry* e = req.pdu_type == PDU_GET || stuck ? view->find(name) : view->next(name);
            if (stuck && !e)
                e = view->next(name);
            if (!e) {
                rsp.error_status = ERR_NO_SUCH_NAME;
                rsp.error_index = static_cast<uint32_t>(i + 1);
                rsp.binds = req.binds;
                break;
            }
            // A walk that never ends: the name that was asked for comes back.
            if (!stuck)
                rsp.binds[i].name = view->name_of(*e);
            rsp.binds[i].value = view->value_of(*e, sim.hub, now);
        }
        if (rsp.error_status == ERR_NO_ERROR)
            for (const Var_Bind& b : rsp.binds)
                note_read(sim.hub, agent->view, b.name);
    }

    reply.bytes = encode_response(rsp);
    if (reply.bytes.size() > sim.max_response) {
        rsp.error_status = ERR_TOO_BIG;
        rsp.error_index = 0;
        rsp.binds = req.binds;
        reply.bytes = encode_response(rsp);
        if (reply.bytes.size() > sim.max_response) {
            rsp.binds.clear();
            reply.bytes = encode_response(rsp);
        }
    }
    if (log) {
        static const char* const status_names[] = {"noError", "tooBig", "noSuchName", "badValue", "readOnly", "genErr"};
        reply.log = head + " => " + (rsp.error_status <= 5 ? status_names[rsp.error_status] : "?");
        if (rsp.error_status != ERR_NO_ERROR)
            reply.log += " index " + std::to_string(rsp.error_index);
        else if (req.pdu_type != PDU_SET)
            reply.log += binds_text(rsp.binds, true);
    }

    if (sim.faults.malformed.take()) {
        make_malformed(reply.bytes, sim.faults.malformed_kind);
        if (log)
            reply.log += " (fault malformed)";
    }
    if (sim.faults.truncated.take()) {
        make_truncated(reply.bytes);
        if (log)
            reply.log += " (fault truncated)";
    }
    if (sim.faults.other_address.take()) {
        reply.from_other_address = true;
        if (log)
            reply.log += " (fault other-address)";
    }
    reply.send = true;
    return reply;
}

} // namespace hubsim
