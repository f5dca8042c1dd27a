#include "mgmt/snmp/fail.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "log/logf.h"
#include "worker/exit_snmp.h"

namespace {

// One entry holds at most 256 characters; the rest is cut.
constexpr int kLineChars = 256;

void write_line(const char* format, va_list args, bool to_stderr) {
    char line[kLineChars + 1];
    std::vsnprintf(line, sizeof line, format, args);
    log_reset();
    logf("%s", line);
    // The process is about to end: its log may be a temporary file that
    // nobody reads, so the reason goes where the operator sees it as well.
    if (to_stderr) std::fprintf(stderr, "%s\n", line);
}

}  // namespace

void snmp_fail(uint32_t code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(format, args, false);
    va_end(args);
    exit_snmp(code);
}

void snmp_bug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(format, args, true);
    va_end(args);
    // Log lines are flushed as they are written; _Exit runs no destructors
    // that other threads might still be using.
    std::fflush(nullptr);
    std::_Exit(1);
}
