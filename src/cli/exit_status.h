// vxctl's exit statuses: every way a command can end has its own, and
// `vxctl --help` and the README list them. Scripts test these numbers, so a
// value once given keeps its meaning.
#pragma once

enum VxctlExit : int {
    VX_EXIT_OK = 0,            // everything asked was done and is on disk
    VX_EXIT_USAGE = 1,         // usage or bad input: refused before anything was sent
    VX_EXIT_NO_ANSWER = 2,     // the agent did not answer after every retry
    VX_EXIT_ERROR = 3,         // an error answer, a failed poll, or a move that failed
    VX_EXIT_FILE = 4,          // a file could not be written (data file, history, export)
    VX_EXIT_RETRIEVE = 5,      // the hub changed: retrieve its configuration again
    VX_EXIT_HELD = 6,          // another session (vxctl, veltrax, vxd) holds the agent: nothing was sent
    VX_EXIT_INTERRUPTED = 130  // Ctrl-C or SIGTERM
};

// The lines `vxctl --help` and the README show for the statuses above.
inline constexpr const char* kVxctlExitHelp =
    "Exit status:\n"
    "  0    everything asked was done and is on disk\n"
    "  1    usage or bad input (nothing was sent)\n"
    "  2    no answer from the agent after every retry\n"
    "  3    an error answer, a failed poll or a failed move\n"
    "  4    a file could not be written\n"
    "  5    the hub changed: retrieve its configuration again (vxctl agents retrieve NAME)\n"
    "  6    the agent is held by another session (vxctl, veltrax or vxd, named on stderr);\n"
    "       nothing was sent\n"
    "  130  interrupted (Ctrl-C or SIGTERM)\n";
