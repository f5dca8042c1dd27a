// "Move ports?": the moves recommended for the current sample, accepted or
// rejected by the operator in confirm mode. Modeless; the hub view creates
// it when the document asks and deletes it when the document says the
// confirmation is over.
#pragma once
#include <QDialog>

#include "model/records.h"

class CHubDoc;
class QPushButton;
class QTreeWidget;

class CConfirmMovesDlg : public QDialog {
    Q_OBJECT
public:
    CConfirmMovesDlg(const Session_Data* session, const Load_Data* moves, CHubDoc* pDoc,
                     QWidget* parent = nullptr);
    // Places, sizes, fills and shows the dialog.
    void Create();

    QPushButton* m_cancelButton;  // "No"
    QPushButton* m_okButton;      // "Yes"
    QTreeWidget* itsMoveList;
    CHubDoc* m_pDoc;
    const Session_Data* itsSessionData;
    const Load_Data* itsMoveData;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Closing the dialog (Esc, the window's close button) answers "No".
    void reject() override;

private:
    void FillList();
    void Answer(int accepted);
};
