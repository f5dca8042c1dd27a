// Runs one engine operation on a worker thread the way the hub operations
// run: own arena, own current log, early end through exit_snmp; the calling
// thread plays the window thread (message boxes asked by the worker are
// answered there, on the console).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Worker_Result {
    uint32_t code = 0;                    // the worker's exit code (0 success)
    std::string error_line;               // the log line before "exit_snmp() with code"
    std::vector<std::string> log_lines;   // the whole log, "<level> <text>" per line
};

// `body` runs on the worker with a log that records every level.
Worker_Result run_on_worker(const std::function<void()>& body);

// What the owner of a worker shows for its exit code.
std::string worker_exit_text(uint32_t code, const std::string& agent);
