// The hub window's three companions over a real hub document: the move
// confirmation, the move history and the animation control, driven by a
// small view that creates and deletes them as the hub view does.
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QScrollBar>
#include <QTreeWidget>

#include "gui/AnimationControlDlg.h"
#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/ConfirmMovesDlg.h"
#include "gui/DisplayMovesDlg.h"
#include "gui/HubLoadView.h"
#include "gui/HubViewHost.h"
#include "gui/MainFrame.h"
#include "gui_fixture.h"
#include "session/HubDoc.h"
#include "session/Scheduler.h"
#include "sim/AgentData.h"
#ifdef VX_GUI_HUBSIM
#include "hubops_fixture.h"
#endif

namespace {

// The hub view's part: the confirmation dialog lives from the document's
// question to its end; the other two are created once, hidden.
class CTestView : public IHubView, public IHubViewHost {
public:
    // Only the Moving notification refreshes the history, and only once a test has created
    // `moves`; every other change is ignored.
    void OnDocumentChanged(int what) override {
        if (what == Moving && moves) moves->UpdateMoves();
    }
    // Counted so a test can check how many times the document asked. The dialog gets the
    // document's session record and current load. `confirm` does not own it: OnConfirmClosed or
    // TearDown deletes it.
    void OnConfirmMoves() override {
        ++asked;
        confirm = new CConfirmMovesDlg(&doc->GetSessionDataRecord(), doc->GetViewLoad(), doc, parent);
        confirm->Create();
    }
    // Clearing the pointer is what the tests' SpinUntil waits treat as the dialog having gone.
    void OnConfirmClosed() override {
        delete confirm;  // plainly, as a view may: the dialog must not be inside its own handler
        confirm = nullptr;
    }
    CHubDoc* GetDocument() const override { return doc; }
    void OnNewLoadSelected() override { ++newLoadSelected; }
    void OnViewFirst() override { doc->SelectLoad(1); }
    // The index is widened to int64_t before adding one, so a maximal unsigned index cannot wrap
    // to 0.
    void OnViewNext() override { doc->SelectLoad(static_cast<int64_t>(doc->WhichLoadSelected()) + 1); }
    // Companions are hidden, not deleted. Each one is recorded so a test can see which dialog said
    // goodbye.
    void OnModelessGoodbye(QWidget* companion) override {
        companion->hide();
        goodbyes.push_back(companion);
    }

    CHubDoc* doc = nullptr;
    QWidget* parent = nullptr;
    CConfirmMovesDlg* confirm = nullptr;
    std::unique_ptr<CDisplayMovesDlg> moves;
    int asked = 0;
    int newLoadSelected = 0;
    std::vector<QWidget*> goodbyes;
};

// Expected header text, width in pixels and horizontal alignment of one list column.
struct Column {
    QString title;
    int width;
    Qt::Alignment align;
};

// Checks the column count, then each column's title and width. It also checks the alignment of the
// header and of every row, masked to its horizontal flags so vertical flags do not count. A count
// mismatch returns at once.
void ExpectColumns(QTreeWidget* list, const std::vector<Column>& columns) {
    ASSERT_EQ(list->columnCount(), static_cast<int>(columns.size()));
    for (int c = 0; c < list->columnCount(); ++c) {
        SCOPED_TRACE(columns[c].title.toStdString());
        EXPECT_EQ(list->headerItem()->text(c), columns[c].title);
        EXPECT_EQ(list->columnWidth(c), columns[c].width);
        EXPECT_EQ(list->headerItem()->textAlignment(c) & Qt::AlignHorizontal_Mask, columns[c].align);
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            EXPECT_EQ(list->topLevelItem(r)->textAlignment(c) & Qt::AlignHorizontal_Mask, columns[c].align);
    }
}

class CompanionsTest : public AppFixture {
protected:
    // The parent is placed and shown before any companion exists, so positions given relative to
    // its frame geometry are fixed values.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(app->InitInstance({}));
        sim_reset_tables();
        parent.move(100, 50);
        parent.resize(640, 480);
        parent.show();
        view.parent = &parent;
    }
    // Companions go first, while the view and document they point at still exist. The document is
    // destroyed only once CanDestroy reports true. VX_SNMP_PORT is cleared in case an emulator
    // test set it.
    void TearDown() override {
        view.moves.reset();
        delete view.confirm;
        view.confirm = nullptr;
        if (doc) {
            EXPECT_TRUE(SpinUntil([&] { return doc->CanDestroy(); }));
            doc.reset();
        }
        unsetenv("VX_SNMP_PORT");
        AppFixture::TearDown();
    }

    // Stores every segment, slot and port the retrieval found taking part.
    void AddAgent(const std::string& name, const std::string& ip, const std::string& community) {
        // Retrieved with a 5000 ms timeout and 3 retries; a null result fails the calling test.
        std::unique_ptr<Agent_Config> agent;
        RetrieveAgent(*app, name, ip, community, 5000, 3, agent);
        ASSERT_NE(agent, nullptr);
        app->AgentListDoc()->AddAgent(std::move(agent));
    }

    // The document's clock returns `now`, so the test alone decides each sample's time. Opening
    // makes exactly one sample before the document turns idle.
    void Open(const std::string& name) {
        HubDocContext ctx;
        ctx.agents = app->AgentListDoc();
        ctx.masterLog = &app->MasterLog();
        ctx.dataDirectory = dir + "/";
        ctx.clock = [this] { return now; };
        doc = std::make_unique<CHubDoc>(ctx);
        view.doc = doc.get();
        doc->SetView(&view);
        ASSERT_TRUE(doc->OnNewDocument(name));
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(doc->GetLoadCount(), 1u);
    }

    // Idle alone is not enough: a closed document also counts as not ready.
    bool WaitIdle() {
        return SpinUntil([&] { return doc->GetDocState() == Idle && !doc->IsClosed(); });
    }

    // The clock moves on 60 s before each request, so every sample is stamped later than the one
    // before. Returns false if the document never comes back to idle.
    bool Poll() {
        now += 60;
        doc->GetLoadData();
        return WaitIdle();
    }

    // Polls in confirm mode until the document asks; `before` runs before
    // each poll (the emulator's clock).
    bool PollToConfirm(const std::function<void()>& before = [] {}) {
        // Tries at most 8 polls in confirm mode. It succeeds only when the document reaches
        // Confirming and the view has created the dialog. A poll that ends Idle (nothing to
        // confirm) leads to the next try, and a timeout fails at once.
        doc->SetOperationalMode(Confirm);
        for (int i = 0; i < 8; ++i) {
            if (!WaitIdle()) return false;
            before();
            now += 60;
            doc->GetLoadData();
            if (!SpinUntil([&] { return doc->GetDocState() == Confirming || doc->GetDocState() == Idle; }))
                return false;
            if (doc->GetDocState() == Confirming) return view.confirm != nullptr;
        }
        return false;
    }

    QWidget parent;
    CTestView view;
    std::unique_ptr<CHubDoc> doc;
    // Start of the fake clock; Poll and PollToConfirm add 60 per sample, a test adds 86400 for a
    // day.
    std::time_t now = 944402587;
};

// ---- confirmation ----

TEST_F(CompanionsTest, ConfirmationListsParticipatingRecommendationsInItsColumns) {
    // Segments 1–3 take part. Slot 3 takes part except its port 2, and slot 4 is excluded. Of the
    // four recommendations only port 5 (segment 2 to 3) and port 6 (to segment 40) should list.
    Session_Data s{};
    for (int seg = 1; seg <= 3; ++seg) s.seg[seg].state = LB_OK;
    std::snprintf(s.seg[2].name, sizeof s.seg[2].name, "LAN A");
    std::snprintf(s.seg[3].name, sizeof s.seg[3].name, "LAN B");
    s.module[3].state = LB_OK;
    s.module[3].num_ports = 6;
    for (int port = 1; port <= 6; ++port) s.module[3].port[port].state = LB_OK;
    s.module[3].port[2].state = EXCLUDED;
    s.module[4].state = EXCLUDED;
    s.module[4].num_ports = 2;
    Load_Data ld{};
    ld.module[3].port[5] = {1.f, 2, 3, {}};
    ld.module[3].port[2] = {1.f, 2, 3, {}};  // not taking part
    ld.module[4].port[1] = {1.f, 2, 3, {}};  // slot not taking part
    ld.module[3].port[6] = {1.f, 3, 40, {}};  // no such segment

    // No document is needed to fill the list from a record and a load.
    CConfirmMovesDlg dlg(&s, &ld, nullptr, &parent);
    dlg.Create();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.isModal());
    EXPECT_EQ(dlg.windowTitle(), "Move ports?");
    EXPECT_EQ(dlg.m_okButton->text(), "Yes");
    EXPECT_EQ(dlg.m_cancelButton->text(), "No");
    // Placed 10 px right and 80 px down from the parent's frame corner.
    EXPECT_EQ(dlg.pos(), parent.frameGeometry().topLeft() + QPoint(10, 80));
    EXPECT_EQ(dlg.size(), QSize(500, 150));
    ASSERT_EQ(dlg.itsMoveList->topLevelItemCount(), 2);
    const QTreeWidgetItem* row = dlg.itsMoveList->topLevelItem(0);
    EXPECT_EQ(QStringList({row->text(0), row->text(1), row->text(2), row->text(3)}),
              QStringList({"3", "5", "LAN A", "LAN B"}));
    // Port 6 names segment 40, which has no name, so its "To segment" text is empty.
    EXPECT_EQ(dlg.itsMoveList->topLevelItem(1)->text(3), "");
    ExpectColumns(dlg.itsMoveList, {{"Slot", 40, Qt::AlignRight},
                                    {"Port", 40, Qt::AlignRight},
                                    {"From segment", 120, Qt::AlignLeft},
                                    {"To segment", 120, Qt::AlignLeft}});

    // Relayout check: the list's height is 131 = 151 minus a 10 px margin above and below.
    dlg.resize(487, 151);
    EXPECT_EQ(dlg.itsMoveList->geometry(), QRect(10, 10, 365, 131));
    EXPECT_EQ(dlg.m_okButton->geometry(), QRect(389, 10, 73, 25));
    EXPECT_EQ(dlg.m_cancelButton->geometry(), QRect(389, 50, 73, 25));

    dlg.Create();  // filled once
    EXPECT_EQ(dlg.itsMoveList->topLevelItemCount(), 2);
}

// Covers the four endings of a question: No, Yes, closing the window and timing out under
// automatic polling. Each one starts with its own PollToConfirm, which is why the view is asked
// four times.
TEST_F(CompanionsTest, ConfirmModeYesPerformsNoAndClosingRejectPollingTimesOut) {
    AddAgent("demo", "1.1.1.1", "public");
    Open("demo");

    // The rows are exactly the document's participating recommendations.
    ASSERT_TRUE(PollToConfirm());
    // Every row is checked against the document: its slot and port take part and have a new
    // segment.
    EXPECT_EQ(view.confirm->itsMoveList->topLevelItemCount(), doc->CountMoves());
    const Session_Data& s = doc->GetSessionDataRecord();
    for (int r = 0; r < view.confirm->itsMoveList->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = view.confirm->itsMoveList->topLevelItem(r);
        const int slot = row->text(0).toInt(), port = row->text(1).toInt();
        EXPECT_EQ(s.module[slot].state, LB_OK);
        EXPECT_EQ(s.module[slot].port[port].state, LB_OK);
        EXPECT_NE(doc->GetPortNewSegment(slot, port), 0);
    }
    // "No" discards the recommendations: the dialog goes, the document returns to Idle and keeps
    // no moves.
    view.confirm->m_cancelButton->click();
    ASSERT_TRUE(SpinUntil([&] { return view.confirm == nullptr; }));
    EXPECT_EQ(doc->GetDocState(), Idle);
    EXPECT_EQ(doc->CountMoves(), 0);
    EXPECT_TRUE(doc->GetMoves().empty());

    // The history exists before "Yes", so the Moving notification that OnDocumentChanged forwards
    // fills it with one row per move made.
    view.moves = std::make_unique<CDisplayMovesDlg>(&view, &parent);
    view.moves->Create();
    ASSERT_TRUE(PollToConfirm());
    const int rows = view.confirm->itsMoveList->topLevelItemCount();
    view.confirm->m_okButton->click();
    ASSERT_TRUE(SpinUntil([&] { return view.confirm == nullptr && doc->GetDocState() == Idle; }));
    EXPECT_EQ(doc->GetMoves().size(), static_cast<size_t>(rows));
    ASSERT_TRUE(SpinUntil([&] { return view.moves->m_movesListCtrl->topLevelItemCount() == rows; }));

    ASSERT_TRUE(PollToConfirm());
    // Closing the window counts as "No": the move count stays at the rows made by "Yes".
    view.confirm->close();  // the window's close button: "No"
    ASSERT_TRUE(SpinUntil([&] { return view.confirm == nullptr; }));
    EXPECT_EQ(doc->GetDocState(), Idle);
    EXPECT_EQ(doc->GetMoves().size(), static_cast<size_t>(rows));

    // Unanswered under automatic polling: the scheduler says no when the
    // interval runs out.
    ASSERT_TRUE(PollToConfirm());
    doc->SetPollingMode(Automatic);
    // Restarting the interval count and calling the scheduler's tick once more than the interval,
    // stopping as soon as the dialog has gone, lets the interval run out without waiting in real
    // time.
    doc->PollIntervalCount() = 0;
    for (int i = 0; i <= doc->GetPollingInterval() && view.confirm; ++i) doc->GetScheduler()->OnTimer();
    EXPECT_EQ(view.confirm, nullptr);
    EXPECT_NE(doc->GetDocState(), Confirming);
    EXPECT_EQ(doc->GetMoves().size(), static_cast<size_t>(rows));
    // Back to manual so no scheduler tick polls while the fixture tears down.
    doc->SetPollingMode(Manual);
    EXPECT_EQ(view.asked, 4);
}

#ifdef VX_GUI_HUBSIM
TEST_F(CompanionsTest, ConfirmYesMovesThePortOnVxHubsim) {
    hubops_test::Hubsim hub;
    ASSERT_TRUE(hub.Start("full")) << hub.error;
    setenv("VX_SNMP_PORT", std::to_string(hub.Port()).c_str(), 1);
    AddAgent("lab", "127.0.0.1", "public");
    Open("lab");
    // Before each poll the emulator is moved on, so its loads can lead to a recommendation.
    ASSERT_TRUE(PollToConfirm([&] { hub.Control("advance 100"); }));
    ASSERT_GT(view.confirm->itsMoveList->topLevelItemCount(), 0);
    const QTreeWidgetItem* row = view.confirm->itsMoveList->topLevelItem(0);
    const int slot = row->text(0).toInt(), port = row->text(1).toInt();
    const int to = doc->GetPortNewSegment(slot, port);
    // The "To segment" column shows the name of the segment the document would move the port to.
    EXPECT_EQ(row->text(3).toStdString(), doc->GetSegmentName(to));

    view.confirm->m_okButton->click();
    ASSERT_TRUE(SpinUntil([&] { return view.confirm == nullptr && doc->GetDocState() == Idle; }));
    ASSERT_FALSE(doc->GetMoves().empty());
    EXPECT_EQ(doc->GetMoves().front()->m_slot, slot);
    EXPECT_EQ(doc->GetMoves().front()->m_futureSegment, doc->GetSegmentName(to));

    // The hub itself reports the port on its new segment.
    doc->SetOperationalMode(Passive);
    hub.Control("advance 100");
    ASSERT_TRUE(Poll());
    EXPECT_EQ(doc->GetPortCurSegment(slot, port), to);
}
#endif

// ---- history ----

TEST_F(CompanionsTest, HistoryListsEveryMoveViewsItsSampleAndSavesTheRows) {
    // Opening and two polls give three samples, which is why the moves added below carry sample
    // number 3.
    AddAgent("demo", "1.1.1.1", "public");
    Open("demo");
    ASSERT_TRUE(Poll());
    ASSERT_TRUE(Poll());
    CDisplayMovesDlg dlg(&view, &parent);
    dlg.Create();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle(), "Display Past Moves");
    EXPECT_EQ(dlg.pos(), parent.frameGeometry().topLeft() + QPoint(10, 80));
    EXPECT_EQ(dlg.height(), 250);
    EXPECT_GE(dlg.width(), 600);
    EXPECT_EQ(dlg.m_okButton->text(), "&Close");
    EXPECT_EQ(dlg.m_viewSampleButton->text(), "&View Sample");
    EXPECT_EQ(dlg.m_saveToFileButton->text(), "Save To &File");
    dlg.show();
    const int w = dlg.width();
    // Layout scales with the width. For a width of 600 the list is 450 wide, and the buttons start
    // at x 480 and are 90 wide, 40 px apart vertically.
    EXPECT_EQ(dlg.m_movesListCtrl->geometry(), QRect(10, 10, w * 3 / 4, 230));
    EXPECT_EQ(dlg.m_viewSampleButton->geometry(), QRect(w * 4 / 5, 10, w * 3 / 20, 25));
    EXPECT_EQ(dlg.m_saveToFileButton->geometry(), QRect(w * 4 / 5, 50, w * 3 / 20, 25));
    EXPECT_EQ(dlg.m_okButton->geometry(), QRect(w * 4 / 5, 90, w * 3 / 20, 25));
    // Every column is in view, "To Segment" and "Sample Number" too,
    // with room for the list's scroll bar once it fills.
    QTreeWidget* shown = dlg.m_movesListCtrl;
    // The header's full length fits inside the list less its frame and a vertical scroll bar.
    EXPECT_GE(shown->width() - 2 * shown->frameWidth() - shown->verticalScrollBar()->sizeHint().width(),
              shown->header()->length());

    // Nothing yet: no file, no selection.
    dlg.OnSaveToFile();
    dlg.OnViewSample();
    ASSERT_EQ(boxes->Count(), 2u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Nothing to save.");
    EXPECT_EQ(boxes->Boxes()[1].text, "A date/time must be selected.");
    boxes->Clear();

    // One operation moving two ports, as with moves_per_cycle 2.
    Session_Data s = doc->GetSessionDataRecord();
    // The first slot taking part carries the two test moves; the test fails if none does.
    int slot = 1;
    while (slot <= MAX_SLOTS && s.module[slot].state != LB_OK) ++slot;
    ASSERT_LE(slot, MAX_SLOTS);
    s.module[slot].port[1].state = s.module[slot].port[2].state = LB_OK;
    // Port 2's name is emptied, and its row shows "Port 2" in its place.
    s.module[slot].port[2].name[0] = '\0';
    Load_Data ld{};
    ld.time = static_cast<int32_t>(now);
    // The two ports swap segments 1 and 2, stamped with the current clock.
    ld.module[slot].port[1] = {1.f, 1, 2, {}};
    ld.module[slot].port[2] = {1.f, 2, 1, {}};
    doc->AddMoves(&s, &ld);
    dlg.UpdateMoves();
    dlg.UpdateMoves();  // nothing new: no row twice
    ASSERT_EQ(dlg.m_movesListCtrl->topLevelItemCount(), 2);
    ASSERT_EQ(doc->GetMoves().size(), 2u);
    for (int r = 0; r < 2; ++r) {
        const std::vector<std::string> texts = MoveRowTexts(*doc->GetMoves()[r]);
        for (int c = 0; c < 6; ++c) EXPECT_EQ(dlg.m_movesListCtrl->topLevelItem(r)->text(c).toStdString(), texts[c]);
    }
    EXPECT_EQ(dlg.m_movesListCtrl->topLevelItem(1)->text(2), QString("Port 2"));
    // Sample number 3 is the load count when the moves were added.
    EXPECT_EQ(dlg.m_movesListCtrl->topLevelItem(1)->text(5), QString("3"));
    ExpectColumns(dlg.m_movesListCtrl, {{"Date/Time", 150, Qt::AlignLeft},
                                        {"Slot", 50, Qt::AlignHCenter},
                                        {"Port", 100, Qt::AlignHCenter},
                                        {"From Segment", 100, Qt::AlignHCenter},
                                        {"To Segment", 100, Qt::AlignHCenter},
                                        {"Sample Number", 100, Qt::AlignHCenter},
                                        {"Outcome", 250, Qt::AlignLeft}});

    // View Sample, and a double click, select the row's sample.
    doc->SelectLoad(1);
    // View Sample on the second row selects its sample 3 and tells the view once.
    dlg.m_movesListCtrl->setCurrentItem(dlg.m_movesListCtrl->topLevelItem(1));
    dlg.m_viewSampleButton->click();
    EXPECT_EQ(doc->WhichLoadSelected(), 3u);
    EXPECT_EQ(view.newLoadSelected, 1);
    doc->SelectLoad(1);
    // A double click on the first row does the same, sample 3 again.
    emit dlg.m_movesListCtrl->itemDoubleClicked(dlg.m_movesListCtrl->topLevelItem(0), 0);
    EXPECT_EQ(doc->WhichLoadSelected(), 3u);
    EXPECT_EQ(view.newLoadSelected, 2);
    EXPECT_EQ(boxes->Count(), 0u);

    // Saved through the save dialog: ".mov" added, header, trailing tabs.
    const std::string path = dir + "/history.mov";
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->defaultSuffix(), "mov");
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        d->selectFile(QString::fromStdString(dir + "/history"));
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, as the Save button
    });
    dlg.m_saveToFileButton->click();
    // The header has two tabs after "Date/Time" and a blank line. Each row is its six texts, each
    // followed by a tab.
    std::string expected = "Date/Time\t\tSlot\tPort\tFrom Segment\tTo Segment\tSample Number\n\n";
    for (int r = 0; r < 2; ++r) {
        for (const std::string& t : MoveRowTexts(*doc->GetMoves()[r])) expected += t + "\t";
        expected += "\n";
    }
    EXPECT_EQ(ReadFile(path), expected);

    // Saving over it asks first.
    bool asked = false;
    // Choosing the existing file raises an overwrite question. Answering Yes rewrites the same
    // content, and no error box appears.
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            asked = true;
            box->button(QMessageBox::Yes)->click();
        });
        d->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(d)->accept();
    });
    dlg.OnSaveToFile();
    EXPECT_TRUE(asked);
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(boxes->Count(), 0u);

    // A file that cannot be written is reported; the dialog stays as it was.
    // (Its folder is gone by the time the file is written.)
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        // The "gone" folder never exists, so the write fails and the box names the file.
        d->selectFile(QString::fromStdString(dir + "/gone/blocked.mov"));
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, as the Save button
    });
    dlg.OnSaveToFile();
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_NE(boxes->Boxes()[0].text.find("blocked.mov"), std::string::npos);
    EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Exclamation);
    EXPECT_FALSE(std::filesystem::exists(dir + "/gone"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.m_movesListCtrl->topLevelItemCount(), 2);

    // After the daily split the same number names a sample of another file:
    // the move's own sample is not shown in its place.
    now += 86400;
    ASSERT_TRUE(Poll());
    ASSERT_NE(doc->GetDataFileName(), doc->GetMoves()[1]->m_dataFile);
    const uint32_t selected = doc->WhichLoadSelected();
    dlg.m_viewSampleButton->click();
    ASSERT_EQ(boxes->Count(), 2u);
    EXPECT_NE(boxes->Boxes()[1].text.find(doc->GetMoves()[1]->m_dataFile), std::string::npos);
    EXPECT_EQ(doc->WhichLoadSelected(), selected);
    EXPECT_EQ(view.newLoadSelected, 2);

    // Rows added one by one: slot and sample number as "%d", the number
    // kept for View Sample, and each new row scrolled into view, also in a
    // dialog that was hidden from its creation on, as the view's is.
    const auto lastRowShown = [](QTreeWidget* list) {
        const QRect row = list->visualItemRect(list->topLevelItem(list->topLevelItemCount() - 1));
        return !row.isEmpty() && row.top() >= 0 && row.bottom() < list->viewport()->height();
    };
    QTreeWidget* list = dlg.m_movesListCtrl;
    // Rows get sample numbers 1 to 20, so the last one reads "20".
    for (int i = 0; i < 20; ++i) dlg.AddItem("12/05/99 14:03:07", 3, "Port 5", "LAN A", "LAN B", 1 + i);
    EXPECT_TRUE(lastRowShown(list));
    const QTreeWidgetItem* added = list->topLevelItem(list->topLevelItemCount() - 1);
    EXPECT_EQ(QStringList({added->text(0), added->text(1), added->text(2), added->text(3), added->text(4),
                           added->text(5)}),
              QStringList({"12/05/99 14:03:07", "3", "Port 5", "LAN A", "LAN B", "20"}));
    ASSERT_GE(doc->GetLoadCount(), 2u);
    doc->SelectLoad(1);
    list->setCurrentItem(list->topLevelItem(3));  // the second row added: sample 2
    dlg.m_viewSampleButton->click();
    EXPECT_EQ(doc->WhichLoadSelected(), 2u);
    EXPECT_EQ(view.newLoadSelected, 3);
    {
        // This dialog stays hidden while its 40 rows are added. After show() and one event pass,
        // its last row must still be scrolled into view.
        CDisplayMovesDlg hidden(&view, &parent);
        hidden.Create();
        for (int i = 0; i < 40; ++i) hidden.AddItem("12/05/99 14:04:07", 4, "Port 6", "LAN B", "LAN A", 40);
        hidden.show();
        QApplication::processEvents();
        EXPECT_TRUE(lastRowShown(hidden.m_movesListCtrl));
    }

    // Close hides the dialog and reports it to the view; the dialog is not deleted.
    dlg.m_okButton->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(view.goodbyes, std::vector<QWidget*>{&dlg});
}

// ---- animation ----

struct AnimButtons {
    // Enabled state of Play, Pause and Stop, and Pause's caption, which reads "Resume" while
    // paused.
    bool play, pause, stop;
    QString caption;
    bool operator==(const AnimButtons&) const = default;
};
// Lets gtest print a mismatched button state readably.
std::ostream& operator<<(std::ostream& o, const AnimButtons& b) {
    return o << b.play << b.pause << b.stop << " " << b.caption.toStdString();
}
AnimButtons ButtonsOf(const CAnimationControlDlg& d) {
    return {d.m_playButton->isEnabled(), d.m_pauseButton->isEnabled(), d.m_stopButton->isEnabled(),
            d.m_pauseButton->text()};
}

TEST_F(CompanionsTest, AnimationPlaysPausesStepsAndFollowsALiveSession) {
    AddAgent("demo", "1.1.1.1", "public");
    Open("demo");
    ASSERT_TRUE(Poll());
    ASSERT_TRUE(Poll());
    CAnimationControlDlg dlg(&view, &parent);
    dlg.Create();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle(), "Animation Control");
    QStringList labels;
    for (const QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
    for (const char* text : {"Spee&d", "First", "Last"}) EXPECT_TRUE(labels.contains(text)) << text;
    QStringList buttons;
    for (const QPushButton* b : dlg.findChildren<QPushButton*>()) buttons << b->text();
    for (const char* text : {"&Close", "&Play", "Pa&use", "&Stop"}) EXPECT_TRUE(buttons.contains(text)) << text;
    EXPECT_EQ(dlg.m_sliderCtrl->orientation(), Qt::Horizontal);

    doc->SelectLoad(2);
    dlg.show();
    // Initialising reads the document. Three samples give a slider of 1..3, and it opens on sample
    // 2, the one selected.
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_speedSpinCtrl->minimum(), 1);
    EXPECT_EQ(dlg.m_speedSpinCtrl->maximum(), 20);
    EXPECT_EQ(dlg.m_speedSpinCtrl->value(), 10);
    EXPECT_EQ(dlg.itsTimer->interval(), 500);
    EXPECT_EQ(dlg.m_sliderCtrl->minimum(), 1);
    EXPECT_EQ(dlg.m_sliderCtrl->maximum(), 3);
    EXPECT_EQ(dlg.m_sliderCtrl->value(), 2);
    EXPECT_EQ(ButtonsOf(dlg), (AnimButtons{true, false, false, "Pa&use"}));

    // The period is 5000 ms divided by the speed: 1 gives 5000, 20 gives 250, 10 gives 500.
    for (auto [speed, period] : {std::pair{1, 5000}, {20, 250}, {10, 500}}) {
        dlg.m_speedSpinCtrl->setValue(speed);
        EXPECT_EQ(dlg.itsTimer->interval(), period) << speed;
    }

    // Play restarts from sample 1 and enables Pause and Stop.
    dlg.m_playButton->click();
    EXPECT_EQ(doc->WhichLoadSelected(), 1u);
    EXPECT_EQ(dlg.m_sliderCtrl->value(), 1);
    EXPECT_TRUE(dlg.itsTimer->isActive());
    EXPECT_EQ(ButtonsOf(dlg), (AnimButtons{false, true, true, "Pa&use"}));
    dlg.m_speedSpinCtrl->setValue(20);  // applies at once
    EXPECT_TRUE(dlg.itsTimer->isActive());
    EXPECT_EQ(dlg.itsTimer->interval(), 250);

    // The first Pause stops the timer and turns the caption into "Resume" with Stop disabled; a
    // second click resumes.
    dlg.m_pauseButton->click();
    EXPECT_FALSE(dlg.itsTimer->isActive());
    EXPECT_EQ(ButtonsOf(dlg), (AnimButtons{false, true, false, "Resume"}));
    dlg.m_pauseButton->click();
    EXPECT_TRUE(dlg.itsTimer->isActive());
    EXPECT_EQ(ButtonsOf(dlg), (AnimButtons{false, true, true, "Pa&use"}));

    // From here the test makes the steps: a real tick while the session
    // polls would race it.
    dlg.itsTimer->stop();
    // A single manual tick moves on to sample 2.
    dlg.OnTimer();
    EXPECT_EQ(doc->WhichLoadSelected(), 2u);
    EXPECT_EQ(dlg.m_sliderCtrl->value(), 2);

    // The session records on while playing: the next step sees the new range.
    ASSERT_TRUE(Poll());
    doc->SelectLoad(2);
    dlg.OnTimer();
    EXPECT_EQ(dlg.m_sliderCtrl->maximum(), 4);
    EXPECT_EQ(dlg.m_sliderCtrl->value(), 3);
    EXPECT_TRUE(dlg.IsActive());
    dlg.OnTimer();
    EXPECT_EQ(doc->WhichLoadSelected(), 4u);
    EXPECT_TRUE(doc->IsLatestLoadSelected());
    EXPECT_FALSE(dlg.IsActive());
    EXPECT_EQ(ButtonsOf(dlg), (AnimButtons{true, false, false, "Pa&use"}));

    // The operator's slider: 1 directly, p through p - 1 and the next.
    for (int p : {1, 3, 4, 2}) {
        // Each slider value selects the sample of that number.
        dlg.m_sliderCtrl->setValue(p);
        EXPECT_EQ(doc->WhichLoadSelected(), static_cast<uint32_t>(p));
    }

    dlg.m_playButton->click();
    // Close stops playing as well as hiding, and says goodbye to the view.
    dlg.findChild<QPushButton*>("close")->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.itsTimer->isActive());
    EXPECT_EQ(view.goodbyes, std::vector<QWidget*>{&dlg});
}

TEST_F(CompanionsTest, AnimationOfOneSampleStopsAtTheFirstStepAndOfNoneStaysDisabled) {
    // A document without samples yet: nothing to play.
    HubDocContext ctx;
    ctx.agents = app->AgentListDoc();
    ctx.masterLog = &app->MasterLog();
    CHubDoc empty(ctx);
    CTestView emptyView;
    emptyView.doc = &empty;
    CAnimationControlDlg none(&emptyView, &parent);
    none.Create();
    none.OnInitDialog();
    EXPECT_EQ(ButtonsOf(none), (AnimButtons{false, false, false, "Pa&use"}));
    EXPECT_FALSE(none.m_sliderCtrl->isEnabled());
    none.OnPlayButton();
    EXPECT_FALSE(none.itsTimer->isActive());

    // Opened before the session's first sample: Play is offered, and the
    // slider spans the samples, once the view says the sample arrived.
    AddAgent("demo", "1.1.1.1", "public");
    CAnimationControlDlg dlg(&view, &parent);
    dlg.Create();
    dlg.OnInitDialog();
    EXPECT_EQ(ButtonsOf(dlg), (AnimButtons{false, false, false, "Pa&use"}));
    Open("demo");
    // The view's notification after the first sample enables Play, with a slider of 1..1.
    dlg.OnSamplesChanged();
    EXPECT_EQ(ButtonsOf(dlg), (AnimButtons{true, false, false, "Pa&use"}));
    EXPECT_TRUE(dlg.m_sliderCtrl->isEnabled());
    EXPECT_EQ(dlg.m_sliderCtrl->maximum(), 1);
    EXPECT_FALSE(dlg.itsTimer->isActive());

    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_sliderCtrl->maximum(), 1);
    // With one sample, the first tick finds the latest sample already selected and stops.
    dlg.OnPlayButton();
    EXPECT_TRUE(dlg.itsTimer->isActive());
    dlg.OnTimer();
    EXPECT_FALSE(dlg.itsTimer->isActive());
    EXPECT_EQ(doc->WhichLoadSelected(), 1u);
    EXPECT_EQ(ButtonsOf(dlg), (AnimButtons{true, false, false, "Pa&use"}));
}

// The hub window itself: its animation control, opened while the
// configuration is still being retrieved, offers Play once the first sample
// has arrived; hidden and shown again, it keeps the operator's speed.
TEST_F(CompanionsTest, HubWindowKeepsItsAnimationControlCurrent) {
    AddAgent("demo", "1.1.1.1", "public");
    CHubDoc* live = app->NewHubDocument("demo");
    ASSERT_NE(live, nullptr);
    ASSERT_FALSE(live->IsLoadValid());
    CChildFrame* frame = app->MainFrame()->ActiveChild();
    ASSERT_NE(frame, nullptr);
    auto* hubView = qobject_cast<CHubLoadView*>(frame->widget());
    ASSERT_NE(hubView, nullptr);
    // Each ID_ANIMATION dispatch toggles the window's animation control: shown here, hidden below,
    // then shown again.
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_ANIMATION));
    CAnimationControlDlg* dlg = hubView->AnimationDialog();
    ASSERT_TRUE(dlg && dlg->isVisible());
    EXPECT_FALSE(dlg->m_playButton->isEnabled());

    ASSERT_TRUE(SpinUntil([&] { return live->GetLoadCount() >= 1 && live->GetDocState() == Idle; }));
    // A few event passes let the queued notification of the new sample reach the dialog.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(dlg->m_playButton->isEnabled());
    EXPECT_EQ(dlg->m_sliderCtrl->maximum(), static_cast<int>(live->GetLoadCount()));

    dlg->m_speedSpinCtrl->setValue(20);
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_ANIMATION));
    ASSERT_FALSE(dlg->isVisible());
    // A sample taken while the control is hidden must still show in its range when it reappears.
    live->GetLoadData();
    ASSERT_TRUE(SpinUntil([&] { return live->GetLoadCount() >= 2 && live->GetDocState() == Idle; }));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    live->SelectLoad(1);
    ASSERT_TRUE(app->MainFrame()->Dispatch(ID_ANIMATION));
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->m_speedSpinCtrl->value(), 20);
    // Speed 20 kept across hiding gives 5000 / 20 = 250 ms.
    EXPECT_EQ(dlg->Frequency(), 250);
    EXPECT_EQ(dlg->m_sliderCtrl->maximum(), static_cast<int>(live->GetLoadCount()));
    EXPECT_EQ(dlg->m_sliderCtrl->value(), 1);
    EXPECT_EQ(ButtonsOf(*dlg), (AnimButtons{true, false, false, "Pa&use"}));
}

}  // namespace
