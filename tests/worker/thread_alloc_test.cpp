/*
 * Tests the allocator behind thread_malloc, thread_calloc and thread_free, which draws from the
 * CArena returned by get_thread_arena on a worker and from the process heap on other threads. The
 * cases cover two workers allocating at once, a heap limit given to BeginThread, reuse of the last
 * freed block, and freeing a worker's block on another thread, which ends the process with code 1.
 */
#include "worker/thread_alloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <vector>

#include "worker/arena.h"
#include "worker/exit_snmp.h"
#include "worker_fixture.h"

using namespace workertest;

namespace {

using ArenaTest = WorkerFixture;

// Two workers allocate at the same time; each block stays in its own
// worker's heap with its own contents, and what a worker leaves behind goes
// with it (the leak checker would see it otherwise).
TEST_F(ArenaTest, BlocksOfTwoWorkersNeverMix) {
    // All mismatches from both workers add into faults, so the main thread checks a single count
    // after they end; arenas is atomic because each worker reads the other's entry.
    constexpr int kWorkers = 2, kBlocks = 64;
    std::barrier all_allocated(kWorkers), all_checked(kWorkers);
    std::atomic<CArena*> arenas[kWorkers] = {};
    std::atomic<int> faults{0};

    auto body = [&](int me) {
        return [&, me](CThreadBuffer* b) {
            arenas[me] = get_thread_arena();
            std::vector<unsigned char*> blocks;
            for (int i = 0; i < kBlocks; ++i) {
                // Even i uses malloc with 1 + 37i bytes: i=0 gives 1, i=2 gives 75. Odd i uses
                // calloc(i, 37), so i=1 gives 37 bytes, without the extra one.
                size_t size = 1 + size_t(i) * 37;
                auto* p = static_cast<unsigned char*>(i % 2 ? thread_calloc(size_t(i), 37)
                                                            : thread_malloc(size));
                // A calloc block must be all zero before it is filled.
                if (i % 2) {
                    size = size_t(i) * 37;
                    for (size_t k = 0; k < size; ++k)
                        if (p[k] != 0) faults.fetch_add(1);
                }
                // Worker 0 fills with 0x40 and worker 1 with 0x41, so a byte written by the other
                // worker shows up as a mismatch.
                std::memset(p, 0x40 + me, size);
                blocks.push_back(p);
            }
            // Neither worker checks until both have allocated and filled every block, and by then
            // both arenas entries are stored.
            all_allocated.arrive_and_wait();
            CArena* mine = arenas[me];
            CArena* other = arenas[1 - me];
            for (int i = 0; i < kBlocks; ++i) {
                unsigned char* p = blocks[i];
                size_t size = i % 2 ? size_t(i) * 37 : 1 + size_t(i) * 37;
                if (!mine->Owns(p) || other->Owns(p)) faults.fetch_add(1);
                for (size_t k = 0; k < size; ++k)
                    if (p[k] != 0x40 + me) {
                        faults.fetch_add(1);
                        break;
                    }
            }
            // No worker frees until the other has finished its Owns checks on both arenas.
            all_checked.arrive_and_wait();
            // Only the 32 even blocks are freed, so 32 must remain; the odd ones are left for the
            // arena to release when the worker ends.
            for (int i = 0; i < kBlocks; i += 2) thread_free(blocks[i]);
            if (mine->BlockCount() != kBlocks / 2) faults.fetch_add(1);
            b->EndThread(0, 0, 0, 0);
        };
    };
    std::vector<CThreadBuffer*> buffers;
    for (int w = 0; w < kWorkers; ++w) {
        buffers.push_back(new CPollLoadBuffer(log.get(), 0, session.get()));
        ASSERT_TRUE(buffers.back()->BeginThread(body(w)));
    }
    for (CThreadBuffer* b : buffers) {
        ASSERT_TRUE(wait_for_exit(b));
        EXPECT_EQ(b->GetExitCode(), 0u);
        delete b;
    }
    EXPECT_NE(arenas[0].load(), arenas[1].load());
    EXPECT_EQ(faults.load(), 0);
}

TEST_F(ArenaTest, FreedBlocksLeaveTheHeapAndItsLimitFreesUp) {
    bool refused_while_full = false, fits_after_free = false;
    auto* buffer = new CPollLoadBuffer(log.get(), 0, session.get());
    ASSERT_TRUE(buffer->BeginThread(
        [&](CThreadBuffer* b) {
            // 3000 of the 4096 bytes in use leaves too little for another 3000, so the direct
            // Alloc below returns null where thread_malloc would end the worker.
            void* big = thread_malloc(3000);
            // A second big block would pass the limit and end the worker:
            // after a free the same request fits.
            refused_while_full = get_thread_arena()->Alloc(3000) == nullptr;
            thread_free(big);
            void* again = thread_malloc(3000);
            // BytesInUse below 4096 shows the freed 3000 bytes no longer count.
            fits_after_free = again != nullptr && get_thread_arena()->BytesInUse() < 4096;
            b->EndThread(0, 0, 0, 0);
        },
        4096, 4096));
    ASSERT_TRUE(wait_for_exit(buffer));
    EXPECT_EQ(buffer->GetExitCode(), 0u);
    EXPECT_TRUE(refused_while_full);
    EXPECT_TRUE(fits_after_free);
    delete buffer;
}

TEST(ThreadAlloc, OnAThreadThatIsNoWorkerTheProcessHeapServes) {
    ASSERT_EQ(get_thread_arena(), nullptr);
    auto* p = static_cast<unsigned char*>(thread_calloc(10, 10));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
    thread_free(p);
    // A zero-byte request and a null pointer are both accepted by thread_free.
    thread_free(thread_malloc(0));
    thread_free(nullptr);
    // SIZE_MAX / 2 times 3 overflows size_t, so the request ends with CWorkerExit even off a
    // worker.
    EXPECT_THROW(thread_calloc(SIZE_MAX / 2, 3), CWorkerExit);
}

// The last freed block is kept for the next request of its size: a request
// of another size never gets it, and the block is whole again when it does.
void AllocateAroundAKeptBlock() {
    auto* first = static_cast<unsigned char*>(thread_malloc(1028));
    std::memset(first, 1, 1028);
    thread_free(first);
    auto* larger = static_cast<unsigned char*>(thread_malloc(2000));
    std::memset(larger, 2, 2000);
    auto* same = static_cast<unsigned char*>(thread_calloc(1028, 1));
    for (int i = 0; i < 1028; ++i) ASSERT_EQ(same[i], 0);
    std::memset(same, 3, 1028);
    // The 2000-byte block keeps its 2s after the 1028-byte one is written, so the two blocks do
    // not overlap.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(larger[i], 2);
    thread_free(same);
    thread_free(larger);
}

TEST_F(ArenaTest, AKeptBlockServesOnlyItsOwnSize) {
    AllocateAroundAKeptBlock();  // the process heap
    // Starts at 1 so that a worker which never reached the assignment fails the check below.
    size_t in_use = 1;
    auto* buffer = new CPollLoadBuffer(log.get(), 0, session.get());
    ASSERT_TRUE(buffer->BeginThread([&](CThreadBuffer* b) {
        AllocateAroundAKeptBlock();
        in_use = get_thread_arena()->BytesInUse();
        b->EndThread(0, 0, 0, 0);
    }));
    ASSERT_TRUE(wait_for_exit(buffer));
    EXPECT_EQ(buffer->GetExitCode(), 0u);
    EXPECT_EQ(in_use, 0u);
    delete buffer;
}

TEST(ThreadAllocDeath, FreeingAWorkersBlockElsewhereEndsTheProcess) {
    // The threadsafe style runs the death statement in a freshly started process, which the worker
    // thread it creates needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CHeadlessLoop loop;
            std::promise<void*> block;
            CGate never;
            auto* buffer = new CPollLoadBuffer(nullptr, 0, nullptr);
            buffer->BeginThread([&](CThreadBuffer*) {
                // The worker hands its block to the main thread and then blocks, so it is still
                // running when the block is freed elsewhere.
                block.set_value(thread_malloc(8));
                never.Wait();
            });
            thread_free(block.get_future().get());
        },
        ::testing::ExitedWithCode(1), "block of another worker's heap");
}

}  // namespace
