// Tells systemd how vxd is (a Type=notify unit): READY=1, RELOADING=1,
// STOPPING=1, STATUS=... Nothing happens when vxd was not started by it.
#pragma once
#include <string>

void NotifyService(const std::string& state);
