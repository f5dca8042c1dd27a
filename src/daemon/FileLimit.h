// The open-file limit of vxd. Each agent keeps its hub's socket, its session
// log and its data file open (and its move history while it writes it): a
// thousand agents need some three thousand descriptors, where a login shell
// often allows 1024 by default.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct FileLimit {
    uint64_t soft = 0;  // the limit in force now
    uint64_t hard = 0;
    bool raised = false;  // this call raised it
    int error = 0;        // errno of a read or a raise that failed
};

// Raises the soft limit to the hard one (an unlimited hard limit is left to
// the kernel's ceiling, which setrlimit refuses to pass).
FileLimit RaiseFileLimit();
// About how many descriptors `agents` agents use, with room for the HTTP
// side, the logs and the standard streams.
uint64_t FilesNeeded(size_t agents);
// "" when `limit` is enough for `agents`; otherwise the warning to print.
std::string FileLimitWarning(const FileLimit& limit, size_t agents);
