// The two ways the SNMP engine stops on an error.
//
// snmp_fail: an error of the operation (bad data from an agent, a request
// that cannot be encoded): the current log goes back to level 0, the line is
// written, and the worker ends through exit_snmp(code).
//
// snmp_bug: a programming error that no received data can cause (a term
// number out of range, a name our code does not know): the current log goes
// back to level 0, the line is written to it and to stderr, and the process
// ends with status 1.
//
// The formatted line is cut at 256 characters, as every log entry is.
#pragma once
#include <cstdint>

[[noreturn]] void snmp_fail(uint32_t code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void snmp_bug(const char* format, ...) __attribute__((format(printf, 1, 2)));
