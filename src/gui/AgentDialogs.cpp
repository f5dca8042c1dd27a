/*
 * Builds the three small modal dialogs on Qt widgets. Add Agent copies its fields into public
 * members on OK, then runs the shared number check and an address check, and reloads the last
 * accepted texts each time it is shown. Select Agent reports the chosen name in itsAgent, from
 * either OK or a double-click. Please Wait owns a CGetAgentConfig, starts it from inside its own
 * exec loop, redraws an SNMP icon on each event, and closes through a queued call once the
 * retrieval reports its result.
 */
#include "gui/AgentDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/EntryFields.h"
#include "gui/Icons.h"
#include "gui/ListItems.h"
#include "platform/MessageBox.h"
#include "session/AgentChecks.h"
#include "session/AgentListDoc.h"
#include "session/AgentSheetPages.h"

namespace {

// Shared vertical OK/Cancel column. OK is the default button, so Enter accepts. The object names
// "ok" and "cancel" let the buttons be found by name.
QDialogButtonBox* OkCancel(QDialog* dlg, const char* ok = "&OK") {
    auto* buttons = new QDialogButtonBox(Qt::Vertical, dlg);
    QPushButton* okButton = buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    okButton->setDefault(true);
    okButton->setObjectName("ok");
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancel");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

}  // namespace

// The spin boxes use the same SHEET_ limits as the property sheet's agent page, so both places
// accept the same numbers.
CAddAgentDlg::CAddAgentDlg(QWidget* parent)
    : QDialog(parent),
      itsNameEdit(Edit(this, 32, "name")),
      itsIpAddressEdit(Edit(this, 15, "ipAddress")),
      itsCommunityStringEdit(Edit(this, 32, "community")),
      m_timeoutSpinCtrl(Spin(this, SHEET_TIMEOUT_MIN, SHEET_TIMEOUT_MAX, "timeout")),
      m_retriesSpinCtrl(Spin(this, SHEET_RETRIES_MIN, SHEET_RETRIES_MAX, "retries")) {
    setWindowTitle("Add Agent");
    setObjectName("CAddAgentDlg");
    auto* form = new QFormLayout;
    form->addRow("&Name:", itsNameEdit);
    form->addRow("&IP Address:", itsIpAddressEdit);
    form->addRow("RW Community &String:", itsCommunityStringEdit);
    form->addRow("&Timeouts", m_timeoutSpinCtrl);
    form->addRow("&Retries", m_retriesSpinCtrl);
    auto* row = new QHBoxLayout(this);
    row->addLayout(form);
    row->addWidget(OkCancel(this), 0, Qt::AlignTop);
}

void CAddAgentDlg::showEvent(QShowEvent* e) {
    // A window restored by the desktop is no new showing: it keeps what
    // was typed.
    if (!e->spontaneous()) {
        itsNameEdit->setText(itsName);
        itsIpAddressEdit->setText(itsIpAddress);
        itsCommunityStringEdit->setText(itsCommunityString);
        // The timeout is shown in seconds; accept multiplies it by 1000 into m_timeout, which
        // holds milliseconds.
        m_timeoutSpinCtrl->setValue(5);
        m_retriesSpinCtrl->setValue(3);
        itsNameEdit->setFocus();
    }
    QDialog::showEvent(e);
}

void CAddAgentDlg::accept() {
    // The texts are stored before any check. A refused entry therefore comes back on the next
    // showing, because showEvent loads the fields from these members.
    itsName = itsNameEdit->text();
    itsIpAddress = itsIpAddressEdit->text();
    itsCommunityString = itsCommunityStringEdit->text();
    // The two number fields keep what was typed: one out of range is
    // refused with its range, as the sheet does.
    int timeout = 0, retries = 0;
    if (QSpinBox* refused = CheckNumberFields({{m_timeoutSpinCtrl, &timeout}, {m_retriesSpinCtrl, &retries}})) {
        refused->setFocus();
        refused->selectAll();
        return;
    }
    // Seconds to milliseconds: a 5 in the field becomes 5000.
    m_timeout = timeout * 1000;
    m_retries = retries;
    // A refused address keeps the dialog open with focus on the address field. The numbers stored
    // just above stay as they are.
    if (!ValidateIPAddress(itsIpAddress.toStdString())) {
        VxMessageBox("Invalid IP address");
        itsIpAddressEdit->setFocus();
        return;
    }
    QDialog::accept();
}

// Items are added as CListItem with sorting on, so the list is sorted whatever order GetAgentNames
// gives. A null list document leaves the list empty.
CAgentsDlg::CAgentsDlg(CAgentListDoc* agents, QWidget* parent)
    : QDialog(parent), itsAgentListBox(new QListWidget(this)) {
    setWindowTitle("Select Agent");
    setObjectName("CAgentsDlg");
    itsAgentListBox->setObjectName("agents");
    itsAgentListBox->setSortingEnabled(true);
    if (agents)
        for (const std::string& name : agents->GetAgentNames())
            itsAgentListBox->addItem(new CListItem(QString::fromStdString(name)));
    // No current row and no selection, so pressing OK at once reports an empty itsAgent.
    itsAgentListBox->setCurrentRow(-1);
    itsAgentListBox->clearSelection();
    auto* column = new QVBoxLayout;
    auto* label = new QLabel("Agent:", this);
    label->setBuddy(itsAgentListBox);
    column->addWidget(label);
    column->addWidget(itsAgentListBox);
    auto* row = new QHBoxLayout(this);
    row->addLayout(column);
    row->addWidget(OkCancel(this), 0, Qt::AlignTop);
    connect(itsAgentListBox, &QListWidget::itemDoubleClicked, this, &CAgentsDlg::OnDblclkAgentList);
}

// A double-click takes the clicked item itself, whatever is selected, and accepts.
void CAgentsDlg::OnDblclkAgentList(QListWidgetItem* item) {
    if (!item) return;
    itsAgent = item->text();
    QDialog::accept();
}

void CAgentsDlg::accept() {
    const QList<QListWidgetItem*> selected = itsAgentListBox->selectedItems();
    // With single selection this is the one selected name, or an empty string when nothing is
    // selected; the dialog accepts in both cases.
    itsAgent = selected.isEmpty() ? QString() : selected.front()->text();
    QDialog::accept();
}

// The retrieval is created here but not started; exec starts it.
CGetAgentConfigDlg::CGetAgentConfigDlg(const std::string& name, const Session_Data* agent,
                                       CLog* masterLog, QWidget* parent)
    : QDialog(parent),
      itsRetrieval(std::make_unique<CGetAgentConfig>(name, agent, masterLog)),
      itsIcon(new QLabel(this)) {
    setWindowTitle("Please Wait");
    setObjectName("CGetAgentConfigDlg");
    itsIcon->setObjectName("snmpIcon");
    itsIcon->setPixmap(DrawSnmpIcon(SnmpIcon::Idle));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(itsIcon);
    row->addWidget(new QLabel("Retrieving agent configuration.", this), 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::rejected, this, &CGetAgentConfigDlg::reject);
    layout->addWidget(buttons);
    // Each SNMP event the retrieval reports redraws the icon for that event and retry count.
    itsRetrieval->onSnmpEvent = [this](int event, int retry) { OnSnmpEvent(event, retry); };
    itsRetrieval->onDone = [this](CGetAgentConfig::Result result) {
        // Closes from the event loop: the retrieval is still inside its
        // completion when it tells us.
        QMetaObject::invokeMethod(
            this, [this, result] { done(result == CGetAgentConfig::Ok ? Accepted : Rejected); },
            Qt::QueuedConnection);
    };
}

// Clears both callbacks, which capture this, so that nothing the retrieval does while it is being
// destroyed after the dialog body can call back into the dialog.
CGetAgentConfigDlg::~CGetAgentConfigDlg() {
    itsRetrieval->onSnmpEvent = nullptr;
    itsRetrieval->onDone = nullptr;
}

int CGetAgentConfigDlg::exec() {
    // Started from the dialog's own loop, so that a retrieval that ends at
    // once (a worker that cannot start) still closes the dialog.
    QMetaObject::invokeMethod(this, [this] { itsRetrieval->Start(); }, Qt::QueuedConnection);
    return QDialog::exec();
}

void CGetAgentConfigDlg::reject() {
    // Cancel asks the worker to stop; the dialog closes when it has.
    if (itsRetrieval->GetResult() == CGetAgentConfig::Running) {
        itsRetrieval->Cancel();
        return;
    }
    // Once the retrieval is no longer running, Cancel or Escape closes the dialog at once.
    QDialog::reject();
}

void CGetAgentConfigDlg::OnSnmpEvent(int event, int retry) {
    // Events the mapping does not know fall back to the idle icon.
    itsIcon->setPixmap(DrawSnmpIcon(SnmpIconFor(event, retry).value_or(SnmpIcon::Idle)));
}
