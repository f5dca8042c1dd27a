// The bookkeeping in front of every block handed out by thread_malloc, on
// workers and on other threads alike, so that thread_free can tell whose
// block it is given.
#pragma once
#include <cstddef>
#include <cstdint>

class CArena;

struct alignas(std::max_align_t) ArenaBlock {
    static constexpr uint32_t kMagic = 0x5678ABCDu;
    CArena* arena;  // null: a process-heap block of a thread that is no worker
    ArenaBlock* prev;
    ArenaBlock* next;
    size_t size;  // bytes of the whole allocation, this header included
    uint32_t magic;
};
