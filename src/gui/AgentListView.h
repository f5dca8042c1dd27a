// The agent list window: a tree of every agent and what it balances, and
// the buttons that add, modify, delete, open, start and stop agents and
// save the list. The tree is changed item by item as the list changes.
#pragma once
#include <QWidget>
#include <string>

#include "gui/CommandTarget.h"
#include "model/records.h"

class CAgentListDoc;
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

private:
    void StartAll(int mode);
    CTolvaneApp* itsApp;
    CAgentListDoc* itsDoc;
};
