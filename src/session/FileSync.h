// The calls that force what was written to the disk, through one layer the
// tests can replace. A crash or a power cut cannot be made in a test; what
// can be checked is that every record reported written was synced, so the
// tests count these calls (SetFileSync) while real files are written.
#pragma once

// fdatasync (dataOnly) or fsync of `fd`; 0 or -1 with errno, as the system
// calls.
int SyncFile(int fd, bool dataOnly);

// Replaces the system's calls (nullptr puts them back). Tests only; not
// thread-safe against concurrent syncs.
using FileSyncHook = int (*)(int fd, bool dataOnly);
void SetFileSync(FileSyncHook hook);
