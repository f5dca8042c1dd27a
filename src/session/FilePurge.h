// Finding old data and log files for the purge: which names belong to a
// family, where the logs are, and how old a file is.
#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The time stamp in data and log file names, "%Y%m%d_%H%M%S.", as a wildcard
// pattern: each "?" stands for exactly one character.
inline constexpr char fileSearchPattern[] = "????????_??????.";

// True when `file_name` is exactly `literal_prefix`, then text matching
// `pattern` ("?" is any one character, anything else itself), then
// `extension`. The prefix holds an agent's name, which may contain "?" or
// "*": it is compared literally, so agent "a?c" never owns the files of
// agent "abc". Case matters.
bool purge_name_matches(std::string_view file_name, std::string_view literal_prefix,
                        std::string_view pattern, std::string_view extension);

// When the file was created: its birth time where the file system records
// one, or its modification time when that is earlier (a file restored or
// copied with its times kept carries its true age there) or when there is no
// birth time. Symbolic links are not followed. False when the file cannot be
// examined.
bool file_creation_time(const std::string& path, std::time_t* created);

// Whole days from `created` to `now`, truncated toward zero (a file from the
// future is 0 or less days old).
long file_age_days(std::time_t now, std::time_t created);

// Where the log files of this process are written, split into the directory
// to search and the text the log puts before each file prefix:
// VX_LOG_DIRECTORY when set and not empty (used by the log as a plain prefix,
// so "/var/log/vx/" is a directory and "/var/log/vx-" a directory plus
// "vx-"), else the "log" subdirectory of `working_dir` when it is a writable
// directory, else `working_dir` itself ("" = the current directory).
struct Log_Location {
    std::string directory;
    std::string name_prefix;
};
Log_Location log_files_location(const std::string& working_dir);

// The regular files of `directory` ("" = current) whose names match as
// purge_name_matches says, as full paths, sorted by name. An unreadable
// directory gives none.
std::vector<std::string> find_purge_candidates(const std::string& directory,
                                               std::string_view literal_prefix,
                                               std::string_view pattern,
                                               std::string_view extension);

// The files this process holds open (device and inode of each), read from
// /proc/self/fd: a purge never deletes a file still in use, such as a
// session's own data file or any open log, whatever its age.
struct Open_File_Set {
    std::vector<std::pair<unsigned long long, unsigned long long>> ids;
    bool contains(const std::string& path) const;
};
Open_File_Set files_open_in_process();

// `dir` joined with `name`; "" stands for the current directory.
std::string join_path(const std::string& dir, const std::string& name);
