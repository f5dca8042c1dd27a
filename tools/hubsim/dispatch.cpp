/*
 * Turns one received datagram into the reply of the simulated agent at the local address. It
 * decodes the request, finds the chassis by address and the agent by address and community, and
 * brings the hub's traffic up to the clock. It then answers a get, get-next or set from that
 * agent's view and encodes the response. The chassis' fault counts are consumed here, one request
 * at a time: some drop the request, one replaces the answer, and the rest alter the encoded bytes
 * afterwards. Request and drop counts are kept for the whole simulation and per chassis.
 */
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

// Linear search for an agent with exactly this address and community; the first match wins, and
// null means the request is dropped.
const Agent_Entry* find_agent(const Chassis& c, uint32_t local_ip, const std::string& community)
{
    for (const Agent_Entry& a : c.agents)
        if (a.ip == local_ip && a.community == community)
            return &a;
    return nullptr;
}

// Each name is prefixed by a space and, with values, followed by "=value"; no bindings give an
// empty string.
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

Reply handle_datagram(Sim& sim, uint32_t local_ip, const uint8_t* data, size_t size)
{
    Reply reply;
    ++sim.requests;
    const bool log = sim.log_requests;
    Chassis* chassis = sim.chassis_at(local_ip);
    if (chassis)
        ++chassis->requests;
    // Counts the drop on the simulation and, when known, the chassis, keeps the reason only when
    // logging, and returns the reply with send not set, since only the full path below sets it.
    auto drop = [&](std::string why) {
        ++sim.dropped;
        if (chassis)
            ++chassis->dropped;
        if (log)
            reply.log = std::move(why);
        return reply;
    };
    Request req;
    Decode_Result dr = decode_request(data, size, req);
    if (dr != Decode_Result::ok)
        return drop("dropped " + std::to_string(size) + " octets: " + decode_result_text(dr));
    std::string head;
    if (log)
        head = std::string(pdu_text(req.pdu_type)) + " to " + ip_text(local_ip);
    // An address with no chassis and a known address with an unknown community are both dropped
    // the same way.
    const Agent_Entry* agent = chassis ? find_agent(*chassis, local_ip, req.community) : nullptr;
    if (!agent)
        return drop(log ? head + ": dropped, unknown community " + value_text(Value::octets(req.community)).substr(7)
                        : std::string());
    if (log)
        head += " (" + agent->label + ")" + binds_text(req.binds, req.pdu_type == PDU_SET);
    Hub& hub = chassis->hub;
    Faults& faults = chassis->faults;
    // The timeout fault is taken before the hub advances, so a dropped request leaves the hub as
    // it was; the next answered request integrates the whole gap.
    if (faults.timeout.take())
        return drop(log ? head + " => no answer (fault timeout)" : std::string());

    uint64_t now = sim.clock.now();
    hub_advance(hub, now);

    Response rsp;
    rsp.community = req.community;
    rsp.request_id = req.request_id;
    // The response starts as an echo of the request's bindings; only the get branch overwrites
    // them, so set and error answers return the bindings as sent.
    rsp.binds = req.binds;

    if (faults.error.take()) {
        rsp.error_status = faults.error_status;
        // An error fault takes precedence over the request itself: tooBig names no binding, any
        // other status names the first.
        rsp.error_index = rsp.error_status == ERR_TOO_BIG ? 0 : 1;
    } else if (req.pdu_type == PDU_SET) {
        Set_Result r = hub_set(hub, agent->view, req.binds, now);
        rsp.error_status = r.error_status;
        rsp.error_index = r.error_index;
        // Rows may have come or gone: the view's table follows.
        if (r.error_status == ERR_NO_ERROR)
            chassis->mib.update_rows(agent->view, hub);
    } else {
        // A view that cannot be found is answered as an empty one, so every binding of a get or
        // get-next fails with noSuchName.
        static const Mib_View empty;
        const Mib_View* view = chassis->mib.view(agent->view);
        if (!view)
            view = &empty;
        // stuck_next is consumed only by get-next. While stuck, each name is looked up exactly,
        // falls back to its successor only when it is not an entry, and the name asked for is
        // kept.
        bool stuck = req.pdu_type == PDU_GET_NEXT && faults.stuck_next.take();
        for (size_t i = 0; i < req.binds.size(); ++i) {
            const Oid& name = req.binds[i].name;
            const Mib_Entry* e = req.pdu_type == PDU_GET || stuck ? view->find(name) : view->next(name);
            if (stuck && !e)
                e = view->next(name);
            if (!e) {
                rsp.error_status = ERR_NO_SUCH_NAME;
                // The failing binding is 1-based, so a missing third name gives index 3, and the
                // partly filled bindings are replaced by the request's.
                rsp.error_index = static_cast<uint32_t>(i + 1);
                rsp.binds = req.binds;
                break;
            }
            // A walk that never ends: the name that was asked for comes back.
            if (!stuck)
                rsp.binds[i].name = view->name_of(*e);
            rsp.binds[i].value = view->value_of(*e, hub, now);
        }
        // Reads count only when the whole request succeeded; each returned name may count down a
        // delayed validation.
        if (rsp.error_status == ERR_NO_ERROR)
            for (const Var_Bind& b : rsp.binds)
                note_read(hub, agent->view, b.name);
    }

    reply.bytes = encode_response(rsp);
    // Too large an answer is re-encoded as tooBig with the request's bindings, and if that is
    // still too large, with no bindings at all.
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
        // Statuses 0 to 5 index the name table; any larger status logs as "?".
        reply.log = head + " => " + (rsp.error_status <= 5 ? status_names[rsp.error_status] : "?");
        if (rsp.error_status != ERR_NO_ERROR)
            reply.log += " index " + std::to_string(rsp.error_index);
        else if (req.pdu_type != PDU_SET)
            reply.log += binds_text(rsp.binds, true);
    }

    // Malformed and truncated faults act on the encoded bytes in that order and can both hit one
    // reply.
    if (faults.malformed.take()) {
        make_malformed(reply.bytes, faults.malformed_kind);
        if (log)
            reply.log += " (fault malformed)";
    }
    if (faults.truncated.take()) {
        make_truncated(reply.bytes);
        if (log)
            reply.log += " (fault truncated)";
    }
    if (faults.other_address.take()) {
        reply.from_other_address = true;
        if (log)
            reply.log += " (fault other-address)";
    }
    reply.send = true;
    return reply;
}

} // namespace hubsim
