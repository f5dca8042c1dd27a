// The load history series: read from real data files written by the
// session's own writer, grown incrementally, squeezed into pixel columns,
// and read soundly from hostile or damaged files.
#include "session/LoadHistory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "session/DataFile.h"
#include "session/LoadHistoryAxes.h"

namespace fs = std::filesystem;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Segments 2 and 5 balanced, 3 excluded without a name, 4 unsupported,
// 1 bad: three series, in segment order.
Session_Data Session() {
    Session_Data s{};
    s.metrics.lanLowUtil = 25.0f;
    s.metrics.lanHighUtil = 45.0f;
    s.seg[1].state = LB_BAD;
    std::strcpy(s.seg[1].name, "Thinwire");
    s.seg[2].state = LB_OK;
    std::strcpy(s.seg[2].name, "Backbone");
    s.seg[3].state = EXCLUDED;
    s.seg[4].state = UNSUPPORTED;
    std::strcpy(s.seg[4].name, "Token");
    s.seg[5].state = LB_OK;
    std::strcpy(s.seg[5].name, "Lab");
    return s;
}

Load_Data Sample(int32_t time, float seg2, float seg3 = 1.0f, float seg5 = 2.0f) {
    Load_Data ld{};
    ld.time = time;
    ld.seg[2].load = seg2;
    ld.seg[3].load = seg3;
    ld.seg[4].load = 77.0f;
    ld.seg[5].load = seg5;
    ld.module[1].port[1].load = 99.0f;
    return ld;
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx_history_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override { fs::remove_all(dir); }

    // A file as a live session writes it.
    void Create(CDataFile& file, const Session_Data& session) {
        std::time_t stamp = 944402587;
        ASSERT_TRUE(file.CreateNew(dir, "hub", &stamp));
        ASSERT_TRUE(file.WriteSession(session));
    }

    // Raw bytes, for files the writer would never make.
    std::string WriteRaw(const std::string& name, const Session_Data& session,
                         const std::vector<Load_Data>& samples, size_t cut = SIZE_MAX) {
        std::string bytes(reinterpret_cast<const char*>(&session), sizeof session);
        for (const Load_Data& ld : samples) bytes.append(reinterpret_cast<const char*>(&ld), sizeof ld);
        if (cut < bytes.size()) bytes.resize(cut);
        const std::string path = dir + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string dir;
};

TEST_F(HistoryTest, SeriesAreTheShownSegmentsWithTheirTimesAndLoads) {
    CDataFile file;
    Create(file, Session());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(file.AppendLoad(Sample(1000 + 60 * i, 10.0f * static_cast<float>(i + 1))));

    CLoadHistory h;
    EXPECT_TRUE(h.Refresh(file.GetPath()));
    ASSERT_TRUE(h.HasSession());
    ASSERT_EQ(h.GetSeries().size(), 3u);
    const struct {
        int segment;
        const char* name;
        bool excluded;
    } expected[] = {{2, "Backbone", false}, {3, "Segment 3", true}, {5, "Lab", false}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(h.GetSeries()[i].segment, expected[i].segment);
        EXPECT_EQ(h.GetSeries()[i].name, expected[i].name);
        EXPECT_EQ(h.GetSeries()[i].excluded, expected[i].excluded);
    }
    EXPECT_EQ(h.GetTimes(), (std::vector<int32_t>{1000, 1060, 1120}));
    EXPECT_EQ(h.GetSeries()[0].loads, (std::vector<float>{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(h.GetSeries()[2].loads, (std::vector<float>{2.0f, 2.0f, 2.0f}));
    EXPECT_FLOAT_EQ(h.GetLowUtil(), 25.0f);
    EXPECT_FLOAT_EQ(h.GetHighUtil(), 45.0f);
    EXPECT_EQ(h.GetFirstTime(), 1000);
    EXPECT_EQ(h.GetLastTime(), 1120);
    EXPECT_EQ(h.GetPercentTop(), 50);  // above the 45% threshold
    // Nothing new: nothing changed.
    EXPECT_FALSE(h.Refresh(file.GetPath()));
}

TEST_F(HistoryTest, GrowsIncrementallyAndStartsOverOnAnotherFileOrSession) {
    CDataFile file;
    Create(file, Session());
    // A live file stays empty until the configuration arrives.
    CLoadHistory h;
    h.Refresh(file.GetPath());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(file.AppendLoad(Sample(1000 + i, 5.0f)));
    ASSERT_TRUE(h.Refresh(file.GetPath()));
    ASSERT_EQ(h.GetSampleCount(), 3u);

    // Samples already read are not read again: a change behind the chart's
    // back to sample 1 stays unseen...
    ASSERT_TRUE(file.RewriteLoad(1, Sample(1000, 66.0f)));
    // ...while new samples are appended, and the newest one read is read
    // again, since moves rewrite it.
    ASSERT_TRUE(file.RewriteLoad(3, Sample(1002, 33.0f)));
    ASSERT_TRUE(file.AppendLoad(Sample(1003, 7.0f)));
    ASSERT_TRUE(h.Refresh(file.GetPath()));
    EXPECT_EQ(h.GetSeries()[0].loads, (std::vector<float>{5.0f, 5.0f, 33.0f, 7.0f}));
    EXPECT_EQ(h.GetTimes().back(), 1003);

    // A new session record (other segments shown) starts over.
    Session_Data other = Session();
    other.seg[5].state = NON_EXISTANT;
    ASSERT_TRUE(file.WriteSession(other));
    ASSERT_TRUE(h.Refresh(file.GetPath()));
    ASSERT_EQ(h.GetSeries().size(), 2u);
    EXPECT_EQ(h.GetSeries()[0].loads, (std::vector<float>{66.0f, 5.0f, 33.0f, 7.0f}));

    // The daily split: another file with the newest samples.
    CDataFile next;
    std::time_t stamp = 944402587 + 86400;
    ASSERT_TRUE(next.CreateNew(dir, "hub", &stamp));
    ASSERT_TRUE(next.WriteSession(other));
    ASSERT_TRUE(next.AppendLoad(Sample(90000, 12.0f)));
    ASSERT_TRUE(h.Refresh(next.GetPath()));
    EXPECT_EQ(h.GetTimes(), (std::vector<int32_t>{90000}));
    EXPECT_EQ(h.GetSeries()[0].loads, (std::vector<float>{12.0f}));

    // The same name for a new, shorter file: starts over too.
    const std::string path = WriteRaw("replaced.dat", Session(), {Sample(1, 1.0f), Sample(2, 2.0f)});
    ASSERT_TRUE(h.Refresh(path));
    WriteRaw("replaced.dat", Session(), {Sample(5, 9.0f)});
    ASSERT_TRUE(h.Refresh(path));
    EXPECT_EQ(h.GetTimes(), (std::vector<int32_t>{5}));
    // A removed file shows nothing.
    fs::remove(path);
    EXPECT_TRUE(h.Refresh(path));
    EXPECT_FALSE(h.HasSession());
    EXPECT_EQ(h.GetSampleCount(), 0u);
}

TEST_F(HistoryTest, ColumnsKeepSpikesAndDipsOfDenseSamples) {
    // 100 minutes of one-second samples at 50 samples a column: a one-sample
    // spike and a one-sample dip must both reach the picture.
    constexpr int kSamples = 6000, kWidth = 120;
    std::vector<Load_Data> samples;
    samples.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) samples.push_back(Sample(50000 + i, 20.0f, 1.0f, 30.0f));
    samples[3217].seg[2].load = 95.0f;
    samples[4411].seg[5].load = 0.0f;
    CLoadHistory h;
    ASSERT_TRUE(h.Refresh(WriteRaw("day.dat", Session(), samples)));
    ASSERT_EQ(h.GetSampleCount(), static_cast<uint32_t>(kSamples));

    const std::vector<HistoryColumn> spike = h.Decimate(0, kWidth);
    ASSERT_EQ(spike.size(), static_cast<size_t>(kWidth));
    int high = 0;
    for (const HistoryColumn& c : spike) {
        EXPECT_FLOAT_EQ(c.low, 20.0f);
        if (c.high == 95.0f) {
            ++high;
            EXPECT_EQ(c.x, h.ColumnOf(50000 + 3217, kWidth));
        }
    }
    EXPECT_EQ(high, 1);
    const std::vector<HistoryColumn> dip = h.Decimate(2, kWidth);
    int low = 0;
    for (const HistoryColumn& c : dip) low += c.low == 0.0f;
    EXPECT_EQ(low, 1);
    // The first and last samples sit on the plot's edges.
    EXPECT_EQ(spike.front().x, 0);
    EXPECT_EQ(spike.back().x, kWidth - 1);
    // Sparse samples each get a column of their own, in x order.
    const std::vector<HistoryColumn> wide = h.Decimate(0, 2 * kSamples);
    EXPECT_EQ(wide.size(), static_cast<size_t>(kSamples));
}

TEST_F(HistoryTest, NearestSampleToAColumn) {
    // Times 100..200 on 101 columns: column x is time 100 + x. The clock
    // went back once (sample 5).
    CLoadHistory h;
    ASSERT_TRUE(h.Refresh(WriteRaw("near.dat", Session(),
                                   {Sample(100, 1), Sample(110, 1), Sample(130, 1), Sample(200, 1), Sample(150, 1)})));
    const struct {
        int32_t x;
        uint32_t sample;
    } cases[] = {
        {0, 1},   {4, 1},    {6, 2},    {20, 2},   // 120: a tie goes to the earlier recorded
        {21, 3},  {45, 5},   {75, 4},   {100, 4},  // 175: a tie, 150 came after 200
        {-50, 1}, {500, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(h.NearestSample(c.x, 101), c.sample);
    }
    EXPECT_EQ(h.ColumnOf(150, 101), 50);

    CLoadHistory empty;
    EXPECT_EQ(empty.NearestSample(10, 100), 0u);
    CLoadHistory one;
    ASSERT_TRUE(one.Refresh(WriteRaw("one.dat", Session(), {Sample(7, 1)})));
    EXPECT_EQ(one.NearestSample(99, 100), 1u);
    EXPECT_EQ(one.ColumnOf(7, 100), 49);  // a single instant in the middle
}

TEST_F(HistoryTest, HostileValuesBecomePercentsAndBoundedNames) {
    Session_Data s = Session();
    s.metrics.lanLowUtil = kNaN;
    s.metrics.lanHighUtil = 1e9f;
    std::memset(s.seg[2].name, 'N', sizeof s.seg[2].name);  // no terminator
    std::strcpy(s.seg[5].name, "a\tb\x7f");
    s.seg[6].state = static_cast<State>(99);  // not a state: not shown
    s.seg[0].state = LB_OK;                    // index 0 is never a segment
    const float loads[] = {kNaN, -5.0f, 1e30f, kInf, -kInf, 100.5f, 42.25f};
    std::vector<Load_Data> samples;
    int32_t t = std::numeric_limits<int32_t>::min();
    for (float v : loads) {
        samples.push_back(Sample(t, v, v, v));
        t = t / 2 + 1000;
    }
    samples.back().time = std::numeric_limits<int32_t>::max();
    CLoadHistory h;
    ASSERT_TRUE(h.Refresh(WriteRaw("hostile.dat", s, samples)));

    ASSERT_EQ(h.GetSeries().size(), 3u);
    EXPECT_EQ(h.GetSeries()[0].name, std::string(32, 'N'));
    EXPECT_EQ(h.GetSeries()[2].name, "a?b?");
    EXPECT_EQ(h.GetLowUtil(), 0.0f);
    EXPECT_EQ(h.GetHighUtil(), 100.0f);
    EXPECT_EQ(h.GetSeries()[0].loads, (std::vector<float>{0, 0, 100, 100, 0, 100, 42.25f}));
    EXPECT_EQ(h.GetPercentTop(), 100);
    // The widest span of time still maps into the plot, both ways.
    EXPECT_EQ(h.GetFirstTime(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(h.GetLastTime(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(h.ColumnOf(h.GetLastTime(), 1000), 999);
    EXPECT_EQ(h.NearestSample(999, 1000), 7u);
    EXPECT_EQ(h.NearestSample(0, std::numeric_limits<int32_t>::max()), 1u);
    for (const HistoryColumn& c : h.Decimate(0, std::numeric_limits<int32_t>::max())) EXPECT_LT(c.x, CLoadHistory::kMaxWidth);
    EXPECT_LE(ChooseTimeTicks(h.GetFirstTime(), h.GetLastTime(), 1000, 90).size(), 1000u / 90 + 2);
}

TEST_F(HistoryTest, DamagedFilesGiveWholeSamplesOnly) {
    const std::vector<Load_Data> samples = {Sample(10, 1.0f), Sample(20, 2.0f)};
    constexpr size_t S = sizeof(Session_Data), L = sizeof(Load_Data);
    const struct {
        size_t cut;
        bool session;
        uint32_t samples;
    } cases[] = {
        {0, false, 0},     {1, false, 0},     {S - 1, false, 0}, {S, true, 0},       {S + 1, true, 0},
        {S + L - 1, true, 0}, {S + L, true, 1}, {S + L + 1, true, 1}, {S + 2 * L - 1, true, 1}, {S + 2 * L, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        CLoadHistory fresh;
        fresh.Refresh(WriteRaw("cut.dat", Session(), samples, c.cut));
        EXPECT_EQ(fresh.HasSession(), c.session);
        EXPECT_EQ(fresh.GetSampleCount(), c.samples);
    }
    // A file cut back under a chart that has read it: the chart follows.
    CLoadHistory h;
    const std::string path = WriteRaw("shrink.dat", Session(), samples);
    ASSERT_TRUE(h.Refresh(path));
    fs::resize_file(path, S + L + 7);
    ASSERT_TRUE(h.Refresh(path));
    EXPECT_EQ(h.GetTimes(), (std::vector<int32_t>{10}));
    fs::resize_file(path, 100);
    ASSERT_TRUE(h.Refresh(path));
    EXPECT_FALSE(h.HasSession());
    EXPECT_TRUE(h.GetSeries().empty());
}

TEST(HistoryAxes, TimeTicksFallOnRoundLocalTimes) {
    setenv("TZ", "UTC", 1);
    tzset();
    const int32_t noon = 944395200;  // 5 December 1999 12:00:00
    const struct {
        const char* name;
        int32_t first, last;
        std::vector<std::string> labels;
    } cases[] = {
        {"a minute", noon + 3, noon + 63, {"12:00:10", "12:00:20", "12:00:30", "12:00:40", "12:00:50", "12:01:00"}},
        {"six hours", noon - 1, noon + 6 * 3600, {"12:00", "13:00", "14:00", "15:00", "16:00", "17:00", "18:00"}},
        {"past midnight", noon + 9 * 3600, noon + 15 * 3600,
         {"21:00", "22:00", "23:00", "12/06", "01:00", "02:00", "03:00"}},
        {"a week", noon, noon + 7 * 86400, {"12/06", "12/07", "12/08", "12/09", "12/10", "12/11", "12/12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> labels;
        for (const TimeTick& t : ChooseTimeTicks(c.first, c.last, 600, 80)) {
            EXPECT_GE(t.time, c.first);
            EXPECT_LE(t.time, c.last);
            labels.push_back(t.label);
        }
        EXPECT_EQ(labels, c.labels);
    }
    EXPECT_TRUE(ChooseTimeTicks(10, 5, 600, 80).empty());
    EXPECT_TRUE(ChooseTimeTicks(5, 10, 0, 80).empty());
}

// A file of samples a minute apart with outages: the polling interval
// from the session record, or the usual spacing when that is longer.
TEST_F(HistoryTest, GapsAreLongerThanTwoIntervals) {
    struct Row {
        const char* name;
        uint8_t poll;                  // the session's polling interval, seconds
        std::vector<int32_t> offsets;  // sample times after the first, seconds
        int32_t interval;
        std::vector<uint32_t> after;  // samples (0-based) gaps follow
    } rows[] = {
        {"none", 60, {60, 120, 180, 300}, 60, {}},
        {"one outage", 60, {60, 120, 180, 1020, 1080}, 60, {3}},
        {"two", 60, {60, 121 + 60, 240, 300, 1200, 1260}, 60, {1, 4}},
        // Polled by hand every five minutes with a five-second interval
        // set: the usual spacing rules.
        {"by hand", 5, {300, 600, 900, 1500, 1800}, 300, {}},
        // Automatic polling slower than the samples' spacing: the setting.
        {"slow setting", 250, {60, 120, 620, 680}, 250, {}},
        {"one sample", 60, {}, 60, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Session_Data s = Session();
        s.settings.polling_interval = r.poll;
        std::vector<Load_Data> samples{Sample(944402587, 10.0f)};
        for (int32_t o : r.offsets) samples.push_back(Sample(944402587 + o, 10.0f));
        CLoadHistory history;
        history.Refresh(WriteRaw(std::string(r.name) + ".dat", s, samples));
        ASSERT_EQ(history.GetSampleCount(), samples.size());
        EXPECT_EQ(history.GetInterval(), r.interval);
        std::vector<uint32_t> after;
        for (const HistoryGap& g : history.GetGaps()) {
            after.push_back(g.after);
            EXPECT_EQ(g.from, history.GetTime(g.after));
            EXPECT_EQ(g.to, history.GetTime(g.after + 1));
        }
        EXPECT_EQ(after, r.after);
        // The column after each gap breaks the line; no other does.
        const std::vector<HistoryColumn> columns = history.Decimate(0, 400);
        size_t breaks = 0;
        for (const HistoryColumn& c : columns) breaks += c.breakBefore;
        EXPECT_EQ(breaks, r.after.size());
    }
}

TEST(HistoryAxes, GapTexts) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(GapText(944402587, 944402587 + 14 * 60 + 12), "No samples from 14:03:07 to 14:17:19 (14 min 12 s)");
    EXPECT_EQ(GapText(944402587, 944402587 + 40), "No samples from 14:03:07 to 14:03:47 (40 s)");
    EXPECT_EQ(GapText(944402587, 944402587 + 86400 + 3720),
              "No samples from 12/05 14:03:07 to 12/06 15:05:07 (25 h 2 min)");
}

TEST(HistoryAxes, PercentTicksStepEvenlyToTheTop) {
    for (int top = 10; top <= 100; top += 10) {
        SCOPED_TRACE(top);
        const std::vector<int> ticks = ChoosePercentTicks(top);
        ASSERT_GE(ticks.size(), 3u);
        EXPECT_LE(ticks.size(), 8u);
        EXPECT_EQ(ticks.front(), 0);
        EXPECT_EQ(ticks.back(), top);
        for (size_t i = 2; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], ticks[1] - ticks[0]);
    }
}

}  // namespace
