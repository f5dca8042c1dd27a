// The agent property sheet and the edit cycle: Modify from any item of an
// agent, pages that refuse to be left, a refused name that reopens the sheet
// with the entries kept, slot pages in slot order, Add leading into the
// sheet, and an edit of every page saved and read back from "Agents.cfg".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QKeyEvent>
#include <QTest>
#include <QTreeWidget>
#include <cstring>

#include "gui/AgentDialogs.h"
#include "gui/AgentPropertySheet.h"
#include "gui/ChildFrame.h"
#include "gui_fixture.h"
#include "log/Log.h"
#include "session/AgentsFile.h"
#include "session/RecordText.h"
#include "session/SegmentOffer.h"

namespace {

// The application is started with no arguments. view is the agent list view the application owns,
// and every test drives the sheets through its buttons.
class PropertySheetTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(app->InitInstance({}));
        view = app->AgentListView();
    }
    // Selects the deepest first item under the agent's root (a port item
    // when a slot takes part) and presses Modify.
    void ModifyFromDeepItem(const char* name) {
        QTreeWidget* tree = view->itsAgentTree;
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == name) item = tree->topLevelItem(i);
        ASSERT_NE(item, nullptr);
        // This starts at the agent root's last child, then follows last children down to a leaf
        // and selects it.
        item = item->child(item->childCount() - 1);
        while (item->childCount() > 0) item = item->child(item->childCount() - 1);
        tree->setCurrentItem(item);
        view->itsModifyButton->click();
    }
    // A record made by hand: slots 2 and 5 take part, slot 3 may, slot 4
    // holds a LAN switch and slot 6 a module reported BAD.
    Agent_Config* AddCraftedAgent(const char* name) {
        CAgentListDoc& doc = *app->AgentListDoc();
        auto a = doc.NewConfig(name, "1.1.1.1", "vemtak", 5000, 3);
        // Each module gets four ports, indexes 1 to 4, named "Port 1" to "Port 4" and all LB_OK.
        auto put = [&a](int slot, uint8_t type, State state) {
            Hub_Module& m = a->config.module[slot];
            m.mod_type = type;
            m.state = state;
            m.num_ports = 4;
            for (int p = 1; p <= 4; ++p) {
                std::snprintf(m.port[p].name, sizeof m.port[p].name, "Port %d", p);
                m.port[p].state = LB_OK;
            }
        };
        put(2, 3, LB_OK);
        put(3, 4, EXCLUDED);
        put(4, 9, LB_SWITCH);
        put(5, 1, LB_OK);
        put(6, 3, LB_BAD);
        // The raw pointer is taken before the record moves into the document, which owns it from
        // then on.
        Agent_Config* raw = a.get();
        // The tree entry is inserted while a still holds the record, because AddAgent takes it by
        // move.
        view->InsertAgent(*a);
        doc.AddAgent(std::move(a));
        return raw;
    }
    std::string MasterLogText() {
        return ReadFile(app->MasterLog().GetFilePath());
    }
    CAgentListView* view = nullptr;
};

// The button is found by object name. The result is nullptr if no such child exists, and callers
// click it unchecked.
QPushButton* Button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }

// This sets the spin box's text directly, so text such as "0" or "" reaches the page's own check
// instead of being changed by typing.
void TypeInto(QSpinBox* spin, const QString& text) {
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
}

}  // namespace

// Modify pressed on a port item must open the sheet for that item's agent. Cancel must leave the
// record unchanged byte for byte and keep the title unmarked.
TEST_F(PropertySheetTest, ModifyFromAPortItemEditsThatAgent) {
    AddSimAgent(*app, "alpha", "1.1.1.1");
    AddSimAgent(*app, "beta", "1.1.1.1");
    // Clearing the modified flag and retitling makes the title start without " *", so any change
    // the sheet made would show.
    app->AgentListDoc()->SetModifiedFlag(false);
    view->Retitle();
    const Agent_Config before = *app->AgentListDoc()->FindAgentByName("beta");
    bool shown = false;
    WhenModal<CAgentPropertySheet>([&](CAgentPropertySheet* sheet) {
        shown = true;
        EXPECT_EQ(sheet->windowTitle(), "Agent Configuration");
        // The simulated agent takes part with slot 1, so exactly one slot page follows the three
        // fixed pages.
        EXPECT_EQ(sheet->TabCaptions(), QStringList({"Agent", "Settings", "Participants", "Slot 1"}));
        EXPECT_EQ(sheet->itsAgentPage->itsNameEdit->text(), "beta");
        EXPECT_EQ(sheet->itsAgentPage->m_timeoutSpinCtrl->value(), 5);
        EXPECT_EQ(sheet->itsAgentPage->m_timeoutSpinCtrl->maximum(), 20);
        sheet->itsAgentPage->itsCommunityStringEdit->setText("changed");
        Button(sheet, "cancel")->click();
    });
    ModifyFromDeepItem("beta");
    EXPECT_TRUE(shown);
    // The record is compared with memcmp against a whole copy, so any changed byte fails, not only
    // the visible fields.
    EXPECT_EQ(std::memcmp(&before, app->AgentListDoc()->FindAgentByName("beta"), sizeof before), 0);
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List");
}

TEST_F(PropertySheetTest, RefusedSettingsPageStaysCurrent) {
    AddSimAgent(*app, "alpha", "1.1.1.1");
    Agent_Config* alpha = app->AgentListDoc()->FindAgentByName("alpha");
    const Agent_Config before = *alpha;
    WhenModal<CAgentPropertySheet>([&](CAgentPropertySheet* sheet) {
        QTabWidget* tabs = sheet->itsTabs;
        CMetricsPropertyPage* settings = sheet->itsMetricsPage;
        tabs->setCurrentIndex(1);
        EXPECT_EQ(settings->Field(SettingsField::PollFreq)->value(), 60);
        EXPECT_EQ(settings->Field(SettingsField::PollFreq)->maximum(), 255);
        EXPECT_EQ(settings->Field(SettingsField::PurgeInterval)->maximum(), 255);

        // Low equal to high is refused, so low must be strictly below high.
        settings->Field(SettingsField::PortHiLoad)->setValue(50);
        settings->Field(SettingsField::PortLoLoad)->setValue(50);
        tabs->setCurrentIndex(2);
        // The tab change is undone, so the Settings page stays current.
        EXPECT_EQ(tabs->currentIndex(), 1);
        ASSERT_EQ(boxes->Count(), 1u);
        EXPECT_EQ(boxes->Boxes()[0].text, "Port low load must be less than port high load");
        EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Exclamation);
        EXPECT_EQ(boxes->Boxes()[0].buttons, BoxButtons::Ok);
        // OK refuses as well, and the sheet stays open.
        Button(sheet, "ok")->click();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(boxes->Count(), 2u);

        // Segment thresholds that contradict each other are refused the
        // same way (moves would make the balance worse).
        settings->Field(SettingsField::PortHiLoad)->setValue(80);
        // Port high is raised to 80 so the port pair is valid again, which isolates the segment
        // pair, 60 against 40.
        settings->Field(SettingsField::SegLoLoad)->setValue(60);
        settings->Field(SettingsField::SegHiLoad)->setValue(40);
        tabs->setCurrentIndex(2);
        EXPECT_EQ(tabs->currentIndex(), 1);
        ASSERT_EQ(boxes->Count(), 3u);
        EXPECT_EQ(boxes->Boxes()[2].text, "Segment low load must be less than segment high load");
        EXPECT_EQ(boxes->Boxes()[2].icon, BoxIcon::Exclamation);
        // Focus moves to the refused field, here the segment low load.
        EXPECT_EQ(sheet->focusWidget(), settings->Field(SettingsField::SegLoLoad));

        // A poll interval typed out of range is refused with its range.
        settings->Field(SettingsField::SegLoLoad)->setValue(20);
        TypeInto(settings->Field(SettingsField::PollFreq), "0");
        tabs->setCurrentIndex(0);
        EXPECT_EQ(tabs->currentIndex(), 1);
        ASSERT_EQ(boxes->Count(), 4u);
        EXPECT_EQ(boxes->Boxes()[3].text, "Please enter an integer between 1 and 255.");
        // The sheet's focus child (its window need not be active offscreen).
        EXPECT_EQ(sheet->focusWidget(), settings->Field(SettingsField::PollFreq));

        // Enter does not correct the text either: OK refuses it.
        TypeInto(settings->Field(SettingsField::PollFreq), "");
        // Enter goes to the field itself. The sheet must stay up and give the same range box, with
        // no correction of the empty text.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(settings->Field(SettingsField::PollFreq), &enter);
        EXPECT_TRUE(sheet->isVisible());
        ASSERT_EQ(boxes->Count(), 5u);
        EXPECT_EQ(boxes->Boxes()[4].text, "Please enter an integer between 1 and 255.");

        // 250 lies within 1 to 255, so leaving the page is allowed and no new box appears, leaving
        // the count at 5.
        TypeInto(settings->Field(SettingsField::PollFreq), "250");
        tabs->setCurrentIndex(0);
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_EQ(boxes->Count(), 5u);
        Button(sheet, "cancel")->click();
    });
    view->itsAgentTree->setCurrentItem(view->itsAgentTree->topLevelItem(0));
    // Cancel follows every refusal, so the record must still equal the copy taken before.
    view->itsModifyButton->click();
    EXPECT_EQ(std::memcmp(&before, alpha, sizeof before), 0);
}

// Typed as an operator types: every keystroke reaches the field, and the
// page's check refuses a number above the field's maximum instead of the
// field cutting it to its first digits.
TEST_F(PropertySheetTest, NumbersTypedAboveTheMaximumAreRefusedNotCut) {
    AddSimAgent(*app, "alpha", "1.1.1.1");
    Agent_Config* alpha = app->AgentListDoc()->FindAgentByName("alpha");
    const Agent_Config before = *alpha;
    struct Case {
        int page;
        const char* field;
        const char* typed;
        const char* message;
    } cases[] = {
        {1, "m_purgeInterval", "365", "Please enter an integer between 0 and 255."},
        {1, "itsPollFreq", "300", "Please enter an integer between 1 and 255."},
        {1, "itsMovesPerCycle", "12", "Please enter an integer between 1 and 10."},
        {1, "itsSegHiLoad", "150", "Please enter an integer between 1 and 100."},
        {0, "timeout", "25", "Please enter an integer between 1 and 20."},
        {0, "retries", "9", "Please enter an integer between 1 and 5."},
    };
    WhenModal<CAgentPropertySheet>([&](CAgentPropertySheet* sheet) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.field);
            boxes->Clear();
            sheet->itsTabs->setCurrentIndex(c.page);
            QSpinBox* field = sheet->itsTabs->currentWidget()->findChild<QSpinBox*>(c.field);
            ASSERT_NE(field, nullptr);
            // The value is kept so it can be restored after the case, which lets the next case and
            // the final OK start from valid fields.
            const int kept = field->value();
            field->setFocus();
            field->selectAll();
            // selectAll makes the typed keys replace the old value. keyClicks sends one key at a
            // time, as an operator would.
            QTest::keyClicks(field, c.typed);
            // Every digit stays, for example "365" rather than "36".
            EXPECT_EQ(field->cleanText(), c.typed);
            Button(sheet, "ok")->click();
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->itsTabs->currentIndex(), c.page);
            ASSERT_EQ(boxes->Count(), 1u);
            EXPECT_EQ(boxes->Boxes()[0].text, c.message);
            EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Exclamation);
            EXPECT_EQ(sheet->focusWidget(), field);
            // Leaving the page is refused the same way.
            sheet->itsTabs->setCurrentIndex(2);
            EXPECT_EQ(sheet->itsTabs->currentIndex(), c.page);
            EXPECT_EQ(field->cleanText(), c.typed);
            field->setValue(kept);
        }
        // Every field has been restored by now, so OK succeeds, and the record must come out
        // byte-equal to before.
        Button(sheet, "ok")->click();
    });
    view->itsAgentTree->setCurrentItem(view->itsAgentTree->topLevelItem(0));
    view->itsModifyButton->click();
    EXPECT_EQ(std::memcmp(&before, alpha, sizeof before), 0);

    // "Add Agent" refuses its two number fields the same way and stays up.
    for (const Case& c : {cases[4], cases[5]}) {
        SCOPED_TRACE(c.field);
        boxes->Clear();
        bool refusedOpen = false;
        WhenModal<CAddAgentDlg>([&](CAddAgentDlg* dlg) {
            dlg->itsNameEdit->setText("beta");
            dlg->itsIpAddressEdit->setText("1.1.1.2");
            QSpinBox* field = dlg->findChild<QSpinBox*>(c.field);
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, c.typed);
            Button(dlg, "ok")->click();
            // The dialog must still be up, with focus on the refused field.
            refusedOpen = dlg->isVisible() && dlg->focusWidget() == field;
            dlg->reject();
        });
        view->itsAddButton->click();
        EXPECT_TRUE(refusedOpen);
        ASSERT_EQ(boxes->Count(), 1u);
        EXPECT_EQ(boxes->Boxes()[0].text, c.message);
        // A refused Add creates no agent.
        EXPECT_EQ(app->AgentListDoc()->FindAgentByName("beta"), nullptr);
    }
}

TEST_F(PropertySheetTest, RenameToAnotherAgentReopensWithEntriesAndCancelKeepsRecord) {
    AddSimAgent(*app, "alpha", "1.1.1.1");
    AddSimAgent(*app, "beta", "1.1.1.1");
    app->AgentListDoc()->SetModifiedFlag(false);
    view->Retitle();
    Agent_Config* alpha = app->AgentListDoc()->FindAgentByName("alpha");
    const Agent_Config before = *alpha;
    int shown = 0;
    // This handler catches the sheet reopened after the refused rename. It checks that the one box
    // was shown and that all three entries were kept, then cancels.
    std::function<void(CAgentPropertySheet*)> again = [&](CAgentPropertySheet* sheet) {
        ++shown;
        ASSERT_EQ(boxes->Count(), 1u);
        EXPECT_EQ(boxes->Boxes()[0].caption, "Invalid Name");
        EXPECT_EQ(boxes->Boxes()[0].text, "That name is already in use.");
        EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Exclamation);
        EXPECT_EQ(sheet->itsAgentPage->itsNameEdit->text(), "beta");
        EXPECT_EQ(sheet->itsAgentPage->itsIpAddressEdit->text(), "1.1.1.9");
        EXPECT_EQ(sheet->itsAgentPage->m_timeoutSpinCtrl->value(), 15);
        Button(sheet, "cancel")->click();
    };
    WhenModal<CAgentPropertySheet>([&](CAgentPropertySheet* sheet) {
        ++shown;
        sheet->itsAgentPage->itsNameEdit->setText("beta");
        sheet->itsAgentPage->itsIpAddressEdit->setText("1.1.1.9");
        sheet->itsAgentPage->m_timeoutSpinCtrl->setValue(15);
        // This is registered before OK is clicked, so it is in place when the refusal reopens the
        // sheet.
        WhenModal<CAgentPropertySheet>(again);
        Button(sheet, "ok")->click();
    });
    view->itsAgentTree->setCurrentItem(view->itsAgentTree->topLevelItem(0));
    view->itsModifyButton->click();
    EXPECT_EQ(shown, 2);
    // Cancelling the reopened sheet discards every entry, including the address and timeout typed
    // into the first one.
    EXPECT_EQ(std::memcmp(&before, alpha, sizeof before), 0);
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List");

    // Keeping the name checks no name; a 15 s timeout is kept whole.
    boxes->Clear();
    WhenModal<CAgentPropertySheet>([&](CAgentPropertySheet* sheet) {
        sheet->itsAgentPage->m_timeoutSpinCtrl->setValue(15);
        Button(sheet, "ok")->click();
    });
    view->itsAgentTree->setCurrentItem(view->itsAgentTree->topLevelItem(0));
    view->itsModifyButton->click();
    EXPECT_EQ(boxes->Count(), 0u);
    // The timeout is stored in milliseconds, so 15 seconds becomes 15000.
    EXPECT_EQ(alpha->config.agent.timeout, 15000);
    // A saved change marks the title with " *".
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List *");
}

// Checkbox index is the slot minus one: index 3 is the switch in slot 4, index 5 is the BAD module
// in slot 6, and index 2 is the optional slot 3.
TEST_F(PropertySheetTest, SlotBoxesKeepSlotPagesInSlotOrder) {
    Agent_Config* agent = AddCraftedAgent("crafted");
    const Agent_Config before = *agent;
    WhenModal<CAgentPropertySheet>([&](CAgentPropertySheet* sheet) {
        EXPECT_EQ(sheet->TabCaptions(),
                  QStringList({"Agent", "Settings", "Participants", "Slot 2", "Slot 5"}));
        sheet->itsTabs->setCurrentIndex(2);
        // The BAD module is told and logged; the switch's box is disabled.
        ASSERT_EQ(boxes->Count(), 1u);
        EXPECT_EQ(boxes->Boxes()[0].text, "The module in slot 6 has reported its state as BAD.");
        CParticipantPropertyPage* page = sheet->itsParticipantPage;
        EXPECT_FALSE(page->itsSlotChecks[3]->isEnabled());
        EXPECT_FALSE(page->itsSlotChecks[3]->isChecked());
        EXPECT_FALSE(page->itsSlotChecks[5]->isEnabled());
        ASSERT_TRUE(page->itsSlotChecks[2]->isEnabled());
        EXPECT_FALSE(page->itsSlotChecks[2]->isChecked());

        // Checking slot 3 puts its tab between Slot 2 and Slot 5, so tabs follow slot order, not
        // click order.
        page->itsSlotChecks[2]->click();
        EXPECT_EQ(sheet->TabCaptions(),
                  QStringList({"Agent", "Settings", "Participants", "Slot 2", "Slot 3", "Slot 5"}));
        page->itsSlotChecks[1]->click();
        EXPECT_EQ(sheet->TabCaptions(), QStringList({"Agent", "Settings", "Participants", "Slot 3", "Slot 5"}));
        // Shown again, the page loads again: the notice comes back.
        sheet->itsTabs->setCurrentIndex(0);
        sheet->itsTabs->setCurrentIndex(2);
        // Showing the page again loads it again, so the BAD notice is counted a second time.
        EXPECT_EQ(boxes->Count(), 2u);
        Button(sheet, "ok")->click();
    });
    view->itsAgentTree->setCurrentItem(view->itsAgentTree->topLevelItem(0));
    view->itsModifyButton->click();
    // Unchecked slot 2 becomes EXCLUDED and checked slot 3 becomes LB_OK. The switch's slot and
    // the BAD slot keep their states.
    EXPECT_EQ(agent->config.module[2].state, EXCLUDED);
    EXPECT_EQ(agent->config.module[3].state, LB_OK);
    EXPECT_EQ(agent->config.module[4].state, before.config.module[4].state);
    EXPECT_EQ(agent->config.module[6].state, LB_BAD);
    // The master log may have no file, so the text is checked only when it has one.
    if (app->MasterLog().HasFile()) {
        EXPECT_NE(MasterLogText().find("The module in slot 6 has reported its state as BAD."), std::string::npos);
    }
}

// On the simulated hub segments 15 and 19 are not offered for balancing: a
// new agent's sheet shows them among the non-participating segments but
// never lets them take part.
TEST_F(PropertySheetTest, SegmentsTheHubDoesNotOfferAreShownButCannotBeChosen) {
    WhenModal<CAddAgentDlg>([](CAddAgentDlg* dlg) {
        dlg->itsNameEdit->setText("sim");
        dlg->itsIpAddressEdit->setText("1.1.1.1");
        dlg->accept();
    });
    WhenModal<CAgentPropertySheet>([&](CAgentPropertySheet* sheet) {
        sheet->itsTabs->setCurrentIndex(2);
        CPartListPair* segments = sheet->itsParticipantPage->itsSegments;
        for (const char* name : {"Segment 15", "Segment 19"}) {
            SCOPED_TRACE(name);
            const QList<QListWidgetItem*> found = segments->itsLeft->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            // The two segments the hub does not offer are listed but disabled, with the tooltip
            // explaining why.
            EXPECT_FALSE(found.front()->flags() & Qt::ItemIsEnabled);
            EXPECT_EQ(found.front()->toolTip(), kSegmentNotOfferedTip);
            // Neither a double-click nor "All >>" moves it.
            found.front()->setSelected(true);
            // The double-click signal is emitted directly. The item must stay on the left anyway.
            emit segments->itsLeft->itemDoubleClicked(found.front());
        }
        Button(segments, "allRight")->click();
        // All >> moves only the ten offered segments.
        EXPECT_EQ(segments->itsRight->count(), 10);
        EXPECT_TRUE(segments->itsRight->findItems("Segment 15", Qt::MatchExactly).isEmpty());
        EXPECT_TRUE(segments->itsRight->findItems("Segment 19", Qt::MatchExactly).isEmpty());
        Button(sheet, "ok")->click();
    });
    view->itsAddButton->click();
    const Agent_Config* sim = app->AgentListDoc()->FindAgentByName("sim");
    ASSERT_NE(sim, nullptr);
    for (int seg = 1; seg <= 19; ++seg) {
        SCOPED_TRACE(seg);
        // Segments 1 to 10 must be LB_OK and 15 and 19 UNSUPPORTED. Every other segment is
        // compared with itself, so only those twelve are constrained.
        const State expected = seg <= 10 ? LB_OK : seg == 15 || seg == 19 ? UNSUPPORTED : sim->config.seg[seg].state;
        EXPECT_EQ(sim->config.seg[seg].state, expected);
    }
}

TEST_F(PropertySheetTest, EveryPageEditedSavedAndReadBack) {
    AddSimAgent(*app, "alpha", "1.1.1.1", false);
    Agent_Config* alpha = app->AgentListDoc()->FindAgentByName("alpha");
    const Agent_Config before = *alpha;
    WhenModal<CAgentPropertySheet>([&](CAgentPropertySheet* sheet) {
        CAgentPropertyPage* agentPage = sheet->itsAgentPage;
        agentPage->itsNameEdit->setText("omega");
        agentPage->itsCommunityStringEdit->setText("private");
        agentPage->m_timeoutSpinCtrl->setValue(12);
        agentPage->m_retriesSpinCtrl->setValue(4);

        sheet->itsTabs->setCurrentIndex(1);
        CMetricsPropertyPage* settings = sheet->itsMetricsPage;
        const std::pair<SettingsField, int> values[] = {
            {SettingsField::PollFreq, 200},  {SettingsField::MovesPerCycle, 4}, {SettingsField::PortHiLoad, 80},
            {SettingsField::PortLoLoad, 30}, {SettingsField::SegHiLoad, 70},    {SettingsField::SegLoLoad, 20},
            {SettingsField::PurgeInterval, 100}};
        for (auto [field, v] : values) settings->Field(field)->setValue(v);

        sheet->itsTabs->setCurrentIndex(2);
        CParticipantPropertyPage* part = sheet->itsParticipantPage;
        QListWidget* left = part->itsSegments->itsLeft;
        QListWidget* right = part->itsSegments->itsRight;
        EXPECT_EQ(right->count(), 0);
        // Twelve segments start out: the ten offered ones plus 15 and 19.
        ASSERT_EQ(left->count(), 12);
        EXPECT_EQ(left->item(0)->text(), "Segment 1");
        // The list sorts by number, so "Segment 2" comes second, whereas a text sort would place
        // "Segment 10" there.
        EXPECT_EQ(left->item(1)->text(), "Segment 2");  // numbers by value
        EXPECT_EQ(left->item(9)->text(), "Segment 10");
        Button(part, "allRight")->click();
        // The two segments the hub does not offer stay where they are.
        EXPECT_EQ(right->count(), 10);
        // Back one by double-click: "Segment 7" stays out.
        QListWidgetItem* seg7 = right->findItems("Segment 7", Qt::MatchExactly).front();
        seg7->setSelected(true);
        emit right->itemDoubleClicked(seg7);
        // The left list now holds Segment 7 and the two segments the hub does not offer.
        EXPECT_EQ(left->count(), 3);
        // Index 4 is slot 5, whose page is added as the last tab.
        part->itsSlotChecks[4]->click();
        EXPECT_EQ(sheet->TabCaptions().back(), "Slot 5");

        // Slot 5 is the only slot page, so it is tab 3.
        sheet->itsTabs->setCurrentIndex(3);
        CSlotPropertyPage* slot5 = sheet->itsSlotPages[4];
        EXPECT_EQ(slot5->itsModuleEdit->text(), "MUXswitch 470TP, 32 ports");
        QListWidget* ports = slot5->itsPorts->itsRight;
        ASSERT_EQ(ports->count(), 32);
        // Port numbers are padded to two columns, so port 1 reads " 1: Alice".
        EXPECT_EQ(ports->item(0)->text(), " 1: Alice");
        EXPECT_EQ(ports->item(9)->text(), "10: Greta");
        // All >> excludes every port, and double-clicking the second excluded item brings port 2
        // back, so only port 2 takes part afterwards.
        Button(slot5->itsPorts, "allLeft")->click();
        QListWidget* out = slot5->itsPorts->itsLeft;
        QListWidgetItem* port2 = out->item(1);
        port2->setSelected(true);
        emit out->itemDoubleClicked(port2);
        Button(sheet, "ok")->click();
    });
    view->itsAgentTree->setCurrentItem(view->itsAgentTree->topLevelItem(0));
    view->itsModifyButton->click();
    EXPECT_EQ(view->itsAgentTree->topLevelItem(0)->text(0), "omega");
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List *");
    // Saving writes the agents file and clears the " *" mark.
    view->itsSaveButton->click();
    EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List");

    Agents_File_Contents file = read_agents_file(AGENTS_FILE_NAME);
    ASSERT_EQ(file.status, Agents_Read_Status::Loaded);
    ASSERT_EQ(file.records.size(), 1u);
    const Agent_Config& r = *file.records[0];
    EXPECT_EQ(stored_text(r.name), "omega");
    EXPECT_EQ(stored_text(r.config.agent.ip_addr), "1.1.1.1");
    EXPECT_EQ(stored_text(r.config.agent.comm_str), "private");
    // 12 seconds is stored as 12000 milliseconds.
    EXPECT_EQ(r.config.agent.timeout, 12000);
    EXPECT_EQ(r.config.agent.retries, 4);
    EXPECT_EQ(r.config.settings.polling_interval, 200);
    EXPECT_EQ(r.config.settings.moves_per_cycle, 4);
    // One field sets both moves_per_cycle and maxMoves to 4.
    EXPECT_EQ(r.config.settings.maxMoves, 4);
    EXPECT_EQ(r.config.metrics.portHighLoad, 80.0f);
    EXPECT_EQ(r.config.metrics.portLowLoad, 30.0f);
    EXPECT_EQ(r.config.metrics.lanHighUtil, 70.0f);
    EXPECT_EQ(r.config.metrics.lanLowUtil, 20.0f);
    EXPECT_EQ(r.config.metrics.filePurgeInterval, 100);
    // Fields that no page shows must keep their values.
    EXPECT_EQ(r.config.metrics.red_threshold, before.config.metrics.red_threshold);
    EXPECT_EQ(r.config.settings.samples_to_keep, before.config.settings.samples_to_keep);
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        SCOPED_TRACE(seg);
        // Segment 7 ends EXCLUDED. Every segment that was EXCLUDED before is LB_OK after All >>,
        // and the rest, 15 and 19 among them, keep their states.
        const State expected = seg == 7                                         ? EXCLUDED
                               : before.config.seg[seg].state == EXCLUDED ? LB_OK
                                                                          : before.config.seg[seg].state;
        EXPECT_EQ(r.config.seg[seg].state, expected);
    }
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        EXPECT_EQ(r.config.module[slot].state, slot == 5 ? LB_OK : before.config.module[slot].state) << slot;
    for (int port = 1; port <= 32; ++port)
        EXPECT_EQ(r.config.module[5].port[port].state, port == 2 ? LB_OK : EXCLUDED) << port;
    // The record read back from the file must equal the one in memory byte for byte.
    EXPECT_EQ(std::memcmp(&r, alpha, sizeof r), 0);
}

// Add runs twice. OK keeps the slot 1 change, while Cancel keeps the added agent but not the
// change.
TEST_F(PropertySheetTest, AddLeadsIntoTheSheetAndCancelKeepsTheAgent) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        const char* name = ok ? "chosen" : "untouched";
        WhenModal<CAddAgentDlg>([&](CAddAgentDlg* dlg) {
            dlg->itsNameEdit->setText(name);
            dlg->itsIpAddressEdit->setText("1.1.1.1");
            dlg->accept();
        });
        bool sheetShown = false;
        WhenModal<CAgentPropertySheet>([&](CAgentPropertySheet* sheet) {
            sheetShown = true;
            EXPECT_EQ(sheet->itsAgentPage->itsNameEdit->text(), name);
            EXPECT_EQ(sheet->TabCaptions(), QStringList({"Agent", "Settings", "Participants"}));
            // Already in the list and the tree while the sheet is up.
            EXPECT_NE(app->AgentListDoc()->FindAgentByName(name), nullptr);
            sheet->itsTabs->setCurrentIndex(2);
            // Index 0 is slot 1. A new agent starts with it excluded, as the missing Slot 1 tab
            // shows, and clicking makes it take part.
            sheet->itsParticipantPage->itsSlotChecks[0]->click();
            Button(sheet, ok ? "ok" : "cancel")->click();
        });
        view->itsAddButton->click();
        EXPECT_TRUE(sheetShown);
        Agent_Config* added = app->AgentListDoc()->FindAgentByName(name);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->config.module[1].state, ok ? LB_OK : EXCLUDED);
        // The title is marked even after Cancel, because the agent was still added.
        EXPECT_EQ(app->AgentListWnd()->windowTitle(), "Agent List *");
    }
    // "chosen", added first, is the top item. With slot 1 taking part, its last child reports 16
    // of 16 ports.
    QTreeWidgetItem* chosen = view->itsAgentTree->topLevelItem(0);
    ASSERT_EQ(chosen->text(0), "chosen");
    EXPECT_EQ(chosen->child(chosen->childCount() - 1)->text(0), "Slot 1, 16 of 16 ports:");
}
