// The memory every hub document of the process may hold in samples that wait
// for the disk (a full or failing disk). A day of samples per agent was the
// old bound: 217 MB for one agent polled every second, 3.6 GB for a service
// of 1,000 agents every 60 s. The budget is the process's, and each polling
// document gets an equal share: once its share is full, polling stops until
// the disk takes the samples (a day of samples stays the bound below that).
//
// Threads: any; the documents of one process may live on different threads.
#pragma once
#include <cstdint>

// 64 MiB: about seven hours of one agent polled every second.
constexpr uint64_t kDefaultUnwrittenBudget = 64ull * 1024 * 1024;

void SetUnwrittenBudget(uint64_t bytes);
uint64_t GetUnwrittenBudget();

// A document that records samples joins while it polls and leaves when it
// goes; the share is the budget over the documents that have joined.
class CUnwrittenShare {
public:
    CUnwrittenShare() = default;
    CUnwrittenShare(const CUnwrittenShare&) = delete;
    CUnwrittenShare& operator=(const CUnwrittenShare&) = delete;
    ~CUnwrittenShare() { Leave(); }
    void Join();
    void Leave();
    // The samples of `sampleSize` bytes this document may hold (at least 1).
    uint64_t Samples(uint64_t sampleSize) const;

private:
    bool itsJoined = false;
};
