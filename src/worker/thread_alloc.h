// The per-worker arena. Blocks come from the calling worker's private heap
// and are all released when the worker's buffer ends, on every path
// (normal end or exit_snmp), so an abandoned call leaks nothing. On a thread
// that is no worker (tests, tools) the process heap serves instead.
#pragma once
#include <cstddef>

// On exhaustion the calling worker ends through exit_snmp(17).
void* thread_malloc(size_t size);
void* thread_calloc(size_t count, size_t size);  // zero-filled count * size bytes
void thread_free(void* block);
