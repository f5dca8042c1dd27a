/*
 * Builds and runs the agent list window over a CAgentListDoc, which owns the Agent_Config records.
 * The constructor places the tree and eight buttons at fixed designed positions, and LayOut
 * shrinks them when the window is smaller. The buttons drive dialogs (Add Agent, Please Wait, the
 * property sheet) that edit the records. Each change is mirrored into the tree by removing and
 * reinserting the agent's root item; then the document is marked modified and the frame is
 * retitled. Load Balance and the start/stop buttons open or reuse hub windows through the
 * application.
 */
#include "gui/AgentListView.h"

#include <algorithm>


#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QTreeWidget>

#include "gui/AgentDialogs.h"
#include "gui/AgentPropertySheet.h"
#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/MainFrame.h"
#include "gui/TolvaneApp.h"
#include "platform/MessageBox.h"
#include "session/AgentChecks.h"
#include "session/AgentListDoc.h"
#include "session/AgentTreeText.h"
#include "session/RecordText.h"
#include "session/HubDoc.h"

namespace {

// Mirrors the AgentTreeNode hierarchy recursively, keeping the order the nodes come in.
void AddChildren(QTreeWidgetItem* parent, const std::vector<AgentTreeNode>& nodes) {
    for (const AgentTreeNode& n : nodes) {
        auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(n.text)));
        AddChildren(item, n.children);
    }
}

}  // namespace

// Gives the window a gray background and one font shared by every button.
CAgentListView::CAgentListView(CTolvaneApp* app, CAgentListDoc* doc, QWidget* parent)
    : QWidget(parent), itsAgentTree(new QTreeWidget(this)), itsApp(app), itsDoc(doc) {
    setObjectName("CAgentListView");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    // The nearest plain sans-serif face of the designed height.
    QFont font("DejaVu Sans");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(15);
    itsAgentTree->setObjectName("itsAgentTree");
    itsAgentTree->setHeaderHidden(true);
    itsAgentTree->setRootIsDecorated(true);
    // Starting geometry only; each resize recomputes it through LayOut.
    itsAgentTree->setGeometry(5, 5, 300, 341);
    itsAgentTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    itsAgentTree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    struct ButtonDef {
        QPushButton** button;
        const char* text;
        int top;
        void (CAgentListView::*handler)();
    };
    // The gaps between tops (98 to 160, 222 to 284) split the column into three groups: editing,
    // run-all and save. Each button's object name is its text.
    const ButtonDef buttons[] = {
        {&itsAddButton, "Add", 5, &CAgentListView::OnAddButtonClick},
        {&itsModifyButton, "Modify", 36, &CAgentListView::OnModifyButtonClick},
        {&itsDeleteButton, "Delete", 67, &CAgentListView::OnDeleteButtonClick},
        {&itsLoadBalanceButton, "Load Balance", 98, &CAgentListView::OnLoadBalanceButtonClick},
        {&itsStartAllPassiveButton, "All passive", 160, &CAgentListView::OnStartAllPassiveButtonClick},
        {&itsStartAllActiveButton, "All active", 191, &CAgentListView::OnStartAllActiveButtonClick},
        {&itsStopAllButton, "All stop", 222, &CAgentListView::OnStopAllButtonClick},
        {&itsSaveButton, "Save", 284, &CAgentListView::OnSaveButtonClick},
    };
    for (const ButtonDef& s : buttons) {
        auto* b = new QPushButton(s.text, this);
        b->setObjectName(s.text);
        b->setFont(font);
        b->setGeometry(315, s.top, 150, 21);
        connect(b, &QPushButton::clicked, this, s.handler);
        *s.button = b;
    }
}

std::vector<QPushButton*> CAgentListView::Buttons() const {
    return {itsAddButton,           itsModifyButton,         itsDeleteButton, itsLoadBalanceButton,
            itsStartAllPassiveButton, itsStartAllActiveButton, itsStopAllButton, itsSaveButton};
}

void CAgentListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut(size());
}

void CAgentListView::LayOut(QSize size) {
    // Designed: tree at (5, 5) 300 x 341; buttons at x 315, 150 x 21, in
    // three groups with gaps.
    static const int kTops[] = {5, 36, 67, 98, 160, 191, 222, 284};
    const std::vector<QPushButton*> buttons = Buttons();
    const int n = static_cast<int>(buttons.size());
    // For example, at a width of 300: 300 - 70 = 230, clamped to 150; left = min(315, max(5, 300 -
    // 5 - 150)) = 145; the tree gets 145 - 15 = 130. At a width of 500, the left edge stays at 315
    // and the tree at 300.
    const int buttonWidth = std::clamp(size.width() - 10 - 60, 40, 150);
    const int buttonLeft = std::min(315, std::max(5, size.width() - 5 - buttonWidth));
    // The designed tops fit when the height is at least 284 + 21 + 5 = 310.
    const bool designedHeight = size.height() >= kTops[n - 1] + 21 + 5;
    // Without the designed height the buttons share what there is, evenly.
    const int step = designedHeight ? 0 : std::max(1, (size.height() - 5) / n);
    const int buttonHeight = designedHeight ? 21 : std::clamp(step - 2, 1, 21);
    for (int i = 0; i < n; ++i)
        buttons[static_cast<size_t>(i)]->setGeometry(buttonLeft, designedHeight ? kTops[i] : 5 + i * step,
                                                     buttonWidth, buttonHeight);
    const int treeWidth = std::max(0, std::min(300, buttonLeft - 10 - 5));
    // The tree keeps a 5-pixel margin above and below and never grows past its designed 341.
    const int treeHeight = std::max(0, std::min(341, size.height() - 10));
    itsAgentTree->setGeometry(5, 5, treeWidth, treeHeight);
}

void CAgentListView::OnInitialUpdate() {
    // Whether a database exists decides which buttons work. With one, Add and Delete are disabled;
    // without one, each agent's metrics field is set before the tree is filled.
    itsDoc->m_databaseExists = ReadQuelbrookDatabase();
    if (itsDoc->m_databaseExists) {
        itsAddButton->setEnabled(false);
        itsDeleteButton->setEnabled(false);
    } else {
        for (size_t i = 0; i < itsDoc->GetAgentCount(); ++i) itsDoc->GetAgent(i)->config.metrics.syncToDatabase = 34;
    }
    itsDoc->SetTitle("Agent List");
    // Agents are inserted one by one at their sorted places, so the last one inserted ends as the
    // current item.
    for (size_t i = 0; i < itsDoc->GetAgentCount(); ++i) InsertAgent(*itsDoc->GetAgent(i));
    Retitle();
}

void CAgentListView::Retitle() {
    // Either frame may be absent; each is updated only when present, and the main frame refreshes
    // its command states.
    if (CChildFrame* f = CChildFrame::Of(this)) f->setWindowTitle(QString::fromStdString(itsDoc->GetTitle()));
    if (itsApp->MainFrame()) itsApp->MainFrame()->UpdateCommandUI();
}

void CAgentListView::InsertAgent(const Agent_Config& agent) {
    const AgentTreeNode node = AgentTreeItems(agent);
    // Roots at their sorted place by hand: the tree's own sorting would
    // reorder the children too.
    std::vector<std::string> roots;
    for (int i = 0; i < itsAgentTree->topLevelItemCount(); ++i)
        roots.push_back(itsAgentTree->topLevelItem(i)->text(0).toStdString());
    auto* root = new QTreeWidgetItem(QStringList(QString::fromStdString(node.text)));
    // AgentTreeInsertPosition takes the current root texts and gives the index at which the new
    // text keeps them sorted.
    itsAgentTree->insertTopLevelItem(static_cast<int>(AgentTreeInsertPosition(roots, node.text)), root);
    AddChildren(root, node.children);
    // The new root becomes the current item.
    itsAgentTree->setCurrentItem(root);
}

// Removes only the first root whose text matches exactly. Deleting a QTreeWidgetItem also deletes
// its children.
void CAgentListView::RemoveAgent(const std::string& name) {
    const QString text = QString::fromStdString(name);
    for (int i = 0; i < itsAgentTree->topLevelItemCount(); ++i) {
        if (itsAgentTree->topLevelItem(i)->text(0) == text) {
            delete itsAgentTree->takeTopLevelItem(i);
            return;
        }
    }
}

Agent_Config* CAgentListView::SelectedAgent() const {
    QTreeWidgetItem* item = itsAgentTree->currentItem();
    // Being current is not enough: the item must also be selected.
    if (!item || !item->isSelected()) return nullptr;
    while (item->parent()) item = item->parent();
    return itsDoc->FindAgentByName(item->text(0).toStdString());
}

bool CAgentListView::GetAgentConfigInfo(Agent_Config* agent) {
    // The dialog retrieves into its own data, seeded from agent->config. The agent changes only
    // when the dialog is accepted with data.
    CGetAgentConfigDlg dlg(AgentRecordName(*agent),
                           &agent->config, &itsApp->MasterLog(), this);
    if (dlg.exec() != QDialog::Accepted || !dlg.GetSessionData()) return false;
    agent->config = *dlg.GetSessionData();
    // A new agent starts with nothing taking part.
    for (int seg = 1; seg <= MAX_SEGS; ++seg)
        if (agent->config.seg[seg].state == LB_OK) agent->config.seg[seg].state = EXCLUDED;
    // Only LB_OK entries are switched; any other state keeps what the retrieval gave.
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        if (agent->config.module[slot].state == LB_OK) agent->config.module[slot].state = EXCLUDED;
    return true;
}

void CAgentListView::OnAddButtonClick() {
    CAddAgentDlg dlg(this);
    // The dialog is shown again until all three checks pass, each check showing its own message.
    // The refused texts reappear because showEvent reloads the members accept stored.
    for (;;) {
        if (dlg.exec() != QDialog::Accepted) return;
        if (IsNameValid(dlg.itsName.toStdString()) &&
            IsIpAddressValid(dlg.itsIpAddress.toStdString()) &&
            IsCommunityStringValid(dlg.itsCommunityString.toStdString()))
            break;
    }
    std::unique_ptr<Agent_Config> agent =
        itsDoc->NewConfig(dlg.itsName.toStdString(), dlg.itsIpAddress.toStdString(),
                          dlg.itsCommunityString.toStdString(), dlg.m_timeout, dlg.m_retries);
    // On failure or cancel the unique_ptr frees the new record and nothing is added.
    if (!GetAgentConfigInfo(agent.get())) return;
    // The raw pointer is kept before the move, so EditConfig can reach the record once the
    // document owns it.
    Agent_Config* added = agent.get();
    // The tree is filled while agent still points at the record, before ownership moves.
    InsertAgent(*agent);
    itsDoc->AddAgent(std::move(agent));
    itsDoc->SetModifiedFlag();
    Retitle();
    // The operator chooses the new agent's participants; cancelling keeps
    // the agent as added.
    EditConfig(added);
}

void CAgentListView::OnModifyButtonClick() {
    if (Agent_Config* agent = SelectedAgent()) EditConfig(agent);
}

void CAgentListView::EditConfig(Agent_Config* agent) {
    if (!agent) return;
    // The old name is kept because the sheet may rename the agent, and the tree item is found by
    // the name it had.
    const std::string oldName = stored_text(agent->name);
    // The sheet edits its own copy; *agent is untouched until every check passes.
    CAgentPropertySheet sheet(*agent, &itsApp->MasterLog());
    for (;;) {
        // A refused check opens the sheet again, and its pages reload from the sheet's copy, which
        // still holds the operator's entries.
        if (sheet.exec() != QDialog::Accepted) return;
        if (IsAgentPageValid(sheet, *agent) && IsMetricsPageValid(sheet) && IsParticipantPageValid(sheet) &&
            IsSlotPageValid(sheet))
            break;
    }
    // The sheet is modal, so nothing should have removed the record; should
    // it be gone all the same, there is nothing left to store into.
    bool listed = false;
    // Scans the list by pointer identity, not by name.
    for (size_t i = 0; i < itsDoc->GetAgentCount(); ++i) listed |= itsDoc->GetAgent(i) == agent;
    if (!listed) return;
    *agent = sheet.Config();
    RemoveAgent(oldName);
    InsertAgent(*agent);
    itsDoc->SetModifiedFlag();
    Retitle();
}

bool CAgentListView::IsNameValid(const std::string& name) {
    return ::IsNameValid(*itsDoc, name, itsApp->Directory());
}

bool CAgentListView::IsIpAddressValid(const std::string& ip_addr) { return ::IsIpAddressValid(ip_addr); }

bool CAgentListView::IsCommunityStringValid(const std::string& comm_str) {
    return ::IsCommunityStringValid(comm_str);
}

bool CAgentListView::IsAgentPageValid(const CAgentPropertySheet& sheet, const Agent_Config& agent) {
    const Agent_Config& edited = sheet.Config();
    const std::string name = stored_text(edited.name);
    // The name check runs only for a changed name. The address and community are checked every
    // time, in that order, stopping at the first refusal.
    if (name != stored_text(agent.name) && !IsNameValid(name)) return false;
    return IsIpAddressValid(stored_text(edited.config.agent.ip_addr)) &&
           IsCommunityStringValid(stored_text(edited.config.agent.comm_str));
}

void CAgentListView::OnDeleteButtonClick() {
    Agent_Config* agent = SelectedAgent();
    if (!agent) return;
    const std::string name = AgentRecordName(*agent);
    // Anything but OK leaves the list unchanged.
    if (VxMessageBox("Delete agent \"" + name + "\"?", "Are you sure?", BoxIcon::Question,
                     BoxButtons::OkCancel) != BoxAnswer::Ok)
        return;
    // The tree item and the document record are both removed by the same name.
    RemoveAgent(name);
    itsDoc->RemoveAgent(name);
    itsDoc->SetModifiedFlag();
    Retitle();
}

void CAgentListView::OnLoadBalanceButtonClick() {
    if (Agent_Config* agent = SelectedAgent())
        BeginLoadBalance(AgentRecordName(*agent));
}

CHubDoc* CAgentListView::BeginLoadBalance(const std::string& name) {
    // An open hub window for the name is brought forward and reused. Otherwise a new one opens,
    // but only if the name is in the list.
    if (CHubDoc* open = itsApp->ActivateHubWindow(name)) return open;
    if (!itsDoc->FindAgentByName(name)) return nullptr;
    return itsApp->NewHubDocument(name);
}

void CAgentListView::StartAll(int mode) {
    std::vector<std::string> names;
    // The text of every root, in tree order, becomes one hub session.
    for (int i = 0; i < itsAgentTree->topLevelItemCount(); ++i)
        names.push_back(itsAgentTree->topLevelItem(i)->text(0).toStdString());
    for (const std::string& name : names) {
        CHubDoc* doc = BeginLoadBalance(name);
        // Skips names that gave no document, and documents for which IsOldData is true. The rest
        // get the mode and automatic polling.
        if (!doc || doc->IsOldData()) continue;
        // mode comes from the two buttons as Passive or Active.
        doc->SetOperationalMode(static_cast<OperationalModeType>(mode));
        doc->SetPollingMode(Automatic);
    }
}

void CAgentListView::OnStartAllPassiveButtonClick() { StartAll(Passive); }

void CAgentListView::OnStartAllActiveButtonClick() { StartAll(Active); }

void CAgentListView::OnStopAllButtonClick() {
    // Only open hub documents are stopped; agents without a window are not touched.
    for (CHubDoc* doc : itsApp->HubDocuments())
        if (!doc->IsOldData()) doc->SetPollingMode(Manual);
}

void CAgentListView::OnSaveButtonClick() {
    // Retitles only after a successful save, so the title shows the saved state.
    if (itsDoc->OnSaveDocument(itsDoc->GetPathName())) Retitle();
}

bool CAgentListView::OnCmdMsg(uint32_t id, CCmdUI* ui) {
    switch (id) {
    case ID_FILE_SAVE:
        // With a null ui the save is run; with a ui only the command's state is asked, and true
        // reports it handled.
        if (!ui) OnSaveButtonClick();
        return true;
    case ID_FILE_CLOSE:
        // The agent list stays open for the whole run.
        return true;
    default: return false;
    }
}
