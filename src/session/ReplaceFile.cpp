#include "session/ReplaceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "session/FileSync.h"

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
    static std::atomic<unsigned> counter{0};
    for (int tries = 0; tries < 1000; ++tries) {
        *tempName = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        // Our files may hold a community: readable by the owner only.
        const int fd = ::open(tempName->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // A file replaced keeps the permissions its owner gave it.
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

CReplacementFile::CReplacementFile(std::string path) : itsPath(std::move(path)) {
    const int fd = OpenTemporaryBeside(itsPath, &itsTemp);
    if (fd < 0) return;
    itsFile = ::fdopen(fd, "w");
    if (!itsFile) {
        const int err = errno;
        ::close(fd);
        ::unlink(itsTemp.c_str());
        errno = err;
    }
}

CReplacementFile::~CReplacementFile() { Abandon(); }

void CReplacementFile::Abandon() {
    if (!itsFile) return;
    const int err = errno;
    std::fclose(itsFile);
    itsFile = nullptr;
    ::unlink(itsTemp.c_str());
    errno = err;
}

bool CReplacementFile::Commit(const char** failedStep) {
    if (!itsFile) return false;
    if (failedStep) *failedStep = "write";
    // A full disk may only show when the data reach it.
    if (std::fflush(itsFile) != 0 || std::ferror(itsFile) || SyncFile(::fileno(itsFile), false) != 0) {
        Abandon();
        return false;
    }
    FILE* f = itsFile;
    itsFile = nullptr;
    if (std::fclose(f) != 0) {
        const int err = errno;
        ::unlink(itsTemp.c_str());
        errno = err;
        return false;
    }
    if (failedStep) *failedStep = "replace";
    if (std::rename(itsTemp.c_str(), itsPath.c_str()) != 0) {
        const int err = errno;
        ::unlink(itsTemp.c_str());
        errno = err;
        return false;
    }
    SyncDirectory(DirectoryOf(itsPath));
    return true;
}
