#include "gui/DisplayMovesDlg.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <QPushButton>
#include <QTreeWidget>

#include "gui/CompanionPlacement.h"
#include "gui/HubViewHost.h"
#include "gui/ReportList.h"
#include "platform/MessageBox.h"
#include "session/HubDoc.h"
#include "session/MoveRows.h"

namespace {

constexpr ReportColumn kColumns[] = {
    {"Date/Time", 150, Qt::AlignLeft},      {"Slot", 50, Qt::AlignHCenter},
    {"Port", 100, Qt::AlignHCenter},        {"From Segment", 100, Qt::AlignHCenter},
    {"To Segment", 100, Qt::AlignHCenter},  {"Sample Number", 100, Qt::AlignHCenter},
    // Empty for a move that was made; otherwise what became of it.
    {"Outcome", 250, Qt::AlignLeft},
};
constexpr int kLoadNumberRole = Qt::UserRole;
constexpr int kDataFileRole = Qt::UserRole + 1;

}  // namespace

CDisplayMovesDlg::CDisplayMovesDlg(IHubViewHost* view, QWidget* parent)
    : QDialog(parent),
      m_pView(view),
      m_okButton(new QPushButton("&Close", this)),
      m_viewSampleButton(new QPushButton("&View Sample", this)),
      m_saveToFileButton(new QPushButton("Save To &File", this)),
      m_movesListCtrl(new QTreeWidget(this)) {
    setObjectName("CDisplayMovesDlg");
    setWindowTitle("Display Past Moves");
    setModal(false);
    m_okButton->setObjectName("close");
    m_viewSampleButton->setObjectName("viewSample");
    m_saveToFileButton->setObjectName("saveToFile");
    m_movesListCtrl->setObjectName("moves");
    m_movesListCtrl->setSelectionMode(QAbstractItemView::SingleSelection);
    SetUpReportList(m_movesListCtrl, kColumns);
    connect(m_okButton, &QPushButton::clicked, this, &CDisplayMovesDlg::OnClose);
    connect(m_viewSampleButton, &QPushButton::clicked, this, &CDisplayMovesDlg::OnViewSample);
    connect(m_saveToFileButton, &QPushButton::clicked, this, &CDisplayMovesDlg::OnSaveToFile);
    connect(m_movesListCtrl, &QTreeWidget::itemDoubleClicked, this, [this] { OnViewSample(); });
}

void CDisplayMovesDlg::Create() {
    hide();
    // Wide enough for every column: the list takes three quarters of the
    // dialog, and 600 pixels of columns in a 600-pixel dialog hid "To
    // Segment" and "Sample Number" behind a scroll bar.
    const int needed = m_movesListCtrl->header()->length() + 2 * m_movesListCtrl->frameWidth() +
                       m_movesListCtrl->verticalScrollBar()->sizeHint().width();
    PlaceBesideParent(this, std::max(600, (needed * 4 + 2) / 3 + 1), 250);
}

void CDisplayMovesDlg::UpdateMoves() {
    CHubDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc) return;
    const auto& moves = doc->GetMoves();
    // Every move of the operation, not only its last: Save To File writes
    // the listed rows, and a move missing here would be missing there.
    for (const PastMoveRow& row : PastMoveRows(moves, itsShownMoves)) {
        QStringList texts;
        for (const std::string& t : row.texts) texts << QString::fromStdString(t);
        AddRow(texts, row.loadNumber, QString::fromStdString(row.dataFile));
    }
    itsShownMoves = moves.size();
}

void CDisplayMovesDlg::AddItem(const QString& time, int slot, const QString& portName,
                               const QString& currentSegment, const QString& futureSegment,
                               uint32_t loadNumber) {
    AddRow({time, QString::number(slot), portName, currentSegment, futureSegment, QString::number(loadNumber)},
           loadNumber, QString());
}

void CDisplayMovesDlg::AddRow(const QStringList& texts, uint32_t loadNumber, const QString& dataFile) {
    // A made move has no outcome text: its cell is empty, aligned as the rest.
    QStringList all = texts;
    while (all.size() < static_cast<qsizetype>(std::size(kColumns))) all << QString();
    QTreeWidgetItem* item = AddReportRow(m_movesListCtrl, kColumns, all);
    item->setData(0, kLoadNumberRole, QVariant::fromValue<uint32_t>(loadNumber));
    item->setData(0, kDataFileRole, dataFile);
    m_movesListCtrl->scrollToItem(item);
}

void CDisplayMovesDlg::OnViewSample() {
    const QList<QTreeWidgetItem*> selected = m_movesListCtrl->selectedItems();
    if (selected.size() != 1) {
        VxMessageBox("A date/time must be selected.");
        return;
    }
    CHubDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
    if (!doc) return;
    // After a daily split the same number names a sample of another file:
    // selecting it would show the wrong moment.
    const QString dataFile = selected.front()->data(0, kDataFileRole).toString();
    if (!dataFile.isEmpty() && dataFile.toStdString() != doc->GetDataFileName()) {
        VxMessageBox("The sample of this move is in the data file \"" + dataFile.toStdString() + "\".", "",
                     BoxIcon::Information);
        return;
    }
    doc->SelectLoad(selected.front()->data(0, kLoadNumberRole).value<uint32_t>());
    m_pView->OnNewLoadSelected();
}

void CDisplayMovesDlg::OnSaveToFile() {
    const int count = m_movesListCtrl->topLevelItemCount();
    if (count == 0) {
        VxMessageBox("Nothing to save.");
        return;
    }
    QFileDialog dlg(this);
    // Qt's own dialog adds the default suffix before it asks about
    // overwriting; a desktop's dialog may add it afterwards and never ask.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix("mov");
    dlg.selectFile("*.mov");
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    const std::string path = dlg.selectedFiles().front().toStdString();

    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = m_movesListCtrl->topLevelItem(i);
        std::vector<std::string> texts;
        for (int c = 0; c < m_movesListCtrl->columnCount(); ++c) texts.push_back(item->text(c).toStdString());
        rows.push_back(std::move(texts));
    }
    std::string error;
    if (!SaveMovesFile(path, rows, &error)) VxMessageBox(error, "", BoxIcon::Exclamation);
}

void CDisplayMovesDlg::OnClose() {
    hide();
    if (m_pView) m_pView->OnModelessGoodbye(this);
}

void CDisplayMovesDlg::reject() { OnClose(); }

void CDisplayMovesDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOutListAndButtons(this, m_movesListCtrl, {m_viewSampleButton, m_saveToFileButton, m_okButton});
}
