// Writes a whole buffer to a file descriptor, going on after short writes
// and interrupted calls.
#pragma once
#include <cstddef>

// True once all `size` bytes are written; false with errno set otherwise
// (ENOSPC when the system wrote nothing and named no error).
bool WriteAll(int fd, const void* data, size_t size);
