// Monotonic time for timers. Tests drive a CManualClock instead of sleeping.
#pragma once
#include <atomic>
#include <chrono>

class IClock {
public:
    virtual ~IClock() = default;
    // Any thread; never goes back.
    virtual std::chrono::milliseconds Now() const = 0;
};

class CSteadyClock : public IClock {
public:
    std::chrono::milliseconds Now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

// Stands still until told to move.
class CManualClock : public IClock {
public:
    std::chrono::milliseconds Now() const override {
        return std::chrono::milliseconds(itsNow.load(std::memory_order_acquire));
    }
    void Advance(std::chrono::milliseconds d) { itsNow.fetch_add(d.count(), std::memory_order_acq_rel); }
    // Later times only: an earlier `t` leaves the clock where it is.
    void Set(std::chrono::milliseconds t) {
        long long now = itsNow.load(std::memory_order_acquire);
        while (t.count() > now && !itsNow.compare_exchange_weak(now, t.count())) {
        }
    }

private:
    std::atomic<long long> itsNow{0};
};
