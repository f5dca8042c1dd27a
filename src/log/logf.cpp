#include "log/logf.h"

#include <cstdarg>

#include "log/Log.h"

// A thread without a current log (a worker whose buffer names none) drops its
// entries: logging never stops the caller.

int logf(const char* format, ...) {
    CLog* log = CLog::GetThreadLog();
    if (!log) return 0;
    va_list args;
    va_start(args, format);
    int n = log->VLogf(0, format, args);
    va_end(args);
    return n;
}

int logf_timestamp(const char* format, ...) {
    CLog* log = CLog::GetThreadLog();
    if (!log) return 0;
    va_list args;
    va_start(args, format);
    int n = log->VLogf(1, format, args);
    va_end(args);
    return n;
}

int log_down() {
    CLog* log = CLog::GetThreadLog();
    return log ? log->IncLogLevel() : 0;
}

int log_up() {
    CLog* log = CLog::GetThreadLog();
    return log ? log->DecLogLevel() : 0;
}

int log_reset() {
    CLog* log = CLog::GetThreadLog();
    return log ? log->ResetLogLevel() : 0;
}

int islog_discarding() {
    // Without a log everything is dropped: callers may skip building dumps.
    CLog* log = CLog::GetThreadLog();
    return log ? log->IsDiscarding() : 1;
}
