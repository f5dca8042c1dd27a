/*
 * Keeps one worker's blocks in a doubly linked list headed by itsFirst, so the destructor can free
 * whatever is left. Alloc reuses a kept spare of the same total size first and counts every
 * block's bytes, header included, against the limit. Free either keeps a block as a spare or
 * returns it to the process allocator.
 */
#include "worker/arena.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "worker/block.h"

CArena::CArena(uint32_t /*initial_size*/, uint32_t max_size) : itsMaxSize(max_size) {}

CArena::~CArena() {
    ArenaBlock* b = itsFirst;
    while (b != nullptr) {
        ArenaBlock* next = b->next;
        b->magic = 0;
        std::free(b);
        b = next;
    }
}

void* CArena::Alloc(size_t size) {
    // Without this check, adding the header size could wrap around and produce a small block.
    if (size > SIZE_MAX - sizeof(ArenaBlock)) return nullptr;
    size_t total = sizeof(ArenaBlock) + size;
    ArenaBlock* b = itsSpares.Take(total);
    if (b == nullptr) {
        // Kept blocks are held memory too: they give way to a request that
        // the limit would refuse otherwise.
        const size_t held = itsBytes + itsSpares.Bytes();
        // Example: with a limit of 4096, 3000 bytes in use, 1000 in spares and a total of 200,
        // held is 4000 and 200 is more than 96, so the spares are dropped; 200 is then within
        // 1096, so malloc proceeds.
        if (itsMaxSize != 0 && (held > itsMaxSize || total > itsMaxSize - held)) itsSpares.Drop();
        if (itsMaxSize != 0 && total > itsMaxSize - itsBytes) return nullptr;
        b = static_cast<ArenaBlock*>(std::malloc(total));
        if (b == nullptr) return nullptr;
    }
    b->arena = this;
    b->prev = nullptr;
    b->next = itsFirst;
    b->size = total;
    b->magic = ArenaBlock::kMagic;
    if (itsFirst != nullptr) itsFirst->prev = b;
    itsFirst = b;
    itsBytes += total;
    ++itsBlocks;
    // The caller gets the bytes just past the header; Free and Owns step back one header to find
    // it.
    return b + 1;
}

void CArena::Free(void* block) {
    ArenaBlock* b = static_cast<ArenaBlock*>(block) - 1;
    if (b->prev != nullptr) b->prev->next = b->next; else itsFirst = b->next;
    if (b->next != nullptr) b->next->prev = b->prev;
    itsBytes -= b->size;
    --itsBlocks;
    // These bytes have left itsBytes; Keep counts them under the spares instead.
    if (itsSpares.Keep(b)) return;
    b->magic = 0;
    std::free(b);
}

bool CArena::Owns(const void* block) const {
    return block != nullptr && (static_cast<const ArenaBlock*>(block) - 1)->arena == this;
}

static thread_local CArena* theThreadArena = nullptr;

CArena* get_thread_arena() { return theThreadArena; }
void set_thread_arena(CArena* arena) { theThreadArena = arena; }
