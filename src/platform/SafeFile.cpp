#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Takes `fd` into `place`, closing the directory it held.
void hold(int* held, int fd) {
    if (*held >= 0) ::close(*held);
    *held = fd;
}

// The parts of a link's target: empty when it may not be followed (an
// absolute name, "..", nothing at all).
std::vector<std::string> parts_inside(const std::string& target) {
    std::vector<std::string> parts;
    if (target.empty() || target[0] == '/') return {};
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        if (slash == std::string::npos) slash = target.size();
        const std::string part = target.substr(start, slash - start);
        if (part == "..") return {};
        if (!part.empty() && part != ".") parts.push_back(part);
        start = slash + 1;
    }
    return parts;
}

}  // namespace

CFilePlace::~CFilePlace() {
    if (itsDir >= 0) ::close(itsDir);
}

int FindFilePlace(const std::string& path, CFilePlace* place, bool followLink) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    place->itsName = slash == std::string::npos ? path : path.substr(slash + 1);
    if (place->itsName.empty() || place->itsName == "." || place->itsName == "..") return EISDIR;
    // The directory is the one the user named: its own path may pass links.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return errno;
    hold(&place->itsDir, dirFd);
    if (!followLink) return 0;

    struct stat st {};
    if (::fstatat(place->itsDir, place->itsName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    // Only a link its user or root made is followed: in a shared directory a
    // neighbour's link is the classic way to make us write their target.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return ELOOP;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlinkat(place->itsDir, place->itsName.c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= buf.size()) return ELOOP;  // changed while read
    const std::vector<std::string> parts = parts_inside(std::string(buf.data(), static_cast<size_t>(n)));
    if (parts.empty()) return ELOOP;
    // Down through real directories only: a link on the way could lead out.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int sub = ::openat(place->itsDir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) return errno == ENOTDIR ? ELOOP : errno;
        hold(&place->itsDir, sub);
    }
    place->itsName = parts.back();
    if (::fstatat(place->itsDir, place->itsName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return ELOOP;
    return 0;
}

mode_t NewFileMode(int dir) {
    struct stat st {};
    if (::fstat(dir, &st) == 0 && (st.st_mode & S_ISGID)) return 0660;
    return 0600;
}

mode_t NewFileModeFor(const std::string& path) {
    CFilePlace place;
    if (FindFilePlace(path, &place) != 0 || place.Dir() < 0) return 0600;
    return NewFileMode(place.Dir());
}

int OpenFileForWriting(const std::string& path, int flags) {
    CFilePlace place;
    // A new file only: whatever holds the name (a link too) is left alone.
    if (const int err = FindFilePlace(path, &place, !(flags & O_EXCL)); err != 0) {
        errno = err;
        return -1;
    }
    const mode_t mode = NewFileMode(place.Dir());
    const int access = flags & (O_WRONLY | O_RDWR | O_APPEND);
    // A name that comes and goes between the two opens is tried again; the
    // O_NOFOLLOW on each keeps a link put there meanwhile out.
    for (int tries = 0; tries < 8; ++tries) {
        if (flags & O_CREAT) {
            const int fd = ::openat(place.Dir(), place.Name().c_str(),
                                    access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                ::fchmod(fd, mode);  // exactly, whatever the umask
                return fd;
            }
            if (errno != EEXIST || (flags & O_EXCL)) return -1;
        }
        const int fd = ::openat(place.Dir(), place.Name().c_str(), access | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && (flags & O_CREAT)) continue;
            return -1;
        }
        struct stat st {};
        // Only a regular file is cut: a device or FIFO is written where it is.
        if ((flags & O_TRUNC) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
        return fd;
    }
    errno = EAGAIN;
    return -1;
}

int OpenStandardStream(const std::string& path) {
    int stream = -1;
    if (path == "-" || path == "/dev/stdout") stream = STDOUT_FILENO;
    if (path == "/dev/stderr") stream = STDERR_FILENO;
    if (stream < 0) return -1;
    return ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
}

bool NamesStandardStream(const std::string& path) {
    return path == "-" || path == "/dev/stdout" || path == "/dev/stderr";
}

std::string FileErrorText(int err) {
    if (err == ELOOP)
        return "a symbolic link that belongs to another user or leads out of its directory is not followed";
    return std::strerror(err);
}
