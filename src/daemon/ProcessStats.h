// The process's own figures for /metrics, read from the kernel at each
// scrape (any thread): the names and units every Prometheus client library
// exports, so the usual dashboards and alerts fit.
#pragma once
#include <cstdint>

struct ProcessStats {
    double cpuSeconds = 0;        // user + system
    uint64_t residentBytes = 0;
    uint64_t virtualBytes = 0;
    uint64_t openFds = 0;
    uint64_t maxFds = 0;          // the soft limit
    uint64_t threads = 0;
};

ProcessStats ReadProcessStats();
