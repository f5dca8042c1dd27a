// The agent list window: tree order, Add through "Please Wait", refused
// entries, Delete, All active and All stop, and the add-agent dialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "gui/AgentDialogs.h"
#include "gui/AgentPropertySheet.h"
#include "gui/ChildFrame.h"
#include "gui/HubLoadView.h"
#include "gui/MainFrame.h"
#include "gui/QtEventLoop.h"
#include "gui/QtMessageBoxes.h"
#include "gui_fixture.h"
#include "session/HubDoc.h"
#include "worker/ThreadBuffer.h"

using AgentListTest = AppFixture;

namespace {

QStringList Roots(QTreeWidget* tree) {
    QStringList list;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) list << tree->topLevelItem(i)->text(0);
    return list;
}

}  // namespace

TEST_F(AgentListTest, AgentsLoadedOutOfOrderAreListedByName) {
    {
        CAgentListDoc doc;
        for (const char* name : {"zeta", "alpha"}) {
            auto a = doc.NewConfig(name, "1.1.1.1", "vemtak", 5000, 3);
            doc.AddAgent(std::move(a));
        }
        ASSERT_TRUE(doc.OnSaveDocument("Agents.cfg"));
    }
    ASSERT_TRUE(app->InitInstance({}));
    QTreeWidget* tree = app->AgentListView()->itsAgentTree;
    EXPECT_EQ(Roots(tree), QStringList({"alpha", "zeta"}));
    // Nothing taking part: the address and an empty "Segments:".
    QTreeWidgetItem* alpha = tree->topLevelItem(0);
    ASSERT_EQ(alpha->childCount(), 2);
    EXPECT_EQ(alpha->child(0)->text(0), "Agent: 1.1.1.1 vemtak");
    EXPECT_EQ(alpha->child(1)->text(0), "Segments:");
    EXPECT_EQ(alpha->child(1)->childCount(), 0);
}

TEST_F(AgentListTest, AddRetrievesThroughPleaseWaitAndExcludesEverything) {
    ASSERT_TRUE(app->InitInstance({}));
    CAgentListView* view = app->AgentListView();
    int dialogsShown = 0;
    // First attempt: an empty name is refused and the dialog comes back
    // holding the texts typed.
    std::function<void(CAddAgentDlg*)> second = [&](CAddAgentDlg* dlg) {
        ++dialogsShown;
        EXPECT_EQ(dlg->itsIpAddressEdit->text(), "1.1.1.1");
        EXPECT_EQ(dlg->m_timeoutSpinCtrl->value(), 5);
        dlg->itsNameEdit->setText("core");
        dlg->accept();
    };
    WhenModal<CAddAgentDlg>([&](CAddAgentDlg* dlg) {
        ++dialogsShown;
        EXPECT_EQ(dlg->itsCommunityStringEdit->text(), "vemtak");
        EXPECT_EQ(dlg->m_retriesSpinCtrl->value(), 3);
        dlg->itsIpAddressEdit->setText("1.1.1.1");
        dlg->m_timeoutSpinCtrl->setValue(9);
        WhenModal<CAddAgentDlg>(second);
        dlg->accept();
    });
    // The new agent's sheet follows; cancelling it keeps the agent as added.
    WhenModal<CAgentPropertySheet>([](CAgentPropertySheet* sheet) { sheet->reject(); });
    view->itsAddButton->click();
    EXPECT_EQ(dialogsShown, 2);
    ASSERT_GE(boxes->Count(), 1u);
    Agent_Config* core = app->AgentListDoc()->FindAgentByName("core");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->config.agent.timeout, 5000);
    EXPECT_FLOAT_EQ(core->config.metrics.lanHighUtil, 35.0f);
    for (int seg = 1; seg <= MAX_SEGS; ++seg) EXPECT_NE(core->config.seg[seg].state, LB_OK);
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) EXPECT_NE(core->config.module[slot].state, LB_OK);
    EXPECT_EQ(Roots(view->itsAgentTree), QStringList({"core"}));
    EXPECT_EQ(view->itsAgentTree->currentItem()->text(0), "core");
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List *");
}

// A worker that cannot start must not leave "Please Wait" up for ever:
// the retrieval fails as out of memory and the add changes nothing.
TEST_F(AgentListTest, PleaseWaitWhoseWorkerCannotStartFailsAndCloses) {
    ASSERT_TRUE(app->InitInstance({}));
    CAgentListView* view = app->AgentListView();
    WhenModal<CAddAgentDlg>([&](CAddAgentDlg* dlg) {
        dlg->itsNameEdit->setText("core");
        dlg->itsIpAddressEdit->setText("1.1.1.1");
        // No worker can get a stack this large. Only workers: the toolkit's
        // own threads (its painting pool among them) start as usual, so the
        // dialog can paint while it fails, as it would on a loaded machine.
        CThreadBuffer::SetWorkerStackSize(size_t(1) << 62);
        app->MainFrame()->repaint();
        dlg->accept();
    });
    view->itsAddButton->click();
    CThreadBuffer::SetWorkerStackSize(CThreadBuffer::kDefaultWorkerStackSize);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Out of memory");
    EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Stop);
    EXPECT_EQ(boxes->Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(app->AgentListDoc()->FindAgentByName("core"), nullptr);
    EXPECT_EQ(view->itsAgentTree->topLevelItemCount(), 0);
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List");
}

TEST_F(AgentListTest, DeleteAsksAndCancelChangesNothing) {
    ASSERT_TRUE(app->InitInstance({}));
    AddSimAgent(*app, "alpha", "1.1.1.1");
    app->AgentListDoc()->SetModifiedFlag(false);
    app->AgentListView()->Retitle();
    CAgentListView* view = app->AgentListView();
    // A port item under the agent selects the agent.
    QTreeWidgetItem* root = view->itsAgentTree->topLevelItem(0);
    QTreeWidgetItem* deepest = root->child(root->childCount() - 1);
    if (deepest->childCount() > 0) deepest = deepest->child(0);
    view->itsAgentTree->setCurrentItem(deepest);

    boxes->Script({BoxAnswer::Cancel, BoxAnswer::Ok});
    view->itsDeleteButton->click();
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Delete agent \"alpha\"?");
    EXPECT_EQ(boxes->Boxes()[0].caption, "Are you sure?");
    EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Question);
    EXPECT_EQ(boxes->Boxes()[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List");
    EXPECT_NE(app->AgentListDoc()->FindAgentByName("alpha"), nullptr);

    view->itsDeleteButton->click();
    EXPECT_EQ(app->AgentListDoc()->FindAgentByName("alpha"), nullptr);
    EXPECT_EQ(view->itsAgentTree->topLevelItemCount(), 0);
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List *");
}

// The real box of Delete, whose text is short beside its caption: the box
// was sized by the text alone and a title bar cut "Are you sure?" to
// "Are yo...sure?". Boxes with long and short captions, answered Cancel.
TEST_F(AgentListTest, TheDeleteBoxIsWideEnoughForItsCaption) {
    ASSERT_TRUE(app->InitInstance({}));
    AddSimAgent(*app, "a", "1.1.1.1");
    CAgentListView* view = app->AgentListView();
    view->itsAgentTree->setCurrentItem(view->itsAgentTree->topLevelItem(0));
    int width = 0, needed = 0;
    QString caption;
    {
        CQtMessageBoxes shown;  // the boxes as the program shows them
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            caption = box->windowTitle();
            width = box->width();
            needed = CQtMessageBoxes::CaptionWidth(caption, box->font());
            box->button(QMessageBox::Cancel)->click();
        });
        view->itsDeleteButton->click();
    }
    SetMessageBoxes(boxes.get());
    EXPECT_EQ(caption, "Are you sure?");
    EXPECT_GE(width, needed);
    EXPECT_NE(app->AgentListDoc()->FindAgentByName("a"), nullptr);
}

TEST_F(AgentListTest, AllActiveOpensEverySessionAndAllStopKeepsThem) {
    ASSERT_TRUE(app->InitInstance({}));
    for (const char* name : {"c", "a", "b"}) AddSimAgent(*app, name, "1.1.1.1");
    ASSERT_NE(app->NewHubDocument("b"), nullptr);
    CAgentListView* view = app->AgentListView();
    view->itsStartAllActiveButton->click();
    std::vector<CHubDoc*> docs = app->HubDocuments();
    ASSERT_EQ(docs.size(), 3u);
    for (CHubDoc* d : docs) {
        EXPECT_EQ(d->GetOperationalMode(), Active);
        EXPECT_TRUE(d->IsPollingAutomatic());
    }
    view->itsStopAllButton->click();
    ASSERT_EQ(app->HubDocuments().size(), 3u);
    for (CHubDoc* d : app->HubDocuments()) EXPECT_FALSE(d->IsPollingAutomatic());
}

// The agent list's session buttons act on documents whose windows are
// open: each window shows the new mode at once (state line, icon,
// countdown box, the tool bar's check marks), not at its next poll.
TEST_F(AgentListTest, SessionButtonsShowInAnOpenHubWindowAtOnce) {
    ASSERT_TRUE(app->InitInstance({}));
    AddSimAgent(*app, "alpha", "1.1.1.1");
    CHubDoc* doc = app->NewHubDocument("alpha");
    ASSERT_NE(doc, nullptr);
    auto* hub = qobject_cast<CHubLoadView*>(app->MainFrame()->ActiveChild()->widget());
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return doc->GetLoadCount() >= 1 && doc->GetDocState() == Idle; }));
    ASSERT_GE(doc->GetPollingInterval(), 30);  // no poll comes meanwhile
    CAgentListView* view = app->AgentListView();
    // Inside the countdown box's white panel, clear of its digits.
    auto countdownShown = [&] {
        const VxRect& r = hub->Metrics().m_timerRect;
        return hub->Image().pixelColor(r.left + 3, r.top + 3) == QColor(Qt::white);
    };
    struct Case {
        QPushButton* button;
        const char* state;
        HubStateIcon icon;
        bool countdown;
        uint32_t checked;
    } cases[] = {
        {view->itsStartAllActiveButton, "Active mode/Waiting for next poll", HubStateIcon::ActiveWaiting, true,
         ID_ACTIVE},
        {view->itsStopAllButton, "Active mode/No polling", HubStateIcon::ActiveIdle, false, ID_ACTIVE},
        {view->itsStartAllPassiveButton, "Passive mode/Waiting for next poll", HubStateIcon::PassiveWaiting, true,
         ID_PASSIVE},
        {view->itsStopAllButton, "Passive mode/No polling", HubStateIcon::PassiveIdle, false, ID_PASSIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.button->click();
        EXPECT_TRUE(SpinUntil([&] { return hub->StateString() == c.state; })) << hub->StateString();
        EXPECT_EQ(hub->StateIconKind(), c.icon);
        EXPECT_EQ(countdownShown(), c.countdown);
        for (uint32_t id : {ID_PASSIVE, ID_ACTIVE})
            EXPECT_EQ(app->MainFrame()->Action(id)->isChecked(), id == c.checked) << id;
    }
}

TEST_F(GuiDirFixture, AddAgentDialogDefaultsAndAddressCheck) {
    CQtEventLoop loop;
    CAddAgentDlg dlg;
    // However it is shown, it starts from its defaults.
    dlg.show();
    EXPECT_EQ(dlg.itsNameEdit->text(), "");
    EXPECT_EQ(dlg.itsIpAddressEdit->text(), "");
    EXPECT_EQ(dlg.itsCommunityStringEdit->text(), "vemtak");
    EXPECT_EQ(dlg.m_timeoutSpinCtrl->value(), 5);
    EXPECT_EQ(dlg.m_retriesSpinCtrl->value(), 3);
    dlg.hide();
    struct Case {
        const char* address;
        bool accepted;
    } cases[] = {{"10.1.2.3", true}, {"10.1.2.3.", true}, {"1..2.3", true}, {"a.b.c.d", true},
                 {"192.168.1.300", false}, {"10.1.2", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        boxes->Clear();
        WhenModal<CAddAgentDlg>([&](CAddAgentDlg* d) {
            EXPECT_EQ(d->m_timeoutSpinCtrl->value(), 5);
            EXPECT_EQ(d->m_timeoutSpinCtrl->maximum(), 20);
            EXPECT_EQ(d->m_retriesSpinCtrl->maximum(), 5);
            d->itsNameEdit->setText("n");
            d->itsIpAddressEdit->setText(c.address);
            d->accept();
            if (d->isVisible()) d->reject();
        });
        const int result = dlg.exec();
        EXPECT_EQ(result == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dlg.m_timeout, 5000);
            EXPECT_EQ(dlg.m_retries, 3);
            EXPECT_EQ(boxes->Count(), 0u);
        } else {
            ASSERT_EQ(boxes->Count(), 1u);
            EXPECT_EQ(boxes->Boxes()[0].text, "Invalid IP address");
            EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::None);
        }
    }
}
