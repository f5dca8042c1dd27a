// The bar chart drawn into an image and judged pixel by pixel. The standing
// chart used by most tests: rectangle (10, 10, 54, 114), so the inner area
// is x 12..51, y 12..111, bars are 100 pixels long and the two cells have
// their outline columns at x 11, 32 and 52; a value v puts the bar's top
// outline on row 112 - v.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <vector>

#include "gui/Histogram.h"

namespace {

const QRgb kOutside = qRgb(0, 0, 128);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kRed = qRgb(255, 0, 0);

const uint32_t kMaxima[] = {45, 67, 100};
const QColor kColours[] = {QColor(kGreen), QColor(kYellow), QColor(kRed)};

const VxRect kStanding{10, 10, 54, 114};

CHistogram Standing(int divisions, std::vector<uint32_t> values, const int* hatches = nullptr) {
    CHistogram h(100, divisions, 2, hatches, 3, kMaxima, kColours, true, true);
    h.SetRect(kStanding);
    h.SetValues(2, values.data());
    return h;
}

QImage Render(const CHistogram& h, int width = 130, int height = 130) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kOutside);
    QPainter painter(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    painter.setFont(font);
    h.Draw(painter);
    painter.end();
    return image;
}

// Pixels of `image` in [x0, x1] x [y0, y1] that are not `colour`.
int CountOther(const QImage& image, int x0, int y0, int x1, int y1, QRgb colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += image.pixel(x, y) != colour;
    return n;
}

}  // namespace

TEST(Histogram, StandingScaleHasLabelledLinesTenPixelsApart) {
    const QImage image = Render(Standing(10, {0, 0}));
    for (int k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        const int y = 112 - 10 * k;
        EXPECT_EQ(image.pixel(45, y), kBlack);
        EXPECT_EQ(image.pixel(45, y + 5), kWhite);
        // The line runs across the whole inner area and stops at the
        // rectangle's edges.
        EXPECT_EQ(CountOther(image, 12, y, 51, y, kBlack), 0);
        EXPECT_EQ(image.pixel(9, y), kOutside);
        EXPECT_EQ(image.pixel(54, y), kOutside);
    }
    // Nine lines only: none at the far end of the bars.
    EXPECT_EQ(image.pixel(45, 12), kWhite);
    // "10" stands on the first line from x = 15 on; left and right of it
    // the rows up to the second line stay blank.
    EXPECT_GT(CountOther(image, 15, 93, 35, 101, kWhite), 0);
    EXPECT_EQ(CountOther(image, 12, 93, 14, 101, kWhite), 0);
    EXPECT_EQ(CountOther(image, 40, 93, 51, 101, kWhite), 0);
}

TEST(Histogram, LabelsAreClippedToTheRect) {
    // Twenty pixels in ten divisions: the labels of the top lines reach
    // above the rectangle and must not paint there.
    CHistogram h(100, 10, 2, nullptr, 3, kMaxima, kColours, true, true);
    h.SetRect({10, 30, 54, 54});
    const QImage image = Render(h);
    EXPECT_EQ(CountOther(image, 0, 0, 129, 29, kOutside), 0);
    EXPECT_GT(CountOther(image, 12, 32, 51, 51, kWhite), 0);
}

TEST(Histogram, LyingScaleHasLinesWithoutLabels) {
    CHistogram h(100, 10, 1, nullptr, 3, kMaxima, kColours, true, false);
    h.SetRect({10, 10, 114, 30});
    const QImage image = Render(h);
    int lineColumns = 0;
    for (int x = 13; x <= 110; ++x) {
        const bool line = (x - 12) % 10 == 0;
        SCOPED_TRACE(x);
        // Lines run the whole height, everything between them is blank.
        EXPECT_EQ(CountOther(image, x, 12, x, 27, line ? kBlack : kWhite), 0);
        EXPECT_EQ(image.pixel(x, 9), kOutside);
        EXPECT_EQ(image.pixel(x, 30), kOutside);
        lineColumns += line;
    }
    EXPECT_EQ(lineColumns, 9);
}

TEST(Histogram, OneDivisionDrawsNoScale) {
    const QImage standing = Render(Standing(1, {0, 0}));
    EXPECT_EQ(CountOther(standing, 12, 12, 51, 110, kWhite), 0);

    CHistogram lying(100, 1, 1, nullptr, 3, kMaxima, kColours, true, false);
    lying.SetRect({10, 10, 114, 30});
    EXPECT_EQ(CountOther(Render(lying), 13, 12, 111, 27, kWhite), 0);
}

// A zero load is a bar too: one black row on the inner area's last row,
// above the frame's line, and one black column in a lying chart.
TEST(Histogram, ZeroLoadStillShowsAOnePixelBar) {
    const QImage standing = Render(Standing(1, {0, 0}));
    EXPECT_EQ(CountOther(standing, 12, 111, 51, 111, kBlack), 0);
    EXPECT_EQ(standing.pixel(20, 112), qRgb(223, 223, 223));  // the frame below it

    CHistogram lying(100, 1, 1, nullptr, 3, kMaxima, kColours, true, false);
    lying.SetRect({10, 10, 114, 30});
    const uint32_t zero = 0;
    lying.SetValues(1, &zero);
    EXPECT_EQ(CountOther(Render(lying), 12, 12, 12, 27, kBlack), 0);
}

TEST(Histogram, BarsHaveBlackOutlinesAndTheirRangeColour) {
    // 150 is above the range and above every range maximum: a full bar in
    // the last range's colour. 50 is in the second range.
    const CHistogram h = Standing(1, {150, 50});
    const QImage image = Render(h);
    EXPECT_EQ(image.pixel(20, 12), kBlack);  // top outline on the inner area's first row
    EXPECT_EQ(image.pixel(20, 13), kRed);
    EXPECT_EQ(image.pixel(20, 110), kRed);
    EXPECT_EQ(image.pixel(11, 60), kBlack);  // left outline
    EXPECT_EQ(image.pixel(12, 60), kRed);
    EXPECT_EQ(image.pixel(32, 60), kBlack);  // the outline shared by both cells
    EXPECT_EQ(image.pixel(31, 60), kRed);
    EXPECT_EQ(image.pixel(33, 70), kYellow);

    EXPECT_EQ(image.pixel(42, 61), kWhite);
    EXPECT_EQ(image.pixel(42, 62), kBlack);
    EXPECT_EQ(image.pixel(42, 63), kYellow);
    EXPECT_EQ(image.pixel(51, 63), kYellow);

    EXPECT_EQ(h.GetValue(0), 150u);
    EXPECT_EQ(h.GetMax(0), 150u);
}

TEST(Histogram, ResetMaxAfterADropRemovesThePeak) {
    CHistogram h = Standing(1, {80, 80});
    const uint32_t lower[] = {30, 80};
    h.SetValues(2, lower);
    EXPECT_EQ(h.GetMax(0), 80u);

    const QImage before = Render(h);
    EXPECT_EQ(before.pixel(20, 32), qRgb(127, 127, 127));  // the peak's outline
    EXPECT_EQ(before.pixel(20, 50), qRgb(192, 192, 192));
    EXPECT_EQ(before.pixel(20, 82), kBlack);  // the bar covers the peak below its top
    EXPECT_EQ(before.pixel(20, 90), kGreen);
    // Cell 1 did not drop: no grey above its bar.
    EXPECT_EQ(before.pixel(42, 32), kBlack);
    EXPECT_EQ(before.pixel(42, 31), kWhite);

    h.ResetMax();
    EXPECT_EQ(h.GetMax(0), 30u);
    const QImage after = Render(h);
    EXPECT_EQ(CountOther(after, 12, 12, 31, 81, kWhite), 0);
    EXPECT_EQ(after.pixel(20, 82), kBlack);
    EXPECT_EQ(after.pixel(20, 90), kGreen);
}

TEST(Histogram, MarkedCellShowsTheCheckedPatternInItsRangeColour) {
    const int hatches[] = {1, 0};
    const QImage image = Render(Standing(1, {50, 50}, hatches));
    // Rows alternate 0x33 and 0xCC, most significant bit on the left,
    // aligned with the image's origin: on an even row pixels 0 and 1 of
    // every eight are black, 2 and 3 coloured; an odd row is the opposite.
    const uint8_t rows[8] = {0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC};
    for (int y = 64; y < 72; ++y)
        for (int x = 16; x < 24; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << ", y " << y);
            const bool set = (rows[y % 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(image.pixel(x, y), set ? kYellow : kBlack);
        }
    EXPECT_EQ(image.pixel(16, 64), kBlack);
    EXPECT_EQ(image.pixel(18, 64), kYellow);
    EXPECT_EQ(image.pixel(16, 65), kYellow);
    // The unmarked neighbour keeps its plain fill.
    EXPECT_EQ(CountOther(image, 33, 63, 51, 111, kYellow), 0);
}

TEST(Histogram, SunkenEdgeFramesTheRect) {
    const QImage image = Render(Standing(1, {0, 0}));
    struct Case {
        const char* name;
        int x, y;
        QRgb colour;
    };
    const Case cases[] = {
        {"outer left", 10, 60, qRgb(128, 128, 128)},  {"outer top", 30, 10, qRgb(128, 128, 128)},
        {"outer right", 53, 60, kWhite},              {"outer bottom", 30, 113, kWhite},
        {"inner left", 11, 60, kBlack},               {"inner top", 30, 11, kBlack},
        {"inner right", 52, 60, qRgb(223, 223, 223)}, {"inner bottom", 30, 112, qRgb(223, 223, 223)},
        {"outside left", 9, 60, kOutside},            {"outside right", 54, 60, kOutside},
        {"outside top", 30, 9, kOutside},             {"outside bottom", 30, 114, kOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image.pixel(c.x, c.y), c.colour);
    }
}

TEST(Histogram, NoRoomInsideTheFrameDrawsNothing) {
    const VxRect rects[] = {{10, 10, 14, 60}, {10, 10, 60, 14}, {10, 10, 10, 60}, {20, 20, 10, 10}, {10, 10, 13, 13}};
    for (const VxRect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.left << " " << r.top << " " << r.right << " " << r.bottom);
        for (bool horizontal : {true, false}) {
            CHistogram h(100, 10, 2, nullptr, 3, kMaxima, kColours, true, horizontal);
            h.SetRect(r);
            const uint32_t values[] = {100, 4000000000u};
            h.SetValues(2, values);
            EXPECT_EQ(CountOther(Render(h), 0, 0, 129, 129, kOutside), 0);
            EXPECT_GE(h.GetRect().Width(), 0);
            EXPECT_GE(h.GetRect().Height(), 0);
        }
    }
}

TEST(Histogram, CallersPainterStateSurvives) {
    CHistogram h = Standing(10, {50, 20});
    const int hatches[] = {1, 1};
    CHistogram marked(100, 10, 2, hatches, 3, kMaxima, kColours, true, true);
    marked.SetRect(kStanding);
    QImage image(130, 130, QImage::Format_RGB32);
    QPainter painter(&image);
    const QPen pen(QColor(1, 2, 3), 3, Qt::DashLine);
    const QBrush brush(QColor(4, 5, 6), Qt::Dense4Pattern);
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.setBrushOrigin(3, 5);
    painter.setBackgroundMode(Qt::TransparentMode);
    h.Draw(painter);
    marked.Draw(painter);
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush(), brush);
    EXPECT_EQ(painter.brushOrigin(), QPoint(3, 5));
    EXPECT_EQ(painter.backgroundMode(), Qt::TransparentMode);
    EXPECT_FALSE(painter.hasClipping());
}

TEST(Histogram, BrokenLimitsAreCaughtInDebugAndHarmlessOtherwise) {
    // No cells, a range of 0 and a cell index past the end are errors of
    // the caller: asserted in a debug build, drawn and answered safely in
    // a release build.
    const auto noCells = [] {
        CHistogram none(100, 10, 0, nullptr, 3, kMaxima, kColours, true, true);
        none.SetRect(kStanding);
        (void)Render(none);
    };
    const auto rangeZero = [] {
        CHistogram zero(0, 10, 2, nullptr, 3, kMaxima, kColours, true, true);
        zero.SetRect(kStanding);
        const uint32_t values[] = {0, 7};
        zero.SetValues(2, values);
        (void)Render(zero);
    };
    EXPECT_DEBUG_DEATH(noCells(), "");
    EXPECT_DEBUG_DEATH(rangeZero(), "");
    const CHistogram h = Standing(1, {5, 6});
    EXPECT_DEBUG_DEATH(EXPECT_EQ(h.GetValue(2), 0u), "");
    EXPECT_DEBUG_DEATH(EXPECT_EQ(h.GetMax(-1), 0u), "");
    EXPECT_DEBUG_DEATH(EXPECT_TRUE(h.GetRect(2).IsEmpty()), "");
}

// Scale labels at the hub window's sizes: a one-port slot (a 14-pixel
// block) cut "90" ... "20" to "9" ... "2", and at scale 2 the tall red bars
// of a wide slot covered "10" and "20". A label is now drawn whole over the
// bars, or not at all.
TEST(Histogram, ScaleLabelsAreWholeAndOverTheBars) {
    struct Case {
        const char* name;
        int cells;
        int width;  // of the histogram's rectangle
        uint32_t range;
        int divisions;
        bool labels;  // drawn
    } cases[] = {
        {"one port, scale 10", 1, 14, 100, 10, false},
        {"two ports, scale 2", 2, 44, 20, 2, true},
        {"eight ports, scale 2", 8, 124, 20, 2, true},
    };
    // A histogram with every bar full and red.
    auto render = [](const Case& c, int divisions) {
        CHistogram h(c.range, divisions, c.cells, nullptr, 3, kMaxima, kColours, true, true);
        h.SetRect(VxRect{10, 10, 10 + c.width, 114});
        std::vector<uint32_t> full(static_cast<size_t>(c.cells), 100);
        h.SetValues(c.cells, full.data());
        return Render(h, 150, 130);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same chart without a scale (one division) differs only by
        // label glyphs: the bars cover the lines.
        const QImage scaled = render(c, c.divisions), plain = render(c, 1);
        int glyphs = 0;
        for (int y = 0; y < scaled.height(); ++y)
            for (int x = 0; x < scaled.width(); ++x) glyphs += scaled.pixel(x, y) != plain.pixel(x, y);
        if (c.labels) {
            EXPECT_GT(glyphs, 20);
        } else {
            EXPECT_EQ(glyphs, 0);
        }
    }
}
