#include "session/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "session/FileSync.h"
#include "session/ReplaceFile.h"

std::string FormatDataFileName(const std::string& agentName, std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, " %Y%m%d_%H%M%S.dat", &tm);
    return agentName + stamp;
}

CDataFile::~CDataFile() { Close(); }

bool CDataFile::Fail(const std::string& what) {
    itsLastError = what + " \"" + itsPath + "\": " + std::strerror(errno);
    return false;
}

bool CDataFile::Name(std::time_t stamp) {
    itsStamp = stamp;
    itsFileName = FormatDataFileName(itsAgent, stamp);
    itsPath = itsDir + itsFileName;
    return true;
}

bool CDataFile::CreateNew(const std::string& dir, const std::string& agentName,
                          std::time_t* stamp) {
    Close();
    itsDir = dir;
    itsAgent = agentName;
    itsHasSession = false;
    // A bounded search: a clash means another session of this agent started
    // within the same seconds, never thousands of them.
    for (int step = 0; step < 3600; ++step) {
        Name(*stamp);
        // The name is taken for real: an empty file made exclusively, kept
        // until the whole session record replaces it (WriteSession) or the
        // session ends without one (Close). Unlinked at once it would be
        // free again for another process to announce as its own.
        const int fd = ::open(itsPath.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            itsReserveFd = fd;
            return true;
        }
        if (errno != EEXIST) return Fail("Cannot create data file");
        ++*stamp;
    }
    errno = EEXIST;
    return Fail("Cannot create data file");
}

bool CDataFile::OpenForReading(const std::string& path) {
    Close();
    itsHasSession = false;
    itsPath = path;
    const size_t slash = path.rfind('/');
    itsFileName = slash == std::string::npos ? path : path.substr(slash + 1);
    itsFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (itsFd < 0) return Fail("Cannot open data file");
    return true;
}

// The reservation is still the file under the name: never another file
// someone put there since.
bool CDataFile::Reserved() const {
    struct stat mine {}, named {};
    return itsReserveFd >= 0 && ::fstat(itsReserveFd, &mine) == 0 && ::lstat(itsPath.c_str(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

void CDataFile::DropReservation(bool unlinkIt) {
    if (itsReserveFd < 0) return;
    struct stat st {};
    // Only our own empty file goes: a session that ends before its record
    // leaves no file.
    if (unlinkIt && Reserved() && ::fstat(itsReserveFd, &st) == 0 && st.st_size == 0) ::unlink(itsPath.c_str());
    ::close(itsReserveFd);
    itsReserveFd = -1;
}

bool CDataFile::IsStillNamed() const {
    struct stat open {}, named {};
    if (itsFd < 0 || ::fstat(itsFd, &open) != 0) return false;
    return ::stat(itsPath.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void CDataFile::Close() {
    DropReservation(true);
    if (itsFd >= 0) ::close(itsFd);
    itsFd = -1;
    itsHasSession = false;
}

static bool write_all(int fd, const void* data, size_t size, off_t at) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

size_t ReadDataAt(int fd, void* data, size_t size, off_t at) {
    auto* p = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, p + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

static bool read_all(int fd, void* data, size_t size, off_t at) { return ReadDataAt(fd, data, size, at) == size; }

static off_t sample_offset(uint32_t n) {
    return static_cast<off_t>(DATA_FILE_SESSION_SIZE) +
           static_cast<off_t>(n - 1) * static_cast<off_t>(DATA_FILE_SAMPLE_SIZE);
}

bool CDataFile::WriteSession(const Session_Data& session) {
    if (itsFd >= 0) {
        if (!itsHasSession) {
            errno = EBADF;
            return Fail("Data file is open for reading only");
        }
        if (!write_all(itsFd, &session, sizeof session, 0)) return Fail("Cannot write data file");
        if (SyncFile(itsFd, true) != 0) return Fail("Cannot write data file");
        return true;
    }
    if (itsPath.empty()) {
        errno = EBADF;
        return Fail("Data file is not open");
    }
    // An unnamed file where the file system has them, so that a crash
    // leaves nothing behind; else a temporary name beside the file's.
    std::string temp;
    int fd = ::open(DirectoryOf(itsPath).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) ::fchmod(fd, NewFileModeFor(itsPath));  // 0660 in a service's setgid directory
    if (fd < 0) fd = OpenTemporaryBeside(itsPath, &temp);
    if (fd < 0) return Fail("Cannot create data file");
    const auto abandon = [&](const char* what) {
        const int err = errno;
        ::close(fd);
        if (!temp.empty()) ::unlink(temp.c_str());
        errno = err;
        return Fail(what);
    };
    if (!write_all(fd, &session, sizeof session, 0) || SyncFile(fd, true) != 0)
        return abandon("Cannot write data file");
    const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
    if (Reserved()) {
        // The whole record replaces the empty reservation in one rename: a
        // reader sees the empty file or the record, never a part of it. An
        // unnamed file gets a temporary name for the rename.
        if (temp.empty()) {
            for (int tries = 0; temp.empty() && tries < 100; ++tries) {
                const std::string name = itsPath + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tries);
                if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) temp = name;
                else if (errno != EEXIST) return abandon("Cannot create data file");
            }
            if (temp.empty()) return abandon("Cannot create data file");
        }
        if (::rename(temp.c_str(), itsPath.c_str()) != 0) return abandon("Cannot create data file");
        DropReservation(false);
        SyncDirectory(DirectoryOf(itsPath));
        itsFd = fd;
        itsHasSession = true;
        return true;
    }
    // The reservation is gone (removed by hand): a link never replaces, so
    // a name taken since then steps on.
    DropReservation(false);
    for (int step = 0;; ++step) {
        const int linked = temp.empty()
                               ? ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, itsPath.c_str(), AT_SYMLINK_FOLLOW)
                               : ::link(temp.c_str(), itsPath.c_str());
        if (linked == 0) break;
        if (errno != EEXIST || step >= 3600) return abandon("Cannot create data file");
        Name(itsStamp + 1);
    }
    if (!temp.empty()) ::unlink(temp.c_str());
    SyncDirectory(DirectoryOf(itsPath));
    itsFd = fd;
    itsHasSession = true;
    return true;
}

bool CDataFile::WriteLoad(uint32_t n, const Load_Data& load) {
    if (itsFd < 0 || !itsHasSession) {
        errno = EBADF;
        return Fail(itsFd < 0 ? "Data file is not open" : "Data file is open for reading only");
    }
    const uint32_t count = CountLoads();
    if (n < 1 || n > count + 1) {
        errno = EINVAL;
        return Fail("No such sample in data file");
    }
    const off_t at = sample_offset(n);
    if (!write_all(itsFd, &load, sizeof load, at)) {
        const int saved = errno;
        // Cut the partial record off so that the file ends at a record
        // boundary again.
        if (n == count + 1 && ::ftruncate(itsFd, at) != 0) { /* the count ignores a partial tail anyway */ }
        errno = saved;
        return Fail("Cannot write data file");
    }
    if (SyncFile(itsFd, true) != 0) return Fail("Cannot write data file");
    return true;
}

bool CDataFile::RewriteLoad(uint32_t n, const Load_Data& load) {
    if (n < 1 || n > CountLoads()) {
        errno = EINVAL;
        return Fail("No such sample in data file");
    }
    return WriteLoad(n, load);
}

bool CDataFile::ReadSession(Session_Data* session) const {
    return itsFd >= 0 && read_all(itsFd, session, sizeof *session, 0);
}

bool CDataFile::ReadLoad(uint32_t n, Load_Data* load) const {
    if (itsFd < 0 || n < 1 || n > CountLoads()) return false;
    return read_all(itsFd, load, sizeof *load, sample_offset(n));
}

uint32_t CDataFile::ReadLoads(uint32_t first, uint32_t count, Load_Data* loads) const {
    const uint32_t have = CountLoads();
    if (itsFd < 0 || first < 1 || first > have) return 0;
    count = std::min(count, have - first + 1);
    const size_t got = ReadDataAt(itsFd, loads, static_cast<size_t>(count) * sizeof *loads, sample_offset(first));
    return static_cast<uint32_t>(got / sizeof *loads);
}

uint32_t CDataFile::CountLoads() const {
    struct stat st {};
    if (itsFd < 0 || ::fstat(itsFd, &st) != 0) return 0;
    if (st.st_size < static_cast<off_t>(DATA_FILE_SESSION_SIZE)) return 0;
    const uint64_t samples = static_cast<uint64_t>(st.st_size - DATA_FILE_SESSION_SIZE) /
                             DATA_FILE_SAMPLE_SIZE;
    return samples > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(samples);
}
