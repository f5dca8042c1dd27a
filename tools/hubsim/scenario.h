// Scenario files: a chassis described in JSON (segments, slots and their
// modules, chassis ports, connections, assignments, entities, traffic).
#pragma once

#include "hub.h"

#include <stdexcept>
#include <string>

namespace hubsim {

// The message names the file and the element at fault, for instance
// "small.json: slots[1].ports[3]: \"fps\" must be a number".
struct Scenario_Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads and checks a scenario; throws Scenario_Error for anything that
// would give the agents an inconsistent chassis. The file is untrusted.
Hub load_scenario(const std::string& path);
Hub parse_scenario(const std::string& text, const std::string& label);

} // namespace hubsim
