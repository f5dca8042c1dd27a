// vxd's exit statuses. Service managers and scripts test these numbers, so
// a value once given keeps its meaning. `vxd --help` and the README list
// them.
#pragma once

#include "session/AgentSheetPages.h"

enum VxdExit : int {
    VXD_EXIT_OK = 0,      // stopped cleanly (SIGTERM or SIGINT), every sample and move on disk
    VXD_EXIT_USAGE = 1,   // usage or bad input: refused before any session started
    VXD_EXIT_LISTEN = 2,  // the HTTP address is in use or cannot be bound
    VXD_EXIT_UNFINISHED = 3,  // stopped, but some session had not ended in time and was left
    VXD_EXIT_FILE = 4,    // stopped, but a data file or move history could not take everything
    VXD_EXIT_DIR_HELD = 5,  // another vxd runs in --dir (its pid said on stderr): nothing was started
};

// The longest vxd waits for its sessions after SIGTERM: the grace of the
// slowest agent the tools let an operator make (20 s time-out × 6 tries,
// twice, + 5 s). contrib/vxd.service's TimeoutStopSec= must stay above it.
inline constexpr int kStopGraceLimit = 2 * SHEET_TIMEOUT_MAX * (SHEET_RETRIES_MAX + 1) + 5;
static_assert(kStopGraceLimit == 245, "contrib/vxd.service's TimeoutStopSec= is derived from 245 s");

inline constexpr const char* kVxdExitHelp =
    "EXIT STATUS\n"
    "  0  stopped cleanly (SIGTERM or SIGINT); every sample and move is on disk\n"
    "  1  usage or bad input: a bad option, an unknown --agent, a --dir that cannot be entered,\n"
    "     an Agents.cfg that is missing or cannot be read whole; no session was started\n"
    "  2  the --listen address is in use or cannot be bound; no session was started\n"
    "  3  stopped, but some session had not ended in time and was left (said on stderr)\n"
    "  4  stopped, but some samples or moves could not be written (said on stderr)\n"
    "  5  another vxd runs in --dir (its pid is said on stderr); nothing was started\n";
