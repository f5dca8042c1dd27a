// The load history chart over a live simulated session whose clock the test
// moves a minute per sample, seen through a small fake hub view.
#include <algorithm>
#include <filesystem>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/HubLoadView.h"
#include "gui/HubViewHost.h"
#include "gui/MainFrame.h"
#include "gui/history/LoadHistoryView.h"
#include "gui_fixture.h"
#include "session/HubDoc.h"
#include "session/LoadHistoryAxes.h"

namespace {

class FakeHost : public IHubViewHost {
public:
    explicit FakeHost(CHubDoc* doc) : itsDoc(doc) {}
    CHubDoc* GetDocument() const override { return itsDoc; }
    void OnNewLoadSelected() override { selections.push_back(itsDoc->WhichLoadSelected()); }
    void OnViewFirst() override {}
    void OnViewNext() override {}
    void OnModelessGoodbye(QWidget*) override {}
    std::vector<uint32_t> selections;

private:
    CHubDoc* itsDoc;
};

class HistoryViewTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(app->InitInstance({}));
        AddSimAgent(*app, "demo", "1.1.1.1");
        HubDocContext ctx;
        ctx.agents = app->AgentListDoc();
        ctx.masterLog = &app->MasterLog();
        ctx.clock = [this] { return now; };
        doc = std::make_unique<CHubDoc>(ctx);
        ASSERT_TRUE(doc->OnNewDocument("demo"));
        ASSERT_TRUE(SpinUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
        host = std::make_unique<FakeHost>(doc.get());
    }
    void TearDown() override {
        delete frame;  // before the document it reads
        if (doc) {
            EXPECT_TRUE(SpinUntil([&] { return doc->CanDestroy(); }));
        }
        doc.reset();
        AppFixture::TearDown();
    }

    // One more sample, a minute after the previous one.
    void Poll() {
        now += 60;
        const uint32_t before = doc->GetLoadCount();
        doc->GetLoadData();
        ASSERT_TRUE(SpinUntil([&] { return doc->GetLoadCount() == before + 1 && doc->GetDocState() == Idle; }));
    }

    CLoadHistoryView* OpenChart() {
        frame = CLoadHistoryView::CreateWindow(host.get(), app->MainFrame());
        return qobject_cast<CLoadHistoryView*>(frame->widget());
    }

    void Click(QWidget* w, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }

    std::time_t now = 944402587;
    std::unique_ptr<CHubDoc> doc;
    std::unique_ptr<FakeHost> host;
    CChildFrame* frame = nullptr;
};

TEST_F(HistoryViewTest, AHiddenWindowTitledForTheDocumentThatHidesOnClose) {
    CLoadHistoryView* view = OpenChart();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Load History - demo");
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(frame->Kind(), WindowKind::Main);
    frame->show();
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isHidden());
}

TEST_F(HistoryViewTest, SeriesFromTheDataFileMatchTheDocumentsSamples) {
    for (int i = 0; i < 4; ++i) Poll();
    const CLoadHistory& history = OpenChart()->History();
    ASSERT_EQ(history.GetSampleCount(), doc->GetLoadCount());

    const Session_Data& session = doc->GetSessionDataRecord();
    std::vector<int> shown;
    for (int seg = 1; seg <= MAX_SEGS; ++seg)
        if (session.seg[seg].state == LB_OK || session.seg[seg].state == EXCLUDED) shown.push_back(seg);
    ASSERT_EQ(history.GetSeries().size(), shown.size());
    ASSERT_GE(shown.size(), 2u);
    for (uint32_t n = 1; n <= doc->GetLoadCount(); ++n) {
        SCOPED_TRACE(n);
        doc->SelectLoad(n);
        EXPECT_EQ(history.GetTime(n - 1), *doc->GetLoadTime());
        for (size_t i = 0; i < shown.size(); ++i) {
            const LoadSeries& s = history.GetSeries()[i];
            EXPECT_EQ(s.segment, shown[i]);
            EXPECT_EQ(s.name, doc->GetSegmentName(s.segment));
            EXPECT_EQ(s.excluded, doc->GetSegmentState(s.segment) == EXCLUDED);
            EXPECT_FLOAT_EQ(s.loads[n - 1], ClampPercent(doc->GetSegmentLoad(s.segment)));
        }
    }
    EXPECT_FLOAT_EQ(history.GetHighUtil(), session.metrics.lanHighUtil);
    EXPECT_FLOAT_EQ(history.GetLowUtil(), session.metrics.lanLowUtil);
}

TEST_F(HistoryViewTest, NewSamplesAppearAfterOnSamplesChanged) {
    Poll();
    CLoadHistoryView* view = OpenChart();
    ASSERT_EQ(view->History().GetSampleCount(), 2u);
    Poll();
    Poll();
    // Read only when told.
    EXPECT_EQ(view->History().GetSampleCount(), 2u);
    view->OnSamplesChanged();
    EXPECT_EQ(view->History().GetSampleCount(), 4u);
    EXPECT_EQ(view->History().GetLastTime(), static_cast<int32_t>(now));

    // Past midnight the document begins a new file with the newest ten
    // samples: the chart starts over on it rather than appending.
    for (int i = 0; i < 8; ++i) Poll();
    const std::string oldPath = doc->GetDataFilePath();
    now += 86400;
    doc->GetLoadData();
    ASSERT_TRUE(SpinUntil([&] { return doc->GetDataFilePath() != oldPath && doc->GetDocState() == Idle; }));
    ASSERT_EQ(doc->GetLoadCount(), CHubDoc::kMaxCurrentLoads);
    view->OnSamplesChanged();
    EXPECT_EQ(view->History().GetPath(), doc->GetDataFilePath());
    EXPECT_EQ(view->History().GetSampleCount(), CHubDoc::kMaxCurrentLoads);
    EXPECT_EQ(view->History().GetLastTime(), static_cast<int32_t>(now));
}

// A 14-minute outage in a session polled every minute was drawn as a
// straight line from the last sample before it to the first after it, so
// that the chart read one steady load all along. Every line now breaks
// there, and the stretch is shaded with its times in the tooltip.
TEST_F(HistoryViewTest, LinesBreakAcrossAnOutageWhichIsShadedWithItsTimes) {
    for (int i = 0; i < 5; ++i) Poll();
    const int32_t lastBefore = static_cast<int32_t>(now);
    now += 14 * 60 - 60;  // Poll adds the last minute
    Poll();
    const int32_t firstAfter = static_cast<int32_t>(now);
    for (int i = 0; i < 4; ++i) Poll();
    CLoadHistoryView* view = OpenChart();
    frame->resize(660, 400);
    frame->show();
    ASSERT_TRUE(SpinUntil([&] { return view->isVisible(); }));
    const CLoadHistory& history = view->History();
    ASSERT_EQ(history.GetSampleCount(), 11u);
    EXPECT_EQ(history.GetInterval(), 60);
    ASSERT_EQ(history.GetGaps().size(), 1u);
    EXPECT_EQ(history.GetGaps()[0].after, 5u);
    EXPECT_EQ(history.GetGaps()[0].from, lastBefore);
    EXPECT_EQ(history.GetGaps()[0].to, firstAfter);

    const std::vector<QRect> areas = view->GapAreas();
    ASSERT_EQ(areas.size(), 1u);
    const QRect gap = areas[0];
    ASSERT_GT(gap.width(), 10);
    ASSERT_FALSE(history.GetSeries().empty());
    for (size_t series = 0; series < history.GetSeries().size(); ++series) {
        SCOPED_TRACE(series);
        const std::vector<QPolygon> lines = view->SeriesLines(series);
        // One line before the outage, one after; no segment crosses it.
        ASSERT_EQ(lines.size(), 2u);
        for (const QPolygon& line : lines)
            for (int k = 1; k < line.size(); ++k) {
                const int lo = std::min(line[k - 1].x(), line[k].x()), hi = std::max(line[k - 1].x(), line[k].x());
                EXPECT_FALSE(lo < gap.right() && hi > gap.left()) << lo << ".." << hi;
            }
        EXPECT_EQ(lines[0].back().x(), view->SamplePoint(6, series).x());
        EXPECT_EQ(lines[1].front().x(), view->SamplePoint(7, series).x());
    }
    // Shaded: the middle of the gap is no longer the plot's white.
    const QImage image = view->grab().toImage();
    EXPECT_NE(image.pixelColor(gap.center()), QColor(Qt::white));
    EXPECT_EQ(view->TipAt(gap.center()), GapText(lastBefore, firstAfter));
    EXPECT_NE(view->TipAt(gap.center()).find(" (14 min 0 s)"), std::string::npos) << view->TipAt(gap.center());
    EXPECT_EQ(view->TipAt(view->SamplePoint(2, 0)), "");
}

// Samples every minute, gaps of exactly two intervals and of one more
// second: only the latter is an outage.
TEST_F(HistoryViewTest, AGapIsLongerThanTwoIntervals) {
    for (int i = 0; i < 5; ++i) Poll();
    now += 60;  // two minutes: late, not missing
    Poll();
    Poll();
    now += 61;
    Poll();
    Poll();
    CLoadHistoryView* view = OpenChart();
    ASSERT_EQ(view->History().GetGaps().size(), 1u);
    EXPECT_EQ(view->History().GetGaps()[0].after, 7u);
}

TEST_F(HistoryViewTest, AClickSelectsTheNearestSampleAndTellsTheHubView) {
    for (int i = 0; i < 4; ++i) Poll();
    CLoadHistoryView* view = OpenChart();
    frame->show();
    frame->resize(700, 420);
    QApplication::processEvents();
    ASSERT_EQ(doc->WhichLoadSelected(), 5u);

    // On the second sample, and a few pixels beside the fourth.
    Click(view, view->SamplePoint(2, 0));
    EXPECT_EQ(doc->WhichLoadSelected(), 2u);
    Click(view, view->SamplePoint(4, 0) + QPoint(3, 0));
    EXPECT_EQ(doc->WhichLoadSelected(), 4u);
    EXPECT_EQ(host->selections, (std::vector<uint32_t>{2, 4}));
    // Far outside the plot (the axis labels): nothing.
    Click(view, QPoint(2, 2));
    EXPECT_EQ(host->selections.size(), 2u);

    // The picture: each sample's point is drawn on the white plot, and the
    // selected one carries its mark.
    const QImage image = view->RenderImage(view->size());
    for (uint32_t n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const QPoint p = view->SamplePoint(n, 0);
        EXPECT_NE(image.pixelColor(p), QColor(Qt::white));
    }
    // The selected sample's column carries a dotted black line; another
    // sample's column none (the time labels below are left out).
    const auto blackIn = [&](int x) {
        int count = 0;
        for (int y = 0; y < image.height() - 40; ++y) count += image.pixelColor(x, y) == QColor(Qt::black);
        return count;
    };
    EXPECT_GT(blackIn(view->SamplePoint(4, 0).x()), image.height() / 4);
    EXPECT_LT(blackIn(view->SamplePoint(2, 0).x()), 10);
    // A screenshot of any size, even one too small for a plot.
    EXPECT_EQ(view->RenderImage(QSize(1200, 700)).size(), QSize(1200, 700));
    EXPECT_FALSE(view->RenderImage(QSize(3, 3)).isNull());
}

TEST_F(HistoryViewTest, APlayedBackFileChartsAndSelectsFromTheFile) {
    for (int i = 0; i < 3; ++i) Poll();
    CHubDoc played(HubDocContext{});
    ASSERT_TRUE(played.OnOpenDocument(doc->GetDataFilePath()));
    FakeHost playedHost(&played);
    CLoadHistoryView view(&playedHost);
    view.resize(640, 360);
    ASSERT_EQ(view.History().GetSampleCount(), 4u);
    EXPECT_EQ(view.History().GetTimes(), (std::vector<int32_t>{944402587, 944402647, 944402707, 944402767}));
    Click(&view, view.SamplePoint(3, 1));
    EXPECT_EQ(played.WhichLoadSelected(), 3u);
    EXPECT_TRUE(played.IsFileDataSelected());
    EXPECT_EQ(playedHost.selections, (std::vector<uint32_t>{3}));

    // Its window is titled with the file's name; the whole path (the
    // temporary directory here) pushed "Load History" out of sight.
    CChildFrame* window = CLoadHistoryView::CreateWindow(&playedHost, app->MainFrame());
    const std::string name = std::filesystem::path(doc->GetDataFilePath()).filename().string();
    EXPECT_EQ(window->windowTitle().toStdString(), "Load History - " + name);
    delete window;
}

// The chart in a real hub window: whatever selects another sample there
// (keys, menu, companions) repaints the chart so that its mark follows.
class HistoryInHubWindowTest : public AppFixture {
protected:
    // Counts the paints the chart receives.
    class PaintCounter : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
        int paints = 0;
    };

    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    std::time_t now = 944402587;
};

TEST_F(HistoryInHubWindowTest, TheMarkFollowsTheHubViewsSelection) {
    app->clock = [this] { return now; };
    ASSERT_TRUE(app->InitInstance({}));
    app->MainFrame()->resize(1400, 800);
    AddSimAgent(*app, "demo", "1.1.1.1");
    CHubDoc* doc = app->NewHubDocument("demo");
    ASSERT_NE(doc, nullptr);
    for (uint32_t n = 1; n <= 3; ++n) {
        if (n > 1) {
            now += 60;
            ASSERT_TRUE(app->MainFrame()->Dispatch(ID_STEP));
        }
        ASSERT_TRUE(SpinUntil([&] { return doc->GetLoadCount() == n && doc->GetDocState() == Idle; }));
        Settle();
    }
    auto* hubFrame = qobject_cast<QMdiSubWindow*>(app->MainFrame()->MdiClient()->activeSubWindow());
    ASSERT_NE(hubFrame, nullptr);
    auto* view = qobject_cast<CHubLoadView*>(hubFrame->widget());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_LOAD_HISTORY));
    CChildFrame* chartFrame = view->HistoryFrame();
    ASSERT_NE(chartFrame, nullptr);
    auto* chart = qobject_cast<CLoadHistoryView*>(chartFrame->widget());
    ASSERT_NE(chart, nullptr);
    // Side by side: a repaint of the hub window cannot reach the chart.
    hubFrame->setGeometry(0, 0, 640, 480);
    chartFrame->setGeometry(660, 0, 640, 480);
    app->MainFrame()->MdiClient()->setActiveSubWindow(hubFrame);
    Settle();
    ASSERT_EQ(doc->WhichLoadSelected(), 3u);

    PaintCounter counter;
    chart->installEventFilter(&counter);
    for (uint32_t id : {ID_OLDEST, ID_NEXT}) {
        SCOPED_TRACE(id);
        counter.paints = 0;
        ASSERT_TRUE(app->MainFrame()->Dispatch(id));
        Settle();
        EXPECT_GT(counter.paints, 0);
    }
    EXPECT_EQ(doc->WhichLoadSelected(), 2u);
    chart->removeEventFilter(&counter);
}

}  // namespace
