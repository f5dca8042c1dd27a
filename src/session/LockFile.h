// An exclusive advisory lock on a small file, held for as long as the
// object lives and released by the kernel when the process dies (flock on
// the file's own open description: a SIGKILL frees it at once, and nothing
// is left to clean up). The file's text tells a refused program who holds
// the lock: program, process id, host, since when and what it does there.
//
// The file is written as if a hostile neighbour shared the directory: never
// through a symbolic link (O_NOFOLLOW), never anything but a regular file
// (a FIFO or device is refused, and opening one never blocks), created 0600,
// or 0660 in a setgid directory, whose group the service's admins share.
// The file stays when the lock is released: removing it would let a
// program that opened the old file and one that creates a new one both
// "hold" the lock.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// What a lock file's text says of its holder. The text is received data:
// fields that are missing or malformed stay empty or zero.
struct LockHolder {
    std::string program;  // "vxd", "vxctl", "veltrax"
    std::string doing;    // "balanced", "retrieved", "served"
    int64_t pid = 0;
    std::string host;
    std::time_t since = 0;
};

// The text a holder writes, and its reading back (at most the first 4 KB).
std::string FormatLockHolder(const LockHolder& holder);
LockHolder ParseLockHolder(const std::string& text);
// This process as a holder doing `doing`, from now.
LockHolder ThisProcessHolder(const std::string& doing);
// "10:02:13" today, "2026-12-12 10:02:13" before.
std::string LockSinceText(std::time_t since, std::time_t now);

class CLockFile {
public:
    enum class Result { Taken, Held, Failed };

    CLockFile() = default;
    ~CLockFile() { Release(); }
    CLockFile(const CLockFile&) = delete;
    CLockFile& operator=(const CLockFile&) = delete;

    // Takes the lock of `path` for this process doing `doing`. Without
    // `wait`, a lock another open file holds is refused at once (Held, with
    // Holder() as its text says); with it, the call waits for the lock.
    // Failed: the file cannot be made or opened here (Error() says why).
    Result Take(const std::string& path, const std::string& doing, bool wait = false);
    void Release();
    bool IsTaken() const { return itsFd >= 0; }
    const LockHolder& Holder() const { return itsHolder; }
    const std::string& Error() const { return itsError; }
    int ErrorNumber() const { return itsErrno; }

private:
    int itsFd = -1;
    int itsErrno = 0;
    LockHolder itsHolder;
    std::string itsError;
};
