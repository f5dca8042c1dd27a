// Building the chassis of a Sim: one hub at a chosen address, or a fleet of
// chassis of one scenario on consecutive loopback addresses.

#include "sim.h"

namespace hubsim {
namespace {

constexpr uint32_t TICKS_PER_DAY = 100u * 86400u;

// The entity addresses that are not the chassis agent's, in the order the
// scenario first names them: the rank of each is its module block.
std::vector<uint32_t> module_addresses(const Hub& hub)
{
    std::vector<uint32_t> out;
    for (const Entity& e : hub.entities) {
        if (e.ip_is_hub)
            continue;
        bool seen = false;
        for (uint32_t ip : out)
            seen = seen || ip == e.ip;
        if (!seen)
            out.push_back(e.ip);
    }
    return out;
}

const Agent_Entry* find_agent(const Chassis& c, uint32_t ip, const std::string& community)
{
    for (const Agent_Entry& a : c.agents)
        if (a.ip == ip && a.community == community)
            return &a;
    return nullptr;
}

// The chassis agent, one agent per occupied slot through the slot
// community, and a module with an entity row of its own address there.
void add_agents(Chassis& c, uint32_t hub_ip)
{
    const Hub& hub = c.hub;
    c.agents.push_back({hub_ip, hub.community, View{true, 0}, "chassis"});
    for (const auto& [ix, s] : hub.slots)
        c.agents.push_back({hub_ip, slot_community(hub.community, ix), View{false, ix}, "slot " + std::to_string(ix)});
    for (const Entity& e : hub.entities) {
        auto slot = hub.slots.find(e.slot);
        if (e.ip_is_hub || e.ip == hub_ip || slot == hub.slots.end() || find_agent(c, e.ip, e.community))
            continue;
        c.agents.push_back({e.ip, e.community, View{false, e.slot},
                            std::string(module_kind_text(slot->second.kind)) + " slot " + std::to_string(e.slot)});
    }
}

} // namespace

uint64_t chassis_age(uint64_t seed, uint32_t number)
{
    // splitmix64: well spread for consecutive numbers, and the same on every
    // machine.
    uint64_t z = seed + uint64_t(number) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z % TICKS_PER_DAY;
}

std::string fleet_plan_error(const Hub& hub, const Fleet_Plan& plan)
{
    if ((plan.base >> 24) != 127)
        return "the base address " + ip_text(plan.base) + " is not a loopback address";
    if (plan.count < 1 || plan.count > 0x10000)
        return "the number of chassis must be 1 to 65536";
    if ((plan.base & 0xFFFF) + uint64_t(plan.count - 1) > 0xFFFF)
        return std::to_string(plan.count) + " chassis from " + ip_text(plan.base) +
               " run past the end of its block: a fleet stays within 127." +
               std::to_string((plan.base >> 16) & 0xFF) + ".x.y";
    const size_t blocks = module_addresses(hub).size();
    // The module blocks follow the chassis block, and 127.255.x.y is left
    // alone (127.255.255.255 is loopback's broadcast address).
    if (((plan.base >> 16) & 0xFF) + blocks > 254)
        return "the module agents of chassis from " + ip_text(plan.base) + " need " + std::to_string(blocks) +
               " more blocks of addresses past it: start lower";
    return {};
}

Sim::Sim(Hub h, bool manual_clock, uint32_t hub_ip) : clock(manual_clock)
{
    Chassis& c = chassis.emplace_back();
    c.hub = std::move(h);
    c.hub.hub_ip = hub_ip;
    hub_start(c.hub, clock.now());
    c.mib = Hub_Mib(c.hub);
    add_agents(c, hub_ip);
    index_addresses();
}

Sim::Sim(const Hub& h, bool manual_clock, const Fleet_Plan& plan) : clock(manual_clock), fleet(true)
{
    const std::vector<uint32_t> modules = module_addresses(h);
    chassis.reserve(plan.count);
    for (uint32_t k = 0; k < plan.count; ++k) {
        Chassis& c = chassis.emplace_back();
        c.number = k + 1;
        c.hub = h;
        c.hub.hub_ip = plan.base + k;
        for (Entity& e : c.hub.entities)
            for (size_t j = 0; j < modules.size(); ++j)
                if (!e.ip_is_hub && e.ip == modules[j])
                    e.ip = c.hub.hub_ip + uint32_t(j + 1) * 0x10000u;
        hub_start(c.hub, clock.now());
        hub_age(c.hub, chassis_age(plan.seed, c.number));
        // The views hold nothing that differs between chassis of one
        // scenario: every chassis starts with the first one's.
        c.mib = k == 0 ? Hub_Mib(c.hub) : chassis.front().mib;
        add_agents(c, c.hub.hub_ip);
    }
    index_addresses();
}

void Sim::index_addresses()
{
    its_by_address.clear();
    for (uint32_t k = 0; k < chassis.size(); ++k)
        for (const Agent_Entry& a : chassis[k].agents)
            its_by_address.emplace(a.ip, k);
}

Chassis* Sim::chassis_at(uint32_t ip)
{
    auto it = its_by_address.find(ip);
    return it == its_by_address.end() ? nullptr : &chassis[it->second];
}

std::vector<uint32_t> agent_addresses(const Sim& sim)
{
    std::vector<uint32_t> out;
    for (const Chassis& c : sim.chassis) {
        size_t first = out.size();
        for (const Agent_Entry& a : c.agents) {
            bool seen = false;
            for (size_t i = first; i < out.size(); ++i)
                seen = seen || out[i] == a.ip;
            if (!seen)
                out.push_back(a.ip);
        }
    }
    return out;
}

} // namespace hubsim
