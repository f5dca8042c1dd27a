// Log windows: live entries from writer threads, expansion from the file,
// files opened from disk, the logging level and printing.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <fstream>
#include <thread>

#include "gui/LogView.h"
#include "gui/QtEventLoop.h"
#include "gui_fixture.h"
#include "log/Log.h"

namespace {

QStringList Texts(QTreeWidgetItem* item) {
    QStringList list;
    for (int i = 0; i < item->childCount(); ++i) list << item->child(i)->text(0);
    return list;
}

}  // namespace

class LogViewTest : public GuiDirFixture {
protected:
    void SetUp() override {
        GuiDirFixture::SetUp();
        log = std::make_unique<CLog>("Test log", "Test");
        ASSERT_TRUE(log->OpenLogDocument());
        view = std::make_unique<CLogView>(log.get());
    }
    void TearDown() override {
        view.reset();
        log->CloseLogDocument();
        log->AllowClose();
        log.reset();
        GuiDirFixture::TearDown();
    }
    void Entry(int level, const char* text) {
        log->ResumeLogLevel(level);
        log->Logf(0, "%s", text);
    }
    void Settle() { QApplication::processEvents(); }
    // The log's start line, written before the view was made, is its first
    // item.
    static constexpr int kStart = 1;

    CQtEventLoop loop;
    std::unique_ptr<CLog> log;
    std::unique_ptr<CLogView> view;
};

TEST_F(LogViewTest, NestedLinesExpandIntoTheirLevelsWithGapsFilled) {
    Entry(0, "one");
    Entry(0, "two");
    Entry(1, "a");
    Entry(2, "a1");
    Entry(2, "a2");
    Entry(1, "b");
    Entry(3, "b deep");
    Entry(0, "three");
    Settle();
    ASSERT_EQ(view->topLevelItemCount(), kStart + 3);
    EXPECT_NE(view->topLevelItem(0)->text(0).indexOf(" started"), -1);
    QTreeWidgetItem* two = view->topLevelItem(kStart + 1);
    EXPECT_EQ(two->text(0), "two");
    EXPECT_EQ(view->topLevelItem(kStart)->childCount(), 0);  // nothing nested: not expandable
    ASSERT_EQ(two->childCount(), 1);                    // the placeholder
    view->expandItem(two);
    EXPECT_EQ(Texts(two), QStringList({"a", "b"}));
    EXPECT_EQ(Texts(two->child(0)), QStringList({"a1", "a2"}));
    EXPECT_EQ(Texts(two->child(1)), QStringList({"(No text)"}));
    EXPECT_EQ(Texts(two->child(1)->child(0)), QStringList({"b deep"}));
    // Printed: what is shown, two blanks per level below the top.
    view->expandItem(two->child(0));
    std::vector<std::string> printed{"one", "two", "  a", "    a1", "    a2", "  b", "three"};
    printed.insert(printed.begin(), view->topLevelItem(0)->text(0).toStdString());
    EXPECT_EQ(view->PrintLines(), printed);
    view->collapseItem(two);
    EXPECT_EQ(Texts(two), QStringList({""}));
}

TEST_F(LogViewTest, ExpandingAgainReadsLinesWrittenMeanwhile) {
    Entry(0, "last");
    Entry(1, "first child");
    Settle();
    QTreeWidgetItem* last = view->topLevelItem(kStart);
    view->expandItem(last);
    EXPECT_EQ(Texts(last), QStringList({"first child"}));
    view->collapseItem(last);
    Entry(1, "second child");
    view->expandItem(last);
    EXPECT_EQ(Texts(last), QStringList({"first child", "second child"}));
}

TEST_F(LogViewTest, EntriesFromWritersArriveInOrderAndRolloverClears) {
    constexpr int kThreads = 3, kEach = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) log->Logf(0, "w%d %03d", t, i);
        });
    for (auto& w : writers) w.join();
    Settle();
    ASSERT_EQ(view->topLevelItemCount(), kStart + kThreads * kEach);
    std::vector<int> next(kThreads, 0);
    for (int i = kStart; i < view->topLevelItemCount(); ++i) {
        const QString text = view->topLevelItem(i)->text(0);
        const int t = text.mid(1, 1).toInt();
        EXPECT_EQ(text.mid(3).toInt(), next[t]++) << text.toStdString();
    }
    log->SplitLog();
    Settle();
    // Only what the new file holds: its start line and the continuation.
    EXPECT_LT(view->topLevelItemCount(), 5);
}

TEST_F(LogViewTest, LoggingLevelRefusesOutOfRangeAndKeepsTheOldLevel) {
    log->SetDiscardLevel(7);
    for (const char* bad : {"21", "-1", "x"}) {
        SCOPED_TRACE(bad);
        boxes->Clear();
        bool refusedOpen = false;
        WhenModal<CLogLevelDlg>([&](CLogLevelDlg* dlg) {
            dlg->Edit()->setText(bad);
            dlg->accept();
            refusedOpen = dlg->isVisible();
            dlg->reject();
        });
        view->OnFileLogLevel();
        EXPECT_TRUE(refusedOpen);
        EXPECT_EQ(boxes->Count(), 1u);
        EXPECT_EQ(log->GetDiscardLevel(), 7);
    }
    WhenModal<CLogLevelDlg>([](CLogLevelDlg* dlg) {
        dlg->Edit()->setText("0");
        dlg->accept();
    });
    view->OnFileLogLevel();
    EXPECT_EQ(log->GetDiscardLevel(), 0);
    Entry(0, "not recorded");
    Settle();
    EXPECT_EQ(view->topLevelItemCount(), kStart);
}

TEST_F(LogViewTest, PrintsFortyNineLinesOnOnePageAndFiftyOnTwo) {
    for (int lines : {49, 50}) {
        SCOPED_TRACE(lines);
        view->clear();
        for (int i = 0; i < lines - 1; ++i) new QTreeWidgetItem(view.get(), QStringList(QString("line %1").arg(i)));
        auto* top = new QTreeWidgetItem(view.get(), QStringList("parent"));
        new QTreeWidgetItem(top, QStringList("hidden child"));  // collapsed: not printed
        ASSERT_EQ(view->PrintLines().size(), static_cast<size_t>(lines));
        const QString pdf = QString::fromStdString(dir) + QString("/print%1.pdf").arg(lines);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        view->Print(&printer);
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString body = QString::fromLatin1(f.readAll());
        EXPECT_EQ(body.count(QRegularExpression("/Type\\s*/Page[^s]")), lines == 49 ? 1 : 2);
    }
}

namespace {

// Rows of an image that hold ink, as [first, last] bands of adjacent rows.
std::vector<std::pair<int, int>> InkBands(const QImage& image) {
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 128;
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.push_back({y, y});
    }
    return bands;
}

int FirstInkColumn(const QImage& image) {
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) return x;
    return -1;
}

}  // namespace

// The printed text is 10 points high on the paper whatever the printer's
// resolution: the page is drawn at a screen's resolution and at a
// printer's, and the glyphs measured in each.
TEST(LogPrintTest, TextIsTenPointsAtEveryResolution) {
    const std::vector<std::string> lines{"Hg Hg Hg", "Hg Hg Hg", "Hg Hg Hg"};
    for (int dpi : {96, 300}) {
        SCOPED_TRACE(dpi);
        QImage page(4 * dpi, 2 * dpi, QImage::Format_RGB32);
        page.fill(Qt::white);
        page.setDotsPerMeterX(qRound(dpi / 0.0254));
        page.setDotsPerMeterY(qRound(dpi / 0.0254));
        {
            QPainter p(&page);
            PaintLogPages(p, lines, [] { return false; });
        }
        const double em = dpi * 10.0 / 72.0;  // 10 points in pixels
        const auto bands = InkBands(page);
        ASSERT_EQ(bands.size(), lines.size());
        // "Hg" reaches from the capital's top to the descender's foot.
        const int height = bands[0].second - bands[0].first + 1;
        EXPECT_GT(height, 0.6 * em);
        EXPECT_LT(height, 1.2 * em);
        // One line after the other, a font height apart.
        const int pitch = bands[1].first - bands[0].first;
        EXPECT_GT(pitch, 0.9 * em);
        EXPECT_LT(pitch, 1.5 * em);
        // Half an inch from the left, the first line's top an inch down.
        EXPECT_NEAR(FirstInkColumn(page), dpi / 2.0, 0.1 * dpi);
        EXPECT_GE(bands[0].first, dpi);
        EXPECT_LT(bands[0].first, dpi + em);
    }
}

// A printer's origin is the corner of its printable area: lines were
// printed 45.75 points from the sheet's left and 81.7 from its top, the
// printer's 9.75 and 9.7 point margins added to the half inch and inch.
// The sheet is drawn as an image whose painter starts at those margins,
// as the printer's does.
TEST(LogPrintTest, MarginsCountFromTheSheetsEdgeNotThePrintableArea) {
    const std::vector<std::string> lines{"Hg Hg Hg", "Hg Hg Hg"};
    const int dpi = 288;  // four pixels a point
    const struct {
        QPointF margins;  // points
    } cases[] = {{{0, 0}}, {{9.75, 9.7}}, {{18, 24}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.margins.x());
        QImage sheet(4 * dpi, 2 * dpi, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        sheet.setDotsPerMeterX(qRound(dpi / 0.0254));
        sheet.setDotsPerMeterY(qRound(dpi / 0.0254));
        {
            QPainter p(&sheet);
            p.translate(c.margins * dpi / 72.0);
            PaintLogPages(p, lines, [] { return false; }, c.margins);
        }
        const double em = dpi * 10.0 / 72.0;
        // Glyphs sit a little right of their pen position.
        EXPECT_NEAR(FirstInkColumn(sheet), 36.0 * 4, 0.03 * dpi);
        const auto bands = InkBands(sheet);
        ASSERT_EQ(bands.size(), lines.size());
        EXPECT_GE(bands[0].first, 72 * 4);
        EXPECT_LT(bands[0].first, 72 * 4 + em);
    }
}

TEST_F(GuiDirFixture, LogFileFromDiskStartingDeepGetsANoTextItem) {
    {
        std::ofstream f("disk.log");
        f << "2 deep first\n0 top\n1 child\n3 grandchild\n";
    }
    CLogView view(std::string("disk.log"));
    ASSERT_TRUE(view.Load());
    ASSERT_EQ(view.topLevelItemCount(), 2);
    EXPECT_EQ(view.topLevelItem(0)->text(0), "(No text)");
    QTreeWidgetItem* top = view.topLevelItem(1);
    view.expandItem(top);
    EXPECT_EQ(Texts(top), QStringList({"child"}));
    EXPECT_EQ(Texts(top->child(0)), QStringList({"(No text)"}));
    EXPECT_FALSE(view.IsActive());
}
