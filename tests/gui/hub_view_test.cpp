// The hub window's view on the simulated hub and, when built with it, on
// vx-hubsim over loopback: state line and icons, command states, keys,
// backgrounds, tooltips, countdown, the Step warning, export and printing.
#include <QFileDialog>
#include <algorithm>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTest>
#include <cstring>
#include <fstream>
#include <limits>

#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/Histogram.h"
#include "gui/HubLoadView.h"
#include "gui/LogView.h"
#include "gui/MainFrame.h"
#include "gui/gui_fixture.h"
#include "session/HubDoc.h"
#include "session/HubViewText.h"

#ifdef VX_GUI_HUBSIM
#include "hubops_fixture.h"
#endif

namespace {

CHubLoadView* ViewOf(CTolvaneApp& app, const CHubDoc* doc) {
    for (QMdiSubWindow* w : app.MainFrame()->MdiClient()->subWindowList())
        if (auto* v = qobject_cast<CHubLoadView*>(w->widget()); v && v->Doc() == doc) return v;
    return nullptr;
}

// Idle with at least `n` samples, and the view told so (the document
// posts its change notes).
bool WaitSamples(CHubDoc* doc, uint32_t n) {
    if (!SpinUntil([&] { return doc->GetLoadCount() >= n && doc->GetDocState() == Idle; })) return false;
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return true;
}

// Polls once by the view's Step command and waits for the sample.
bool Step(CTolvaneApp& app, CHubDoc* doc) {
    const uint32_t before = doc->GetLoadCount();
    if (!app.MainFrame()->Dispatch(ID_STEP)) return false;
    return WaitSamples(doc, before + 1);
}

struct CommandRow {
    uint32_t id;
    bool enabled;
};

void ExpectCommands(CTolvaneApp& app, const char* what, std::initializer_list<CommandRow> rows) {
    for (const CommandRow& r : rows) EXPECT_EQ(Enabled(app, r.id), r.enabled) << what << " command " << r.id;
}

// A point inside a rectangle of the view.
QPoint Inside(const VxRect& r) { return QPoint(r.left + r.Width() / 2, r.top + r.Height() / 2); }

}  // namespace

class HubViewTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app->clock = [this] { return now; };
        ASSERT_TRUE(app->InitInstance({}));
        app->MainFrame()->resize(1024, 768);
        QApplication::setActiveWindow(app->MainFrame());
    }
    // A live simulated session with `samples` samples, its window active.
    CHubDoc* OpenSim(uint32_t samples) {
        AddSimAgent(*app, "alpha", "1.1.1.1");
        CHubDoc* doc = app->NewHubDocument("alpha");
        if (!doc) return nullptr;
        view = ViewOf(*app, doc);
        if (!view || !WaitSamples(doc, 1)) return nullptr;
        while (doc->GetLoadCount() < samples) {
            now += 10;
            if (!Step(*app, doc)) return nullptr;
        }
        return doc;
    }
    std::time_t now = 1765000000;
    CHubLoadView* view = nullptr;
};

TEST_F(HubViewTest, StateTextAndIconsThroughRetrievalPollAndModes) {
    AddSimAgent(*app, "alpha", "1.1.1.1");
    CHubDoc* doc = app->NewHubDocument("alpha");
    ASSERT_NE(doc, nullptr);
    view = ViewOf(*app, doc);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->StateString(), "Passive mode/Polling session data");
    EXPECT_EQ(view->StateIconKind(), HubStateIcon::PassivePollingSession);
    ASSERT_TRUE(WaitSamples(doc, 1));
    EXPECT_EQ(view->StateString(), "Passive mode/No polling");
    EXPECT_EQ(view->StateIconKind(), HubStateIcon::PassiveIdle);
    CChildFrame* frame = app->MainFrame()->ActiveChild();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->StateIcon().pixmap(32).toImage(), DrawStateIcon(HubStateIcon::PassiveIdle).toImage());

    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_ACTIVE));
    EXPECT_EQ(view->StateString(), "Active mode/No polling");
    EXPECT_TRUE(Checked(*app, ID_ACTIVE));
    EXPECT_FALSE(Checked(*app, ID_PASSIVE));
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_STEP));
    EXPECT_EQ(view->StateString(), "Active mode/Polling load data");
    EXPECT_EQ(view->StateIconKind(), HubStateIcon::ActivePollingLoad);
    ASSERT_TRUE(WaitSamples(doc, 2));
    EXPECT_EQ(view->StateString(), "Active mode/No polling");
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_GO));
    EXPECT_EQ(view->StateString(), "Active mode/Waiting for next poll");
    EXPECT_EQ(frame->StateIcon().pixmap(32).toImage(), DrawStateIcon(HubStateIcon::ActiveWaiting).toImage());
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_PASSIVE));
    EXPECT_EQ(view->StateString(), "Passive mode/Waiting for next poll");
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_STOP));
    EXPECT_EQ(view->StateString(), "Passive mode/No polling");
    // The state icon's tooltip is the state line.
    EXPECT_EQ(view->TipAt(view->Metrics().itsIconX + 5, view->Metrics().itsIconY + 5), "Passive mode/No polling");
}

// The live log windows show what their files hold from the first line on:
// the master log's start line, and the session log's entries written
// before its window was made (its start, the data file, the retrieval).
TEST_F(HubViewTest, LiveLogWindowsShowEveryEntryOfTheirFile) {
    CHubDoc* doc = OpenSim(2);
    ASSERT_NE(doc, nullptr);
    auto* session = qobject_cast<CLogView*>(view->LogFrame()->widget());
    ASSERT_NE(session, nullptr);
    const std::pair<CLogView*, std::string> windows[] = {{app->m_logView, app->MasterLog().GetFilePath()},
                                                         {session, doc->GetSessionLog()->GetFilePath()}};
    for (const auto& [window, path] : windows) {
        SCOPED_TRACE(path);
        std::vector<LogTopItem> items;
        ASSERT_TRUE(load_log_file(path, &items));
        QStringList fromFile;
        for (const LogTopItem& item : items) fromFile << QString::fromStdString(item.text);
        ASSERT_GE(fromFile.size(), 3);
        EXPECT_NE(fromFile.front().indexOf(" started"), -1);
        QStringList shown;
        EXPECT_TRUE(SpinUntil([&] {
            shown.clear();
            for (int i = 0; i < window->topLevelItemCount(); ++i) shown << window->topLevelItem(i)->text(0);
            return shown == fromFile;
        })) << shown.join("\n").toStdString();
    }
    // The retrieval's trace is there to be read.
    QTreeWidgetItem* retrieval = nullptr;
    for (int i = 0; i < session->topLevelItemCount(); ++i)
        if (session->topLevelItem(i)->text(0).endsWith("Retrieving session data and initial counters"))
            retrieval = session->topLevelItem(i);
    ASSERT_NE(retrieval, nullptr);
    session->expandItem(retrieval);
    EXPECT_GT(retrieval->childCount(), 0);
    EXPECT_FALSE(retrieval->child(0)->text(0).isEmpty());
}

// A stored choice for segments the hub does not offer (an older record, or
// one edited by hand) is reported when the session opens, in one box and in
// the session log; the segments show as not participating.
TEST_F(HubViewTest, ChosenSegmentsTheHubDoesNotOfferAreReportedAtOpening) {
    AddSimAgent(*app, "alpha", "1.1.1.1");
    Agent_Config* stored = app->AgentListDoc()->FindAgentByName("alpha");
    stored->config.seg[15].state = LB_OK;
    stored->config.seg[19].state = LB_OK;
    boxes->Clear();
    CHubDoc* doc = app->NewHubDocument("alpha");
    ASSERT_NE(doc, nullptr);
    view = ViewOf(*app, doc);
    ASSERT_TRUE(WaitSamples(doc, 1));
    const std::string text =
        "Segment 15 is not offered for balancing by the hub and does not take part.\n"
        "Segment 19 is not offered for balancing by the hub and does not take part.";
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, text);
    EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Exclamation);
    const std::string log = ReadFile(doc->GetSessionLog()->GetFilePath());
    EXPECT_NE(log.find("Segment 15 is not offered"), std::string::npos);
    EXPECT_NE(log.find("Segment 19 is not offered"), std::string::npos);
    EXPECT_EQ(doc->GetSegmentState(15), EXCLUDED);
    const int row = view->Rows().rowOf[15];
    ASSERT_GE(row, 0);
    const QPoint meter = Inside(view->Metrics().SegmentMeterRect(row));
    EXPECT_EQ(view->TipAt(meter.x(), meter.y()).find("Segment 15 (Not participating): "), 0u);
}

TEST_F(HubViewTest, CommandStatesForLatestAndOlderSamplesAndScaleLimits) {
    CHubDoc* doc = OpenSim(3);
    ASSERT_NE(doc, nullptr);
    ExpectCommands(*app, "latest", {{ID_GO, true}, {ID_STOP, false}, {ID_STEP, true}, {ID_PASSIVE, true},
                                    {ID_ACTIVE, true}, {ID_CONFIRM, true}, {ID_LATEST, false}, {ID_NEXT, false},
                                    {ID_SKIP_FORWARD, false}, {ID_OLDEST, true}, {ID_PREVIOUS, true},
                                    {ID_SKIP_BACK, true}, {ID_RESET_PEAKS, true}, {ID_INTERRUPT, false},
                                    {ID_FILE_SAVE, false}, {ID_FILE_SAVE_AS, true}, {ID_SHOW_MOVES, true},
                                    {ID_VIEW_SESSION_LOG, true}, {ID_ANIMATION, true}, {ID_LOAD_HISTORY, true},
                                    {ID_INCREASE_RANGE, false}, {ID_DECREASE_RANGE, true}});
    EXPECT_TRUE(Checked(*app, ID_PASSIVE));
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_PREVIOUS));
    EXPECT_EQ(doc->WhichLoadSelected(), 2u);
    ExpectCommands(*app, "older", {{ID_LATEST, true}, {ID_NEXT, true}, {ID_SKIP_FORWARD, true}, {ID_OLDEST, true},
                                   {ID_STEP, true}, {ID_SHOW_MOVES, true}});
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_OLDEST));
    ExpectCommands(*app, "oldest", {{ID_OLDEST, false}, {ID_PREVIOUS, false}, {ID_SKIP_BACK, false},
                                    {ID_LATEST, true}});

    // Scale: 10 to 1 and back; each step sets both scales and the bars.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(app->MainFrame()->Dispatch(ID_DECREASE_RANGE));
    EXPECT_EQ(view->PortHistMax(), 1u);
    EXPECT_FALSE(Enabled(*app, ID_DECREASE_RANGE));
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_INCREASE_RANGE));
    EXPECT_EQ(view->PortHistMax(), 2u);
    EXPECT_EQ(view->SegHistMax(), 2u);
    EXPECT_TRUE(Enabled(*app, ID_DECREASE_RANGE));
}

TEST_F(HubViewTest, NavigationKeysWithTheSkipDistance) {
    CHubDoc* doc = OpenSim(6);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetSkipDistance(), 2u);
    view->setFocus();
    struct Row { Qt::Key key; Qt::KeyboardModifiers mods; uint32_t selected; };
    const Row rows[] = {
        {Qt::Key_Home, Qt::NoModifier, 1},
        {Qt::Key_Right, Qt::NoModifier, 2},
        {Qt::Key_Right, Qt::ShiftModifier, 4},
        {Qt::Key_Right, Qt::ShiftModifier, 6},
        {Qt::Key_Right, Qt::ShiftModifier, 6},  // stops at the last
        {Qt::Key_Left, Qt::NoModifier, 5},
        {Qt::Key_Left, Qt::ShiftModifier, 3},
        {Qt::Key_Left, Qt::ShiftModifier, 1},
        {Qt::Key_End, Qt::NoModifier, 6},
    };
    for (const Row& r : rows) {
        QTest::keyClick(view, r.key, r.mods);
        EXPECT_EQ(doc->WhichLoadSelected(), r.selected) << r.key << " " << r.mods;
    }
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->PortHistMax(), 9u);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->PortHistMax(), 10u);
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_TRUE(doc->IsPollingAutomatic());
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_FALSE(doc->IsPollingAutomatic());
    QTest::keyClick(view, Qt::Key_F8);
    EXPECT_EQ(doc->GetOperationalMode(), Active);
    QTest::keyClick(view, Qt::Key_F7);
    EXPECT_EQ(doc->GetOperationalMode(), Passive);
    // Esc (Interrupt) stays without effect: the session goes on.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(doc->IsClosed());
}

TEST_F(HubViewTest, BackgroundsCountdownAndTooltips) {
    CHubDoc* doc = OpenSim(2);
    ASSERT_NE(doc, nullptr);
    view->Redraw();
    const HubViewMetrics& m = view->Metrics();
    // A corner away from everything drawn.
    auto background = [&] { return view->Image().pixelColor(1, view->height() - 2); };
    EXPECT_EQ(background(), QColor(192, 192, 192));
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_PREVIOUS));
    EXPECT_EQ(background(), QColor(127, 127, 127));
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_LATEST));
    EXPECT_EQ(background(), QColor(192, 192, 192));

    // The countdown box only under automatic polling; the scheduler's count
    // is what it shows.
    const QPoint timer = Inside(m.m_timerRect);
    EXPECT_EQ(view->Image().pixelColor(m.m_timerRect.left + 3, m.m_timerRect.top + 3), QColor(192, 192, 192));
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_GO));
    ASSERT_TRUE(SpinUntil([&] { return view->SecondsTilSample() > 0; }));
    EXPECT_EQ(view->Image().pixelColor(m.m_timerRect.left + 3, m.m_timerRect.top + 3), QColor(Qt::white));
    EXPECT_LE(view->SecondsTilSample(), doc->GetPollingInterval());
    EXPECT_EQ(CountdownText(view->SecondsTilSample()).size(), 8u);
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_STOP));
    (void)timer;

    // Tooltips of every kind of area.
    int slot = 0;
    for (int s = 1; s <= MAX_SLOTS && !slot; ++s)
        if (view->PortHistogram(s) && m.itsSlotWidths[s] > 0) slot = s;
    ASSERT_NE(slot, 0);
    const QPoint slotPoint = Inside(m.SlotBoxRect(slot));
    EXPECT_EQ(view->TipAt(slotPoint.x(), slotPoint.y()), "Slot " + std::to_string(slot) + ": " + doc->GetSlotName(slot));
    const CHistogram* h = view->PortHistogram(slot);
    const QPoint portPoint = Inside(h->GetRect(0));
    const std::string portTip = view->TipAt(portPoint.x(), portPoint.y());
    const std::string prefix = "Port 1: ";
    EXPECT_EQ(portTip.rfind("Port", 0), 0u) << portTip;
    EXPECT_NE(portTip.find(", max " + std::to_string(h->GetMax(0)) + "%"), std::string::npos) << portTip;
    const int cur = doc->GetPortCurSegment(slot, 1);
    const int row = cur ? view->Rows().rowOf[cur] : -1;
    if (row >= 0) {
        const QPoint mark = Inside(m.ConnMarkRect(slot, 1, row));
        EXPECT_EQ(view->TipAt(mark.x(), mark.y()), portTip);
    }
    ASSERT_FALSE(view->Rows().segs.empty());
    const int seg = view->Rows().segs.front();
    const QPoint bar = Inside(m.SegmentBarRect(0));
    const QPoint meter = Inside(m.SegmentMeterRect(0));
    const std::string segTip = view->TipAt(bar.x(), bar.y());
    // The simulated hub's names say "Segment" already: said once.
    EXPECT_EQ(segTip.rfind(doc->GetSegmentName(seg) + ": ", 0), 0u) << segTip;
    EXPECT_NE(segTip.find("%, max "), std::string::npos) << segTip;
    EXPECT_EQ(view->TipAt(meter.x(), meter.y()), segTip);
    EXPECT_EQ(view->TipAt(0, view->height() - 1), "");
}

TEST_F(HubViewTest, StepAfterAnHourWarnsFirst) {
    CHubDoc* doc = OpenSim(1);
    ASSERT_NE(doc, nullptr);
    boxes->Clear();
    now += 3599;
    ASSERT_TRUE(Step(*app, doc));
    EXPECT_EQ(boxes->Count(), 0u);
    now += 3600;
    ASSERT_TRUE(Step(*app, doc));
    const auto shown = boxes->Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Warning");
    EXPECT_EQ(shown[0].text,
              "There has been a delay of over an hour since the last data acquisition. Calculated comparison "
              "values may not be accurate!");
    EXPECT_EQ(doc->GetLoadCount(), 3u);
}

TEST_F(HubViewTest, ExportEqualsTheSessionExportAndPrintsToPdf) {
    CHubDoc* doc = OpenSim(4);
    ASSERT_NE(doc, nullptr);
    const std::string out = dir + "/mine.csv";
    WhenModal<QFileDialog>([&](QFileDialog* dlg) {
        EXPECT_EQ(dlg->defaultSuffix(), "csv");
        EXPECT_EQ(dlg->nameFilters(), QStringList{"Export Files (*.csv)"});
        dlg->selectFile(QString::fromStdString(out));
        static_cast<QDialog*>(dlg)->accept();
    });
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_FILE_SAVE_AS));
    // What vxctl export writes: the document on the data file.
    CHubDoc reference(HubDocContext{});
    ASSERT_TRUE(reference.OnOpenDocument(doc->GetDataFilePath()));
    ASSERT_TRUE(reference.OnSaveDocument(dir + "/ref.csv"));
    const std::string mine = ReadFile(out);
    EXPECT_FALSE(mine.empty());
    EXPECT_EQ(mine, ReadFile(dir + "/ref.csv"));

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir + "/view.pdf"));
    view->PrintTo(&printer);
    EXPECT_GT(std::filesystem::file_size(dir + "/view.pdf"), 1000u);
}

TEST_F(HubViewTest, PlayedBackFile) {
    CHubDoc* live = OpenSim(3);
    ASSERT_NE(live, nullptr);
    const std::string path = live->GetDataFilePath();
    app->MainFrame()->ActiveChild()->close();
    ASSERT_TRUE(SpinUntil([&] { return app->HubDocuments().empty(); }));
    ASSERT_TRUE(app->OpenDocumentFile(path));
    CHubDoc* doc = app->HubDocuments().front();
    view = ViewOf(*app, doc);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->StateString(), "Previously recorded data");
    EXPECT_EQ(view->StateIconKind(), HubStateIcon::OldData);
    EXPECT_EQ(doc->WhichLoadSelected(), 1u);
    ExpectCommands(*app, "file", {{ID_GO, false}, {ID_STOP, false}, {ID_STEP, false}, {ID_PASSIVE, false},
                                  {ID_ACTIVE, false}, {ID_CONFIRM, false}, {ID_SHOW_MOVES, false},
                                  {ID_VIEW_SESSION_LOG, false}, {ID_NEXT, true}, {ID_LATEST, true},
                                  {ID_OLDEST, false}, {ID_FILE_SAVE_AS, true}, {ID_ANIMATION, true}});
    EXPECT_FALSE(Checked(*app, ID_PASSIVE));
    view->Redraw();
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_LATEST));
    EXPECT_EQ(doc->WhichLoadSelected(), 3u);
    // Stored data keeps the darker background even at its newest sample.
    EXPECT_EQ(view->Image().pixelColor(1, view->height() - 2), QColor(127, 127, 127));
    EXPECT_FALSE(view->Metrics().itsSampleBox.IsEmpty());
}

TEST_F(HubViewTest, CompanionsAndChart) {
    CHubDoc* doc = OpenSim(2);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(view->MovesDialog(), nullptr);
    ASSERT_NE(view->AnimationDialog(), nullptr);
    EXPECT_FALSE(view->MovesDialog()->isVisible());
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_SHOW_MOVES));
    EXPECT_TRUE(view->MovesDialog()->isVisible());
    EXPECT_EQ(view->MovesDialog()->windowTitle(), "Past Moves - alpha");
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_ANIMATION));
    EXPECT_TRUE(view->AnimationDialog()->isVisible());
    EXPECT_EQ(view->AnimationDialog()->windowTitle(), "Animation Control - alpha");
    EXPECT_TRUE(Checked(*app, ID_ANIMATION));
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_ANIMATION));
    EXPECT_FALSE(view->AnimationDialog()->isVisible());
    view->OnModelessGoodbye(view->MovesDialog());
    EXPECT_FALSE(view->MovesDialog()->isVisible());

    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_LOAD_HISTORY));
    CChildFrame* chart = view->HistoryFrame();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->windowTitle(), "Load History - alpha");
    chart->close();  // hidden, kept
    ASSERT_TRUE(app->MainFrame()->MdiClient()->subWindowList().contains(chart));
    // Back to the hub window: the chart is made once.
    app->MainFrame()->MdiClient()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_LOAD_HISTORY));
    EXPECT_EQ(view->HistoryFrame(), chart);

    // The hub window takes its companions with it.
    QPointer<QWidget> moves = view->MovesDialog();
    QPointer<QWidget> history = chart;
    app->MainFrame()->MdiClient()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
    app->MainFrame()->ActiveChild()->close();
    EXPECT_TRUE(SpinUntil([&] {
        // Deferred deletions posted outside any event loop wait for one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return moves.isNull() && history.isNull();
    }));
}

namespace {

// A stored session with one 32-port slot and three segments, thresholds
// valid; `tweak` damages what a file from elsewhere may hold.
std::string WriteStoredFile(const std::string& dir, const std::function<void(Session_Data&, Load_Data&)>& tweak) {
    Session_Data s{};
    std::snprintf(s.agent.ip_addr, sizeof s.agent.ip_addr, "1.1.1.1");
    s.metrics.lanHighUtil = 40;
    s.metrics.lanLowUtil = 20;
    s.metrics.portHighLoad = 30;
    s.metrics.portLowLoad = 10;
    for (int seg = 1; seg <= 3; ++seg) {
        s.seg[seg].state = LB_OK;
        std::snprintf(s.seg[seg].name, sizeof s.seg[seg].name, "LAN %d", seg);
    }
    s.module[2].mod_type = 3;
    s.module[2].state = LB_OK;
    s.module[2].num_ports = 32;
    for (int p = 1; p <= 32; ++p) s.module[2].port[p].state = LB_OK;
    Load_Data d{};
    d.time = 1765000000;
    for (int p = 1; p <= 32; ++p) d.module[2].port[p] = {5.0f, 1, 0, {0, 0}};
    for (int seg = 1; seg <= 3; ++seg) d.seg[seg].load = 10.0f;
    tweak(s, d);
    const std::string path = dir + "/stored 20261201_120000.dat";
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(&s), sizeof s);
    f.write(reinterpret_cast<const char*>(&d), sizeof d);
    return path;
}

}  // namespace

TEST_F(HubViewTest, HostileStoredValuesAreShownSaturatedAndOutOfRangeSegmentsAsNone) {
    const std::string path = WriteStoredFile(dir, [](Session_Data& s, Load_Data& d) {
        d.module[2].port[1].load = std::numeric_limits<float>::quiet_NaN();
        d.module[2].port[2].load = -50.0f;
        d.module[2].port[3].load = 1e30f;
        d.module[2].port[4].curr_seg = 200;  // no such segment
        d.module[2].port[5].new_seg = 33;
        d.seg[1].load = std::numeric_limits<float>::infinity();
        d.seg[2].load = -std::numeric_limits<float>::infinity();
        std::memset(s.seg[3].name, 'x', sizeof s.seg[3].name);  // no terminator
        s.disp_seg_as_load = 1;
    });
    ASSERT_TRUE(app->OpenDocumentFile(path));
    CHubDoc* doc = app->HubDocuments().front();
    view = ViewOf(*app, doc);
    ASSERT_NE(view, nullptr);
    view->Redraw();
    const CHistogram* h = view->PortHistogram(2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetValue(0), 0u);
    EXPECT_EQ(h->GetValue(1), 0u);
    EXPECT_EQ(h->GetValue(2), UINT32_MAX);
    EXPECT_EQ(view->SegmentHistogram(1)->GetValue(0), UINT32_MAX);
    EXPECT_EQ(view->SegmentHistogram(2)->GetValue(0), 0u);
    auto max = [&](int cell) { return std::to_string(h->GetMax(cell)); };
    // Port 5's recommendation names no segment: its mark shows the current
    // one only.
    const QPoint p5 = Inside(view->Metrics().ConnMarkRect(2, 5, 0));
    EXPECT_EQ(view->TipAt(p5.x(), p5.y()), "Port 5:  (LAN 1), 5%, max " + max(4) + "%");
    // Port 4's segment 200 is none: no mark, and its bar says so.
    EXPECT_EQ(view->TipAt(p5.x() - view->Metrics().itsPortWidth, p5.y()), "");
    if (h->GetRect(3) != h->GetRect(0)) {
        const QPoint p4 = Inside(h->GetRect(3));
        EXPECT_EQ(view->TipAt(p4.x(), p4.y()), "Port 4:  (Not connected), 5%, max " + max(3) + "%");
    }
    // A stored name is read up to its field's end, terminated.
    const CHistogram* meter3 = view->SegmentHistogram(3);
    const QPoint seg3 = Inside(view->Metrics().SegmentBarRect(2));
    EXPECT_EQ(view->TipAt(seg3.x(), seg3.y()),
              "Segment " + std::string(32, 'x') + ": 10%, max " + std::to_string(meter3->GetMax(0)) + "%");
    // Every point of the window has a tip or none, without a fault.
    for (int y = 0; y < view->height(); y += 3)
        for (int x = 0; x < view->width(); x += 3) (void)view->TipAt(x, y);
}

TEST_F(HubViewTest, StoredFileWithoutShownSlotDrawsSegmentsOnly) {
    const std::string path = WriteStoredFile(dir, [](Session_Data& s, Load_Data&) { s.module[2].state = EXCLUDED; });
    ASSERT_TRUE(app->OpenDocumentFile(path));
    view = ViewOf(*app, app->HubDocuments().front());
    ASSERT_NE(view, nullptr);
    view->Redraw();
    EXPECT_FALSE(view->Metrics().HasSlotBand());
    EXPECT_EQ(view->Rows().segs.size(), 3u);
    const QPoint meter = Inside(view->Metrics().SegmentMeterRect(0));
    EXPECT_EQ(view->TipAt(meter.x(), meter.y()),
              "Segment LAN 1: 10%, max " + std::to_string(view->SegmentHistogram(1)->GetMax(0)) + "%");
    EXPECT_FALSE(view->Render(QSize(40, 30)).isNull());
}

TEST_F(HubViewTest, SnmpEventsSwitchTheActivityIcon) {
    CHubDoc* doc = OpenSim(1);
    ASSERT_NE(doc, nullptr);
    struct Row { int event, retry; SnmpIcon icon; };
    const Row rows[] = {{1, 0, SnmpIcon::Send}, {1, 2, SnmpIcon::Retry}, {2, 2, SnmpIcon::Timeout},
                        {3, 0, SnmpIcon::Idle}};
    for (const Row& r : rows) {
        view->OnSnmpEvent(r.event, r.retry);
        EXPECT_EQ(view->ActivityIcon(), r.icon) << r.event << " " << r.retry;
    }
    // A poll that ended in a time-out: the countdown leaves the icon, the
    // document's change note (sent whatever the outcome) brings back idle.
    view->OnSnmpEvent(2, 3);
    view->OnSchedulerMessage(5);
    EXPECT_EQ(view->ActivityIcon(), SnmpIcon::Timeout);
    view->OnDocumentChanged(PollingLoad);
    EXPECT_EQ(view->ActivityIcon(), SnmpIcon::Idle);
}

TEST_F(HubViewTest, PortTipsTellRecommendedMovesFromMadeOnes) {
    // The whole simulated hub takes part: its moves start from slot 5.
    AddSimAgent(*app, "alpha", "1.1.1.1");
    Session_Data& s = app->AgentListDoc()->FindAgentByName("alpha")->config;
    for (int seg = 1; seg <= MAX_SEGS; ++seg)
        if (s.seg[seg].state == EXCLUDED && seg != 15 && seg != 19) s.seg[seg].state = LB_OK;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        if (s.module[slot].state == EXCLUDED) s.module[slot].state = LB_OK;
    CHubDoc* doc = app->NewHubDocument("alpha");
    ASSERT_NE(doc, nullptr);
    view = ViewOf(*app, doc);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitSamples(doc, 1));
    // The first participating port of the selected sample with a new segment.
    auto portWithMove = [&](int* slot, int* port) {
        for (int s = 1; s <= MAX_SLOTS; ++s) {
            if (!view->PortHistogram(s) || view->Metrics().itsSlotWidths[s] == 0) continue;
            for (int p = 1; p <= view->PortHistogram(s)->GetNumValues(); ++p)
                if (doc->GetPortState(s, p) == LB_OK && doc->GetPortNewSegment(s, p) != 0) {
                    *slot = s;
                    *port = p;
                    return true;
                }
        }
        return false;
    };
    auto tip = [&](int slot, int port) {
        const QPoint p = Inside(view->PortHistogram(slot)->GetRect(port - 1));
        return view->TipAt(p.x(), p.y());
    };
    auto segmentText = [&](int slot, int port, const char* how) {
        return " (" + doc->GetSegmentName(doc->GetPortCurSegment(slot, port)) + how +
               doc->GetSegmentName(doc->GetPortNewSegment(slot, port)) + ")";
    };
    // Passive mode leaves its recommendations in the sample: moves to come.
    int slot = 0, port = 0;
    for (int i = 0; i < 5 && !portWithMove(&slot, &port); ++i) {
        now += 10;
        ASSERT_TRUE(Step(*app, doc));
    }
    ASSERT_TRUE(portWithMove(&slot, &port));
    const uint32_t recommended = doc->WhichLoadSelected();
    EXPECT_NE(tip(slot, port).find(segmentText(slot, port, ", move to ")), std::string::npos) << tip(slot, port);

    // Active mode makes them: the document swaps the segments.
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_ACTIVE));
    bool made = false;
    for (int i = 0; i < 5 && !made; ++i) {
        now += 10;
        ASSERT_TRUE(Step(*app, doc));
        made = !doc->GetMoves().empty() && portWithMove(&slot, &port);
    }
    ASSERT_TRUE(made);
    EXPECT_NE(tip(slot, port).find(segmentText(slot, port, ", moved from ")), std::string::npos) << tip(slot, port);

    // The Passive sample still shows a recommendation, whatever the mode now.
    doc->SelectLoad(recommended);
    view->OnNewLoadSelected();
    ASSERT_TRUE(portWithMove(&slot, &port));
    EXPECT_NE(tip(slot, port).find(segmentText(slot, port, ", move to ")), std::string::npos) << tip(slot, port);
}

TEST_F(HubViewTest, ConfirmModeOpensTheDialogOnTheCurrentSample) {
    CHubDoc* doc = OpenSim(1);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_CONFIRM));
    for (int i = 0; i < 10; ++i) {
        now += 10;
        ASSERT_TRUE(app->MainFrame()->Dispatch(ID_STEP));
        ASSERT_TRUE(SpinUntil([&] { return doc->GetDocState() == Idle || doc->GetDocState() == Confirming; }));
        for (int k = 0; k < 5; ++k) QApplication::processEvents();
        if (doc->GetDocState() != Confirming) continue;
        // Waiting for the operator: the dialog shows the newest sample.
        CConfirmMovesDlg* dlg = view->ConfirmDialog();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->m_pDoc, doc);
        EXPECT_EQ(dlg->itsMoveData, doc->GetViewLoad());
        EXPECT_EQ(view->StateString(), "Active mode/Moving ports");
        doc->OnConfirmMovesResponse(0);
        EXPECT_EQ(view->ConfirmDialog(), nullptr);
        break;
    }
    ASSERT_TRUE(SpinUntil([&] { return doc->GetDocState() == Idle; }));
    EXPECT_EQ(view->ConfirmDialog(), nullptr);
}

#ifdef VX_GUI_HUBSIM

namespace {

// An agent for vx-hubsim at 127.0.0.1, everything retrieved taking part
// (up to the limits a session accepts).
void AddHubsimAgent(CTolvaneApp& app, const std::string& name) {
    std::unique_ptr<Agent_Config> agent;
    RetrieveAgent(app, name, "127.0.0.1", "public", 1000, 1, agent);
    ASSERT_NE(agent, nullptr);
    Session_Data& s = agent->config;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        Hub_Module& m = s.module[slot];
        if (m.state != LB_OK) continue;
        bool any = false;
        for (int p = 1; p <= m.num_ports && p <= MAX_PORTS; ++p) any = any || m.port[p].state == LB_OK;
        if (!any) m.state = EXCLUDED;
    }
    app.AgentListDoc()->AddAgent(std::move(agent));
}

}  // namespace

class HubViewHubsimTest : public HubViewTest {
protected:
    bool StartHub(const std::string& scenario) {
        if (!hub.Start(scenario)) return false;
        ::setenv("VX_SNMP_PORT", std::to_string(hub.Port()).c_str(), 1);
        return true;
    }
    void TearDown() override {
        HubViewTest::TearDown();
        ::unsetenv("VX_SNMP_PORT");
    }
    // A session of `name` on the hub's `scenario` with its first sample in
    // and its view found; `poll` seconds between automatic polls if given.
    CHubDoc* OpenHubsim(const std::string& scenario, const std::string& name, int poll = 0) {
        if (!StartHub(scenario)) {
            ADD_FAILURE() << hub.error;
            return nullptr;
        }
        AddHubsimAgent(*app, name);
        if (poll > 0) app->AgentListDoc()->FindAgentByName(name)->config.settings.polling_interval = poll;
        CHubDoc* doc = app->NewHubDocument(name);
        view = doc ? ViewOf(*app, doc) : nullptr;
        return view && WaitSamples(doc, 1) ? doc : nullptr;
    }
    // One poll with hub time moving on, so that counters differ.
    bool HubStep(CHubDoc* doc) {
        hub.Control("advance 1000");
        now += 10;
        return Step(*app, doc);
    }
    hubops_test::Hubsim hub;
};

TEST_F(HubViewHubsimTest, FullScenarioThroughPollsAndMoves) {
    ASSERT_TRUE(StartHub("full")) << hub.error;
    AddHubsimAgent(*app, "core");
    CHubDoc* doc = app->NewHubDocument("core");
    ASSERT_NE(doc, nullptr);
    view = ViewOf(*app, doc);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->StateString(), "Passive mode/Polling session data");
    ASSERT_TRUE(WaitSamples(doc, 1));
    EXPECT_EQ(view->StateString(), "Passive mode/No polling");
    EXPECT_EQ(view->ActivityIcon(), SnmpIcon::Idle);
    ASSERT_TRUE(HubStep(doc));
    ASSERT_TRUE(HubStep(doc));
    // Every shown slot has its bar graph and every shown segment its row.
    int shownSlots = 0;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        if (doc->GetSlotState(slot) == LB_OK) {
            ++shownSlots;
            ASSERT_NE(view->PortHistogram(slot), nullptr) << slot;
            EXPECT_GT(view->Metrics().itsSlotWidths[slot], 0) << slot;
        }
    EXPECT_GT(shownSlots, 0);
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_ACTIVE));
    std::vector<std::string> seen;
    std::string whileMoving;
    auto watch = [&] {
        if (seen.empty() || seen.back() != view->StateString()) seen.push_back(view->StateString());
        // The moves may end before their note reaches the view: a redraw
        // note (hint 0) while they run shows what the view makes of it.
        if (whileMoving.empty() && doc->GetDocState() == Moving) {
            view->OnDocumentChanged(Idle);
            whileMoving = view->StateString();
        }
    };
    hub.Control("advance 1000");
    now += 10;
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_STEP));
    watch();
    ASSERT_TRUE(SpinUntil([&] {
        watch();
        return doc->GetDocState() == Idle && doc->GetLoadCount() >= 4 && view->StateString() == "Active mode/No polling";
    }));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), "Active mode/Polling load data");
    EXPECT_EQ(seen.back(), "Active mode/No polling");
    if (!whileMoving.empty()) {
        EXPECT_EQ(whileMoving, "Active mode/Moving ports");
    }
    ExpectCommands(*app, "hubsim latest", {{ID_STEP, true}, {ID_LATEST, false}, {ID_ACTIVE, true}});
}

// A hub that answers every request with genErr while polls come every
// second: the first failure's box stays up (its own loop keeps the
// scheduler running) while two more polls fail. Those are counted in the
// state line and the session log instead of opening boxes inside it, and
// once it is closed the next failure shows a box again.
TEST_F(HubViewHubsimTest, OneFailureBoxAtATimeWhilePollingGoesOn) {
    CHubDoc* doc = OpenHubsim("full", "core", 1);
    ASSERT_NE(doc, nullptr);
    const std::string logPath = doc->GetSessionLog()->GetFilePath();

    // The operator leaves the first box up until two more polls failed.
    struct SlowOperator : IMessageBoxes {
        std::function<bool()> seenEnough;
        int depth = 0, deepest = 0, shown = 0;
        std::string text, stateWhileUp;
        CHubLoadView* view = nullptr;
        CHubDoc* doc = nullptr;
        // The poll outcome the document holds as each box comes up.
        std::vector<PollOutcome> pollInBox;
        BoxAnswer Show(const std::string& t, const std::string&, BoxIcon, BoxButtons) override {
            ++shown;
            deepest = std::max(deepest, ++depth);
            pollInBox.push_back(doc->GetLastPoll());
            if (shown == 1) {
                text = t;
                SpinUntil(seenEnough, 30000);
                stateWhileUp = view->StateLine();
            }
            --depth;
            return BoxAnswer::Ok;
        }
    } slow;
    slow.view = view;
    slow.doc = doc;
    auto failuresLogged = [&] {
        if (slow.text.empty()) return 0;
        const std::string log = ReadFile(logPath);
        int n = 0;
        for (size_t at = log.find(slow.text); at != std::string::npos; at = log.find(slow.text, at + 1)) ++n;
        return n;
    };
    slow.seenEnough = [&] { return failuresLogged() >= 3; };
    SetMessageBoxes(&slow);
    hub.Control("fault error genErr");
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_GO));
    EXPECT_TRUE(SpinUntil([&] { return slow.shown >= 2 && slow.depth == 0; }, 60000));
    SetMessageBoxes(boxes.get());
    app->MainFrame()->Dispatch(ID_STOP);
    EXPECT_EQ(slow.deepest, 1);
    EXPECT_GE(failuresLogged(), 4);
    EXPECT_EQ(slow.stateWhileUp.rfind("Passive mode/Waiting for next poll - 3 failures since ", 0), 0u)
        << slow.stateWhileUp;
    EXPECT_NE(ReadFile(logPath).find("Not shown while a message is up: failure 2"), std::string::npos);
    // Closing the box does not start the count again.
    EXPECT_GE(view->Failures().count, 4u);
    // Each box comes after its poll's outcome is told: a box left up
    // long does not hold the outcome back behind later polls'.
    for (const PollOutcome& p : slow.pollInBox) EXPECT_EQ(p.result, PollResult::Failed);
}

// Twelve minutes of genErr and then time-outs, left unattended, were one
// box and a count only a tooltip held (the box hides tooltips, and closing
// it cleared the count); the status bar said "Ready" all along. The state
// line drawn in the window and the status bar now say how many polls
// failed, since when, when last and why, boxes closed or not, until a poll
// is answered.
TEST_F(HubViewHubsimTest, FailuresStayInTheStateLineAndStatusBarUntilAPollAnswers) {
    CHubDoc* doc = OpenHubsim("full", "core", 1);
    ASSERT_NE(doc, nullptr);
    QLabel* pane = app->MainFrame()->MessagePane();
    EXPECT_EQ(pane->text(), "Ready");
    const std::time_t start = now;
    // Every box is closed at once (OK), as an operator who saw it would.
    auto failures = [&](uint32_t n) {
        return SpinUntil([&] {
            now += 1;
            return view->Failures().count >= n;
        }, 60000);
    };
    hub.Control("fault error genErr");
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_GO));
    ASSERT_TRUE(failures(3));
    ASSERT_GE(boxes->Count(), 1u);
    const std::string genErr = FailureReason(boxes->Boxes().back().text);
    EXPECT_EQ(view->Failures().reason, genErr);
    const int32_t first = view->Failures().first;
    EXPECT_GT(first, static_cast<int32_t>(start));
    const uint32_t seen = view->Failures().count;
    hub.Control("clear error");
    hub.Control("fault timeout");
    ASSERT_TRUE(SpinUntil([&] {
        now += 1;
        return view->Failures().reason.rfind("Timeout retrieving agent \"core\" load", 0) == 0;
    }, 60000));
    app->MainFrame()->Dispatch(ID_STOP);
    ASSERT_TRUE(SpinUntil([&] { return doc->GetDocState() == Idle; }, 30000));
    const FailureRun run = view->Failures();
    EXPECT_GT(run.count, seen);
    // Since the first failure, through the boxes and the change of reason.
    EXPECT_EQ(run.first, first);
    EXPECT_GT(run.last, run.first);
    const std::string line = view->StateLine();
    EXPECT_EQ(line, "Passive mode/No polling - " + FailureRunText(run));
    EXPECT_NE(line.find(std::to_string(run.count) + " failures since "), std::string::npos) << line;
    EXPECT_EQ(pane->text().toStdString(), "core: " + FailureRunText(run));

    // The line is drawn, not only told: the foot of the window differs
    // from the picture of the same window without failures.
    auto foot = [&] {
        const QImage& image = view->Image();
        return image.copy(0, image.height() - 20, image.width(), 20);
    };
    const QImage failing = foot();

    hub.Control("clear all");
    ASSERT_TRUE(HubStep(doc));
    EXPECT_EQ(view->Failures().count, 0u);
    EXPECT_EQ(view->StateLine(), "Passive mode/No polling");
    EXPECT_EQ(pane->text(), "Ready");
    EXPECT_NE(foot(), failing);
}

// The close box of a busy hub window did three things: during a poll the
// window closed after it, during a move or while "Move ports?" was open
// the click was silently ignored. Now it always says what happens and the
// window closes once the operation has ended.
TEST_F(HubViewHubsimTest, TheCloseBoxOfABusyWindowSaysSoAndClosesWhenItEnds) {
    struct Case {
        const char* name;
        uint32_t mode;        // the operating mode command
        const char* fault;    // to make the operation last
        DocStateType busy;    // the state the window is closed in
        const char* said;
    } cases[] = {
        {"poll", ID_PASSIVE, "fault timeout", PollingLoad, "A poll is under way; the window closes when it ends."},
        {"confirmation", ID_CONFIRM, nullptr, Confirming,
         "The moves waiting for confirmation are not made; the window closes."},
        {"move", ID_ACTIVE, "fault delay-validation 3", Moving, "A move is under way; the window closes when it ends."},
    };
    ASSERT_TRUE(StartHub("full")) << hub.error;
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("core") + std::to_string(++opened);
        AddHubsimAgent(*app, name);
        CHubDoc* doc = app->NewHubDocument(name);
        ASSERT_NE(doc, nullptr);
        view = ViewOf(*app, doc);
        ASSERT_TRUE(view && WaitSamples(doc, 1));
        const QPointer<CChildFrame> frame(CChildFrame::Of(view));
        ASSERT_TRUE(app->MainFrame()->Dispatch(c.mode));
        hub.Control("clear all");
        if (c.fault) hub.Control(c.fault);
        // Polls until the operation is under way (moves need a sample that
        // recommends some).
        bool busy = false;
        for (int i = 0; i < 10 && !busy; ++i) {
            hub.Control("advance 1000");
            now += 10;
            ASSERT_TRUE(app->MainFrame()->Dispatch(ID_STEP));
            busy = SpinUntil([&] { return doc->GetDocState() == c.busy || doc->GetDocState() == Idle; }, 30000) &&
                   doc->GetDocState() == c.busy;
            if (!busy) {
                ASSERT_TRUE(SpinUntil([&] { return doc->GetDocState() == Idle; }, 30000));
            }
        }
        ASSERT_TRUE(busy);
        boxes->Clear();
        EXPECT_FALSE(frame->close());
        ASSERT_GE(boxes->Count(), 1u);
        EXPECT_EQ(boxes->Boxes()[0].text, c.said);
        EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Information);
        // Closed once the operation is over, without another click.
        EXPECT_TRUE(SpinUntil([&] { return frame.isNull(); }, 60000));
        view = nullptr;
        for (CHubDoc* open : app->HubDocuments()) EXPECT_NE(open, doc);
        hub.Control("clear all");
    }
}

// A poll that times out says so in one box: why the hub did not answer,
// then what failed (the exchange no longer shows a box of its own first).
TEST_F(HubViewHubsimTest, OneBoxForOneTimeOut) {
    CHubDoc* doc = OpenHubsim("full", "core");
    ASSERT_NE(doc, nullptr);
    boxes->Clear();
    hub.Control("fault timeout");
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_STEP));
    ASSERT_TRUE(SpinUntil([&] { return doc->GetDocState() == Idle && boxes->Count() > 0; }));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text,
              "ERROR: Unable to communicate with 127.0.0.1. Exceeded max timeouts and retrys.\n"
              "Timeout retrieving agent \"core\" load");
    EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Exclamation);
}

TEST_F(HubViewHubsimTest, TwoThinWireHubDisablesTheModes) {
    CHubDoc* doc = OpenHubsim("two-thinwire", "twin");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetSessionDataRecord().prohibit_moves, 1);
    ExpectCommands(*app, "two-thinwire", {{ID_PASSIVE, false}, {ID_ACTIVE, false}, {ID_CONFIRM, false},
                                          {ID_GO, true}, {ID_STEP, true}});
    EXPECT_TRUE(Checked(*app, ID_PASSIVE));
    EXPECT_EQ(view->StateString(), "Passive mode/No polling");
}

#endif
