// "Add Agent", "Select Agent" and "Please Wait": the small modal dialogs of
// the agent list and of File > New.
#pragma once
#include <QDialog>
#include <QString>
#include <memory>

#include "model/records.h"
#include "session/GetAgentConfig.h"

class CAgentListDoc;
class CLog;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;

class CAddAgentDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddAgentDlg(QWidget* parent = nullptr);

    void accept() override;

    int m_timeout = 5000;  // milliseconds
    int m_retries = 3;
    QString itsName;
    QString itsIpAddress;
    QString itsCommunityString = "vemtak";

    QLineEdit* itsNameEdit;
    QLineEdit* itsIpAddressEdit;
    QLineEdit* itsCommunityStringEdit;
    QSpinBox* m_timeoutSpinCtrl;
    QSpinBox* m_retriesSpinCtrl;

protected:
    // Every showing (again after a refused entry, too) starts from the three
    // texts last accepted, timeout 5 and retries 3.
    void showEvent(QShowEvent* e) override;
};

// "Select Agent": every agent's name, sorted; nothing selected at first.
class CAgentsDlg : public QDialog {
    Q_OBJECT
public:
    CAgentsDlg(CAgentListDoc* agents, QWidget* parent = nullptr);
    void accept() override;

    QString itsAgent;
    QListWidget* itsAgentListBox;

private:
    void OnDblclkAgentList(QListWidgetItem* item);
};

// "Please Wait": the configuration of a new agent retrieved on a worker.
// Accepted when it was retrieved; the caller then takes GetSessionData().
class CGetAgentConfigDlg : public QDialog {
    Q_OBJECT
public:
    CGetAgentConfigDlg(const std::string& name, const Session_Data* agent, CLog* masterLog,
                       QWidget* parent = nullptr);
    ~CGetAgentConfigDlg() override;

    int exec() override;
    void reject() override;
    const Session_Data* GetSessionData() const { return itsRetrieval->GetSessionData(); }
    CGetAgentConfig& Retrieval() { return *itsRetrieval; }

private:
    void OnSnmpEvent(int event, int retry);

    std::unique_ptr<CGetAgentConfig> itsRetrieval;
    QLabel* itsIcon;
};
