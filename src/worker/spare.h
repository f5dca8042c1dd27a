// One freed block kept for the next request of the same size. The exchange
// takes and gives back a datagram of a kilobyte for every message sent and
// every message received, a size the process allocator serves slowly; the
// kept block spares it that round trip.
//
// A kept block is poisoned for the address sanitizer until it is handed out
// again, so a use after free is still caught.
#pragma once
#include <sanitizer/asan_interface.h>

#include <cstddef>

#include "worker/block.h"

// A block of `total` bytes (its header included) taken from `spare`, or null.
inline ArenaBlock* take_spare(ArenaBlock*& spare, size_t total) {
    ArenaBlock* b = spare;
    if (b == nullptr || b->size != total) return nullptr;
    spare = nullptr;
    ASAN_UNPOISON_MEMORY_REGION(b + 1, total - sizeof(ArenaBlock));
    b->magic = ArenaBlock::kMagic;
    return b;
}

// Keeps b in an empty `spare`; false when the caller must free it. A kept
// block carries no magic: freeing it again is told as a bad block.
inline bool keep_spare(ArenaBlock*& spare, ArenaBlock* b) {
    if (spare != nullptr) return false;
    b->magic = 0;
    ASAN_POISON_MEMORY_REGION(b + 1, b->size - sizeof(ArenaBlock));
    spare = b;
    return true;
}
