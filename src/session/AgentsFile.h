// The agents file "Agents.cfg": a 256-byte header, then zero or more
// Agent_Config images (38,748 bytes each) back to back, nothing after the
// last one. Records are stored and read as their exact byte image.
//
// The file is received data: a record read from it may hold anything, so
// the caller passes each one through repair_agent_config (AgentRepair.h)
// before use. All functions here run on the UI thread and report errors as
// errno values; none shows anything to the operator.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "model/records.h"

inline constexpr char AGENTS_FILE_NAME[] = "Agents.cfg";

// 102 is the only layout read; 100 and 101 are earlier layouts that are
// recognised and refused.
constexpr uint32_t AGENT_FILE_MAJOR_VERSION = 102;
constexpr uint32_t AGENT_FILE_MINOR_VERSION = 0;
constexpr uint32_t AGENT_FILE_VERSION_V100 = 100;
constexpr uint32_t AGENT_FILE_VERSION_V101 = 101;

struct Agent_File_Header_Defined {
    uint32_t major_version;
    uint32_t minor_version;  // written, never examined
};

struct Agent_File_Header {
    Agent_File_Header_Defined defined;
    uint8_t reserved[248];  // written as zero, ignored when read
};

static_assert(sizeof(Agent_File_Header_Defined) == 8);
static_assert(sizeof(Agent_File_Header) == 256);
static_assert(offsetof(Agent_File_Header, reserved) == 8);

// The list owns its records; a pointer to a record stays valid while other
// records are added or removed.
using Agent_List = std::vector<std::unique_ptr<Agent_Config>>;

enum class Agents_Read_Status {
    Loaded,        // a version-102 file; `records` holds every whole record
    OpenFailed,    // `error` says why; nothing read
    ReadFailed,    // `error` says why; `records` holds the records read before
    ShortHeader,   // fewer than 256 bytes
    OldVersion,    // version 100 or 101
    OtherVersion,  // any other version number: not a file of ours
};

struct Agents_File_Contents {
    Agents_Read_Status status = Agents_Read_Status::OpenFailed;
    int error = 0;
    uint32_t major_version = 0;
    // Bytes after the last whole record: a file cut inside a record.
    uint64_t extra_bytes = 0;
    Agent_List records;
};

// Reads the file at `path`. Only whole records are taken; records are not
// checked here.
Agents_File_Contents read_agents_file(const std::string& path);

// Writes a version-102 file holding `records` in order. The bytes go to a new
// file beside `path`, are flushed to the disk and then renamed over `path`:
// whatever fails (full disk, unwritable directory, crash) leaves the previous
// file whole. Links, devices, owner and mode as CReplacementFile says.
// Returns 0 or the errno of the failing step (ELOOP for a refused link).
int write_agents_file(const std::string& path, const Agent_List& records);

// Creates a header-only file at `path` unless a file of that name exists
// (then EEXIST, and the file is left alone). Returns 0 or an errno; a file
// that could not be written completely is removed again.
int create_agents_file(const std::string& path);

// Copies the file at `path` to a new name beside it, "<path>.<%Y%m%d_%H%M%S>.old"
// with `now` in local time ("-2", "-3", ... appended when taken); an existing
// file is never overwritten. Returns 0 and the new name in `*kept_as`, or an
// errno (ENOENT when there is nothing to keep).
int keep_copy_of_file(const std::string& path, std::time_t now, std::string* kept_as);
