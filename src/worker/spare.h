// A few freed blocks kept for the next requests of the same sizes. Every
// request of the exchange takes and gives back the same handful of blocks
// (its messages, their communities and bindings, a datagram of a kilobyte
// for each message sent and received); kept, they spare the process
// allocator a round trip each, and the kilobyte ones a search of its bins.
//
// A kept block is poisoned for the address sanitizer until it is handed out
// again, so a use after free is still caught. A kept block carries no
// magic: freeing it again is told as a bad block.
#pragma once
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdlib>

#include "worker/block.h"

class CSpareBlocks {
public:
    CSpareBlocks() = default;
    CSpareBlocks(const CSpareBlocks&) = delete;
    CSpareBlocks& operator=(const CSpareBlocks&) = delete;
    ~CSpareBlocks() { Drop(); }

    // A kept block of `total` bytes (its header included), or null.
    ArenaBlock* Take(size_t total) {
        for (ArenaBlock*& slot : itsSlots) {
            ArenaBlock* b = slot;
            if (b == nullptr || b->size != total) continue;
            slot = nullptr;
            itsBytes -= total;
            ASAN_UNPOISON_MEMORY_REGION(b + 1, total - sizeof(ArenaBlock));
            b->magic = ArenaBlock::kMagic;
            return b;
        }
        return nullptr;
    }

    // Keeps b, in place of the longest kept block when every slot is taken
    // (that one goes back to the allocator). Blocks of more than
    // kMaxKeptSize are not kept: false, the caller frees b.
    bool Keep(ArenaBlock* b) {
        if (b->size > kMaxKeptSize) return false;
        ArenaBlock*& slot = itsSlots[itsNext];
        itsNext = (itsNext + 1) % kSlots;
        if (slot != nullptr) {
            itsBytes -= slot->size;
            std::free(slot);
        }
        b->magic = 0;
        ASAN_POISON_MEMORY_REGION(b + 1, b->size - sizeof(ArenaBlock));
        slot = b;
        itsBytes += b->size;
        return true;
    }

    // Frees every kept block.
    void Drop() {
        for (ArenaBlock*& slot : itsSlots) {
            std::free(slot);
            slot = nullptr;
        }
        itsBytes = 0;
    }

    // Bytes held by the kept blocks.
    size_t Bytes() const { return itsBytes; }

private:
    static constexpr size_t kSlots = 8;
    static constexpr size_t kMaxKeptSize = 8192;
    ArenaBlock* itsSlots[kSlots] = {};
    size_t itsNext = 0;  // the slot kept longest, replaced first
    size_t itsBytes = 0;
};
