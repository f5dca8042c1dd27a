#include "daemon/FileLimit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>

#include "daemon/HttpServer.h"

namespace {

// Socket, session log, data file, and the move history while it is written.
constexpr uint64_t kFilesPerAgent = 4;
// Standard streams, master log, the agents file, the HTTP listener and
// epoll, and every HTTP connection vxd holds at most.
constexpr uint64_t kFilesOfTheService = 64 + kHttpMaxConnections;

uint64_t nr_open() {
    // The kernel's ceiling for RLIMIT_NOFILE; 1048576 is its default.
    uint64_t n = 1048576;
    if (std::FILE* f = std::fopen("/proc/sys/fs/nr_open", "re")) {
        unsigned long long v = 0;
        if (std::fscanf(f, "%llu", &v) == 1 && v > 0) n = v;
        std::fclose(f);
    }
    return n;
}

}  // namespace

FileLimit RaiseFileLimit() {
    FileLimit out;
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) {
        out.error = errno;
        return out;
    }
    rlim_t want = rl.rlim_max;
    if (want == RLIM_INFINITY) want = static_cast<rlim_t>(nr_open());
    out.hard = rl.rlim_max == RLIM_INFINITY ? static_cast<uint64_t>(want) : static_cast<uint64_t>(rl.rlim_max);
    out.soft = rl.rlim_cur == RLIM_INFINITY ? out.hard : static_cast<uint64_t>(rl.rlim_cur);
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < want) {
        rlimit raised = rl;
        raised.rlim_cur = want;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            out.soft = static_cast<uint64_t>(want);
            out.raised = true;
        } else {
            out.error = errno;
        }
    }
    return out;
}

uint64_t FilesNeeded(size_t agents) { return kFilesOfTheService + kFilesPerAgent * static_cast<uint64_t>(agents); }

std::string FileLimitWarning(const FileLimit& limit, size_t agents) {
    const uint64_t need = FilesNeeded(agents);
    if (limit.soft == 0 || limit.soft >= need) return {};
    return "warning: the open-file limit is " + std::to_string(limit.soft) + " (hard limit " +
           std::to_string(limit.hard) + ") and " + std::to_string(agents) + " agents need about " +
           std::to_string(need) +
           ": sessions past it fail to open. Raise the hard limit (LimitNOFILE= in the service unit, or ulimit -Hn "
           "as root) or split Agents.cfg between several vxd";
}
