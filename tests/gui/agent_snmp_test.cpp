// "Add" against vx-hubsim on loopback: a real retrieval through "Please
// Wait", and Cancel while the hub does not answer.
#ifdef VX_GUI_HUBSIM
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/AgentDialogs.h"
#include "gui/AgentPropertySheet.h"
#include "gui/ChildFrame.h"
#include "gui_fixture.h"
#include "hubops_fixture.h"

namespace {

class AgentSnmpTest : public AppFixture {
protected:
    // `faults` are vx-hubsim --fault arguments in force from its start.
    void Begin(const std::vector<std::string>& faults) {
        std::vector<std::string> extra;
        for (const std::string& f : faults) extra.insert(extra.end(), {"--fault", f});
        ASSERT_TRUE(hub.Start("small", extra)) << hub.error;
        ::setenv("VX_SNMP_PORT", std::to_string(hub.Port()).c_str(), 1);
        ASSERT_TRUE(app->InitInstance({}));
    }
    void TearDown() override {
        AppFixture::TearDown();
        ::unsetenv("VX_SNMP_PORT");
        hub.Stop();
    }
    // Fills "Add Agent" for the emulated hub and accepts it.
    static void FillAddAgent(CAddAgentDlg* dlg, int timeoutSeconds) {
        dlg->itsNameEdit->setText("lab");
        dlg->itsIpAddressEdit->setText("127.0.0.1");
        dlg->itsCommunityStringEdit->setText("public");
        dlg->m_timeoutSpinCtrl->setValue(timeoutSeconds);
        dlg->accept();
    }
    static std::string Text(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

    hubops_test::Hubsim hub;
};

}  // namespace

TEST_F(AgentSnmpTest, AddRetrievesTheHubThroughPleaseWaitAndExcludesEverything) {
    // The first request goes unanswered, so the retrieval retries and the
    // "Please Wait" dialog is up for at least the one-second timeout.
    Begin({"timeout 1"});
    bool sawPleaseWait = false;
    // Add ends in the agent's sheet; cancelling it keeps the agent as added.
    WhenModal<CAgentPropertySheet>([](CAgentPropertySheet* sheet) { sheet->reject(); });
    WhenModal<CAddAgentDlg>([&](CAddAgentDlg* dlg) {
        WhenModal<CGetAgentConfigDlg>([&](CGetAgentConfigDlg* wait) {
            sawPleaseWait = true;
            EXPECT_EQ(wait->windowTitle(), "Please Wait");
            bool hasText = false;
            for (QLabel* l : wait->findChildren<QLabel*>())
                hasText |= l->text() == "Retrieving agent configuration.";
            EXPECT_TRUE(hasText);
        });
        FillAddAgent(dlg, 1);
    });
    app->AgentListView()->itsAddButton->click();
    EXPECT_TRUE(sawPleaseWait);
    EXPECT_EQ(boxes->Count(), 0u);

    Agent_Config* lab = app->AgentListDoc()->FindAgentByName("lab");
    ASSERT_NE(lab, nullptr);
    const Session_Data& s = lab->config;
    EXPECT_EQ(Text(s.agent.ip_addr, sizeof s.agent.ip_addr), "127.0.0.1");
    EXPECT_EQ(Text(s.agent.comm_str, sizeof s.agent.comm_str), "public");
    EXPECT_EQ(s.agent.timeout, 1000);
    EXPECT_EQ(Text(s.seg[2].name, sizeof s.seg[2].name), "Eth-A");
    EXPECT_EQ(Text(s.seg[3].name, sizeof s.seg[3].name), "Eth-B");
    EXPECT_NE(s.module[2].mod_type, 0);  // the MUXswitch
    // Retrieved, then nothing taking part until the operator says so.
    for (int seg = 1; seg <= MAX_SEGS; ++seg) EXPECT_NE(s.seg[seg].state, LB_OK) << seg;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) EXPECT_NE(s.module[slot].state, LB_OK) << slot;

    QTreeWidget* tree = app->AgentListView()->itsAgentTree;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "lab");
    ASSERT_GE(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), "Agent: 127.0.0.1 public");
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List *");
}

TEST_F(AgentSnmpTest, CancelWhileTheHubIsSilentEndsTheRetrievalAndAddsNothing) {
    Begin({"timeout"});  // no answer to anything
    bool stayedUntilWorkerStopped = false;
    WhenModal<CAddAgentDlg>([&](CAddAgentDlg* dlg) {
        WhenModal<CGetAgentConfigDlg>([&](CGetAgentConfigDlg* wait) {
            wait->findChild<QPushButton*>("cancel")->click();
            // Cancel only asks: the dialog waits for the worker to stop.
            stayedUntilWorkerStopped = wait->isVisible();
        });
        // Cancel takes effect at the first timeout; without it the four
        // tries would end in a timeout failure instead.
        FillAddAgent(dlg, 2);
    });
    app->AgentListView()->itsAddButton->click();
    EXPECT_TRUE(stayedUntilWorkerStopped);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Retrieval cancelled by user");
    EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Stop);
    EXPECT_EQ(boxes->Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(app->AgentListDoc()->FindAgentByName("lab"), nullptr);
    EXPECT_EQ(app->AgentListView()->itsAgentTree->topLevelItemCount(), 0);
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List");
}
// A silent hub through all tries: one box says why and what failed, and
// nothing is added.
TEST_F(AgentSnmpTest, SilentHubEndsTheRetrievalWithOneBox) {
    Begin({"timeout"});
    WhenModal<CAddAgentDlg>([&](CAddAgentDlg* dlg) {
        dlg->m_retriesSpinCtrl->setValue(1);
        FillAddAgent(dlg, 1);
    });
    app->AgentListView()->itsAddButton->click();
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text,
              "ERROR: Unable to communicate with 127.0.0.1. Exceeded max timeouts and retrys.\n"
              "Timeout retrieving agent \"lab\" configuration");
    EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Stop);
    EXPECT_EQ(app->AgentListDoc()->FindAgentByName("lab"), nullptr);
}
#endif  // VX_GUI_HUBSIM
