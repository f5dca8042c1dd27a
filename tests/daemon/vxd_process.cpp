/*
 * Implements the helpers declared in vxd_process.h. Every program is started through Spawn, which
 * adds the work directory's environment and sends its output to files. Every program is reaped by
 * WaitPid, which polls and kills the child once a deadline passes. WorkDir runs vxctl or vxd to
 * its end through run, which reads fixed .run.out and .run.err names, so two such runs in one
 * directory at once would share those files. Vxd starts a long-lived daemon and learns its port by
 * polling its standard output for the ready line.
 */
#include "vxd_process.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/read_file.h"

namespace fs = std::filesystem;

namespace vxd_test {

namespace {

// Maps a wait status to one number: 0 to 255 for a normal exit, 128 plus the signal when killed
// (SIGKILL gives 137, as a shell reports it), and -1 otherwise.
int decode(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1; }

}  // namespace

pid_t Spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
            const std::map<std::string, std::string>& env, const std::string& out, const std::string& err) {
    // The logs go to the "log" subdirectory of the working directory.
    std::map<std::string, std::string> all = {{"VX_LOG_DIRECTORY", ""}};
    // Caller entries are applied after the default, so a caller's own VX_LOG_DIRECTORY replaces
    // it.
    for (const auto& [k, v] : env) all[k] = v;
    return SpawnChild(exe, args, dir, all, out, err);
}

int WaitPid(pid_t pid, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int st = 0;
    // Polls with WNOHANG every 20 ms instead of blocking, so a hung child cannot hold the test
    // past `limit`.
    for (;;) {
        if (::waitpid(pid, &st, WNOHANG) == pid) return decode(st);
        // Past the deadline the child is killed and then reaped by a blocking wait, so no zombie
        // is left; -2 cannot be mistaken for an exit status or for 128 + signal.
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ReadFileText(const std::string& path) { return ReadFile(path); }

namespace {

Finished run(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
             const std::map<std::string, std::string>& env, std::chrono::seconds limit) {
    // Fixed names: both files are removed once read, so a later run can reuse them.
    const std::string out = dir + "/.run.out", err = dir + "/.run.err";
    const pid_t pid = Spawn(exe, args, dir, env, out, err);
    Finished f;
    // A run that outlasts `limit` gives -2, and whatever it had written is still read back.
    f.status = WaitPid(pid, limit);
    f.out = ReadFile(out);
    f.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return f;
}

}  // namespace

WorkDir::WorkDir() {
    char tmpl[] = "/tmp/vxd_test_XXXXXX";
    // mkdtemp fills in the XXXXXX in place; if it fails, itsPath stays empty and the destructor
    // removes nothing.
    if (::mkdtemp(tmpl)) itsPath = tmpl;
    fs::create_directory(itsPath + "/log");
}

WorkDir::~WorkDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    if (!itsPath.empty()) fs::remove_all(itsPath, ec);
}

Finished WorkDir::Vxctl(const std::vector<std::string>& args) const {
    return run(VXCTL_PATH, args, itsPath, env, std::chrono::seconds(60));
}

Finished WorkDir::VxdToEnd(const std::vector<std::string>& args) const {
    return run(VXD_PATH, args, itsPath, env, std::chrono::seconds(60));
}

std::vector<std::string> WorkDir::DataFiles(const std::string& agent) const {
    std::vector<std::string> files;
    // The agent name is escaped so that '.' and other metacharacters match literally; a match is
    // the name, a space, eight digits, an underscore, six digits and ".dat".
    const std::regex name(std::regex_replace(agent, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"( \d{8}_\d{6}\.dat)");
    for (const auto& e : fs::directory_iterator(itsPath))
        if (std::regex_match(e.path().filename().string(), name)) files.push_back(e.path().string());
    // The digit fields have a fixed width, so sorting the paths as strings puts the oldest first
    // and makes back() the newest.
    std::sort(files.begin(), files.end());
    return files;
}

std::string WorkDir::History(const std::string& agent) const {
    std::string all;
    for (const auto& e : fs::directory_iterator(itsPath)) {
        const std::string n = e.path().filename().string();
        // rfind at position 0 is a prefix test, and the trailing space keeps "lab1" from matching
        // agent "lab"; files are appended in directory iteration order.
        if (e.path().extension() == ".mov" && n.rfind(agent + " ", 0) == 0) all += ReadFile(e.path());
    }
    return all;
}

Vxd::~Vxd() {
    // A vxd that is still running is killed and reaped, so a failed assertion leaves no process
    // behind; after Wait, itsPid is -1 and nothing happens here.
    if (itsPid > 0) {
        ::kill(itsPid, SIGKILL);
        int st = 0;
        ::waitpid(itsPid, &st, 0);
    }
}

bool Vxd::Start(const WorkDir& dir, const std::vector<std::string>& args,
                const std::function<void(pid_t)>& launched) {
    std::vector<std::string> all;
    // The default comes first and the caller's arguments follow; port 0 lets the kernel choose,
    // and the real port is read from the ready line.
    if (std::find(args.begin(), args.end(), "--listen") == args.end()) all = {"--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    const std::string out = dir.Path() + "/.vxd.out";
    itsErrPath = dir.Path() + "/.vxd.err";
    // A vxd run before in this directory left its ready line there: it must
    // not be read as this one's (the child truncates the file only once it
    // runs).
    std::error_code ec;
    fs::remove(out, ec);
    fs::remove(itsErrPath, ec);
    itsPid = Spawn(VXD_PATH, all, dir.Path(), dir.env, out, itsErrPath);
    if (launched) launched(itsPid);
    std::smatch m;
    const bool ready = WaitFor(
        [&] {
            const std::string text = ReadFile(out);
            if (std::regex_search(text, m, std::regex(R"(ready listen=\S+:(\d+))"))) {
                itsPort = std::stoi(m[1]);
                return true;
            }
            int st = 0;
            // A child that exits without a ready line is reaped here and itsPid is set to -1,
            // which ends the wait at once instead of after 30 s; the comma expression assigns and
            // still yields true.
            return ::waitpid(itsPid, &st, WNOHANG) == itsPid && (itsPid = -1, true);
        },
        std::chrono::seconds(30));
    // itsPort stays 0 whether the wait timed out or vxd exited, so the port alone decides the
    // result.
    if (!ready || itsPort == 0) itsError = "no ready line; stderr: " + ReadFile(itsErrPath);
    return itsPort != 0;
}

void Vxd::Signal(int sig) const {
    // After Wait or an early exit itsPid is -1, and no signal is sent.
    if (itsPid > 0) ::kill(itsPid, sig);
}

int Vxd::Wait(std::chrono::seconds limit) {
    if (itsPid <= 0) return -1;
    const int status = WaitPid(itsPid, limit);
    // Cleared even after a timeout, because WaitPid has then killed and reaped the child.
    itsPid = -1;
    return status;
}

std::string Vxd::Err() const { return ReadFile(itsErrPath); }

std::string HttpGet(int port, const std::string& path, int* status) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(20);
    const auto r = client.Get(path);
    // A refused connection or a timeout gives status 0 and an empty body, which the callers' JSON
    // parsing then rejects.
    if (status) *status = r ? r->status : 0;
    return r ? r->body : std::string();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    // `done` runs before any deadline check, so a condition that already holds returns true even
    // with a zero limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::vector<Series> ParseMetrics(const std::string& text) {
    std::vector<Series> all;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Skips blank lines and the # HELP and # TYPE lines.
        if (line.empty() || line[0] == '#') continue;
        Series s;
        // The name ends at the first '{' or space; for example,
        // veltrax_polls_total{agent="lab",result="sampled"} 7 gives that name, two labels and 7.
        size_t i = line.find_first_of("{ ");
        s.name = line.substr(0, i);
        if (i != std::string::npos && line[i] == '{') {
            ++i;
            while (i < line.size() && line[i] != '}') {
                const size_t eq = line.find('=', i);
                const std::string key = line.substr(i, eq - i);
                std::string value;
                size_t k = eq + 2;  // past ="
                for (; k < line.size() && line[k] != '"'; ++k) {
                    // A backslash takes the next character literally, with n turned into a
                    // newline, so an escaped quote does not end the value.
                    if (line[k] == '\\' && k + 1 < line.size()) {
                        ++k;
                        value += line[k] == 'n' ? '\n' : line[k];
                    } else {
                        value += line[k];
                    }
                }
                s.labels[key] = value;
                // Steps past the closing quote, then past a comma between labels.
                i = k + 1;
                if (i < line.size() && line[i] == ',') ++i;
            }
            ++i;
        }
        // The value is parsed from the first space after the closing brace, or after the name when
        // there are no labels.
        s.value = std::strtod(line.c_str() + line.find(' ', i == std::string::npos ? 0 : i), nullptr);
        all.push_back(std::move(s));
    }
    return all;
}

std::optional<double> MetricValue(const std::vector<Series>& all, const std::string& name,
                                  const std::map<std::string, std::string>& match) {
    for (const Series& s : all) {
        if (s.name != name) continue;
        bool ok = true;
        // Each pair in `match` must be present with an equal value; extra labels are allowed, and
        // an empty `match` accepts the first series with that name.
        for (const auto& [k, v] : match) ok = ok && s.labels.count(k) && s.labels.at(k) == v;
        if (ok) return s.value;
    }
    return std::nullopt;
}

std::optional<DataFile> ReadDataFile(const std::string& path) {
    const std::string bytes = ReadFile(path);
    // A file shorter than the session record gives no result; after that record come fixed-size
    // Load_Data records, and a trailing partial record is dropped.
    if (bytes.size() < sizeof(Session_Data)) return std::nullopt;
    DataFile f;
    std::memcpy(&f.session, bytes.data(), sizeof f.session);
    for (size_t at = sizeof(Session_Data); at + sizeof(Load_Data) <= bytes.size(); at += sizeof(Load_Data)) {
        Load_Data ld;
        std::memcpy(&ld, bytes.data() + at, sizeof ld);
        f.samples.push_back(ld);
    }
    return f;
}

Finished Shell(const std::string& command) {
    Finished f;
    // The shell merges stderr into `out`; if popen fails, status stays -1 and `out` stays empty.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return f;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) f.out.append(buf, n);
    // pclose returns the shell's wait status, decoded as for children.
    f.status = decode(::pclose(p));
    return f;
}

}  // namespace vxd_test
