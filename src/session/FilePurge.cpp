/*
 * Finds old data and log files for the purge. It matches names against a literal prefix, a
 * one-character wildcard pattern and an extension, and lists the matching regular files of a
 * directory in name order. It also dates a file, reports its age in whole days and locates the log
 * directory. Finally, it collects the device and inode of every regular file the process holds
 * open, so a caller can skip any candidate still in use.
 */
#include "session/FilePurge.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool purge_name_matches(std::string_view file_name, std::string_view literal_prefix,
                        std::string_view pattern, std::string_view extension) {
    // Checking the length first means the middle has exactly pattern.size() characters, so the
    // indexing below stays in range.
    if (file_name.size() != literal_prefix.size() + pattern.size() + extension.size())
        return false;
    if (file_name.substr(0, literal_prefix.size()) != literal_prefix) return false;
    std::string_view middle = file_name.substr(literal_prefix.size(), pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != middle[i]) return false;
    }
    return file_name.substr(literal_prefix.size() + pattern.size()) == extension;
}

bool file_creation_time(const std::string& path, std::time_t* created) {
    struct statx stx {};
    // The birth time is requested but not every file system supplies it; stx_mask shows whether it
    // was filled in.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &stx) != 0)
        return false;
    std::time_t mtime = static_cast<std::time_t>(stx.stx_mtime.tv_sec);
    if ((stx.stx_mask & STATX_BTIME) != 0) {
        std::time_t btime = static_cast<std::time_t>(stx.stx_btime.tv_sec);
        *created = std::min(btime, mtime);
    } else {
        *created = mtime;
    }
    return true;
}

long file_age_days(std::time_t now, std::time_t created) {
    // Integer division truncates toward zero, so 47 hours give 1 day and a file dated in the
    // future gives 0 or a negative count.
    return static_cast<long>((now - created) / (24 * 60 * 60));
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

Log_Location log_files_location(const std::string& working_dir) {
    const char* env = std::getenv("VX_LOG_DIRECTORY");
    if (env != nullptr && *env != '\0') {
        std::string prefix(env);
        size_t slash = prefix.rfind('/');
        // With no slash, the whole value is the name prefix and "" selects the current directory.
        if (slash == std::string::npos) return {"", prefix};
        // The slash stays with the directory, so "/var/log/vx-" splits into "/var/log/" and "vx-".
        return {prefix.substr(0, slash + 1), prefix.substr(slash + 1)};
    }
    // The log writes into "log/" when it can create a file there.
    std::string sub = join_path(working_dir, "log");
    struct stat st {};
    // Creating a file in a directory needs both write and search permission on it.
    if (::stat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        ::access(sub.c_str(), W_OK | X_OK) == 0)
        return {sub + "/", ""};
    return {working_dir, ""};
}

std::vector<std::string> find_purge_candidates(const std::string& directory,
                                               std::string_view literal_prefix,
                                               std::string_view pattern,
                                               std::string_view extension) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (purge_name_matches(entry->d_name, literal_prefix, pattern, extension))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // Within one prefix, the fixed-width stamp makes name order the same as time order.
    std::sort(names.begin(), names.end());

    std::vector<std::string> paths;
    for (const std::string& name : names) {
        std::string path = join_path(directory, name);
        struct stat st {};
        // lstat keeps symbolic links, directories and other non-regular entries out of the result.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) paths.push_back(path);
    }
    return paths;
}

Open_File_Set files_open_in_process() {
    Open_File_Set set;
    std::error_code ec;
    // The error_code form turns a failure to open /proc/self/fd into an empty set rather than an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        struct stat st {};
        // stat follows each descriptor link to its file; pipes, sockets and other non-regular
        // descriptors are left out.
        if (::stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            set.ids.emplace_back(static_cast<unsigned long long>(st.st_dev),
                                 static_cast<unsigned long long>(st.st_ino));
    }
    return set;
}

bool Open_File_Set::contains(const std::string& path) const {
    struct stat st {};
    // A path that cannot be examined counts as not open.
    if (::stat(path.c_str(), &st) != 0) return false;
    // Matching by device and inode catches the open file under any of its hard-linked names.
    const std::pair<unsigned long long, unsigned long long> id(st.st_dev, st.st_ino);
    for (const auto& open : ids)
        if (open == id) return true;
    return false;
}
