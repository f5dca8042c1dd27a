// Runs the SNMP commands' requests on a worker thread the way the hub
// operations run: own arena, own current log, early end through exit_snmp.
// The calling thread plays the window thread: it waits for the end, prints
// the worker's output and (with `dump`) its log as they come, and turns
// Ctrl-C into the worker's abort request.
//
// The run's log is an anonymous file in memory: nothing is left behind
// whatever way the process ends, and no directory is needed. With
// `log_path` it is also copied there as it grows (a device, a FIFO, "-" or
// /dev/stderr written where they are; the link rule of platform/SafeFile.h).
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct Run_Options {
    std::string log_path;  // "" = a temporary file, removed
    bool dump = false;     // the log to stderr as it is written
};

// Lines the worker prints, handed to the calling thread (stdout, in order).
class COutputLines {
public:
    void Add(std::string line);
    std::vector<std::string> Take();

private:
    std::mutex itsLock;
    std::vector<std::string> itsLines;
};

struct Worker_Result {
    uint32_t code = 0;                   // the worker's exit code (0 success)
    std::string error_line;              // the log line before "exit_snmp() with code"
    std::vector<std::string> log_lines;  // the whole log, "<level> <text>" per line
    bool interrupted = false;            // Ctrl-C (or SIGTERM) came while it ran
    std::string failure;                 // set when the log could not be made
    bool log_failed = false;             // a write to `log_path` failed (said on stderr)
};

// `body` runs on the worker with a log that records every level; what it
// adds to `output` is printed on stdout while it runs.
Worker_Result run_on_worker(const Run_Options& options, COutputLines& output, const std::function<void()>& body);

// The lines of the closing summary in `log_lines` (from the transport's
// "IO:" line on), without their level fields.
std::vector<std::string> summary_lines(const std::vector<std::string>& log_lines);
