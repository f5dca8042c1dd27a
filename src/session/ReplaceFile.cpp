#include "session/ReplaceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "session/FileSync.h"

namespace {

// A new file in `dir` named from `base` that no one else uses; its
// descriptor (mode `mode`, exactly) or -1 with errno set.
int open_temporary(int dir, const std::string& base, mode_t mode, std::string* tempName) {
    static std::atomic<unsigned> counter{0};
    for (int tries = 0; tries < 1000; ++tries) {
        *tempName = base + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        const int fd = ::openat(dir, tempName->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::fchmod(fd, mode);
            return fd;
        }
        if (errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void SyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    SyncFile(fd, false);
    ::close(fd);
}

int OpenTemporaryBeside(const std::string& path, std::string* tempName) {
    const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    std::string name;
    const int fd = open_temporary(dir, path.substr(path.rfind('/') + 1), NewFileMode(dir), &name);
    const int err = errno;
    ::close(dir);
    *tempName = DirectoryOf(path) + "/" + name;
    errno = err;
    return fd;
}

CReplacementFile::CReplacementFile(std::string path) : itsPath(std::move(path)) {
    int fd = OpenStandardStream(itsPath);
    if (fd < 0) {
        if (const int err = FindFilePlace(itsPath, &itsPlace); err != 0) {
            errno = err;
            return;
        }
        struct stat old {};
        const bool exists = ::fstatat(itsPlace.Dir(), itsPlace.Name().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && !S_ISREG(old.st_mode)) {
            // Renaming over a device made /dev/null a regular file once.
            fd = ::openat(itsPlace.Dir(), itsPlace.Name().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            fd = open_temporary(itsPlace.Dir(), itsPlace.Name(), NewFileMode(itsPlace.Dir()), &itsTemp);
            if (fd >= 0 && exists) {
                // Owner and group first: a change of owner clears set-id bits.
                // Only root may give a file away; anyone else keeps what the
                // system lets them (their own file, a group of theirs).
                if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
                    ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
                    ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
                    // The runner's own file, with the old mode.
                }
                ::fchmod(fd, old.st_mode & 07777);
            }
        }
    }
    if (fd < 0) return;
    itsFile = ::fdopen(fd, "w");
    if (!itsFile) {
        const int err = errno;
        ::close(fd);
        if (!itsTemp.empty()) ::unlinkat(itsPlace.Dir(), itsTemp.c_str(), 0);
        errno = err;
    }
}

CReplacementFile::~CReplacementFile() { Abandon(); }

void CReplacementFile::Abandon() {
    if (!itsFile) return;
    const int err = errno;
    std::fclose(itsFile);
    itsFile = nullptr;
    if (!itsTemp.empty()) ::unlinkat(itsPlace.Dir(), itsTemp.c_str(), 0);
    errno = err;
}

bool CReplacementFile::Commit(const char** failedStep) {
    if (!itsFile) return false;
    if (failedStep) *failedStep = "write";
    const bool inPlace = itsTemp.empty();
    // A full disk may only show when the data reach it.
    if (std::fflush(itsFile) != 0 || std::ferror(itsFile) || (!inPlace && SyncFile(::fileno(itsFile), false) != 0)) {
        Abandon();
        return false;
    }
    FILE* f = itsFile;
    itsFile = nullptr;
    if (std::fclose(f) != 0) {
        const int err = errno;
        if (!inPlace) ::unlinkat(itsPlace.Dir(), itsTemp.c_str(), 0);
        errno = err;
        return false;
    }
    if (inPlace) return true;
    if (failedStep) *failedStep = "replace";
    if (::renameat(itsPlace.Dir(), itsTemp.c_str(), itsPlace.Dir(), itsPlace.Name().c_str()) != 0) {
        const int err = errno;
        ::unlinkat(itsPlace.Dir(), itsTemp.c_str(), 0);
        errno = err;
        return false;
    }
    SyncFile(itsPlace.Dir(), false);
    return true;
}
