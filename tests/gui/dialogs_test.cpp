// Quick open, the help document and leaving while sessions work.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/EasyOpenDlg.h"
#include "gui/MainFrame.h"
#include "gui/QtEventLoop.h"
#include "gui_fixture.h"
#include "session/HubDoc.h"
#include "url_catcher.h"

namespace {

// Collects each row's text in display order, so a whole list can be checked against one
// QStringList.
QStringList Items(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// Only the file's existence matters here; the temporary stream is closed at the end of the
// statement, so the file is on disk when Touch returns.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST_F(GuiDirFixture, QuickOpenListsAgentsAndTheirTimes) {
    CQtEventLoop loop;
    // The expected lists below show that notes.dat and the .log file add neither an agent nor a
    // time, and that the .log file's time is not listed twice.
    for (const char* f : {"core 19991205_140307.dat", "core 20270105_080000.dat", "core 19980101_090000.dat",
                          "core 20261205_100000.dat", "edge 20261130_120000.dat", "hub10 20261130_120000.dat",
                          "hub9 20261130_120000.dat", "notes.dat", "core 19991205_140307.log"})
        Touch(f);
    CEasyOpenDlg dlg;
    // GuiDirFixture made the fresh temporary directory current, so the dialog's starting directory
    // is that directory.
    EXPECT_EQ(dlg.m_directory, std::filesystem::current_path().string());
    // Names with their numbers by value, times in time order (January 2027
    // after December 2026, though shown month first).
    EXPECT_EQ(Items(dlg.m_agentsListBox), QStringList({"core", "edge", "hub9", "hub10"}));
    // These are the times of core, the agent in row 0. They are shown month first with two spaces
    // before the clock, but ordered by real time: 1998, 1999, then December 2026 before January
    // 2027.
    EXPECT_EQ(Items(dlg.m_dateTimeListBox), QStringList({"01/01/1998  09:00:00", "12/05/1999  14:03:07",
                                                         "12/05/2026  10:00:00", "01/05/2027  08:00:00"}));
    // The highlighted first entry is chosen: OK is enabled and Enter opens it.
    EXPECT_TRUE(dlg.m_okButton->isEnabled());
    // The path is the directory, then the agent, a space, the time as yyyymmdd_hhmmss and ".dat".
    // Row 0, 01/01/1998 09:00:00, gives "core 19980101_090000.dat".
    EXPECT_EQ(dlg.GetPathName(), dlg.m_directory + "/core 19980101_090000.dat");

    // Row 3 is both selected and made current, as a user's click would do.
    dlg.m_dateTimeListBox->item(3)->setSelected(true);
    dlg.m_dateTimeListBox->setCurrentRow(3);
    EXPECT_TRUE(dlg.m_okButton->isEnabled());
    EXPECT_EQ(dlg.GetPathName(), dlg.m_directory + "/core 20270105_080000.dat");

    // Moving to row 1 (edge) refills the time list with edge's times only, and its first time
    // becomes the chosen one.
    dlg.m_agentsListBox->setCurrentRow(1);
    EXPECT_EQ(Items(dlg.m_dateTimeListBox), QStringList({"11/30/2026  12:00:00"}));
    EXPECT_EQ(dlg.GetPathName(), dlg.m_directory + "/edge 20261130_120000.dat");
    // A click on the chosen entry keeps it chosen; Enter opens it.
    dlg.show();
    QListWidget* times = dlg.m_dateTimeListBox;
    // Item rectangles are only meaningful once the dialog is shown. The click lands on row 0,
    // which is already chosen, and must not unchoose it.
    QTest::mouseClick(times->viewport(), Qt::LeftButton, {}, times->visualItemRect(times->item(0)).center());
    EXPECT_TRUE(dlg.m_okButton->isEnabled());
    EXPECT_EQ(dlg.GetPathName(), dlg.m_directory + "/edge 20261130_120000.dat");
    // Return in the time list accepts the dialog, which closes it.
    QTest::keyClick(times, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());

    // A directory that cannot take a file lists nothing; the probe is not
    // left behind in one that can.
    dlg.m_directoryEdit->setText(QString::fromStdString(dir + "/missing"));
    // For the nonexistent directory both lists end up empty.
    EXPECT_EQ(dlg.m_agentsListBox->count(), 0);
    EXPECT_EQ(dlg.m_dateTimeListBox->count(), 0);
    dlg.m_directoryEdit->setText(QString::fromStdString(dir));
    // Going back to the real directory lists the same four agents again.
    EXPECT_EQ(dlg.m_agentsListBox->count(), 4);
    // Every entry left is one of the files created above, so no probe file remains.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().extension() == ".dat" || e.path().extension() == ".log", true) << e.path();
}

// Where the help document is looked for: the variable alone when set; else
// a source tree's doc/ here; else the installation's copy, found from the
// program's own place, so an installed veltrax needs no variable.
TEST_F(GuiDirFixture, HelpDocumentFromVariableSourceTreeOrInstallation) {
    // This stands in for the installation's documentation directory and is passed directly to
    // HelpDocumentPath.
    const std::string installed = dir + "/usr/share/doc/veltrax";
    struct Case {
        const char* what;
        bool variable, local, inInstallation;
        std::string expected;
    } cases[] = {
        {"variable wins over both", true, true, true, dir + "/help/Veltrax.html"},
        {"variable wins even when its file is missing", true, false, true, dir + "/help/Veltrax.html"},
        {"a source tree here", false, true, true, dir + "/doc/Veltrax.html"},
        {"the installation's copy", false, false, true, installed + "/Veltrax.html"},
        {"none: here, where browsing puts a copy", false, false, false, dir + "/doc/Veltrax.html"},
    };
    // Each case starts from a clean doc/ and usr/, so files from an earlier case cannot decide a
    // later one.
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir + "/doc");
        std::filesystem::remove_all(dir + "/usr");
        // doc/ exists in every case; it holds the document only when `local` is set.
        std::filesystem::create_directories(dir + "/doc");
        std::filesystem::create_directories(installed);
        if (c.local) Touch(dir + "/doc/Veltrax.html");
        if (c.inInstallation) Touch(installed + "/Veltrax.html");
        if (c.variable)
            setenv("VX_DOCDIR", (dir + "/help").c_str(), 1);
        else
            unsetenv("VX_DOCDIR");
        // With the variable set, the result is its directory even when no file is there (case
        // two).
        EXPECT_EQ(HelpDocumentPath(installed), c.expected) << c.what;
    }
    // Cleared so that later tests do not inherit the last case's setting.
    unsetenv("VX_DOCDIR");
}

class HelpTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Every file URL goes to catcher's Open slot instead of a real viewer, so tests can
        // inspect what would have opened.
        QDesktopServices::setUrlHandler("file", &catcher, "Open");
        std::filesystem::create_directory(dir + "/help");
        // The variable is set before InitInstance, so the application sees it from the start.
        setenv("VX_DOCDIR", (dir + "/help").c_str(), 1);
        ASSERT_TRUE(app->InitInstance({}));
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler("file");
        unsetenv("VX_DOCDIR");
        AppFixture::TearDown();
    }
    CUrlCatcher catcher;
};

TEST_F(HelpTest, ShowsTheDocumentFromDocDirFromEveryHelpItem) {
    Touch(dir + "/help/Veltrax.html");
    Touch(dir + "/Veltrax.html");  // not looked at: VX_DOCDIR is set
    app->MainFrame()->Dispatch(ID_VIEW_AGENT_LIST);  // no window: the main menu's item
    ASSERT_EQ(app->MainFrame()->MenuKind(), WindowKind::Main);
    // Both help commands must open the same document from VX_DOCDIR.
    EXPECT_TRUE(app->MainFrame()->Dispatch(ID_HELP_DOCUMENT_MAIN));
    EXPECT_TRUE(app->MainFrame()->Dispatch(ID_HELP_VIEW_DOCUMENT));
    ASSERT_EQ(catcher.urls.size(), 2u);
    EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), dir + "/help/Veltrax.html");
    // A document that exists is opened without any message box.
    EXPECT_EQ(boxes->Count(), 0u);
}

TEST_F(HelpTest, MissingDocumentOffersToBrowse) {
    // Answering No to the browse question means no file chooser follows.
    boxes->Script({BoxAnswer::No});
    app->MainFrame()->Dispatch(ID_HELP_VIEW_DOCUMENT);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Error opening document file " + dir +
                                          "/help/Veltrax.html.\nWould you like to browse for the help document?");
    EXPECT_EQ(boxes->Boxes()[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(catcher.urls.empty());
}

TEST_F(HelpTest, AboutShowsNameVersionAndOneOkButton) {
    QString title;
    QStringList labels;
    QStringList buttons;
    // WhenModal is armed before Dispatch, because Dispatch does not return while the About box
    // runs its own modal loop. The callback reads the dialog's contents, then accepts it, which
    // ends that loop.
    WhenModal<QDialog>([&](QDialog* dlg) {
        title = dlg->windowTitle();
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (!l->text().isEmpty()) labels << l->text();
        // '&' is removed so mnemonic markers do not affect the comparison.
        for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>()) buttons << b->text().remove('&');
        dlg->accept();
    });
    EXPECT_TRUE(app->MainFrame()->Dispatch(ID_APP_ABOUT));
    EXPECT_EQ(title, "About Veltrax");
    EXPECT_TRUE(labels.contains("Veltrax V1.0-A"));
    EXPECT_EQ(buttons, QStringList({"OK"}));
}

using ExitTest = AppFixture;

TEST_F(ExitTest, ClosingTheMainWindowEndsSessionsAndOffersToSave) {
    ASSERT_TRUE(app->InitInstance({}));
    AddSimAgent(*app, "alpha", "1.1.1.1");
    CHubDoc* doc = app->NewHubDocument("alpha");
    ASSERT_NE(doc, nullptr);
    // Automatic polling keeps a session working while the main window is closed.
    doc->SetPollingMode(Automatic);

    // Cancel on the save question must keep the window open and the hub document alive.
    boxes->Script({BoxAnswer::Cancel});
    EXPECT_FALSE(app->MainFrame()->close());
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(app->HubDocuments().size(), 1u);

    // Yes saves the agent list, ends the session and lets the window close.
    boxes->Script({BoxAnswer::Yes});
    EXPECT_TRUE(app->MainFrame()->close());
    EXPECT_TRUE(app->HubDocuments().empty());
    EXPECT_FALSE(app->AgentListDoc()->IsModified());
    // Reading Agents.cfg again from the working directory proves that alpha was really written.
    CAgentListDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument("Agents.cfg"));
    EXPECT_NE(reread.FindAgentByName("alpha"), nullptr);
}
