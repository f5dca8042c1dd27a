/*
 * Shows the moves recommended for the current sample and turns Yes, No and closing into one answer
 * to the hub document, delivered from the event loop. Create places the dialog at 500 by 150
 * pixels, fills the list and shows it, and each resize lays out the list and buttons again.
 */
#include "gui/ConfirmMovesDlg.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "gui/CompanionPlacement.h"
#include "gui/ReportList.h"
#include "session/HubDoc.h"
#include "session/MoveRows.h"

namespace {

// Widths are in pixels, and the order matches the four texts each row receives in FillList.
constexpr ReportColumn kColumns[] = {
    {"Slot", 40, Qt::AlignRight},
    {"Port", 40, Qt::AlignRight},
    {"From segment", 120, Qt::AlignLeft},
    {"To segment", 120, Qt::AlignLeft},
};

}  // namespace

CConfirmMovesDlg::CConfirmMovesDlg(const Session_Data* session, const Load_Data* moves, CHubDoc* pDoc,
                                   QWidget* parent)
    : QDialog(parent),
      m_cancelButton(new QPushButton("No", this)),
      m_okButton(new QPushButton("Yes", this)),
      itsMoveList(new QTreeWidget(this)),
      m_pDoc(pDoc),
      itsSessionData(session),
      itsMoveData(moves) {
    setObjectName("CConfirmMovesDlg");
    setWindowTitle("Move ports?");
    setModal(false);
    m_okButton->setObjectName("yes");
    m_cancelButton->setObjectName("no");
    itsMoveList->setObjectName("moves");
    SetUpReportList(itsMoveList, kColumns);
    connect(m_okButton, &QPushButton::clicked, this, [this] { Answer(1); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { Answer(0); });
}

void CConfirmMovesDlg::Create() {
    PlaceBesideParent(this, 500, 150);
    // The list is filled only while empty, so a second Create shows the same rows without
    // duplicating them.
    if (itsMoveList->topLevelItemCount() == 0) FillList();
    show();
}

void CConfirmMovesDlg::FillList() {
    // Without session or move data the dialog still appears, with an empty list.
    if (!itsSessionData || !itsMoveData) return;
    for (const ConfirmMoveRow& row : ConfirmMoveRows(*itsSessionData, *itsMoveData))
        AddReportRow(itsMoveList, kColumns,
                     {QString::fromStdString(row.slot), QString::fromStdString(row.port),
                      QString::fromStdString(row.from), QString::fromStdString(row.to)});
}

void CConfirmMovesDlg::Answer(int accepted) {
    // The document ends the confirmation by having the view delete this
    // dialog; answering from the event loop keeps that deletion out of the
    // button's own signal. A dialog gone meanwhile (timed out) answers nothing.
    QPointer<CConfirmMovesDlg> self(this);
    CHubDoc* doc = m_pDoc;
    // Two clicks before the loop runs queue two answers; each goes through only if the dialog
    // still exists when it runs.
    QTimer::singleShot(0, qApp, [self, doc, accepted] {
        if (self && doc) doc->OnConfirmMovesResponse(accepted);
    });
}

// QDialog::reject is not called, so closing leaves the dialog visible until the view deletes it.
void CConfirmMovesDlg::reject() { Answer(0); }

void CConfirmMovesDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOutListAndButtons(this, itsMoveList, {m_okButton, m_cancelButton});
}
