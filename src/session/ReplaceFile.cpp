#include "session/ReplaceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void SyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int OpenTemporaryBeside(const std::string& path, std::string* tempName) {
    static std::atomic<unsigned> counter{0};
    for (int tries = 0; tries < 1000; ++tries) {
        *tempName = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        const int fd = ::open(tempName->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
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
    if (std::fflush(itsFile) != 0 || std::ferror(itsFile) || ::fsync(::fileno(itsFile)) != 0) {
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
