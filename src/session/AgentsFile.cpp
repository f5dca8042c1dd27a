/*
 * Reads, writes, creates and copies the agents file as raw byte images of its header and
 * Agent_Config records. read_agents_file checks the header's major version before taking any
 * record. write_agents_file goes through CReplacementFile, which is abandoned when a step fails.
 * create_agents_file and keep_copy_of_file make their files exclusively and remove them again when
 * a later step fails, with abandon keeping the failing step's errno. Every error comes back as an
 * errno value.
 */
#include "session/AgentsFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "session/FileSync.h"
#include "session/ReplaceFile.h"
#include "session/WriteAll.h"

namespace {

// Reads up to `len` bytes, stopping early only at the end of the file.
// Returns the bytes read, or -1 with errno set.
ssize_t read_full(int fd, void* buf, size_t len) {
    auto* p = static_cast<unsigned char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::read(fd, p + done, len - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}


// Closes `fd` and removes the unfinished file; keeps the errno of the step
// that failed.
int abandon(int fd, const std::string& name) {
    // An errno of 0 becomes EIO, so a failure is never returned as 0, which callers read as
    // success.
    int err = errno != 0 ? errno : EIO;
    if (fd >= 0) ::close(fd);
    ::unlink(name.c_str());
    return err;
}

Agent_File_Header current_header() {
    // Value-initialised, so the 248 reserved bytes go to the file as zero.
    Agent_File_Header h{};
    h.defined.major_version = AGENT_FILE_MAJOR_VERSION;
    h.defined.minor_version = AGENT_FILE_MINOR_VERSION;
    return h;
}

}  // namespace

Agents_File_Contents read_agents_file(const std::string& path) {
    Agents_File_Contents out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.status = Agents_Read_Status::OpenFailed;
        out.error = errno;
        return out;
    }

    Agent_File_Header header{};
    ssize_t n = read_full(fd, &header, sizeof header);
    if (n < 0) {
        out.status = Agents_Read_Status::ReadFailed;
        out.error = errno;
    } else if (static_cast<size_t>(n) < sizeof header) {
        out.status = Agents_Read_Status::ShortHeader;
    } else {
        out.major_version = header.defined.major_version;
        if (out.major_version == AGENT_FILE_VERSION_V100 ||
            out.major_version == AGENT_FILE_VERSION_V101) {
            out.status = Agents_Read_Status::OldVersion;
        } else if (out.major_version != AGENT_FILE_MAJOR_VERSION) {
            out.status = Agents_Read_Status::OtherVersion;
        } else {
            out.status = Agents_Read_Status::Loaded;
            for (;;) {
                // The record's bytes are filled straight from the file and are not checked here.
                auto record = std::make_unique<Agent_Config>();  // zero-filled
                n = read_full(fd, record.get(), sizeof(Agent_Config));
                if (n < 0) {
                    out.status = Agents_Read_Status::ReadFailed;
                    out.error = errno;
                    break;
                }
                if (static_cast<size_t>(n) < sizeof(Agent_Config)) {
                    // End of file, or a record cut short: the part is dropped.
                    out.extra_bytes = static_cast<uint64_t>(n);
                    break;
                }
                out.records.push_back(std::move(record));
            }
        }
    }
    ::close(fd);
    return out;
}

int write_agents_file(const std::string& path, const Agent_List& records) {
    // The new file keeps the old one's owner, group and mode; a first one is
    // made for the owner (and a setgid directory's group) only: it holds
    // every agent's community. A link is replaced through only as
    // CReplacementFile allows.
    CReplacementFile out(path);
    if (!out.Stream()) return errno;
    const int fd = ::fileno(out.Stream());
    // Cleared so that a WriteAll or Commit failing without setting errno is reported as EIO below.
    errno = 0;
    const Agent_File_Header header = current_header();
    bool ok = WriteAll(fd, &header, sizeof header);
    // Records go in list order; the loop stops at the first failed write.
    for (size_t i = 0; ok && i < records.size(); ++i) ok = WriteAll(fd, records[i].get(), sizeof(Agent_Config));
    if (!ok || !out.Commit()) {
        const int err = errno != 0 ? errno : EIO;
        // Only the new file is dropped; the file at `path` stays as it was.
        out.Abandon();
        return err;
    }
    return 0;
}

int create_agents_file(const std::string& path) {
    int fd = OpenFileForWriting(path, O_WRONLY | O_CREAT | O_EXCL);
    // With O_EXCL an existing file fails here with EEXIST before anything is written, so it is
    // never touched or removed.
    if (fd < 0) return errno;
    errno = 0;
    const Agent_File_Header header = current_header();
    // A failed header write or sync removes the half-made file through abandon.
    if (!WriteAll(fd, &header, sizeof header) || SyncFile(fd, false) != 0) return abandon(fd, path);
    if (::close(fd) != 0) return abandon(-1, path);
    return 0;
}

int keep_copy_of_file(const std::string& path, std::time_t now, std::string* kept_as) {
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;

    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
    const std::string base = path + "." + stamp;

    int out = -1;
    std::string name;
    // Tries base.old, then base-2.old up to base-1000.old; any error other than EEXIST ends the
    // search at once and is returned.
    for (int i = 1; i <= 1000 && out < 0; ++i) {
        name = i == 1 ? base + ".old" : base + "-" + std::to_string(i) + ".old";
        out = OpenFileForWriting(name, O_WRONLY | O_CREAT | O_EXCL);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        int err = errno;
        ::close(in);
        return err;
    }

    errno = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = read_full(in, buf, sizeof buf);
        // A read error or a failed write removes the partial copy; n == 0 marks the end of the
        // input.
        if (n < 0 || (n > 0 && !WriteAll(out, buf, static_cast<size_t>(n)))) {
            int err = abandon(out, name);
            ::close(in);
            return err;
        }
        if (n == 0) break;
    }
    ::close(in);
    // Synced before close, so the data is on disk before the name is handed back.
    if (SyncFile(out, false) != 0) return abandon(out, name);
    if (::close(out) != 0) return abandon(-1, name);
    // The directory is synced so the new name itself survives a crash; its result is not checked.
    SyncDirectory(DirectoryOf(name));
    *kept_as = name;
    return 0;
}
