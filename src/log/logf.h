// Free logging functions for the engine code. Each acts on the calling
// thread's current log (CLog::SetThreadLog); on a thread without one the
// entry is dropped. Entries are cut at 256 characters.
#pragma once

// An entry without time stamp; returns the characters formatted, 0 when the
// log is discarding (nothing is formatted then).
int logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A time-stamped entry; returns as logf.
int logf_timestamp(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Nesting: each returns the previous level.
int log_down();
int log_up();
int log_reset();
// True while entries at the current level would be dropped; callers test it
// to skip building long dumps.
int islog_discarding();
