// Opening the files the programs write as if a hostile neighbour shared the
// directory. Every writer (agents file, data files, histories, exports,
// logs) comes through here, so one rule holds for all of them:
//
// - A symbolic link is followed only when it belongs to the user running
//   the program or to root, and names a file inside the link's own
//   directory (a relative name without "..", reached through real
//   directories only; a link to a link is refused). Any other link is
//   refused with ELOOP, which FileErrorText turns into words. A neighbour's
//   link, or one that leads out (`Agents.cfg -> ../v/notes.txt`,
//   `Agents.cfg -> /dev/null`), is never written through.
// - A file that exists and is not a regular file (a device, a FIFO) is
//   written where it is, never truncated, renamed over or removed.
// - A new file is made 0600 (our files may hold communities), or 0660 when
//   its directory is setgid: such a directory belongs to a service's group,
//   whose members share its files. The mode is set exactly, whatever the
//   umask.
#pragma once
#include <sys/types.h>

#include <string>

// Where a file is written: its directory, open, and the file's name there.
class CFilePlace {
public:
    CFilePlace() = default;
    ~CFilePlace();
    CFilePlace(const CFilePlace&) = delete;
    CFilePlace& operator=(const CFilePlace&) = delete;

    int Dir() const { return itsDir; }
    const std::string& Name() const { return itsName; }

private:
    friend int FindFilePlace(const std::string& path, CFilePlace* place, bool followLink);
    int itsDir = -1;
    std::string itsName;
};

// Finds where `path` is written under the rule above: 0, or an errno (ELOOP
// for a refused link; ENOENT when the directory is missing). The file itself
// need not exist. Without `followLink` the place is the name as given.
int FindFilePlace(const std::string& path, CFilePlace* place, bool followLink = true);

// The mode of a new file in the directory `dir`: 0600, or 0660 when it is
// setgid.
mode_t NewFileMode(int dir);
// The same for a file to be made at `path`.
mode_t NewFileModeFor(const std::string& path);

// Opens `path` for writing under the rule above. `flags` holds O_WRONLY or
// O_RDWR and any of O_CREAT, O_EXCL, O_TRUNC, O_APPEND (O_EXCL: any name
// taken, a link included, is EEXIST and left alone); O_TRUNC applies to a
// regular file only. A file made here has NewFileMode. The descriptor, or -1
// with errno set.
int OpenFileForWriting(const std::string& path, int flags);

// "-" and /dev/stdout name standard output, /dev/stderr standard error: a
// new descriptor for it (the caller closes it), or -1 for any other name.
// These are the process's own streams, not files in a directory.
int OpenStandardStream(const std::string& path);
// True when `path` is one of those names.
bool NamesStandardStream(const std::string& path);

// The words for an error of the calls above: the system's, or the rule for
// a refused link.
std::string FileErrorText(int err);
