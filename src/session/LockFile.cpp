/*
 * Takes an exclusive flock on a lock file and leaves key=value text there naming the holder, for
 * programs that are refused. Take opens or creates the file without following links, insists on a
 * regular file, and tries the lock. On refusal it reads the holder's text with brief retries and
 * closes the file. On success it replaces the text with this process's own. Release closes the
 * descriptor, which drops the lock.
 */
#include "session/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "session/ReplaceFile.h"

// Writes the same keys that ParseLockHolder reads back.
std::string FormatLockHolder(const LockHolder& h) {
    return "program=" + h.program + "\npid=" + std::to_string(h.pid) + "\nhost=" + h.host +
           "\nsince=" + std::to_string(static_cast<int64_t>(h.since)) + "\ndoing=" + h.doing + "\n";
}

namespace {

// A text field of the file: printable ASCII only, cut to 64 characters; it
// is shown to the operator.
std::string clean(const std::string& s) {
    // The text is cut before filtering, so the result is at most 64 characters and may be fewer.
    // Bytes outside printable ASCII are dropped, not replaced.
    std::string out;
    for (char c : s.substr(0, 64))
        if (c >= 0x20 && c < 0x7f) out += c;
    return out;
}

int64_t number(const std::string& s) {
    // At most 18 digits, so v*10 can never overflow int64. Signs, spaces and any other character
    // give 0.
    if (s.empty() || s.size() > 18) return 0;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

LockHolder ParseLockHolder(const std::string& text) {
    LockHolder h;
    size_t at = 0;
    // Lines without '=' are skipped, a repeated key overwrites an earlier one, and the value keeps
    // everything after the first '='.
    const std::string t = text.substr(0, 4096);
    while (at < t.size()) {
        size_t end = t.find('\n', at);
        if (end == std::string::npos) end = t.size();
        const std::string line = t.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "program") h.program = clean(value);
        else if (key == "doing") h.doing = clean(value);
        else if (key == "host") h.host = clean(value);
        else if (key == "pid") h.pid = number(value);
        else if (key == "since") h.since = static_cast<std::time_t>(number(value));
    }
    return h;
}

LockHolder ThisProcessHolder(const std::string& doing) {
    LockHolder h;
    h.program = clean(program_invocation_short_name);
    h.doing = doing;
    h.pid = ::getpid();
    char host[256] = {};
    // The zeroed buffer and the size-1 limit keep a truncated host name terminated.
    if (::gethostname(host, sizeof host - 1) == 0) h.host = clean(host);
    h.since = std::time(nullptr);
    return h;
}

std::string LockSinceText(std::time_t since, std::time_t now) {
    std::tm a{}, b{};
    localtime_r(&since, &a);
    localtime_r(&now, &b);
    char text[40];
    // "Today" compares the local year and day of year of the two times.
    const bool today = a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
    std::strftime(text, sizeof text, today ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &a);
    return text;
}

namespace {

// 0660 where the directory is setgid (the service's group shares it), else
// the owner's only.
mode_t lock_mode(const std::string& path) {
    struct stat st {};
    // If the directory cannot be examined, the file is created 0600.
    if (::stat(DirectoryOf(path).c_str(), &st) == 0 && (st.st_mode & S_ISGID)) return 0660;
    return 0600;
}

std::string read_text(int fd) {
    char buffer[4096];
    std::string text;
    off_t at = 0;
    for (;;) {
        // Reads from offset 0 whatever the file position is, retries EINTR, and stops at end of
        // file, an error, or 4096 bytes.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
        if (text.size() >= 4096) break;
    }
    return text;
}

}  // namespace

CLockFile::Result CLockFile::Take(const std::string& path, const std::string& doing, bool wait) {
    // Any earlier lock is dropped first, so a failed Take leaves none held.
    Release();
    itsHolder = {};
    itsError.clear();
    itsErrno = 0;
    // Saves errno before close can change it, and leaves no descriptor behind.
    const auto fail = [&](const char* what) {
        itsErrno = errno;
        itsError = std::string(what) + " \"" + path + "\": " + std::strerror(errno);
        if (itsFd >= 0) ::close(itsFd);
        itsFd = -1;
        return Result::Failed;
    };
    // O_NONBLOCK: a FIFO put there must not hold the program in open().
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const mode_t mode = lock_mode(path);
    // O_EXCL means only a file made here is chmodded. An existing file is opened as it is, with
    // its mode untouched.
    itsFd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (itsFd >= 0) {
        // Exactly that mode, whatever the umask took away.
        if (::fchmod(itsFd, mode) != 0) return fail("Cannot make lock file");
    } else if (errno == EEXIST) {
        itsFd = ::open(path.c_str(), flags);
    }
    if (itsFd < 0) return fail("Cannot open lock file");
    struct stat st {};
    if (::fstat(itsFd, &st) != 0) return fail("Cannot open lock file");
    // Checked after opening; O_NONBLOCK lets the open of a FIFO return so that it can be refused
    // here.
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return fail("Not a regular file: lock file");
    }
    for (;;) {
        if (::flock(itsFd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return fail("Cannot lock");
        // The holder writes its text just after it took the lock: give it a
        // moment before reading an empty file.
        for (int tries = 0; tries < 50; ++tries) {
            itsHolder = ParseLockHolder(read_text(itsFd));
            if (itsHolder.pid != 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(itsFd);
        itsFd = -1;
        return Result::Held;
    }
    itsHolder = ThisProcessHolder(doing);
    const std::string text = FormatLockHolder(itsHolder);
    // Truncating first keeps a longer text from the previous holder from trailing after this one.
    if (::ftruncate(itsFd, 0) != 0 || ::pwrite(itsFd, text.data(), text.size(), 0) < 0) {
        // The text is a courtesy to the next program: a disk that refuses
        // it changes nothing about who holds the lock.
    }
    return Result::Taken;
}

// Closing the only descriptor of this open description releases the flock. The file itself stays.
void CLockFile::Release() {
    if (itsFd >= 0) ::close(itsFd);
    itsFd = -1;
}
