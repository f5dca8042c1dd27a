// The load data file of a hub session: one Session_Data record followed by
// Load_Data samples, each the byte image of the record, nothing else. The
// sample count is never stored; it follows from the file length, and a
// trailing partial sample is ignored.
//
// Files read back are untrusted: every read is checked for a whole record,
// and a failed append is cut back to the last whole record so the file never
// holds a sample that was not fully written. Every record written is synced
// before it is reported written (FileSync.h): the session record, each
// sample, each rewrite. Files are the owner's only (0600): the session
// record holds the hub's read-write community.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "model/records.h"

constexpr uint32_t DATA_FILE_SESSION_SIZE = sizeof(Session_Data);
constexpr uint32_t DATA_FILE_SAMPLE_SIZE = sizeof(Load_Data);

// "<agent> %Y%m%d_%H%M%S.dat" in local time, without a directory.
std::string FormatDataFileName(const std::string& agentName, std::time_t when);

// Reads `size` bytes at offset `at`, stopping early only at the end of the
// file or on an error; the bytes read. Whoever reads a file that may shrink
// or be damaged keeps only the whole records of what arrived.
size_t ReadDataAt(int fd, void* data, size_t size, off_t at);

class CDataFile {
public:
    CDataFile() = default;
    CDataFile(const CDataFile&) = delete;
    CDataFile& operator=(const CDataFile&) = delete;
    ~CDataFile();

    // Chooses a new data file in `dir` ("" = current directory) named for
    // the agent and `*stamp`, stepping the stamp one second at a time past
    // names that are taken (a second run within the same second never
    // empties the first one's file), and reserves the name with an empty
    // file made exclusively: the name announced is the file this session
    // writes, and no other process can take it. The whole session record
    // replaces the empty file (WriteSession); a session that ends before it
    // removes it and leaves no file. *stamp receives the time used.
    bool CreateNew(const std::string& dir, const std::string& agentName, std::time_t* stamp);
    // Opens an existing file for reading only (playback).
    bool OpenForReading(const std::string& path);
    void Close();
    bool IsOpen() const { return itsFd >= 0; }
    // A name was chosen (CreateNew) or a file opened.
    bool HasName() const { return !itsPath.empty(); }
    // The file exists with its whole session record.
    bool HasSession() const { return itsHasSession; }
    // The path still names the file open here (same device and inode):
    // false once someone removed the file or put another in its place,
    // when whatever is appended goes with the old file.
    bool IsStillNamed() const;

    // The session record. For a new file it is written to an unnamed file
    // in the directory (a temporary name beside the file's where the file
    // system has no unnamed files), synced, and only then renamed over the
    // reservation, so that the name never shows a partial record; were the
    // reservation removed meanwhile, a name taken since steps the stamp on
    // (GetFileName, GetStamp). On a file that has one,
    // the record is rewritten in place and synced.
    bool WriteSession(const Session_Data& session);
    // Writes sample n (1 = oldest) at its place and syncs it: n is the next
    // one (appended) or one already in the file (rewritten). A short or
    // failed append is cut back, so the file always ends at a whole record
    // and sample n is record n.
    bool WriteLoad(uint32_t n, const Load_Data& load);
    bool AppendLoad(const Load_Data& load) { return WriteLoad(CountLoads() + 1, load); }
    // Rewrites sample n in place (it must be in the file).
    bool RewriteLoad(uint32_t n, const Load_Data& load);

    bool ReadSession(Session_Data* session) const;
    // Reads sample n (1 = oldest); false when n is out of range or the read
    // is short.
    bool ReadLoad(uint32_t n, Load_Data* load) const;
    // Reads up to `count` samples from sample `first` on into loads[0..count)
    // with one read; returns the whole samples read (none past the last).
    uint32_t ReadLoads(uint32_t first, uint32_t count, Load_Data* loads) const;
    // Whole samples in the file now; 0 for a file shorter than a session.
    uint32_t CountLoads() const;

    const std::string& GetPath() const { return itsPath; }
    const std::string& GetFileName() const { return itsFileName; }
    std::time_t GetStamp() const { return itsStamp; }
    // The text of the last failure, for the operator.
    const std::string& GetLastError() const { return itsLastError; }

private:
    bool Fail(const std::string& what);
    bool Name(std::time_t stamp);
    bool Reserved() const;
    // Closes the reservation, removing it when `unlinkIt` and it is still
    // our empty file under the name.
    void DropReservation(bool unlinkIt);

    int itsFd = -1;
    int itsReserveFd = -1;  // the empty file that holds the name until the record replaces it
    bool itsHasSession = false;
    std::string itsDir;
    std::string itsAgent;
    std::time_t itsStamp = 0;
    std::string itsPath;
    std::string itsFileName;
    std::string itsLastError;
};
