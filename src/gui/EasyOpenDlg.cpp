/*
 * Lets the operator choose a recorded session by agent and date/time instead of by file name. The
 * directory is scanned for ".dat" files, each agent name found is listed once, and the selected
 * agent's files are listed by date and time. Choosing a date/time sets m_pathname to the
 * directory, a slash and the file name, and enables OK. Every refill clears the path first, and
 * every agent change rereads the directory.
 */
#include "gui/EasyOpenDlg.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "gui/ListItems.h"
#include "session/DataFileName.h"

namespace {

// A name no data file can have (data files end in ".dat").
constexpr const char* kProbeName = ".veltrax-directory-probe";

}  // namespace

CEasyOpenDlg::CEasyOpenDlg(QWidget* parent)
    : QDialog(parent),
      m_agentsListBox(new QListWidget(this)),
      m_dateTimeListBox(new QListWidget(this)),
      m_directoryEdit(new QLineEdit(this)) {
    setWindowTitle("Open Session");
    setObjectName("CEasyOpenDlg");
    m_agentsListBox->setObjectName("agents");
    m_dateTimeListBox->setObjectName("dateTimes");
    m_directoryEdit->setObjectName("directory");
    // With sorting on, row 0 after a fill is the first entry in sort order, not the first file
    // found.
    m_agentsListBox->setSortingEnabled(true);
    m_dateTimeListBox->setSortingEnabled(true);

    auto* grid = new QGridLayout(this);
    auto* agentsLabel = new QLabel("&Agents", this);
    agentsLabel->setBuddy(m_agentsListBox);
    auto* timesLabel = new QLabel("&Date/Times", this);
    timesLabel->setBuddy(m_dateTimeListBox);
    auto* dirLabel = new QLabel("&Files in:", this);
    dirLabel->setBuddy(m_directoryEdit);
    grid->addWidget(agentsLabel, 0, 0);
    grid->addWidget(timesLabel, 0, 1);
    grid->addWidget(m_agentsListBox, 1, 0);
    grid->addWidget(m_dateTimeListBox, 1, 1);
    grid->addWidget(dirLabel, 2, 0, 1, 2);
    grid->addWidget(m_directoryEdit, 3, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    m_okButton = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName("ok");
    m_okButton->setDefault(true);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 1, 2, Qt::AlignTop);

    // The current directory, read whole.
    std::error_code ec;
    // On failure the error overload yields an empty path; the directory scan then fails at once
    // and both lists start empty.
    m_directory = std::filesystem::current_path(ec).string();
    m_directoryEdit->setText(QString::fromStdString(m_directory));
    // The first date and time of the first agent is chosen already (OK
    // enabled, Enter opens it): a highlighted entry is a selection.
    FillAgentAndDateTimeList();

    connect(m_agentsListBox, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> sel = m_agentsListBox->selectedItems();
        if (!sel.isEmpty()) FillDateTimeList(sel.front()->text());
    });
    connect(m_dateTimeListBox, &QListWidget::itemSelectionChanged, this, &CEasyOpenDlg::OnSelchangeDateTime);
    // The first entry is selected without a selection event, so a click on
    // it changes no selection: the click itself counts as choosing it.
    connect(m_dateTimeListBox, &QListWidget::itemClicked, this, &CEasyOpenDlg::OnSelchangeDateTime);
    connect(m_dateTimeListBox, &QListWidget::itemDoubleClicked, this, [this] {
        OnSelchangeDateTime();
        if (!m_pathname.empty()) accept();
    });
    // Connected after the setText above, so the initial directory is not scanned twice; each later
    // keystroke probes and rescans the text typed so far.
    connect(m_directoryEdit, &QLineEdit::textChanged, this, &CEasyOpenDlg::OnChangeDirectoryEdit);
}

std::vector<std::string> CEasyOpenDlg::DataFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only names of at least five characters that end in lowercase ".dat" count; the first
        // iteration error ends the scan with the names gathered so far.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0) names.push_back(name);
    }
    return names;
}

void CEasyOpenDlg::FillAgentAndDateTimeList() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FillAgentList();
    if (m_agentsListBox->count() > 0) {
        // Blocked so that selecting row 0 does not run the agent handler, which would fill the
        // date/time list a second time.
        const QSignalBlocker block(m_agentsListBox);
        m_agentsListBox->setCurrentRow(0);
        FillDateTimeList(m_agentsListBox->item(0)->text());
    }
    QApplication::restoreOverrideCursor();
}

void CEasyOpenDlg::FillAgentList() {
    m_agentsListBox->clear();
    for (const std::string& file : DataFiles()) {
        std::string agent;
        if (!GetAgentName(file, &agent)) continue;
        const QString text = QString::fromStdString(agent);
        if (m_agentsListBox->findItems(text, Qt::MatchExactly).isEmpty()) m_agentsListBox->addItem(new CListItem(text));
    }
}

void CEasyOpenDlg::FillDateTimeList(const QString& agent) {
    // The blocker lasts to the end of the function, so neither the clearing nor the selection
    // below calls OnSelchangeDateTime; it is called once, explicitly, instead.
    const QSignalBlocker block(m_dateTimeListBox);
    m_dateTimeListBox->clear();
    // A path chosen for the previous agent must not survive: OK stays disabled until a date/time
    // is chosen again.
    m_originalFilenameArray.clear();
    m_pathname.clear();
    m_okButton->setEnabled(false);
    for (const std::string& file : DataFiles()) {
        std::string name, when, stamp;
        if (!GetAgentName(file, &name) || QString::fromStdString(name) != agent) continue;
        GetDateTimeString(file, &when);
        GetTimeStamp(file, &stamp);
        // Shown month first, sorted by the moment it names.
        auto* item = new CListItem(QString::fromStdString(when), QString::fromStdString(stamp));
        // The index into m_originalFilenameArray is stored on the item because sorting moves rows:
        // with files found as B then A, row 0 may hold index 1.
        item->setData(Qt::UserRole, static_cast<int>(m_originalFilenameArray.size()));
        m_originalFilenameArray.push_back(file);
        m_dateTimeListBox->addItem(item);
    }
    if (m_dateTimeListBox->count() == 0) return;
    m_dateTimeListBox->setCurrentRow(0);
    m_dateTimeListBox->item(0)->setSelected(true);
    OnSelchangeDateTime();
}

void CEasyOpenDlg::OnSelchangeDateTime() {
    const QList<QListWidgetItem*> sel = m_dateTimeListBox->selectedItems();
    if (sel.isEmpty()) return;
    const int index = sel.front()->data(Qt::UserRole).toInt();
    // An index outside the array leaves the path and OK as they were.
    if (index < 0 || index >= static_cast<int>(m_originalFilenameArray.size())) return;
    m_pathname = m_directory + "/" + m_originalFilenameArray[index];
    m_okButton->setEnabled(true);
}

void CEasyOpenDlg::OnChangeDirectoryEdit(const QString& text) {
    // Kept even when the probe fails, so the text typed is what any later scan reads.
    m_directory = text.toStdString();
    // A directory counts when a file can be made in it: the probe is
    // created exclusively and only a probe made here is removed.
    const std::string probe = m_directory + "/" + kProbeName;
    // O_EXCL fails when the name already exists, so a leftover probe counts as unusable and is
    // never unlinked here; a missing or read-only directory fails the same way.
    const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    m_pathname.clear();
    m_okButton->setEnabled(false);
    if (fd < 0) {
        m_agentsListBox->clear();
        // Only the date/time list is blocked; clearing the agent list can emit a selection change,
        // but its handler ignores an empty selection.
        const QSignalBlocker block(m_dateTimeListBox);
        m_dateTimeListBox->clear();
        m_originalFilenameArray.clear();
        return;
    }
    // The probe still exists during the scan, but its name does not end in ".dat", so DataFiles
    // skips it.
    FillAgentAndDateTimeList();
    ::close(fd);
    ::unlink(probe.c_str());
}
