// The load history of a hub session's current data file: the time and the
// load of every shown segment at each recorded sample, for the load history
// chart. Only segment loads and times are kept (a day of one-second samples
// holds 86400 of them); port loads are never read into it.
//
// The data file is untrusted (a played-back file may come from anywhere):
// loads and thresholds that are NaN, negative or above 100 are clamped to
// 0..100 percent, names are read within their field and never empty, a
// segment number is 1..32 by construction, and a short, truncated or
// damaged file gives fewer samples, never a crash. Plain C++; the window
// thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/records.h"

// One line of the chart: a segment that is balanced (LB_OK, drawn solid) or
// left out of balancing by the operator (EXCLUDED, drawn dashed). Segments
// in other states carry no load worth drawing.
struct LoadSeries {
    int segment = 0;           // 1..32
    std::string name;          // the segment's name, or "Segment <n>" when it has none
    bool excluded = false;     // EXCLUDED: drawn dashed
    std::vector<float> loads;  // percent, 0..100, one per sample
};

// The values of one series that fall into one pixel column, in recording
// order: the column keeps its extremes, so a one-sample spike among
// thousands of calm samples still reaches its height.
struct HistoryColumn {
    int32_t x = 0;  // column, 0..width-1
    float first = 0, low = 0, high = 0, last = 0;
    bool lowFirst = true;  // the lowest value came before the highest
    // Samples are missing between the column before and this one: the line
    // is broken there rather than drawn across the outage.
    bool breakBefore = false;
};

// A stretch without samples: two samples in a row further apart than two
// intervals (GetInterval). Times in seconds since 1970.
struct HistoryGap {
    uint32_t after = 0;  // the sample before the gap (0-based); the next one ends it
    int32_t from = 0;    // that sample's time
    int32_t to = 0;      // the next sample's time
};

class CLoadHistory {
public:
    // More samples than a daily data file of one-second samples can hold;
    // a larger (forged or sparse) file is read up to here, so that memory
    // stays bounded.
    static constexpr uint32_t kMaxSamples = 1u << 20;
    // Wider plots are treated as this wide, which keeps the column
    // arithmetic within 64 bits for any pair of 32-bit times.
    static constexpr int32_t kMaxWidth = 1 << 20;

    // Reads what is new in the data file at `path`. Samples already read
    // are kept and only the following ones are read, plus the newest one
    // again, which moves may have rewritten. Another file (a daily split, a
    // new session), a changed session record or a shrunken file starts over.
    // True when anything the chart shows may have changed.
    bool Refresh(const std::string& path);
    void Clear();

    const std::string& GetPath() const { return itsPath; }
    // The file holds a whole session record.
    bool HasSession() const { return itsHasSession; }
    uint32_t GetSampleCount() const { return static_cast<uint32_t>(itsTimes.size()); }
    // Sample i (0 = sample 1, the oldest).
    int32_t GetTime(uint32_t i) const { return itsTimes[i]; }
    const std::vector<int32_t>& GetTimes() const { return itsTimes; }
    const std::vector<LoadSeries>& GetSeries() const { return itsSeries; }
    // The balancing thresholds, percent, clamped to 0..100.
    float GetLowUtil() const { return itsLowUtil; }
    float GetHighUtil() const { return itsHighUtil; }
    // Earliest and latest sample time (0 without samples).
    int32_t GetFirstTime() const { return itsFirstTime; }
    int32_t GetLastTime() const { return itsLastTime; }
    // The top of the percent axis: a multiple of 10 from 10 to 100 above
    // every load and threshold.
    int GetPercentTop() const;
    // The expected time between samples, seconds: the session's polling
    // interval, or the samples' usual (median) spacing when that is longer
    // (a session polled by hand); at least 1.
    int32_t GetInterval() const { return itsInterval; }
    // Every stretch without samples, in recording order.
    const std::vector<HistoryGap>& GetGaps() const { return itsGaps; }
    // Grows with every change; a cache of decimated columns keys on it.
    uint64_t GetRevision() const { return itsRevision; }

    // The pixel column of time t on a plot `width` columns wide: the first
    // sample's time at 0, the last one's at width - 1 (a single instant in
    // the middle).
    int32_t ColumnOf(int32_t t, int32_t width) const;
    // Series `series` squeezed into `width` columns: for each column that
    // holds samples, in column order, its first, lowest, highest and last
    // value, and whether a gap separates it from the column before.
    std::vector<HistoryColumn> Decimate(size_t series, int32_t width) const;
    // The sample (1 = oldest) whose time is nearest to the time at column x
    // of a plot `width` columns wide; the earliest-recorded one on a tie;
    // 0 without samples.
    uint32_t NearestSample(int32_t x, int32_t width) const;

private:
    void StartOver();
    void TakeSession(const Session_Data& session);
    bool ReadSamples(int fd, uint32_t from, uint32_t count);
    // Stores sample `index` (0-based), appended or replacing one read
    // before; true when anything differs.
    bool AddSample(const Load_Data& sample, uint32_t index);
    void FindGaps();

    std::string itsPath;
    uint64_t itsDevice = 0, itsInode = 0;
    bool itsHasSession = false;
    // The part of the session record the chart depends on: segment states
    // and names, and the two thresholds, byte for byte.
    std::vector<unsigned char> itsSessionKey;
    std::vector<LoadSeries> itsSeries;
    std::vector<int32_t> itsTimes;
    float itsLowUtil = 0, itsHighUtil = 0;
    float itsMaxLoad = 0;
    int32_t itsFirstTime = 0, itsLastTime = 0;
    uint8_t itsPollInterval = 0;  // the session's, seconds
    int32_t itsInterval = 1;
    std::vector<HistoryGap> itsGaps;
    uint64_t itsRevision = 0;
};

// A load or threshold read from a file as a percent in 0..100: NaN and
// negative values become 0, larger ones 100.
float ClampPercent(float value);
