// "Add Agent" entries the agent list refuses: each shows its box and opens
// the dialog again with the texts typed, and nothing is added.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "gui/AgentDialogs.h"
#include "gui/ChildFrame.h"
#include "gui_fixture.h"

using AgentEntriesTest = AppFixture;

TEST_F(AgentEntriesTest, RefusedEntryReopensAddAgentWithItsTexts) {
    ASSERT_TRUE(app->InitInstance({}));
    AddSimAgent(*app, "alpha", "1.1.1.1", false);
    // Clearing the modified flag and retitling drops any " *" from the title, so the check at the
    // end of each case shows that a refused entry leaves the list unmodified.
    app->AgentListDoc()->SetModifiedFlag(false);
    app->AgentListView()->Retitle();
    struct Case {
        const char* name;
        const char* community;
        const char* caption;
        const char* text;
    } cases[] = {
        {"alpha", "vemtak", "Invalid Name", "That name is already in use."},
        {"a/b", "vemtak", "Invalid Name", "That name is not a valid name."},
        {"..", "vemtak", "Invalid Name", "That name is not a valid name."},
        {"core*", "vemtak", "Invalid Name", "That name is not a valid name."},
        {"tab\tname", "vemtak", "Invalid Name", "That name is not a valid name."},
        {"core", "", "Invalid Community String", "Please enter a community string."},
    };
    // Each case fills "Add Agent" with one refused name or community, plus an address "alpha" does
    // not use. It then checks the single box, the reopened dialog's texts and that "alpha" is
    // still the only agent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the count of exactly one box below belongs to this case alone.
        boxes->Clear();
        int shown = 0;
        // The inner handler is registered before accept(), so it is waiting when the refused entry
        // reopens the dialog. `shown` reaches 2 only if that happens exactly once, and the inner
        // reject() ends the add.
        WhenModal<CAddAgentDlg>([&](CAddAgentDlg* dlg) {
            ++shown;
            dlg->itsNameEdit->setText(QString::fromUtf8(c.name));
            dlg->itsIpAddressEdit->setText("1.1.1.2");
            dlg->itsCommunityStringEdit->setText(QString::fromUtf8(c.community));
            WhenModal<CAddAgentDlg>([&](CAddAgentDlg* again) {
                ++shown;
                EXPECT_EQ(again->itsNameEdit->text(), QString::fromUtf8(c.name));
                EXPECT_EQ(again->itsIpAddressEdit->text(), "1.1.1.2");
                EXPECT_EQ(again->itsCommunityStringEdit->text(), QString::fromUtf8(c.community));
                again->reject();
            });
            dlg->accept();
        });
        app->AgentListView()->itsAddButton->click();
        EXPECT_EQ(shown, 2);
        ASSERT_EQ(boxes->Count(), 1u);
        EXPECT_EQ(boxes->Boxes()[0].caption, c.caption);
        EXPECT_EQ(boxes->Boxes()[0].text, c.text);
        EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Exclamation);
        EXPECT_EQ(boxes->Boxes()[0].buttons, BoxButtons::Ok);
        // Document and tree both still hold only "alpha"; none of the refused names was stored.
        EXPECT_EQ(app->AgentListDoc()->GetAgentCount(), 1u);
        EXPECT_EQ(app->AgentListView()->itsAgentTree->topLevelItemCount(), 1);
        EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List");
    }
    // Nothing of the refused names reached the directory either.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "Agents.cfg" || e.path().extension() == ".log") << e.path();
}
