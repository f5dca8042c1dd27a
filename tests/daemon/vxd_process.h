// vxd and vxctl as the operator runs them, for the end-to-end tests: a
// working directory of its own, the programs as child processes (ended by
// the kernel if the test dies), HTTP on loopback, and the files they leave
// read back.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"

namespace vxd_test {

struct Finished {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// A fresh directory with a "log" subdirectory, removed at the end.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const std::string& Path() const { return itsPath; }
    // Environment of every program started here (VX_SNMP_PORT, ...).
    std::map<std::string, std::string> env;

    // Runs vxctl here to its end.
    Finished Vxctl(const std::vector<std::string>& args) const;
    // Runs vxd here to its end (killed after 60 s).
    Finished VxdToEnd(const std::vector<std::string>& args) const;

    // The agent's data files here, oldest first.
    std::vector<std::string> DataFiles(const std::string& agent) const;
    std::string History(const std::string& agent) const;

private:
    std::string itsPath;
};

// A running vxd.
class Vxd {
public:
    ~Vxd();
    // Starts vxd in `dir` with `args` (and --listen 127.0.0.1:0 unless they
    // hold a --listen); waits for its
    // ready line. False, with the reason in Error(), when none came.
    // `launched` is told the process id at once, before vxd may act on any
    // hub (a first poll and a move can come before the ready line is read).
    bool Start(const WorkDir& dir, const std::vector<std::string>& args,
               const std::function<void(pid_t)>& launched = {});
    int Port() const { return itsPort; }
    pid_t Pid() const { return itsPid; }
    void Signal(int sig) const;
    // Waits for the end (SIGKILL after `limit`); the exit status.
    int Wait(std::chrono::seconds limit = std::chrono::seconds(60));
    // What it wrote on standard error so far.
    std::string Err() const;
    const std::string& Error() const { return itsError; }

private:
    pid_t itsPid = -1;
    int itsPort = 0;
    std::string itsErrPath;
    std::string itsError;
};

// GET http://127.0.0.1:port/path; the body, and the HTTP status in *status
// (0 when nothing answered).
std::string HttpGet(int port, const std::string& path, int* status = nullptr);

// Polls `done` every 100 ms until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60));

// One sample line of the text exposition format.
struct Series {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};
std::vector<Series> ParseMetrics(const std::string& text);
// The value of the one series named `name` whose labels include `match`.
std::optional<double> MetricValue(const std::vector<Series>& all, const std::string& name,
                                  const std::map<std::string, std::string>& match);

// A data file read back: its session record and every whole sample.
struct DataFile {
    Session_Data session{};
    std::vector<Load_Data> samples;
};
std::optional<DataFile> ReadDataFile(const std::string& path);

// Runs a shell command; its output and status.
Finished Shell(const std::string& command);

// Starts `exe` in `dir` with `env` added, standard output and error to the
// files `out` and `err`; ended by the kernel if the test dies.
pid_t Spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
            const std::map<std::string, std::string>& env, const std::string& out, const std::string& err);
// Waits for the child's end (SIGKILL after `limit`); its exit status, or
// 128 + signal.
int WaitPid(pid_t pid, std::chrono::seconds limit);

std::string ReadFileText(const std::string& path);

}  // namespace vxd_test
