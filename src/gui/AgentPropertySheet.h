// "Agent Configuration": the tabbed sheet on which one agent's record is
// edited. Every page works on the sheet's private copy; the agent list view
// copies it back only after OK and its own checks (EditConfig). A page loads
// from the copy each time it becomes current and stores into it when it is
// left or OK is pressed; a page that refuses its entries stays current.
#pragma once
#include <QDialog>
#include <QString>
#include <memory>

#include "model/records.h"
#include "session/AgentSheetPages.h"

class CAgentPropertySheet;
class CLog;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;
class QTabWidget;

// A page of the sheet: load on becoming current, store (and check) on leave.
class CAgentSheetPage : public QWidget {
    Q_OBJECT
public:
    CAgentSheetPage(Agent_Config& config, const QString& caption);
    const QString& Caption() const { return itsCaption; }
    virtual void OnSetActive() = 0;
    // False when the entries are refused; the page has then said why.
    virtual bool OnKillActive() = 0;
    // Called once the refusing page is current and visible again.
    virtual void OnRefused() {}

protected:
    Agent_Config& itsConfig;

private:
    QString itsCaption;
};

// Two sorted lists of names with the controls that move names between
// them: a double-click moves the selected entry across, "All >>" and
// "<< All" move everything that may be moved.
class CPartListPair : public QWidget {
    Q_OBJECT
public:
    CPartListPair(const char* leftLabel, const char* rightLabel, const char* hint, QWidget* parent);
    // `unavailable` entries join the left list disabled, with `why` as
    // their tooltip: shown, never moved.
    void Fill(const std::vector<std::string>& left, const std::vector<std::string>& right,
              const std::vector<std::string>& unavailable = {}, const char* why = "");
    std::vector<std::string> Left() const;
    std::vector<std::string> Right() const;

    QListWidget* itsLeft;
    QListWidget* itsRight;

private:
    void MoveSelected(QListWidget* from, QListWidget* to);
    void MoveAll(QListWidget* from, QListWidget* to);
};

class CAgentPropertyPage : public CAgentSheetPage {
    Q_OBJECT
public:
    explicit CAgentPropertyPage(Agent_Config& config);
    void OnSetActive() override;
    // Refuses a timeout or retry count typed out of range with its range.
    bool OnKillActive() override;
    // The refused field gets the focus.
    void OnRefused() override;

    QLineEdit* itsNameEdit;
    QLineEdit* itsIpAddressEdit;
    QLineEdit* itsCommunityStringEdit;
    QSpinBox* m_timeoutSpinCtrl;
    QSpinBox* m_retriesSpinCtrl;

private:
    QSpinBox* itsRefused = nullptr;
};

class CMetricsPropertyPage : public CAgentSheetPage {
    Q_OBJECT
public:
    explicit CMetricsPropertyPage(Agent_Config& config);
    void OnSetActive() override;
    bool OnKillActive() override;
    // The refused field gets the focus.
    void OnRefused() override;
    QSpinBox* Field(SettingsField f) const { return itsFields[static_cast<int>(f)]; }

private:
    QSpinBox* itsFields[SETTINGS_FIELD_COUNT];
    SettingsField itsRefused = SettingsField::PollFreq;
    SettingsPageValues itsValues;
};

class CParticipantPropertyPage : public CAgentSheetPage {
    Q_OBJECT
public:
    CParticipantPropertyPage(Agent_Config& config, CAgentPropertySheet& sheet, CLog* masterLog);
    void OnSetActive() override;
    bool OnKillActive() override;

    CPartListPair* itsSegments;  // itsNonPartSegmentsList left, itsPartSegmentsList right
    QCheckBox* itsSlotChecks[MAX_SLOTS];

private:
    void OnSlotCheck(int slot, bool checked);
    CAgentPropertySheet& itsSheet;
    CLog* itsMasterLog;
};

class CSlotPropertyPage : public CAgentSheetPage {
    Q_OBJECT
public:
    CSlotPropertyPage(Agent_Config& config, int slot);
    void OnSetActive() override;
    bool OnKillActive() override;

    int itsSlot;
    QLineEdit* itsModuleEdit;
    CPartListPair* itsPorts;  // itsNonPartPortsList left, itsPartPortsList right

private:
    bool itsShown = false;
};

class CAgentPropertySheet : public QDialog {
    Q_OBJECT
public:
    // Copies `config`; the pages of the slots taking part in it follow the
    // three fixed pages in slot order. The BAD and no-address notices of the
    // participants page are also written to `masterLog` when given.
    CAgentPropertySheet(const Agent_Config& config, CLog* masterLog, QWidget* parent = nullptr);
    ~CAgentPropertySheet() override;

    // OK stores the current page; refused entries keep the sheet open.
    void accept() override;

    // Slot pages come and go as the participants page's boxes are clicked.
    void AddSlotPage(int slot);
    void RemoveSlotPage(int slot);
    // The tab captions, left to right.
    QStringList TabCaptions() const;

    const Agent_Config& Config() const { return *itsConfig; }

    QTabWidget* itsTabs;
    CAgentPropertyPage* itsAgentPage;
    CMetricsPropertyPage* itsMetricsPage;
    CParticipantPropertyPage* itsParticipantPage;
    CSlotPropertyPage* itsSlotPages[MAX_SLOTS];  // element i is slot i + 1

protected:
    // Shown again after a refused check, the current page reloads from the
    // copy, which still holds the operator's entries.
    void showEvent(QShowEvent* e) override;

private:
    void OnCurrentChanged(int index);
    // On the heap: the record is 38 KB.
    std::unique_ptr<Agent_Config> itsConfig;
    CAgentSheetPage* itsCurrent = nullptr;
    bool itsReverting = false;
};
