// Writing a file whole or not at all: the new contents go to a temporary
// file beside the target, created exclusively (no other file or link of
// that name is ever opened), synced, then renamed over the target. A
// failure leaves the old file as it was and removes the temporary file.
#pragma once
#include <cstdio>
#include <string>

// The directory part of `path` ("." for a bare name).
std::string DirectoryOf(const std::string& path);
// Best effort: a rename is durable only once its directory is on the disk.
void SyncDirectory(const std::string& dir);
// A new file beside `path` that no one else uses (O_EXCL settles any race),
// open for reading and writing, mode 0600, or the mode of the file at
// `path` when there is one; its descriptor, or -1 with errno set.
int OpenTemporaryBeside(const std::string& path, std::string* tempName);

// The stdio form used by the text writers.
class CReplacementFile {
public:
    // Opens the temporary file; Stream() is null (errno set) on failure.
    explicit CReplacementFile(std::string path);
    ~CReplacementFile();  // abandons a file not committed
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    FILE* Stream() const { return itsFile; }
    // Flushes, syncs and closes the file and renames it over the target;
    // false with errno set otherwise (the temporary file is gone either way).
    // `failedStep` tells which step failed: "write" or "replace".
    bool Commit(const char** failedStep = nullptr);
    // Closes and removes the temporary file.
    void Abandon();

private:
    std::string itsPath;
    std::string itsTemp;
    FILE* itsFile = nullptr;
};
