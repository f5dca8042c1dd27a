#include "session/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

bool CDataFile::CreateNew(const std::string& dir, const std::string& agentName,
                          std::time_t* stamp) {
    Close();
    // A bounded search: a clash means another session of this agent started
    // within the same seconds, never thousands of them.
    for (int step = 0; step < 3600; ++step) {
        itsFileName = FormatDataFileName(agentName, *stamp);
        itsPath = dir + itsFileName;
        itsFd = ::open(itsPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (itsFd >= 0) return true;
        if (errno != EEXIST) return Fail("Cannot create data file");
        ++*stamp;
    }
    errno = EEXIST;
    return Fail("Cannot create data file");
}

bool CDataFile::OpenForReading(const std::string& path) {
    Close();
    itsPath = path;
    const size_t slash = path.rfind('/');
    itsFileName = slash == std::string::npos ? path : path.substr(slash + 1);
    itsFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (itsFd < 0) return Fail("Cannot open data file");
    return true;
}

void CDataFile::Close() {
    if (itsFd >= 0) ::close(itsFd);
    itsFd = -1;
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
    if (itsFd < 0) return Fail("Data file is not open");
    if (!write_all(itsFd, &session, sizeof session, 0)) return Fail("Cannot write data file");
    return true;
}

bool CDataFile::AppendLoad(const Load_Data& load) {
    if (itsFd < 0) return Fail("Data file is not open");
    const uint32_t count = CountLoads();
    const off_t at = sample_offset(count + 1);
    if (!write_all(itsFd, &load, sizeof load, at)) {
        const int saved = errno;
        // Cut the partial record off so that the next append starts at a
        // record boundary again.
        if (::ftruncate(itsFd, at) != 0) { /* the count ignores a partial tail anyway */ }
        errno = saved;
        return Fail("Cannot write data file");
    }
    return true;
}

bool CDataFile::RewriteLoad(uint32_t n, const Load_Data& load) {
    if (itsFd < 0) return Fail("Data file is not open");
    if (n < 1 || n > CountLoads()) {
        errno = EINVAL;
        return Fail("No such sample in data file");
    }
    if (!write_all(itsFd, &load, sizeof load, sample_offset(n))) return Fail("Cannot write data file");
    return true;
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
