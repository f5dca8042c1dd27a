// Placeholder until the dialog lands.
#include "gui/AnimationControlDlg.h"

CAnimationControlDlg::CAnimationControlDlg(IHubViewHost* view, QWidget* parent)
    : QDialog(parent), m_speedSpinCtrl(nullptr), m_stopButton(nullptr), m_pauseButton(nullptr),
      m_playButton(nullptr), m_sliderCtrl(nullptr), m_pView(view), itsTimer(nullptr) {}
void CAnimationControlDlg::Create() {}
void CAnimationControlDlg::OnInitDialog() {}
void CAnimationControlDlg::OnPlayButton() {}
void CAnimationControlDlg::OnPauseButton() {}
void CAnimationControlDlg::OnStopButton() {}
void CAnimationControlDlg::OnTimer() {}
void CAnimationControlDlg::OnHScroll() {}
void CAnimationControlDlg::OnDeltaposSpeedSpin() {}
void CAnimationControlDlg::OnOK() {}
