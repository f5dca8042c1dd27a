// Any datagram through the agent's receive path: the request decoder, and
// for what decodes, the whole dispatcher on the small chassis. Each input
// ends in an answer or a drop, never a crash or a read past the end.

#include "ber.h"
#include "scenario.h"
#include "sim.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

hubsim::Sim* small_chassis()
{
    static std::unique_ptr<hubsim::Sim> sim = [] {
        std::unique_ptr<hubsim::Sim> s;
        try {
            s = std::make_unique<hubsim::Sim>(hubsim::load_scenario(HUBSIM_FUZZ_SCENARIO), true, 0x7F000001);
        } catch (const hubsim::Scenario_Error&) {
        }
        return s;
    }();
    return sim.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hubsim::Request req;
    if (hubsim::decode_request(data, size, req) != hubsim::Decode_Result::ok)
        return 0;
    if (hubsim::Sim* sim = small_chassis()) {
        // Sets change the chassis; one fixed chassis keeps runs repeatable.
        hubsim::Sim copy = *sim;
        copy.clock.advance(size);
        copy.log_requests = true;  // the request log's text too, as under --verbose
        hubsim::handle_datagram(copy, 0x7F000001, data, size);
    }
    return 0;
}
