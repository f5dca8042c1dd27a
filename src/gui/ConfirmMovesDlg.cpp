// Placeholder until the dialog lands.
#include "gui/ConfirmMovesDlg.h"

#include "session/HubDoc.h"

CConfirmMovesDlg::CConfirmMovesDlg(const Session_Data* session, const Load_Data* moves, CHubDoc* pDoc, QWidget* parent)
    : QDialog(parent), m_cancelButton(nullptr), m_okButton(nullptr), itsMoveList(nullptr), m_pDoc(pDoc),
      itsSessionData(session), itsMoveData(moves) {}
void CConfirmMovesDlg::Create() { m_pDoc->OnConfirmMovesResponse(0); }
