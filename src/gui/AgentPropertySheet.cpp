/*
 * Builds the tabbed agent configuration dialog. The sheet holds its own copy of an Agent_Config,
 * and every page refers to that copy: it loads its widgets in OnSetActive and writes back in
 * OnKillActive through the session layer's Load and Store functions. The caller's record changes
 * only when it copies Config() out. The sheet drives the calls: OnSetActive when the dialog is
 * shown or a page becomes current, OnKillActive when a page is left or OK is pressed, and
 * OnRefused to put focus on the field that failed. Slot pages are made once per slot and come and
 * go as tabs as the participant page's slot boxes change. CPartListPair is the two-list widget
 * used for both segments and ports.
 */
#include "gui/AgentPropertySheet.h"

#include <QCheckBox>
#include <QShowEvent>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/EntryFields.h"
#include "gui/ListItems.h"
#include "log/Log.h"
#include "platform/MessageBox.h"
#include "session/SegmentOffer.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Every item's text in display order, which is sorted because both lists sort.
std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

}  // namespace

CAgentSheetPage::CAgentSheetPage(Agent_Config& config, const QString& caption)
    : itsConfig(config), itsCaption(caption) {
    setObjectName(caption);
}

// The left list holds non-participating entries and the right list participating ones; both sort
// and allow a single selection.
CPartListPair::CPartListPair(const char* leftLabel, const char* rightLabel, const char* hint, QWidget* parent)
    : QWidget(parent), itsLeft(new QListWidget(this)), itsRight(new QListWidget(this)) {
    itsLeft->setObjectName("nonParticipating");
    itsRight->setObjectName("participating");
    for (QListWidget* list : {itsLeft, itsRight}) {
        list->setSortingEnabled(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    auto* allRight = new QPushButton("All >>", this);
    allRight->setObjectName("allRight");
    auto* allLeft = new QPushButton("<< All", this);
    allLeft->setObjectName("allLeft");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(leftLabel, this), 0, 0);
    grid->addWidget(new QLabel(rightLabel, this), 0, 2);
    grid->addWidget(itsLeft, 1, 0);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(allRight);
    middle->addWidget(allLeft);
    middle->addStretch();
    grid->addLayout(middle, 1, 1);
    grid->addWidget(itsRight, 1, 2);
    grid->addWidget(new QLabel(hint, this), 2, 0, 1, 3, Qt::AlignHCenter);
    // A double-click moves the selected item to the other side; the two buttons move every enabled
    // item.
    connect(itsLeft, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(itsLeft, itsRight); });
    connect(itsRight, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(itsRight, itsLeft); });
    connect(allRight, &QPushButton::clicked, this, [this] { MoveAll(itsLeft, itsRight); });
    connect(allLeft, &QPushButton::clicked, this, [this] { MoveAll(itsRight, itsLeft); });
}

// Unavailable entries go on the left, greyed and unselectable, with `why` as their tooltip.
// Neither move function takes them across, so they never become participating, but Left() still
// returns them.
void CPartListPair::Fill(const std::vector<std::string>& left, const std::vector<std::string>& right,
                         const std::vector<std::string>& unavailable, const char* why) {
    itsLeft->clear();
    itsRight->clear();
    for (const std::string& s : left) itsLeft->addItem(new CListItem(Q(s)));
    for (const std::string& s : right) itsRight->addItem(new CListItem(Q(s)));
    for (const std::string& s : unavailable) {
        auto* item = new CListItem(Q(s));
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        item->setToolTip(why);
        itsLeft->addItem(item);
    }
}

std::vector<std::string> CPartListPair::Left() const { return Texts(itsLeft); }
std::vector<std::string> CPartListPair::Right() const { return Texts(itsRight); }

void CPartListPair::MoveSelected(QListWidget* from, QListWidget* to) {
    const QList<QListWidgetItem*> selected = from->selectedItems();
    // When nothing is selected, or the selected item is disabled, nothing moves.
    if (selected.isEmpty() || !(selected.front()->flags() & Qt::ItemIsEnabled)) return;
    QListWidgetItem* item = from->takeItem(from->row(selected.front()));
    to->addItem(item);
    // The target's selection is cleared so the moved item does not arrive selected.
    to->clearSelection();
}

void CPartListPair::MoveAll(QListWidget* from, QListWidget* to) {
    // The index advances only past items left behind, because takeItem shifts the rest down. For
    // example, [a, x disabled, b]: a moves with i still 0, x is skipped to i = 1, b moves, and [x]
    // is left.
    for (int i = 0; i < from->count();) {
        if (from->item(i)->flags() & Qt::ItemIsEnabled) to->addItem(from->takeItem(i));
        else ++i;
    }
}

// ---- page "Agent" ----

CAgentPropertyPage::CAgentPropertyPage(Agent_Config& config)
    : CAgentSheetPage(config, "Agent"),
      itsNameEdit(Edit(this, 32, "name")),
      itsIpAddressEdit(Edit(this, 15, "ipAddress")),
      itsCommunityStringEdit(Edit(this, 32, "community")),
      m_timeoutSpinCtrl(Spin(this, SHEET_TIMEOUT_MIN, SHEET_TIMEOUT_MAX, "timeout")),
      m_retriesSpinCtrl(Spin(this, SHEET_RETRIES_MIN, SHEET_RETRIES_MAX, "retries")) {
    // Same fields and limits as the Add Agent dialog.
    auto* form = new QFormLayout(this);
    form->addRow("&Name:", itsNameEdit);
    form->addRow("&IP Address:", itsIpAddressEdit);
    form->addRow("RW Community &String:", itsCommunityStringEdit);
    form->addRow("&Timeout", m_timeoutSpinCtrl);
    form->addRow("&Retries", m_retriesSpinCtrl);
}

void CAgentPropertyPage::OnSetActive() {
    // The fields are refilled from the copy every time the page becomes current, so typing that
    // was never stored is dropped.
    const AgentPageValues v = LoadAgentPage(itsConfig);
    itsNameEdit->setText(Q(v.name));
    itsIpAddressEdit->setText(Q(v.ip_addr));
    itsCommunityStringEdit->setText(Q(v.comm_str));
    m_timeoutSpinCtrl->setValue(v.timeout);
    m_retriesSpinCtrl->setValue(v.retries);
}

// The three texts are not checked here; the view checks them after OK. A number out of range stops
// the page from being left and is kept for OnRefused.
bool CAgentPropertyPage::OnKillActive() {
    AgentPageValues v;
    v.name = itsNameEdit->text().toStdString();
    v.ip_addr = itsIpAddressEdit->text().toStdString();
    v.comm_str = itsCommunityStringEdit->text().toStdString();
    itsRefused = CheckNumberFields({{m_timeoutSpinCtrl, &v.timeout}, {m_retriesSpinCtrl, &v.retries}});
    if (itsRefused) return false;
    // Only a full pass writes into the copy.
    StoreAgentPage(v, itsConfig);
    return true;
}

void CAgentPropertyPage::OnRefused() {
    if (!itsRefused) return;
    itsRefused->setFocus();
    itsRefused->selectAll();
}

// ---- page "Settings" ----

CMetricsPropertyPage::CMetricsPropertyPage(Agent_Config& config) : CAgentSheetPage(config, "Settings") {
    // Object names are listed in SettingsField order, and the array's size ties them to
    // SETTINGS_FIELD_COUNT.
    static const char* const names[SETTINGS_FIELD_COUNT] = {"itsPollFreq",   "itsMovesPerCycle", "itsPortHiLoad",
                                                            "itsPortLoLoad", "itsSegHiLoad",     "itsSegLoLoad",
                                                            "m_purgeInterval"};
    for (int i = 0; i < SETTINGS_FIELD_COUNT; ++i) {
        const SettingsRange r = SettingsFieldRange(static_cast<SettingsField>(i));
        // Each spin box takes its limits from the session layer's range for its field.
        itsFields[i] = Spin(this, r.low, r.high, names[i]);
    }
    auto* column = new QVBoxLayout(this);
    // Each call lays out one row: label and field pairs, then the tail text. Every label is the
    // buddy of its field, so a & shortcut focuses that field.
    auto sentence = [this, column](std::initializer_list<std::pair<const char*, SettingsField>> parts,
                                   const char* tail) {
        auto* row = new QHBoxLayout;
        for (const auto& [text, field] : parts) {
            auto* label = new QLabel(text, this);
            label->setBuddy(Field(field));
            row->addWidget(label);
            row->addWidget(Field(field));
        }
        row->addWidget(new QLabel(tail, this));
        row->addStretch();
        column->addLayout(row);
    };
    sentence({{"Wait", SettingsField::PollFreq}}, "seconds between polls.");
    sentence({{"&Move up to", SettingsField::MovesPerCycle}}, "ports at a time.");
    // The port bounds are shown low first, then high, not in field order.
    sentence({{"Any port between", SettingsField::PortLoLoad}, {"% and", SettingsField::PortHiLoad}},
             "% is eligible to be moved.");
    sentence({{"Any segment BELOW", SettingsField::SegLoLoad}}, "% is eligible to have ports moved TO it.");
    sentence({{"Any segment ABOVE", SettingsField::SegHiLoad}}, "% is eligible to have ports moved FROM it.");
    sentence({{"Purge data and log files greater than", SettingsField::PurgeInterval}}, "days old.");
    column->addStretch();
}

void CMetricsPropertyPage::OnSetActive() {
    // The loaded values are kept in itsValues, which OnKillActive checks against and updates
    // before storing.
    itsValues = LoadSettingsPage(itsConfig);
    for (int i = 0; i < SETTINGS_FIELD_COUNT; ++i) itsFields[i]->setValue(itsValues.value[i]);
}

bool CMetricsPropertyPage::OnKillActive() {
    std::string texts[SETTINGS_FIELD_COUNT];
    // cleanText is read, not value, so the check sees what was typed rather than the box's last
    // valid number.
    for (int i = 0; i < SETTINGS_FIELD_COUNT; ++i) texts[i] = itsFields[i]->cleanText().toStdString();
    const SettingsCheck check = CheckSettingsPage(texts, itsValues);
    if (!check.ok) {
        VxMessageBox(check.message, "", BoxIcon::Exclamation, BoxButtons::Ok);
        // The failing field is kept so that OnRefused can focus and select it.
        itsRefused = check.field;
        return false;
    }
    StoreSettingsPage(itsValues, itsConfig);
    return true;
}

void CMetricsPropertyPage::OnRefused() {
    QSpinBox* field = Field(itsRefused);
    field->setFocus();
    field->selectAll();
}

// ---- page "Participants" ----

CParticipantPropertyPage::CParticipantPropertyPage(Agent_Config& config, CAgentPropertySheet& sheet, CLog* masterLog)
    : CAgentSheetPage(config, "Participants"),
      itsSegments(new CPartListPair("Non-participating Segments:", "Participating Segments:",
                                    "(Double-click on a segment to move it)", this)),
      itsSheet(sheet),
      itsMasterLog(masterLog) {
    // Gives the pair's lists names of their own on this page.
    itsSegments->itsLeft->setObjectName("itsNonPartSegmentsList");
    itsSegments->itsRight->setObjectName("itsPartSegmentsList");
    auto* column = new QVBoxLayout(this);
    column->addWidget(itsSegments, 1);
    auto* slotRow = new QHBoxLayout;
    slotRow->addWidget(new QLabel("Slots:", this));
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        auto* box = new QCheckBox(QString::number(slot), this);
        box->setObjectName(QString("slot%1").arg(slot));
        // Only the operator's click changes the copy and the slot pages;
        // loading sets the boxes without that.
        connect(box, &QCheckBox::clicked, this, [this, slot](bool checked) { OnSlotCheck(slot, checked); });
        itsSlotChecks[slot - 1] = box;
        slotRow->addWidget(box);
    }
    slotRow->addStretch();
    column->addLayout(slotRow);
}

void CParticipantPropertyPage::OnSetActive() {
    const ParticipantPageValues v = LoadParticipantPage(itsConfig);
    // The left list gets the non-participating segments plus the ones not offered, disabled; the
    // right list gets the participating ones.
    itsSegments->Fill(v.nonParticipating, v.participating, v.notOffered, kSegmentNotOfferedTip);
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        itsSlotChecks[slot - 1]->setEnabled(v.slot[slot].enabled);
        itsSlotChecks[slot - 1]->setChecked(v.slot[slot].checked);
    }
    // Each notice goes to the master log, when there is one, and to a message box, every time the
    // page becomes current.
    for (const std::string& notice : v.notices) {
        if (itsMasterLog) itsMasterLog->AddLogEntry(notice.c_str(), 1);
        VxMessageBox(notice, "", BoxIcon::Exclamation, BoxButtons::Ok);
    }
}

bool CParticipantPropertyPage::OnKillActive() {
    // Index 0 is unused: slots are numbered from 1, like the configuration arrays.
    SlotCheckState boxes[MAX_SLOTS + 1];
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        boxes[slot].enabled = itsSlotChecks[slot - 1]->isEnabled();
        boxes[slot].checked = itsSlotChecks[slot - 1]->isChecked();
    }
    // Never refuses: the segment lists and slot boxes are stored as they stand.
    StoreParticipantPage(itsSegments->Left(), itsSegments->Right(), boxes, itsConfig);
    return true;
}

void CParticipantPropertyPage::OnSlotCheck(int slot, bool checked) {
    // A click changes the copy at once, not when the page is left. ToggleSlotCheck reports which
    // slot pages to remove and which to add.
    const SlotPageChange change = ToggleSlotCheck(itsConfig, slot, checked);
    for (int s : change.removed) itsSheet.RemoveSlotPage(s);
    for (int s : change.added) itsSheet.AddSlotPage(s);
}

// ---- slot pages ----

CSlotPropertyPage::CSlotPropertyPage(Agent_Config& config, int slot)
    : CAgentSheetPage(config, Q(SlotPageTitle(slot))),
      itsSlot(slot),
      itsModuleEdit(new QLineEdit(this)),
      itsPorts(new CPartListPair("Non-participating Ports:", "Participating Ports:",
                                 "(Double-click on a port to move it)", this)) {
    // The module text is for display only.
    itsModuleEdit->setReadOnly(true);
    itsModuleEdit->setObjectName("itsModuleEdit");
    itsPorts->itsLeft->setObjectName("itsNonPartPortsList");
    itsPorts->itsRight->setObjectName("itsPartPortsList");
    // A fixed-pitch face keeps the blank before one-digit port numbers
    // visible as a column.
    QFont fixed("DejaVu Sans Mono");
    fixed.setStyleHint(QFont::Monospace);
    itsPorts->itsLeft->setFont(fixed);
    itsPorts->itsRight->setFont(fixed);
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("Module:", this);
    label->setBuddy(itsModuleEdit);
    row->addWidget(label);
    row->addWidget(itsModuleEdit, 1);
    column->addLayout(row);
    column->addWidget(itsPorts, 1);
}

void CSlotPropertyPage::OnSetActive() {
    const SlotPageValues v = LoadSlotPage(itsConfig, itsSlot);
    itsModuleEdit->setText(Q(v.module));
    itsPorts->Fill(v.nonParticipating, v.participating);
    itsShown = true;
}

bool CSlotPropertyPage::OnKillActive() {
    // A page never shown has nothing of the operator's to store.
    if (itsShown) StoreSlotPage(itsPorts->Right(), itsSlot, itsConfig);
    return true;
}

// ---- the sheet ----

CAgentPropertySheet::CAgentPropertySheet(const Agent_Config& config, CLog* masterLog, QWidget* parent)
    : QDialog(parent), itsTabs(new QTabWidget(this)), itsConfig(std::make_unique<Agent_Config>(config)) {
    setWindowTitle("Agent Configuration");
    setObjectName("CAgentPropertySheet");
    itsTabs->setObjectName("tabs");
    itsAgentPage = new CAgentPropertyPage(*itsConfig);
    itsMetricsPage = new CMetricsPropertyPage(*itsConfig);
    itsParticipantPage = new CParticipantPropertyPage(*itsConfig, *this, masterLog);
    for (CAgentSheetPage* page : std::initializer_list<CAgentSheetPage*>{itsAgentPage, itsMetricsPage, itsParticipantPage})
        itsTabs->addTab(page, page->Caption());
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        // Every slot page exists from the start, parented to the sheet and hidden while it is not
        // a tab. Adding or removing a tab never creates or destroys a page.
        itsSlotPages[slot - 1] = new CSlotPropertyPage(*itsConfig, slot);
        itsSlotPages[slot - 1]->setParent(this);
        itsSlotPages[slot - 1]->hide();
    }
    // InitialSlotPages chooses which slots start as tabs.
    for (int slot : InitialSlotPages(*itsConfig)) AddSlotPage(slot);
    connect(itsTabs, &QTabWidget::currentChanged, this, &CAgentPropertySheet::OnCurrentChanged);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &CAgentPropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAgentPropertySheet::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(itsTabs, 1);
    layout->addWidget(buttons);
    resize(520, 400);
}

CAgentPropertySheet::~CAgentPropertySheet() {
    // The pages refer to the copy, and removing tabs reports page changes:
    // stop listening, then take every page down while the copy exists.
    disconnect(itsTabs, nullptr, this, nullptr);
    // Removing every slot tab hands those pages back to the sheet. Deleting the tab widget then
    // frees only the three fixed pages, and the loop below frees each slot page once.
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) RemoveSlotPage(slot);
    delete itsTabs;
    for (CSlotPropertyPage* page : itsSlotPages) delete page;
}

void CAgentPropertySheet::showEvent(QShowEvent* e) {
    // Every showing (again after a refused check, too) loads the current
    // page from the copy. A window restored by the desktop is no new
    // showing: its page keeps what was typed.
    if (!e->spontaneous()) {
        // The cast holds because only CAgentSheetPage objects are added as tabs.
        itsCurrent = static_cast<CAgentSheetPage*>(itsTabs->currentWidget());
        if (itsCurrent) itsCurrent->OnSetActive();
    }
    QDialog::showEvent(e);
}

void CAgentPropertySheet::accept() {
    // OK first stores the current page. If it refuses, the sheet stays open on that page with
    // focus on the refused field.
    if (itsCurrent && !itsCurrent->OnKillActive()) {
        itsCurrent->OnRefused();
        return;
    }
    QDialog::accept();
}

void CAgentPropertySheet::OnCurrentChanged(int index) {
    // Before the sheet is shown, and while a refusal puts the old page back,
    // changes of the current tab are no page changes.
    if (!itsCurrent || itsReverting) return;
    auto* next = static_cast<CAgentSheetPage*>(itsTabs->widget(index));
    if (!next || next == itsCurrent) return;
    // A page that is no longer a tab is left without OnKillActive.
    if (itsTabs->indexOf(itsCurrent) >= 0 && !itsCurrent->OnKillActive()) {
        // setCurrentWidget emits currentChanged again; itsReverting makes that nested call return
        // early.
        itsReverting = true;
        itsTabs->setCurrentWidget(itsCurrent);
        itsReverting = false;
        itsCurrent->OnRefused();
        return;
    }
    // The new page loads only after the old page has stored, so it sees the stored values in the
    // shared copy.
    itsCurrent = next;
    itsCurrent->OnSetActive();
}

void CAgentPropertySheet::AddSlotPage(int slot) {
    if (slot < 1 || slot > MAX_SLOTS) return;
    CSlotPropertyPage* page = itsSlotPages[slot - 1];
    // A page that is already a tab is skipped, so adding twice does nothing; a new tab goes at the
    // end.
    if (itsTabs->indexOf(page) < 0) itsTabs->addTab(page, page->Caption());
}

void CAgentPropertySheet::RemoveSlotPage(int slot) {
    if (slot < 1 || slot > MAX_SLOTS) return;
    CSlotPropertyPage* page = itsSlotPages[slot - 1];
    const int index = itsTabs->indexOf(page);
    if (index < 0) return;
    itsTabs->removeTab(index);
    // Reparenting takes the page away from the tab widget, so deleting the tab widget later does
    // not delete it; hiding keeps it from drawing on the sheet.
    page->setParent(this);
    page->hide();
}

// The tab captions in their current order.
QStringList CAgentPropertySheet::TabCaptions() const {
    QStringList captions;
    for (int i = 0; i < itsTabs->count(); ++i) captions << itsTabs->tabText(i);
    return captions;
}
