#include "worker/thread_alloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log/logf.h"
#include "worker/arena.h"
#include "worker/block.h"
#include "worker/exit_snmp.h"
#include "worker/spare.h"

// A block that is not ours, or ours from another worker, is a bug in our
// code, not bad data: one log line and the process ends.
[[noreturn]] static void bad_block(const char* what) {
    logf("thread_free(): %s", what);
    std::fprintf(stderr, "thread_free(): %s\n", what);
    std::_Exit(1);
}

namespace {

// The kept blocks of a thread that is no worker (spare.h), freed when the
// thread ends.
thread_local CSpareBlocks theSpares;

}  // namespace

void* thread_malloc(size_t size) {
    void* p = nullptr;
    if (CArena* arena = get_thread_arena()) {
        p = arena->Alloc(size);
    } else if (size <= SIZE_MAX - sizeof(ArenaBlock)) {
        ArenaBlock* b = theSpares.Take(sizeof(ArenaBlock) + size);
        if (b == nullptr) b = static_cast<ArenaBlock*>(std::malloc(sizeof(ArenaBlock) + size));
        if (b) {
            b->arena = nullptr;
            b->prev = b->next = nullptr;
            b->size = sizeof(ArenaBlock) + size;
            b->magic = ArenaBlock::kMagic;
            p = b + 1;
        }
    }
    if (p == nullptr) exit_snmp(17);
    return p;
}

void* thread_calloc(size_t count, size_t size) {
    // count * size must not wrap into a small block.
    if (size != 0 && count > SIZE_MAX / size) exit_snmp(17);
    void* p = thread_malloc(count * size);
    std::memset(p, 0, count * size);
    return p;
}

void thread_free(void* block) {
    if (block == nullptr) return;
    ArenaBlock* b = static_cast<ArenaBlock*>(block) - 1;
    if (b->magic != ArenaBlock::kMagic) bad_block("not a block of thread_malloc");
    if (b->arena == nullptr) {
        if (theSpares.Keep(b)) return;
        b->magic = 0;
        std::free(b);
        return;
    }
    if (b->arena != get_thread_arena()) bad_block("block of another worker's heap");
    b->arena->Free(block);
}
