// A size limit on every file the process writes, for a scope: a write past
// it fails with EFBIG (SIGXFSZ ignored), as a full disk refuses one. Stands
// in for a disk that fills up without needing root.
#pragma once
#include <signal.h>
#include <sys/resource.h>

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &itsOld);
        rlimit small = itsOld;
        small.rlim_cur = bytes;
        itsOk = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~ScopedFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &itsOld); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool Ok() const { return itsOk; }

private:
    rlimit itsOld{};
    bool itsOk = false;
};
