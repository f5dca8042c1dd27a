/*
 * Keeps an in-memory copy of a data file's sample times and segment loads for a chart, and turns
 * it into pixel columns. Refresh is the entry point. It checks the path and the file's device and
 * inode, then reads the session record. When the chart-relevant bytes of that record differ,
 * TakeSession rebuilds the series. ReadSamples and AddSample then read only the samples not yet
 * held, plus the newest one again, and FindGaps recomputes the outages. Clear and StartOver reset
 * state and bump the revision, which callers compare to see change. ColumnOf, Decimate and
 * NearestSample map times onto a plot using the first and last sample times.
 */
#include "session/LoadHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "session/DataFile.h"

// The negated comparison also catches NaN, because every comparison with NaN is false. So 0, -3
// and NaN give 0, 42.5 stays 42.5, and 250 gives 100.
float ClampPercent(float value) {
    if (!(value > 0.0f)) return 0.0f;  // NaN and negatives
    return value < 100.0f ? value : 100.0f;
}

namespace {

// Closes the descriptor on every path out.
struct Fd {
    // -1 when open was skipped or failed; the destructor then closes nothing.
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Raw bytes of each segment's state and name field for segments 1..MAX_SEGS, then the two
// threshold floats. Refresh compares these byte for byte, so a change to any of them starts over,
// and a NaN threshold with unchanged bits still compares equal.
std::vector<unsigned char> session_key(const Session_Data& s) {
    std::vector<unsigned char> key;
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        const auto* state = reinterpret_cast<const unsigned char*>(&s.seg[seg].state);
        key.insert(key.end(), state, state + sizeof s.seg[seg].state);
        const auto* name = reinterpret_cast<const unsigned char*>(s.seg[seg].name);
        key.insert(key.end(), name, name + sizeof s.seg[seg].name);
    }
    for (const float* f : {&s.metrics.lanLowUtil, &s.metrics.lanHighUtil}) {
        const auto* b = reinterpret_cast<const unsigned char*>(f);
        key.insert(key.end(), b, b + sizeof *f);
    }
    return key;
}

// The name within its field, whether or not the file terminated it;
// control bytes are shown as '?'.
std::string segment_name(const Hub_Segment& seg, int number) {
    // The bound leaves out the field's last byte. A 16-byte field with no NUL therefore yields at
    // most 15 characters.
    const size_t len = strnlen(seg.name, sizeof seg.name - 1);
    std::string name(seg.name, len);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    // Control bytes were replaced rather than removed, so this fallback (e.g. "Segment 7") applies
    // only when the field starts with a NUL.
    if (name.empty()) name = "Segment " + std::to_string(number);
    return name;
}

}  // namespace

// Unlike StartOver, this also forgets the file's identity, the session and the series.
void CLoadHistory::Clear() {
    itsPath.clear();
    itsDevice = itsInode = 0;
    itsHasSession = false;
    itsSessionKey.clear();
    itsSeries.clear();
    StartOver();
}

// Drops all samples but keeps the series and their names. The interval falls back to the polling
// interval, with 0 treated as 1, until FindGaps runs again.
void CLoadHistory::StartOver() {
    itsTimes.clear();
    for (LoadSeries& s : itsSeries) s.loads.clear();
    itsMaxLoad = 0;
    itsFirstTime = itsLastTime = 0;
    itsGaps.clear();
    itsInterval = std::max<int32_t>(itsPollInterval, 1);
    ++itsRevision;
}

// Only segments in LB_OK or EXCLUDED become series, in segment-number order. A series index is
// therefore not a segment number: with only segments 2 and 5 shown, series 1 is segment 5.
// StartOver follows because the old loads belonged to the old series.
void CLoadHistory::TakeSession(const Session_Data& session) {
    itsSessionKey = session_key(session);
    itsHasSession = true;
    itsSeries.clear();
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        const State state = session.seg[seg].state;
        if (state != LB_OK && state != EXCLUDED) continue;
        LoadSeries s;
        s.segment = seg;
        s.name = segment_name(session.seg[seg], seg);
        s.excluded = state == EXCLUDED;
        itsSeries.push_back(std::move(s));
    }
    itsLowUtil = ClampPercent(session.metrics.lanLowUtil);
    itsHighUtil = ClampPercent(session.metrics.lanHighUtil);
    StartOver();
}

// The result compares the revision at entry with the one at the end, so every Clear, StartOver or
// sample change within the call counts.
bool CLoadHistory::Refresh(const std::string& path) {
    const uint64_t revision = itsRevision;
    // An empty path skips open below, and the file is treated as gone.
    if (path != itsPath) {
        Clear();
        itsPath = path;
    }
    Fd file{path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        // Gone or unreadable: show nothing rather than a stale file.
        if (itsHasSession) {
            Clear();
            itsPath = path;
        }
        return itsRevision != revision;
    }
    const uint64_t device = static_cast<uint64_t>(st.st_dev), inode = static_cast<uint64_t>(st.st_ino);
    // On the first read itsDevice and itsInode are 0, so this also records the identity of a newly
    // opened path.
    if (device != itsDevice || inode != itsInode) {
        // The same name for another file: the old one was removed.
        Clear();
        itsPath = path;
        itsDevice = device;
        itsInode = inode;
    }

    auto session = std::make_unique<Session_Data>();
    // Path and identity are kept, so the next Refresh takes the record once it has been written.
    if (st.st_size < static_cast<off_t>(DATA_FILE_SESSION_SIZE) ||
        ReadDataAt(file.fd, session.get(), sizeof *session, 0) != sizeof *session) {
        // A live file stays empty until the configuration arrives.
        if (itsHasSession) {
            itsHasSession = false;
            itsSessionKey.clear();
            itsSeries.clear();
            StartOver();
        }
        return itsRevision != revision;
    }
    // Samples survive any refresh whose record bytes are unchanged.
    if (!itsHasSession || session_key(*session) != itsSessionKey) TakeSession(*session);
    const bool intervalChanged = session->settings.polling_interval != itsPollInterval;
    itsPollInterval = session->settings.polling_interval;

    // A trailing partial record is ignored. A file of the session size plus 2.5 sample sizes gives
    // 2.
    const uint64_t whole = static_cast<uint64_t>(st.st_size - static_cast<off_t>(DATA_FILE_SESSION_SIZE)) /
                           DATA_FILE_SAMPLE_SIZE;
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(whole, kMaxSamples));
    const uint32_t have = GetSampleCount();
    // A shrunken file starts over, so `from` becomes 0 and every sample is read again.
    if (count < have) StartOver();
    // The newest sample read may have been rewritten since (moves).
    const uint32_t from = std::min(GetSampleCount(), count);
    // With 100 samples held and 103 in the file, samples 99..102 are read. With 100 and 100,
    // sample 99 alone is reread and counts only if it differs.
    const uint32_t reread = from > 0 ? from - 1 : 0;
    if (count > reread && ReadSamples(file.fd, reread, count)) ++itsRevision;
    // Gaps depend on both the times and the polling interval, so either change recomputes them.
    if (itsRevision != revision || intervalChanged) FindGaps();
    return itsRevision != revision;
}

// The usual step is the median of the positive time differences (the upper one for an even count).
// Zero or backward steps are ignored. With a poll of 10 and times 0, 10, 20, 60, the steps 10, 10,
// 40 give a median of 10 and a limit of 20, so one gap lies after sample 2.
void CLoadHistory::FindGaps() {
    itsGaps.clear();
    std::vector<int32_t> steps;
    steps.reserve(itsTimes.size());
    for (size_t i = 1; i < itsTimes.size(); ++i) {
        const int64_t d = static_cast<int64_t>(itsTimes[i]) - itsTimes[i - 1];
        if (d > 0) steps.push_back(static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX)));
    }
    int32_t usual = 0;
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + static_cast<ptrdiff_t>(steps.size() / 2), steps.end());
        usual = steps[steps.size() / 2];
    }
    itsInterval = std::max({static_cast<int32_t>(itsPollInterval), usual, int32_t{1}});
    // 64 bits, so doubling an interval near INT32_MAX cannot overflow.
    const int64_t longest = 2 * static_cast<int64_t>(itsInterval);
    for (size_t i = 1; i < itsTimes.size(); ++i)
        if (static_cast<int64_t>(itsTimes[i]) - itsTimes[i - 1] > longest)
            itsGaps.push_back({static_cast<uint32_t>(i - 1), itsTimes[i - 1], itsTimes[i]});
}

// Reads samples from..count-1 (0-based) in blocks of whole records.
bool CLoadHistory::ReadSamples(int fd, uint32_t from, uint32_t count) {
    // Up to 256 records per read. The offset is computed in off_t so that i times the record size
    // cannot overflow 32 bits.
    constexpr uint32_t kBlock = 256;
    std::vector<Load_Data> block(kBlock);
    bool changed = false;
    for (uint32_t i = from; i < count;) {
        const uint32_t n = std::min(kBlock, count - i);
        const off_t at = static_cast<off_t>(DATA_FILE_SESSION_SIZE) +
                         static_cast<off_t>(i) * static_cast<off_t>(DATA_FILE_SAMPLE_SIZE);
        // Dividing by the record size drops a partly read record.
        const size_t got = ReadDataAt(fd, block.data(), n * sizeof(Load_Data), at) / sizeof(Load_Data);
        for (size_t k = 0; k < got; ++k)
            if (AddSample(block[k], i + static_cast<uint32_t>(k))) changed = true;
        if (got < n) break;  // the file shrank meanwhile: keep what is whole
        i += n;
    }
    return changed;
}

// An index equal to the current count appends; a lower one replaces. Changed is true when a sample
// is appended, a stored time differs, or any load differs.
bool CLoadHistory::AddSample(const Load_Data& sample, uint32_t index) {
    const bool replace = index < itsTimes.size();
    const bool moved = replace && itsTimes[index] != sample.time;
    bool changed = !replace || moved;
    if (replace)
        itsTimes[index] = sample.time;
    else
        itsTimes.push_back(sample.time);
    for (LoadSeries& s : itsSeries) {
        const float load = ClampPercent(sample.seg[s.segment].load);
        if (!replace) {
            s.loads.push_back(load);
        } else if (s.loads[index] != load) {
            s.loads[index] = load;
            changed = true;
        }
        // The maximum only rises between calls to StartOver.
        itsMaxLoad = std::max(itsMaxLoad, load);
    }
    if (itsTimes.size() == 1) {
        itsFirstTime = itsLastTime = sample.time;
    } else if (moved) {
        const auto [lo, hi] = std::minmax_element(itsTimes.begin(), itsTimes.end());
        itsFirstTime = *lo;
        itsLastTime = *hi;
    } else {
        itsFirstTime = std::min(itsFirstTime, sample.time);
        itsLastTime = std::max(itsLastTime, sample.time);
    }
    return changed;
}

// With a maximum load of 43.2 and thresholds of 20 and 30, the top is 43.2, ceil(4.32) = 5, so the
// axis ends at 50. Values are clamped to 0..100, so the result stays within 10..100.
int CLoadHistory::GetPercentTop() const {
    const float top = std::max({itsMaxLoad, itsLowUtil, itsHighUtil, 1.0f});
    const int tens = static_cast<int>(std::ceil(top / 10.0f));
    return std::clamp(tens, 1, 10) * 10;
}

// Rounds offset*(width-1)/span to the nearest column in doubled integer form. With first 0, last
// 100 and width 11, t=34 gives 780/200 = 3 and t=35 gives 800/200 = 4. Times before first truncate
// toward 0 and are clamped. With a span of 0 and width 11 the result is column 5.
int32_t CLoadHistory::ColumnOf(int32_t t, int32_t width) const {
    width = std::min(width, kMaxWidth);
    if (width <= 1) return 0;
    const int64_t span = static_cast<int64_t>(itsLastTime) - itsFirstTime;
    if (span <= 0) return (width - 1) / 2;
    const int64_t offset = static_cast<int64_t>(t) - itsFirstTime;
    // Nearest column; span and offset fit in 33 bits, width in 21.
    const int64_t col = (offset * (width - 1) * 2 + span) / (span * 2);
    return static_cast<int32_t>(std::clamp<int64_t>(col, 0, width - 1));
}

// The first sample landing in a column sets all four values; later ones widen low and high and
// replace last. A new low after the high clears lowFirst, and a new high sets it again.
std::vector<HistoryColumn> CLoadHistory::Decimate(size_t series, int32_t width) const {
    std::vector<HistoryColumn> out;
    width = std::min(width, kMaxWidth);
    if (series >= itsSeries.size() || width <= 0) return out;
    const std::vector<float>& loads = itsSeries[series].loads;
    // Columns in x order, whatever order the file's clock went in.
    std::vector<HistoryColumn> columns(static_cast<size_t>(width));
    std::vector<bool> used(static_cast<size_t>(width), false);
    size_t gap = 0;
    int32_t previous = -1;
    for (size_t i = 0; i < loads.size() && i < itsTimes.size(); ++i) {
        const int32_t x = ColumnOf(itsTimes[i], width);
        HistoryColumn& c = columns[static_cast<size_t>(x)];
        const float v = loads[i];
        // The first sample after a gap starts a new line unless the gap is
        // narrower than a column.
        const bool afterGap = gap < itsGaps.size() && itsGaps[gap].after + 1 == i;
        if (afterGap) ++gap;
        if (afterGap && x != previous) c.breakBefore = true;
        previous = x;
        if (!used[static_cast<size_t>(x)]) {
            used[static_cast<size_t>(x)] = true;
            // The break may have been set just above on a column not yet used, and the
            // whole-column assignment would otherwise erase it.
            const bool brk = c.breakBefore;
            c = HistoryColumn{x, v, v, v, v, true, brk};
            continue;
        }
        if (v < c.low) c.low = v, c.lowFirst = false;
        if (v > c.high) c.high = v, c.lowFirst = true;
        c.last = v;
    }
    for (int32_t x = 0; x < width; ++x)
        if (used[static_cast<size_t>(x)]) out.push_back(columns[static_cast<size_t>(x)]);
    return out;
}

// Times are scaled by w = width-1 so that the time at x, first + x*span/w, needs no division. With
// first 0, last 100 and width 11, x=3 targets 300: time 31 gives a distance of 10 and time 28 a
// distance of 20. The strict comparison keeps the earliest index on a tie, and the result is
// 1-based.
uint32_t CLoadHistory::NearestSample(int32_t x, int32_t width) const {
    if (itsTimes.empty()) return 0;
    const int64_t span = static_cast<int64_t>(itsLastTime) - itsFirstTime;
    // Times multiplied by (width - 1), so that the time at x stays whole.
    const int64_t w = std::clamp<int32_t>(width - 1, 1, kMaxWidth);
    const int64_t xc = std::clamp<int64_t>(x, 0, w);
    const int64_t target = static_cast<int64_t>(itsFirstTime) * w + xc * span;
    uint32_t best = 0;
    uint64_t bestDistance = UINT64_MAX;
    for (uint32_t i = 0; i < itsTimes.size(); ++i) {
        const int64_t d = static_cast<int64_t>(itsTimes[i]) * w - target;
        const uint64_t distance = static_cast<uint64_t>(d < 0 ? -d : d);
        if (distance < bestDistance) bestDistance = distance, best = i + 1;
    }
    return best;
}
