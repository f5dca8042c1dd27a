// The agent list window: a tree of every agent and what it balances, and
// the buttons that add, modify, delete, open, start and stop agents and
// save the list. The tree is changed item by item as the list changes.
#pragma once
#include <vector>
#include <QWidget>
#include <string>

#include "gui/CommandTarget.h"
#include "model/records.h"

class CAgentListDoc;
class CAgentPropertySheet;
class CHubDoc;
class CTolvaneApp;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CAgentListView : public QWidget, public ICommandTarget {
    Q_OBJECT
public:
    CAgentListView(CTolvaneApp* app, CAgentListDoc* doc, QWidget* parent = nullptr);

    void OnInitialUpdate();
    void InsertAgent(const Agent_Config& agent);
    void RemoveAgent(const std::string& name);
    // The agent of the selected item or of its root; null when nothing is
    // selected.
    Agent_Config* SelectedAgent() const;
    CHubDoc* BeginLoadBalance(const std::string& name);
    // "Please Wait" for a new agent; true when its configuration was
    // retrieved into `agent`, with every segment and slot excluded.
    bool GetAgentConfigInfo(Agent_Config* agent);
    bool ReadQuelbrookDatabase() const { return false; }
    // The frame's title from the document's (with " *" while modified).
    void Retitle();

    // The edit cycle: the sheet on a copy of `agent`, shown again with the
    // operator's entries until they pass the checks or it is cancelled; only
    // then is the copy stored, the tree redone and the list marked modified.
    void EditConfig(Agent_Config* agent);
    // The entry checks: each shows its message and answers false when the
    // text is refused. Names are checked as file names in the working
    // directory by the session layer's check.
    bool IsNameValid(const std::string& name);
    bool IsIpAddressValid(const std::string& ip_addr);
    bool IsCommunityStringValid(const std::string& comm_str);
    // The per-page checks of the edit cycle; only the agent page's checks
    // anything (a changed name, the address and the community).
    bool IsAgentPageValid(const CAgentPropertySheet& sheet, const Agent_Config& agent);
    bool IsMetricsPageValid(const CAgentPropertySheet&) { return true; }
    bool IsParticipantPageValid(const CAgentPropertySheet&) { return true; }
    bool IsSlotPageValid(const CAgentPropertySheet&) { return true; }

    void OnAddButtonClick();
    void OnModifyButtonClick();
    void OnDeleteButtonClick();
    void OnLoadBalanceButtonClick();
    void OnStartAllPassiveButtonClick();
    void OnStartAllActiveButtonClick();
    void OnStopAllButtonClick();
    void OnSaveButtonClick();

    bool OnCmdMsg(uint32_t id, CCmdUI* ui) override;

    QTreeWidget* itsAgentTree;
    QPushButton* itsAddButton;
    QPushButton* itsModifyButton;
    QPushButton* itsDeleteButton;
    QPushButton* itsLoadBalanceButton;
    QPushButton* itsStartAllPassiveButton;
    QPushButton* itsStartAllActiveButton;
    QPushButton* itsStopAllButton;
    QPushButton* itsSaveButton;

    // The buttons in designed order, top to bottom.
    std::vector<QPushButton*> Buttons() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The designed places (tree 300 x 341, a column of 150-pixel buttons
    // right of it) where the view has room; in a smaller window (a small or
    // scaled screen, Window > Tile) the tree gives way first and the
    // buttons close up, so that every button stays in sight.
    void LayOut(QSize size);
    void StartAll(int mode);
    CTolvaneApp* itsApp;
    CAgentListDoc* itsDoc;
};
