// The shell beyond its menus: keys reaching their commands, the tool bar,
// the status bar, and stored sessions opened at start-up or by quick open.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

#include "gui/AgentDialogs.h"
#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/EasyOpenDlg.h"
#include "gui/KeyIndicators.h"
#include "gui/MainFrame.h"
#include "gui_fixture.h"
#include "session/DataFileName.h"
#include "session/HubDoc.h"

// Qt's own entry for a key that may be a shortcut, the one its test library
// uses: the shortcut map is asked before the key goes to the widget.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);

namespace {

// A key pressed and released in `target` as the window system delivers it:
// true when a shortcut took it.
bool PressKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The shortcut map is asked first, as with a real key; if a shortcut takes the key, neither
    // press nor release is sent, so the widget never sees it.
    if (qt_sendShortcutOverrideEvent(target, 0, key, mods)) return true;
    // No shortcut took it, so the press and then the release go to `target` directly through
    // sendEvent and are handled before this returns false.
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(target, &release);
    return false;
}

class ShellMoreTest : public AppFixture {
protected:
    void Start() {
        ASSERT_TRUE(app->InitInstance({}));
        // The spin waits until the main frame really is the active window, so later keys are
        // matched against its shortcuts.
        app->MainFrame()->activateWindow();
        ASSERT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == app->MainFrame(); }));
    }
    // A stored session of "alpha": one live sample, then the window closed.
    std::string RecordSession() {
        AddSimAgent(*app, "alpha", "1.1.1.1");
        CHubDoc* live = app->NewHubDocument("alpha");
        // Every failure returns an empty path, which each caller asserts against.
        if (!live) return {};
        // Waits for at least one sample and an idle state, so the stored file holds a sample
        // before its window closes.
        if (!SpinUntil([&] { return live->GetLoadCount() > 0 && live->GetDocState() == Idle; })) return {};
        const std::string path = live->GetDataFilePath();
        // Closing the hub window ends its document; the spin waits until no hub document is left,
        // so the file is opened afresh later.
        app->MainFrame()->ActiveChild()->close();
        if (!SpinUntil([&] { return app->HubDocuments().empty(); })) return {};
        return path;
    }
};

}  // namespace

TEST_F(ShellMoreTest, F12AndCtrlNActFromEveryWindowWhileTreesKeepTheirArrows) {
    Start();
    QTreeWidget* tree = app->AgentListView()->itsAgentTree;
    int selectShown = 0;
    // Answers every "Select Agent": with no agent, Ctrl+N must not open one.
    WhenModal<CAgentsDlg>([&](CAgentsDlg* dlg) {
        ++selectShown;
        EXPECT_EQ(dlg->windowTitle(), "Select Agent");
        // Rejecting chooses nothing, so no hub document opens; the empty check further down
        // depends on this.
        dlg->reject();
    });
    // With no agent yet, the dialog must not show; what PressKey returns is not checked here.
    PressKey(tree, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(selectShown, 0);

    AddSimAgent(*app, "alpha", "1.1.1.1");
    // Once one agent exists, Ctrl+N is taken as a shortcut and asks once.
    EXPECT_TRUE(PressKey(tree, Qt::Key_N, Qt::ControlModifier));
    EXPECT_EQ(selectShown, 1);
    // The modal dialog took activation; the main frame is made active again before the next keys.
    app->MainFrame()->activateWindow();
    ASSERT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == app->MainFrame(); }));
    EXPECT_TRUE(app->HubDocuments().empty());

    // The arrows stay the tree's: Left collapses the expanded agent.
    QTreeWidgetItem* root = tree->topLevelItem(0);
    tree->setFocus();
    tree->setCurrentItem(root);
    tree->expandItem(root);
    // Left and Home return false: while the tree has focus they are plain keys, not shortcuts, and
    // reach the tree.
    EXPECT_FALSE(PressKey(tree, Qt::Key_Left));
    EXPECT_FALSE(root->isExpanded());
    EXPECT_FALSE(PressKey(tree, Qt::Key_Home));
    EXPECT_EQ(tree->currentItem(), root);

    // F12 is still a shortcut from inside the tree and hides the list; pressed on the main frame
    // it shows the list again.
    EXPECT_TRUE(PressKey(tree, Qt::Key_F12));
    EXPECT_FALSE(app->AgentListWnd()->isVisible());
    EXPECT_TRUE(PressKey(app->MainFrame(), Qt::Key_F12));
    EXPECT_TRUE(app->AgentListWnd()->isVisible());
}

TEST_F(ShellMoreTest, ToolBarHoldsItsGroupsWithTipsAndStatusHelp) {
    Start();
    const QList<QAction*> actions = app->MainFrame()->ToolBar()->actions();
    std::vector<uint32_t> ids;
    // A separator is recorded as 0, so the expected list also fixes where each group ends; other
    // entries give the command id kept in their data.
    for (QAction* a : actions) ids.push_back(a->isSeparator() ? 0u : a->data().toUInt());
    const std::vector<uint32_t> expected{
        ID_VIEW_AGENT_LIST, 0, ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE_AS, 0, ID_EDIT_CUT, ID_EDIT_COPY,
        ID_EDIT_PASTE, 0, ID_FILE_PRINT, ID_APP_ABOUT, 0, ID_GO, ID_STOP, ID_STEP, 0, ID_INTERRUPT, 0,
        ID_PASSIVE, ID_CONFIRM, ID_ACTIVE, 0, ID_OLDEST, ID_SKIP_BACK, ID_PREVIOUS, ID_NEXT, ID_SKIP_FORWARD,
        ID_LATEST, 0, ID_RESET_PEAKS};
    EXPECT_EQ(ids, expected);
    int buttons = 0;
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        ++buttons;
        SCOPED_TRACE(a->data().toUInt());
        EXPECT_FALSE(a->icon().isNull());
        EXPECT_FALSE(a->toolTip().isEmpty());
        EXPECT_FALSE(a->statusTip().isEmpty());
    }
    // The expected list has 31 entries, 8 of them separators, leaving 23 buttons.
    EXPECT_EQ(buttons, 23);
    QAction* agentList = app->MainFrame()->Action(ID_VIEW_AGENT_LIST);
    EXPECT_EQ(agentList->statusTip(), "Show or hide the agent list");
    EXPECT_EQ(agentList->toolTip(), "Toggle agent list (F12)");
    EXPECT_EQ(app->MainFrame()->Action(ID_VIEW_APPLICATION_LOG)->statusTip(),
              "Controls the display of the master application log");
    EXPECT_EQ(app->MainFrame()->ToolBar()->allowedAreas(), Qt::AllToolBarAreas);
}

TEST_F(ShellMoreTest, StatusBarShowsReadyAndLocksOnlyWhileTheyAreOn) {
    Start();
    CMainFrame* main = app->MainFrame();
    QLabel* message = main->MessagePane();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Ready");
    // A command's help covers the pane for as long as it is shown.
    main->statusBar()->showMessage("Show or hide the agent list");
    EXPECT_FALSE(message->isVisible());
    main->statusBar()->clearMessage();
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), "Ready");

    CKeyIndicators* locks = main->KeyIndicators();
    QLabel* panes[] = {locks->itsCaps, locks->itsNum, locks->itsScroll};
    // Only an X server tells the lock states; elsewhere they show as off.
    EXPECT_EQ(ReadKeyLocks().has_value(), QGuiApplication::platformName() == "xcb");
    // With no states, all three panes are blank; their widths now serve as the reference for every
    // case below.
    locks->Show(std::nullopt);
    int widths[3];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(panes[i]->text(), "");
        EXPECT_GT(panes[i]->width(), 0);
        widths[i] = panes[i]->width();
    }
    struct Case {
        // The three flags map to caps, num and scroll, in the order of `panes`.
        KeyLocks locks;
        const char* shown[3];
    } cases[] = {
        {{true, false, false}, {"CAP", "", ""}},
        {{false, true, true}, {"", "NUM", "SCRL"}},
        {{true, true, true}, {"CAP", "NUM", "SCRL"}},
    };
    for (const Case& c : cases) {
        locks->Show(c.locks);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(panes[i]->text(), c.shown[i]) << i;
            EXPECT_EQ(panes[i]->width(), widths[i]) << i;  // nothing moves
        }
    }
    // Offscreen has no lock states, so Refresh blanks the panes even after the all-on case.
    if (QGuiApplication::platformName() == "offscreen") {
        locks->Refresh();
        for (QLabel* pane : panes) EXPECT_EQ(pane->text(), "");
    }
}

TEST_F(ShellMoreTest, DataFileNamedAtStartUpOpensItsStoredSession) {
    Start();
    const std::string path = RecordSession();
    ASSERT_FALSE(path.empty());
    app->AgentListDoc()->OnSaveDocument("Agents.cfg");
    // Saved and marked unmodified, the agent list gives no save prompt when the application is
    // torn down.
    app->AgentListDoc()->SetModifiedFlag(false);
    app->CloseAllDocuments();
    app.reset();

    // A fresh application in the same directory, given the stored file as its only command-line
    // document.
    app = std::make_unique<CTolvaneApp>(false);
    ASSERT_TRUE(app->InitInstance({QString::fromStdString(path)}));
    ASSERT_EQ(app->HubDocuments().size(), 1u);
    EXPECT_TRUE(app->HubDocuments().front()->IsOldData());
    const std::string file = std::filesystem::path(path).filename().string();
    std::string when;
    // The expected title is built from the date and time held in the file's name, so it checks the
    // title against the name.
    GetDateTimeString(file, &when);
    EXPECT_EQ(app->MainFrame()->ActiveChild()->windowTitle().toStdString(), "alpha - " + when);
    EXPECT_EQ(app->MainFrame()->MenuKind(), WindowKind::Hub);
}

TEST_F(ShellMoreTest, QuickOpenOpensTheChosenFileTitledWithAgentAndTime) {
    Start();
    const std::string path = RecordSession();
    ASSERT_FALSE(path.empty());
    QString chosenTime;
    // Each way out closes the dialog; a failure rejects instead of leaving the modal loop waiting.
    WhenModal<CEasyOpenDlg>([&](CEasyOpenDlg* dlg) {
        QStringList agents;
        for (int i = 0; i < dlg->m_agentsListBox->count(); ++i) agents << dlg->m_agentsListBox->item(i)->text();
        EXPECT_EQ(agents, QStringList({"alpha"})) << dlg->m_directory;
        // Choosing the agent fills the time list with its stored sessions; exactly one is expected
        // here.
        dlg->m_agentsListBox->setCurrentRow(0);
        if (dlg->m_dateTimeListBox->count() != 1) {
            ADD_FAILURE() << "times listed: " << dlg->m_dateTimeListBox->count();
            dlg->reject();
            return;
        }
        // The only entry is highlighted already; a double click takes it.
        QListWidgetItem* only = dlg->m_dateTimeListBox->item(0);
        chosenTime = only->text();
        // The signal is emitted directly, as a double click would emit it.
        emit dlg->m_dateTimeListBox->itemDoubleClicked(only);
        // Still visible means the double click did not accept, so reject lets Dispatch return.
        if (dlg->isVisible()) {
            ADD_FAILURE() << "a double click did not take the file";
            dlg->reject();
        }
    });
    EXPECT_TRUE(app->MainFrame()->Dispatch(ID_FILE_OPEN));
    // Opening the file raised no message box.
    EXPECT_EQ(boxes->Count(), 0u);
    ASSERT_EQ(app->HubDocuments().size(), 1u);
    EXPECT_TRUE(app->HubDocuments().front()->IsOldData());
    // The title uses the time text as listed in the dialog.
    EXPECT_EQ(app->MainFrame()->ActiveChild()->windowTitle(), "alpha - " + chosenTime);
}
