// Writing a file whole or not at all: the new contents go to a temporary
// file beside the target, created exclusively (no other file or link of
// that name is ever opened), synced, then renamed over the target. A
// failure leaves the old file as it was and removes the temporary file.
//
// The target is found by the rule of platform/SafeFile.h: a link is followed
// only within its directory and when its user or root made it; the file
// replaced is the link's target, and the link stays. A target that is not a
// regular file (a device, a FIFO, or "-", /dev/stdout and /dev/stderr for
// the process's streams) is written where it is: nothing is renamed over it.
// A replaced file keeps its owner, group and mode, whoever runs the program
// (root's save in a service's directory leaves the file the service's).
#pragma once
#include <cstdio>
#include <string>

#include "platform/SafeFile.h"

// The directory part of `path` ("." for a bare name).
std::string DirectoryOf(const std::string& path);
// Best effort: a rename is durable only once its directory is on the disk.
void SyncDirectory(const std::string& dir);
// A new file beside `path` that no one else uses (O_EXCL settles any race),
// open for reading and writing, with the mode of a new file there
// (NewFileMode); its descriptor, or -1 with errno set.
int OpenTemporaryBeside(const std::string& path, std::string* tempName);

// The stdio form used by the writers. Writers that write the descriptor
// (::fileno(Stream())) leave the stream's buffer empty.
class CReplacementFile {
public:
    // Opens the temporary file; Stream() is null (errno set) on failure,
    // ELOOP for a refused link (FileErrorText says why).
    explicit CReplacementFile(std::string path);
    ~CReplacementFile();  // abandons a file not committed
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    FILE* Stream() const { return itsFile; }
    // Flushes, syncs and closes the file and renames it over the target;
    // false with errno set otherwise (the temporary file is gone either way).
    // `failedStep` tells which step failed: "write" or "replace". A target
    // written in place is only flushed: a device or a pipe has no disk.
    bool Commit(const char** failedStep = nullptr);
    // Closes and removes the temporary file.
    void Abandon();

private:
    std::string itsPath;
    CFilePlace itsPlace;
    std::string itsTemp;  // its name in itsPlace's directory; "" in place
    FILE* itsFile = nullptr;
};
