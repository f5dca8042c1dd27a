// The application shell: start-up, menus per window kind, command states,
// the View toggles and documents named on the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <cstdlib>
#include <fstream>

#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/HubLoadView.h"
#include "gui/LogView.h"
#include "gui/MainFrame.h"
#include "gui_fixture.h"
#include "session/HubDoc.h"

namespace {

// One line per popup: "Title: item|item|-|item", each item its text and,
// after a tab, its first key.
std::vector<std::string> MenuLines(QMenuBar* bar) {
    std::vector<std::string> lines;
    for (QAction* top : bar->actions()) {
        std::string line = top->text().toStdString() + ":";
        for (QAction* a : top->menu()->actions()) {
            line += " ";
            if (a->isSeparator()) {
                line += "-";
                continue;
            }
            line += a->text().toStdString();
            if (!a->shortcut().isEmpty()) line += "\t" + a->shortcut().toString().toStdString();
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

using ShellTest = AppFixture;

TEST_F(ShellTest, StartsInEmptyDirectoryWithAgentsFileAndHiddenMasterLog) {
    ASSERT_TRUE(app->InitInstance({}));
    EXPECT_EQ(std::filesystem::file_size("Agents.cfg"), 256u);
    ASSERT_NE(app->AgentListWnd(), nullptr);
    EXPECT_TRUE(app->AgentListWnd()->isVisible());
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List");
    EXPECT_FALSE(app->MasterLogWnd()->isVisible());
    EXPECT_EQ(app->MainFrame()->MenuKind(), WindowKind::AgentList);
    EXPECT_EQ(app->MasterLog().GetDiscardLevel(), 2);
    EXPECT_TRUE(app->HubDocuments().empty());
    EXPECT_EQ(app->MainFrame()->windowTitle(), "Veltrax - Agent List");
}

// The main window's title names the active document window.
TEST_F(ShellTest, MainTitleFollowsTheActiveWindow) {
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame* main = app->MainFrame();
    auto title = [&] {
        QApplication::processEvents();
        return main->windowTitle().toStdString();
    };
    AddSimAgent(*app, "alpha", "1.1.1.1");
    EXPECT_EQ(title(), "Veltrax - Agent List *");
    app->AgentListWnd()->showMaximized();
    EXPECT_EQ(title(), "Veltrax - [Agent List *]");
    main->Dispatch(ID_VIEW_APPLICATION_LOG);
    EXPECT_EQ(title(), "Veltrax - [Master log]");
    // Hidden, the log is restored first, and so the window after it is.
    main->Dispatch(ID_VIEW_APPLICATION_LOG);
    EXPECT_EQ(title(), "Veltrax - Agent List *");
    app->AgentListWnd()->showMaximized();
    EXPECT_EQ(title(), "Veltrax - [Agent List *]");
    app->AgentListWnd()->showNormal();
    EXPECT_EQ(title(), "Veltrax - Agent List *");
    main->Dispatch(ID_VIEW_APPLICATION_LOG);
    EXPECT_EQ(title(), "Veltrax - Master log");
    main->Dispatch(ID_VIEW_APPLICATION_LOG);
    main->Dispatch(ID_VIEW_AGENT_LIST);
    EXPECT_EQ(title(), "Veltrax");
}

TEST_F(ShellTest, MenusFollowTheActiveWindowKind) {
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame* main = app->MainFrame();
    const std::vector<std::string> agentList{
        "&File: &New...\tCtrl+N &Open...\tCtrl+O &Close &Save\tCtrl+S - &Print...\tCtrl+P Print Pre&view "
        "P&rint Setup... - E&xit",
        "&View: &Agent List\tF12 Master &Log &Toolbar &Status Bar",
        "&Window: &Cascade &Tile &Arrange Icons",
        "&Help: &View application help document &About Veltrax...",
    };
    EXPECT_EQ(MenuLines(main->menuBar()), agentList);

    main->Dispatch(ID_VIEW_APPLICATION_LOG);
    EXPECT_EQ(main->MenuKind(), WindowKind::Log);
    const std::vector<std::string> log{
        "&File: &New...\tCtrl+N &Open...\tCtrl+O &Close - Logging Level... - &Print...\tCtrl+P Print Pre&view "
        "P&rint Setup... - E&xit",
        "&View: &Agent List\tF12 &Toolbar &Status Bar",
        agentList[2],
        agentList[3],
    };
    EXPECT_EQ(MenuLines(main->menuBar()), log);

    main->Dispatch(ID_VIEW_APPLICATION_LOG);
    main->Dispatch(ID_VIEW_AGENT_LIST);
    EXPECT_EQ(main->MenuKind(), WindowKind::Main);
    const std::vector<std::string> none{
        "&File: &New...\tCtrl+N &Open...\tCtrl+O - P&rint Setup... - E&xit",
        "&View: &Agent List\tF12 &Log &Toolbar &Status Bar",
        "&Help: &View application help document &About Veltrax...",
    };
    EXPECT_EQ(MenuLines(main->menuBar()), none);

    // Session keys belong to hub windows only.
    EXPECT_TRUE(main->Action(ID_PREVIOUS)->shortcut().isEmpty());
    AddSimAgent(*app, "alpha", "1.1.1.1");
    ASSERT_NE(app->NewHubDocument("alpha"), nullptr);
    EXPECT_EQ(main->MenuKind(), WindowKind::Hub);
    const std::vector<std::string> lines = MenuLines(main->menuBar());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              "&File: &New...\tCtrl+N &Open...\tCtrl+O &Close &Export... - &Print...\tCtrl+P Print Pre&view "
              "P&rint Setup... - E&xit");
    EXPECT_EQ(lines[1], "&Edit: &Undo\tCtrl+Z - Cu&t\tCtrl+X &Copy\tCtrl+C &Paste\tCtrl+V");
    EXPECT_EQ(lines[2], "&Control: &Go\tF2 &Stop\tF3 S&tep\tF4 - &Passive\tF7 &Active\tF8 &Confirm\tF9 "
                        "&Interrupt\tEsc");
    EXPECT_EQ(lines[3],
              "&View: &Agent List\tF12 Session Lo&g &Toolbar &Status Bar - &Oldest\tHome Skip &Back\tShift+Left "
              "&Previous\tLeft &Next\tRight Skip &Forward\tShift+Right &Latest\tEnd - &Reset Peaks "
              "&Increase Range\tUp &Decrease Range\tDown - Sho&w Moves Ani&mation - Load &History...");
    EXPECT_EQ(main->Action(ID_EDIT_UNDO)->shortcuts().size(), 2);
    EXPECT_FALSE(Enabled(*app, ID_EDIT_COPY));  // nothing handles it
}

// Closing the only hub window with File > Close leaves the menus of the
// window that is active afterwards (the agent list, or none), at once.
TEST_F(ShellTest, MenusFollowWhenTheActiveWindowCloses) {
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame* main = app->MainFrame();
    AddSimAgent(*app, "alpha", "1.1.1.1");
    for (bool agentListShown : {true, false}) {
        SCOPED_TRACE(agentListShown);
        if (!agentListShown) app->AgentListWnd()->HideWindow();
        CHubDoc* doc = app->NewHubDocument("alpha");
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(SpinUntil([&] { return doc->GetLoadCount() >= 1 && doc->GetDocState() == Idle; }));
        QPointer<CChildFrame> hub = main->ActiveChild();
        ASSERT_EQ(main->MenuKind(), WindowKind::Hub);
        ASSERT_TRUE(main->Dispatch(ID_FILE_CLOSE));
        // The window goes as the main loop would delete it.
        ASSERT_TRUE(SpinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return hub.isNull();
        }));
        QApplication::processEvents();
        // The next window takes over, as when a window is hidden.
        CChildFrame* active = main->ActiveChild();
        EXPECT_EQ(active, agentListShown ? app->AgentListWnd() : nullptr);
        EXPECT_EQ(main->MenuKind(), agentListShown ? WindowKind::AgentList : WindowKind::Main);
        EXPECT_EQ(main->Action(ID_GO)->shortcut().isEmpty(), true);  // session keys gone
        EXPECT_EQ(main->windowTitle(), active ? "Veltrax - " + active->windowTitle() : QString("Veltrax"));
    }
}

// With many hub windows open an operator could not find one: the Window
// menu listed none of them, and F12 hid an agent list buried under them
// instead of bringing it forward.
TEST_F(ShellTest, WindowMenuListsTheWindowsAndF12RaisesABuriedAgentList) {
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame* main = app->MainFrame();
    std::vector<std::string> names;
    for (int i = 1; i <= 10; ++i) {
        names.push_back("hub" + std::to_string(i));
        AddSimAgent(*app, names.back(), "1.1.1." + std::to_string(i));
        ASSERT_NE(app->NewHubDocument(names.back()), nullptr);
    }
    QMenu* window = nullptr;
    for (QAction* top : main->menuBar()->actions())
        if (top->text() == "&Window") window = top->menu();
    ASSERT_NE(window, nullptr);
    auto listed = [&] {
        emit window->aboutToShow();
        std::vector<QAction*> entries;
        bool after = false;
        for (QAction* a : window->actions()) {
            if (a->isSeparator()) after = true;
            else if (after) entries.push_back(a);
        }
        return entries;
    };
    std::vector<QAction*> entries = listed();
    // The agent list first (the master log is hidden), then the hub
    // windows in the order they opened; accelerators for the first nine.
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[0]->text(), "&1 " + app->AgentListWnd()->windowTitle());
    EXPECT_EQ(entries[1]->text().toStdString(), "&2 hub1");
    EXPECT_EQ(entries[8]->text().toStdString(), "&9 hub8");
    EXPECT_EQ(entries[9]->text().toStdString(), "10 hub9");
    EXPECT_EQ(entries[10]->text().toStdString(), "11 hub10");
    EXPECT_TRUE(entries[10]->isChecked());
    EXPECT_FALSE(entries[1]->isChecked());
    // Opened again, the menu lists each window once.
    EXPECT_EQ(listed().size(), 11u);

    entries = listed();
    entries[3]->trigger();
    ASSERT_NE(main->ActiveChild(), nullptr);
    EXPECT_EQ(main->ActiveChild()->windowTitle().toStdString(), "hub3");

    // The agent list is buried under hub3: F12 brings it forward...
    ASSERT_TRUE(app->AgentListWnd()->isVisible());
    ASSERT_TRUE(main->Dispatch(ID_VIEW_AGENT_LIST));
    EXPECT_EQ(main->ActiveChild(), app->AgentListWnd());
    EXPECT_TRUE(app->AgentListWnd()->isVisible());
    // ...and hides it once it is in front.
    ASSERT_TRUE(main->Dispatch(ID_VIEW_AGENT_LIST));
    EXPECT_FALSE(app->AgentListWnd()->isVisible());
    EXPECT_EQ(listed().size(), 10u);
}

TEST_F(ShellTest, NewIsEnabledOnceAnAgentExistsAndViewChecksFollowWindows) {
    ASSERT_TRUE(app->InitInstance({}));
    EXPECT_FALSE(Enabled(*app, ID_FILE_NEW));
    AddSimAgent(*app, "alpha", "1.1.1.1");
    EXPECT_TRUE(Enabled(*app, ID_FILE_NEW));
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List *");

    EXPECT_TRUE(Checked(*app, ID_VIEW_AGENT_LIST));
    app->MainFrame()->Dispatch(ID_VIEW_AGENT_LIST);
    EXPECT_FALSE(app->AgentListWnd()->isVisible());
    EXPECT_FALSE(Checked(*app, ID_VIEW_AGENT_LIST));
    app->MainFrame()->Dispatch(ID_VIEW_AGENT_LIST);
    EXPECT_TRUE(Checked(*app, ID_VIEW_AGENT_LIST));

    EXPECT_FALSE(Checked(*app, ID_VIEW_APPLICATION_LOG));
    app->MainFrame()->Dispatch(ID_VIEW_APPLICATION_LOG);
    EXPECT_TRUE(app->MasterLogWnd()->isVisible());
    EXPECT_EQ(app->MainFrame()->ActiveChild(), app->MasterLogWnd());
    EXPECT_TRUE(Checked(*app, ID_VIEW_APPLICATION_LOG));
    // Its close box hides it; shown again, it is back where it was.
    app->MasterLogWnd()->move(40, 30);
    app->MasterLogWnd()->close();
    EXPECT_FALSE(app->MasterLogWnd()->isVisible());
    app->MainFrame()->Dispatch(ID_VIEW_APPLICATION_LOG);
    EXPECT_EQ(app->MasterLogWnd()->pos(), QPoint(40, 30));
    EXPECT_FALSE(app->MasterLogWnd()->isMinimized());
}

TEST_F(ShellTest, NewActivatesAnOpenSessionAndLooksAmongHubWindowsOnly) {
    ASSERT_TRUE(app->InitInstance({}));
    // An agent named like the master log's window still gets a session.
    AddSimAgent(*app, "Master log", "1.1.1.1");
    AddSimAgent(*app, "beta", "1.1.1.2");
    EXPECT_EQ(app->ActivateHubWindow("Master log"), nullptr);
    CHubDoc* first = app->NewHubDocument("Master log");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(app->NewHubDocument("beta"), nullptr);
    EXPECT_EQ(app->ActivateHubWindow("Master log"), first);
    EXPECT_EQ(app->MainFrame()->ActiveChild()->windowTitle(), "Master log");
    EXPECT_EQ(app->HubDocuments().size(), 2u);
    EXPECT_EQ(app->NewHubDocument("nobody"), nullptr);
}

TEST_F(ShellTest, SelectAgentOkWithoutSelectionOpensNothing) {
    ASSERT_TRUE(app->InitInstance({}));
    AddSimAgent(*app, "zeta", "1.1.1.1");
    AddSimAgent(*app, "alpha", "1.1.1.2");
    QStringList shown;
    WhenModal<QDialog>([&](QDialog* dlg) {
        auto* list = dlg->findChild<QListWidget*>("agents");
        for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
        EXPECT_TRUE(list->selectedItems().isEmpty());
        dlg->accept();
    });
    app->MainFrame()->Dispatch(ID_FILE_NEW);
    EXPECT_EQ(shown, QStringList({"alpha", "zeta"}));
    EXPECT_TRUE(app->HubDocuments().empty());
}

TEST_F(ShellTest, CommandLineDocuments) {
    {
        std::ofstream f("old.log");
        f << "2 deep\n0 top\n1 child\n";
    }
    ASSERT_TRUE(app->InitInstance({"old.log"}));
    auto* frame = app->MainFrame()->ActiveChild();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Kind(), WindowKind::Log);
    auto* view = qobject_cast<CLogView*>(frame->widget());
    ASSERT_EQ(view->topLevelItemCount(), 2);
    EXPECT_EQ(view->topLevelItem(0)->text(0), "(No text)");
    EXPECT_EQ(view->topLevelItem(1)->text(0), "top");
    // Nothing could show a file's log again once hidden: it closes for good.
    QPointer<CChildFrame> closing(frame);
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
}

TEST_F(ShellTest, MissingLogFileFailsStartUpWithItsBox) {
    EXPECT_FALSE(app->InitInstance({"missing.log"}));
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].caption, "File open failed");
    EXPECT_EQ(boxes->Boxes()[0].text, "missing.log");
    EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Exclamation);
}

TEST_F(ShellTest, BadDataFileFailsStartUp) {
    { std::ofstream f("bad 20261130_120000.dat"); f << "not a data file"; }
    EXPECT_FALSE(app->InitInstance({"bad 20261130_120000.dat"}));
    EXPECT_TRUE(app->HubDocuments().empty());
}

// The program itself, started without a display on a file it cannot open:
// nobody can answer a box there, so the message goes to standard error and
// the program ends with status 1 (bounded: a box waiting for an OK would
// keep it running).
TEST_F(GuiDirFixture, FileThatCannotBeOpenedWithoutADisplayIsSaidOnStderrWithStatus1) {
    { std::ofstream f("bad 20261130_120000.dat"); f << "not a data file"; }
    struct Case {
        const char* file;
        const char* said;
    } cases[] = {
        {"'bad 20261130_120000.dat'", "veltrax: Error openingbad 20261130_120000.dat.\nThe data file is corrupt."},
        {"missing.log", "veltrax: File open failed: missing.log\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string cmd = std::string("QT_QPA_PLATFORM=offscreen timeout 60 ") + VELTRAX_PATH + " " + c.file +
                                " >out.txt 2>err.txt";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 1);
        const std::string err = ReadFile("err.txt");
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
}

// Started where there is no display, the program was ended by the
// platform plugin's abort (status 134) with only Qt's own words. It now
// says what to set and ends with status 1, as other start-up failures do.
TEST_F(GuiDirFixture, NoDisplayIsSaidWithStatus1) {
    struct Case {
        const char* env;  // what is set besides a display-less environment
        int status;
    } cases[] = {
        {"", 1},
        {"QT_QPA_PLATFORM=xcb", 1},
        {"QT_QPA_PLATFORM=wayland", 1},
        {"QT_QPA_PLATFORM='xcb;wayland'", 1},
        // --version needs no display, and offscreen has one of its own.
        {"QT_QPA_PLATFORM=offscreen", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        const bool version = c.status == 0;
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + dir +
                                " XDG_CONFIG_HOME=" + dir + " XDG_RUNTIME_DIR=" + dir + " " + c.env +
                                " timeout 60 " + VELTRAX_PATH + (version ? " --version" : "") +
                                " >out.txt 2>err.txt";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), c.status);
        const std::string err = ReadFile("err.txt");
        if (version) {
            EXPECT_EQ(err.find("no display"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "veltrax: no display: set DISPLAY, or QT_QPA_PLATFORM=offscreen\n");
        }
    }
    // Nothing was started: no agents file was made.
    EXPECT_FALSE(std::filesystem::exists("Agents.cfg"));
}

TEST_F(ShellTest, StoredSessionOpensTitledWithAgentAndTime) {
    ASSERT_TRUE(app->InitInstance({}));
    AddSimAgent(*app, "alpha", "1.1.1.1");
    CHubDoc* live = app->NewHubDocument("alpha");
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return live->GetLoadCount() > 0 && live->GetDocState() == Idle; }));
    const std::string path = live->GetDataFilePath();
    app->MainFrame()->ActiveChild()->close();
    ASSERT_TRUE(SpinUntil([&] { return app->HubDocuments().empty(); }));
    ASSERT_TRUE(app->OpenDocumentFile(path));
    CChildFrame* frame = app->MainFrame()->ActiveChild();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->windowTitle().startsWith("alpha - "));
    EXPECT_EQ(frame->windowTitle().size(), QString("alpha - MM/DD/YYYY  HH:MM:SS").size());
    EXPECT_TRUE(app->HubDocuments().front()->IsOldData());
    // A copy under another name is titled with that name.
    std::filesystem::copy_file(path, "copy.dat");
    ASSERT_TRUE(app->OpenDocumentFile("copy.dat"));
    EXPECT_EQ(app->MainFrame()->ActiveChild()->windowTitle(), "copy.dat");
}
