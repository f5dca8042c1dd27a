/*
 * Keeps the process-wide budget and the number of sharing documents in atomics, so any thread may
 * join, leave or ask for its share. itsJoined makes each CUnwrittenShare count once at most.
 */
#include "session/UnwrittenBudget.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<uint64_t> theBudget{kDefaultUnwrittenBudget};
std::atomic<uint32_t> theSharers{0};

}  // namespace

void SetUnwrittenBudget(uint64_t bytes) { theBudget = bytes; }

uint64_t GetUnwrittenBudget() { return theBudget; }

void CUnwrittenShare::Join() {
    if (itsJoined) return;
    itsJoined = true;
    ++theSharers;
}

void CUnwrittenShare::Leave() {
    if (!itsJoined) return;
    itsJoined = false;
    --theSharers;
}

uint64_t CUnwrittenShare::Samples(uint64_t sampleSize) const {
    const uint64_t sharers = std::max<uint32_t>(theSharers, 1);
    // With 64 MiB, 4 sharers and 1024-byte samples the share is 67108864 / 4 / 1024 = 16384
    // samples. A sharer count or sample size of 0 is treated as 1.
    return std::max<uint64_t>(theBudget / sharers / std::max<uint64_t>(sampleSize, 1), 1);
}
