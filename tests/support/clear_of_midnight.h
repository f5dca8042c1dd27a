// Sessions split their data file at local midnight. A test that expects one
// data file per run waits out the last seconds of a day before it starts a
// session, so a run that happens to cross midnight does not see two.
#pragma once
#include <chrono>
#include <ctime>
#include <thread>

inline void KeepClearOfMidnight(int seconds) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const int left = 86400 - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    if (left <= seconds) std::this_thread::sleep_for(std::chrono::seconds(left + 2));
}
