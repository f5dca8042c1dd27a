// Posted window messages: the one way worker threads talk to the UI thread.
#pragma once
#include <cstdint>

// Identifies a message target; 0 is "no window". Handles are never reused
// within a process, so a stale handle can always be recognised as gone.
using WindowHandle = uint64_t;

constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_USER = 1024;

struct Message {
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
};
