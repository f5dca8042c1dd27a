/*
 * Chooses the chart's time ticks at round local times, its percent ticks, and the text of a gap's
 * tooltip. ChooseTimeTicks takes the smallest step from a table that keeps ticks at least
 * minSpacing apart. It aligns the ticks to the local offset at `first` and labels each one through
 * format_local. Both helpers wrap localtime_r: a failed conversion gives an empty label or an
 * offset of 0.
 */
#include "session/LoadHistoryAxes.h"

#include <algorithm>
#include <ctime>

namespace {

std::string format_local(int32_t t, const char* format) {
    const std::time_t when = t;
    std::tm tm{};
    if (!localtime_r(&when, &tm)) return "";
    char text[32];
    // A result of zero, such as text that does not fit in 32 bytes, gives an empty label.
    if (std::strftime(text, sizeof text, format, &tm) == 0) return "";
    return text;
}

// Seconds east of UTC at t, so that ticks fall on round local times.
int64_t local_offset(int32_t t) {
    const std::time_t when = t;
    std::tm tm{};
    if (!localtime_r(&when, &tm)) return 0;
    // tm_gmtoff is the platform's seconds east of UTC for that instant.
    return tm.tm_gmtoff;
}

}  // namespace

std::vector<TimeTick> ChooseTimeTicks(int32_t first, int32_t last, int32_t width, int32_t minSpacing) {
    std::vector<TimeTick> ticks;
    if (width <= 0 || minSpacing <= 0 || last < first) return ticks;
    const int64_t span = static_cast<int64_t>(last) - first;
    // Caps the loop below even when the times span far more than the width.
    const int64_t maxTicks = width / minSpacing + 2;
    static const int64_t kSteps[] = {1,    2,    5,     10,    15,    30,    60,     120,    300,
                                     600,  900,  1800,  3600,  7200,  10800, 21600,  43200,  86400,
                                     2 * 86400, 7 * 86400, 14 * 86400, 28 * 86400};
    constexpr int64_t kDay = 86400;
    int64_t step = 0;
    for (int64_t s : kSteps)
        if (span * minSpacing <= s * width) {
            step = s;
            break;
        }
    // Years of samples: whole days, as many as it takes.
    if (step == 0) step = (span * minSpacing / width / kDay + 1) * kDay;
    const int64_t offset = local_offset(first);
    // The first round local time at or after `first`.
    const int64_t local = static_cast<int64_t>(first) + offset;
    const int64_t below = local / step - (local % step < 0 ? 1 : 0);  // floor, for times before 1970
    // Shifted back to UTC, this is at or before `first`, so the loop only steps forward.
    int64_t t = below * step - offset;
    while (t < first) t += step;
    const char* format = step < 60 ? "%H:%M:%S" : step < kDay ? "%H:%M" : "%m/%d";
    for (; t <= last && static_cast<int64_t>(ticks.size()) < maxTicks; t += step) {
        const int32_t when = static_cast<int32_t>(t);
        // A new day shows its date instead of midnight.
        const bool midnight = step < kDay && format_local(when, "%H:%M:%S") == "00:00:00";
        ticks.push_back({when, format_local(when, midnight ? "%m/%d" : format)});
    }
    return ticks;
}

std::vector<int> ChoosePercentTicks(int top) {
    // Integer division normalises the top: 45 becomes 40, and 0 becomes 10.
    top = std::clamp(top / 10, 1, 10) * 10;
    int step = 50;
    for (int s : {2, 5, 10, 20, 25, 30, 50})
        if (top % s == 0 && top / s <= 7) {
            step = s;
            break;
        }
    std::vector<int> ticks;
    for (int v = 0; v <= top; v += step) ticks.push_back(v);
    return ticks;
}

std::string GapText(int32_t from, int32_t to) {
    // The date only where the outage crosses into another day.
    const bool sameDay = format_local(from, "%Y%m%d") == format_local(to, "%Y%m%d");
    const int64_t span = static_cast<int64_t>(to) - from;
    std::string length;
    // A span of 3725 s reads "1 h 2 min" and 125 s reads "2 min 5 s". A negative span reads "0 s".
    if (span >= 3600)
        length = std::to_string(span / 3600) + " h " + std::to_string(span / 60 % 60) + " min";
    else if (span >= 60)
        length = std::to_string(span / 60) + " min " + std::to_string(span % 60) + " s";
    else
        length = std::to_string(span < 0 ? 0 : span) + " s";
    return "No samples from " + format_local(from, sameDay ? "%H:%M:%S" : "%m/%d %H:%M:%S") + " to " +
           format_local(to, sameDay ? "%H:%M:%S" : "%m/%d %H:%M:%S") + " (" + length + ")";
}
