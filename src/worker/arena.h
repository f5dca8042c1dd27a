// The private heap of one worker. Only its worker uses it, so it takes no
// lock. Every block is tracked so that releasing the arena frees whatever
// the worker left behind, whichever way it ended.
#pragma once
#include <cstddef>
#include <cstdint>

#include "worker/spare.h"

struct ArenaBlock;

class CArena {
public:
    // `max_size` limits the bytes held (bookkeeping included); 0 means no
    // limit. `initial_size` is only a hint: blocks come from the process
    // allocator one by one, which keeps every block visible to the address
    // sanitizer.
    CArena(uint32_t initial_size, uint32_t max_size);
    ~CArena();
    CArena(const CArena&) = delete;
    CArena& operator=(const CArena&) = delete;

    // Null when the limit or the process allocator refuses.
    void* Alloc(size_t size);
    // `block` must come from this arena.
    void Free(void* block);
    bool Owns(const void* block) const;

    size_t BytesInUse() const { return itsBytes; }
    size_t BlockCount() const { return itsBlocks; }

private:
    ArenaBlock* itsFirst = nullptr;
    CSpareBlocks itsSpares;  // freed blocks kept for reuse, not in use
    size_t itsBytes = 0;
    size_t itsBlocks = 0;
    uint32_t itsMaxSize;
};

// The calling thread's arena (null on threads that are no worker). Set by
// the worker's start and cleared at its end.
CArena* get_thread_arena();
void set_thread_arena(CArena* arena);
