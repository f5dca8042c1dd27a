// "Animation Control": plays the recorded samples of a hub window like a
// film, with speed, pause, stop and a slider over every sample. Modeless;
// the hub view creates it once and shows or hides it. It only selects
// samples and never touches the hub.
#pragma once
#include <QDialog>
#include <memory>

#include "session/AnimationControl.h"

class IHubViewHost;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

class CAnimationControlDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAnimationControlDlg(IHubViewHost* view, QWidget* parent = nullptr);
    ~CAnimationControlDlg() override;
    // Builds the controls, hidden, and opens them (OnInitDialog).
    void Create();
    // Opening: slider range and position from the document, stopped,
    // speed 10. Once; showing the dialog again keeps the operator's speed.
    void OnInitDialog();
    void OnPlayButton();
    void OnPauseButton();
    void OnStopButton();
    void OnTimer();
    void OnHScroll();
    void OnDeltaposSpeedSpin();
    // The document recorded a sample: slider range, position and buttons
    // follow (Play is offered once there is a sample).
    void OnSamplesChanged();
    // "&Close": stopped, then hidden (the view is told goodbye).
    void OnOK();
    // The step period in milliseconds (5000 / speed).
    int Frequency() const { return m_frequency; }
    bool IsActive() const { return m_animationActive != 0; }

    QSpinBox* m_speedSpinCtrl;
    QPushButton* m_stopButton;
    QPushButton* m_pauseButton;
    QPushButton* m_playButton;
    QSlider* m_sliderCtrl;
    IHubViewHost* m_pView;
    int m_animationActive = 0;
    int m_frequency = 500;
    QTimer* itsTimer;

protected:
    // Esc and the window's close button act as "&Close".
    void reject() override;
    // Hidden by the view or by "&Close": nothing plays unseen.
    void hideEvent(QHideEvent* event) override;

private:
    // Carries out the timer's part of an operation and shows the state.
    void Apply(TimerAction timerAction);

    std::unique_ptr<IAnimationTarget> itsTarget;
    std::unique_ptr<CAnimationControl> itsControl;
};
