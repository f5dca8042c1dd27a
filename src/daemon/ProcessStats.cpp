/*
 * Reads the process's resource figures at call time from getrusage, /proc/self/statm, the entries
 * of /proc/self/fd and /proc/self/task, and the open-file soft limit. A source that cannot be read
 * leaves its field at the struct's zero default.
 */
#include "daemon/ProcessStats.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Counts entries whose names do not start with a dot, which skips . and ..; a directory that
// cannot be opened counts 0.
uint64_t count_entries(const char* dir) {
    DIR* d = ::opendir(dir);
    if (d == nullptr) return 0;
    uint64_t n = 0;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    // The directory stream being read is itself an open descriptor.
    return n;
}

}  // namespace

ProcessStats ReadProcessStats() {
    ProcessStats s;
    rusage ru{};
    if (::getrusage(RUSAGE_SELF, &ru) == 0) {
        s.cpuSeconds = double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) / 1e6 + double(ru.ru_stime.tv_sec) +
                       double(ru.ru_stime.tv_usec) / 1e6;
    }
    // statm: total and resident size in pages.
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        unsigned long long size = 0, resident = 0;
        if (std::fscanf(f, "%llu %llu", &size, &resident) == 2) {
            const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
            s.virtualBytes = size * page;
            s.residentBytes = resident * page;
        }
        std::fclose(f);
    }
    const uint64_t fds = count_entries("/proc/self/fd");
    // Takes away the descriptor opendir held while counting: 7 entries means 6 were open before
    // the call. A count of 0 stays 0.
    s.openFds = fds > 0 ? fds - 1 : 0;
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0) s.maxFds = rl.rlim_cur;
    s.threads = count_entries("/proc/self/task");
    return s;
}
