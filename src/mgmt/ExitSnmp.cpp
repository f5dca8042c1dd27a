/*
 * Formats a stop message, writes it at log level 0, then ends the worker through exit_snmp or the
 * process with status 1.
 */
#include "mgmt/ExitSnmp.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "log/Log.h"
#include "log/logf.h"
#include "worker/exit_snmp.h"

namespace {

void write_line(const char* format, va_list args) {
    // Room for the terminator; vsnprintf cuts longer messages to the entry limit.
    char text[CLog::kMaxEntryChars + 1];
    std::vsnprintf(text, sizeof text, format, args);
    log_reset();
    logf("%s", text);
}

}  // namespace

void mgmt_fail(uint32_t code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(format, args);
    va_end(args);
    exit_snmp(code);
}

void mgmt_bug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(format, args);
    va_end(args);
    std::exit(1);
}
