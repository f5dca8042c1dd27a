/*
 * Fills duration histograms and keeps the one published fleet snapshot behind a mutex. Get hands
 * out a shared pointer, which stays valid after a later Publish replaces it.
 */
#include "daemon/Snapshot.h"

#include "daemon/DurationHistogram.h"

void DurationHistogram::Observe(double seconds) {
    // Buckets are cumulative: 0.3 s counts in every bucket whose bound is at least 0.3.
    for (size_t i = 0; i < kBounds.size(); ++i)
        if (seconds <= kBounds[i]) ++buckets[i];
    ++count;
    sum += seconds;
}

// Starts with an empty snapshot, so Get never returns null before the first Publish.
CSnapshotBoard::CSnapshotBoard() : itsSnapshot(std::make_shared<FleetSnapshot>()) {}

void CSnapshotBoard::Publish(std::shared_ptr<const FleetSnapshot> snapshot) {
    std::lock_guard lock(itsMutex);
    itsSnapshot = std::move(snapshot);
}

std::shared_ptr<const FleetSnapshot> CSnapshotBoard::Get() const {
    std::lock_guard lock(itsMutex);
    return itsSnapshot;
}
