// The early-exit path of worker threads. exit_snmp throws CWorkerExit, which
// only the top of a worker's thread procedure (and the one caller that armed
// the noSuchName escape) catches; it deliberately does not derive from
// std::exception so that no generic handler swallows it.
#pragma once
#include <cstdint>

struct CWorkerExit {
    uint32_t code;
};

// Resets the current log to level 0, writes "exit_snmp() with code %d" and
// ends the calling worker with `code`. Never returns.
[[noreturn]] void exit_snmp(uint32_t code);
