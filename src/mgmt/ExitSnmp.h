// The two ways a hub operation stops on its own account.
//
// mgmt_fail: the hub answered something that makes the operation impossible
// (a foreign change, a row that contradicts what was just checked or
// written): the log level goes back to 0, the line is written and the worker
// ends through exit_snmp(code) (codes in mgmt_codes.h).
//
// mgmt_bug: an error of our own code that no answer of a hub can cause: one
// line, then the process ends with status 1.
#pragma once
#include <cstdint>

[[noreturn]] void mgmt_fail(uint32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void mgmt_bug(const char* format, ...) __attribute__((format(printf, 1, 2)));
