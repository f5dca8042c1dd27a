/*
 * Forwards each state line to sd_notify, leaving NOTIFY_SOCKET set for later calls.
 */
#include "daemon/Notify.h"

#include <systemd/sd-daemon.h>

void NotifyService(const std::string& state) { sd_notify(0, state.c_str()); }
