// Placeholder until the dialog lands.
#include "gui/DisplayMovesDlg.h"

CDisplayMovesDlg::CDisplayMovesDlg(IHubViewHost* view, QWidget* parent)
    : QDialog(parent), m_pView(view), m_okButton(nullptr), m_viewSampleButton(nullptr),
      m_saveToFileButton(nullptr), m_movesListCtrl(nullptr) {}
void CDisplayMovesDlg::Create() {}
void CDisplayMovesDlg::UpdateMoves() {}
void CDisplayMovesDlg::AddItem(const QString&, int, const QString&, const QString&, const QString&, uint32_t) {}
void CDisplayMovesDlg::OnViewSample() {}
void CDisplayMovesDlg::OnSaveToFile() {}
