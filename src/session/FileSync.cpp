/*
 * Forces written data to disk with fdatasync or fsync, unless a hook set through SetFileSync
 * answers instead.
 */
#include "session/FileSync.h"

#include <unistd.h>

#include <atomic>

namespace {

std::atomic<FileSyncHook> theHook{nullptr};

}  // namespace

int SyncFile(int fd, bool dataOnly) {
    if (FileSyncHook hook = theHook.load()) return hook(fd, dataOnly);
    return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
}

void SetFileSync(FileSyncHook hook) { theHook.store(hook); }
