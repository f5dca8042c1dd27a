/*
 * Drives the modeless playback dialog. The buttons, the slider, the speed box and a timer each
 * pass one operation to a CAnimationControl. Apply then carries out the TimerAction that comes
 * back and shows the control's new state. The control reaches the hub document and view only
 * through CHostTarget, built on the view host. OnInitDialog must run once, through Create, before
 * the controls mean anything; until then the slider spans only 1 to 1. Slider and speed values set
 * by code are written with signals blocked, so only the operator's moves come back as operations.
 */
#include "gui/AnimationControlDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "gui/HubViewHost.h"
#include "session/AnimationControl.h"
#include "session/HubDoc.h"

namespace {

// Playback reads the document and selects through the view, which redraws.
class CHostTarget : public IAnimationTarget {
public:
    explicit CHostTarget(IHubViewHost* host) : itsHost(host) {}
    // Every query works without a host or document: the sample count reads 0, the latest sample
    // counts as selected and no load is valid, so the control sees an empty record.
    uint32_t GetLoadCount() const override { return Doc() ? Doc()->GetLoadCount() : 0; }
    uint32_t WhichLoadSelected() const override { return Doc() ? Doc()->WhichLoadSelected() : 0; }
    bool IsLatestLoadSelected() const override { return !Doc() || Doc()->IsLatestLoadSelected(); }
    bool IsLoadValid() const override { return Doc() && Doc()->IsLoadValid(); }
    void SelectLoad(int64_t n) override {
        if (Doc()) Doc()->SelectLoad(n);
    }
    void OnViewFirst() override {
        if (itsHost) itsHost->OnViewFirst();
    }
    void OnViewNext() override {
        if (itsHost) itsHost->OnViewNext();
    }

private:
    // Looked up on each call rather than kept, since a view may get its document after the dialog
    // is built.
    CHubDoc* Doc() const { return itsHost ? itsHost->GetDocument() : nullptr; }
    IHubViewHost* itsHost;
};

// One constant, because Apply both compares against this label and restores it, keeping its access
// key.
constexpr const char* kPauseLabel = "Pa&use";

}  // namespace

CAnimationControlDlg::CAnimationControlDlg(IHubViewHost* view, QWidget* parent)
    : QDialog(parent),
      m_speedSpinCtrl(new QSpinBox(this)),
      m_stopButton(new QPushButton("&Stop", this)),
      m_pauseButton(new QPushButton(kPauseLabel, this)),
      m_playButton(new QPushButton("&Play", this)),
      m_sliderCtrl(new QSlider(Qt::Horizontal, this)),
      m_pView(view),
      itsTimer(new QTimer(this)),
      itsTarget(std::make_unique<CHostTarget>(view)),
      itsControl(std::make_unique<CAnimationControl>(itsTarget.get())) {
    setObjectName("CAnimationControlDlg");
    setWindowTitle("Animation Control");
    setModal(false);
    m_stopButton->setObjectName("stop");
    m_pauseButton->setObjectName("pause");
    m_playButton->setObjectName("play");
    m_sliderCtrl->setObjectName("slider");
    m_speedSpinCtrl->setObjectName("speed");
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("close");

    m_speedSpinCtrl->setRange(CAnimationControl::kMinSpeed, CAnimationControl::kMaxSpeed);
    m_speedSpinCtrl->setValue(CAnimationControl::kInitialSpeed);
    // A placeholder range; OnInitDialog, through Apply, sets the real one from the document.
    m_sliderCtrl->setRange(1, 1);
    m_sliderCtrl->setPageStep(1);
    m_sliderCtrl->setTickPosition(QSlider::TicksBelow);
    // The control's starting period, e.g. 500 ms at speed 10 (5000 / 10), until the first Apply.
    itsTimer->setInterval(itsControl->Period());

    auto* speedLabel = new QLabel("Spee&d", this);
    speedLabel->setBuddy(m_speedSpinCtrl);
    auto* grid = new QGridLayout(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_playButton);
    buttons->addWidget(m_pauseButton);
    buttons->addWidget(m_stopButton);
    buttons->addStretch(1);
    buttons->addWidget(speedLabel);
    buttons->addWidget(m_speedSpinCtrl);
    buttons->addStretch(1);
    buttons->addWidget(close);
    grid->addLayout(buttons, 0, 0, 1, 3);
    grid->addWidget(new QLabel("First", this), 1, 0);
    grid->addWidget(m_sliderCtrl, 1, 1);
    grid->addWidget(new QLabel("Last", this), 1, 2);
    grid->setColumnStretch(1, 1);

    connect(m_playButton, &QPushButton::clicked, this, &CAnimationControlDlg::OnPlayButton);
    connect(m_pauseButton, &QPushButton::clicked, this, &CAnimationControlDlg::OnPauseButton);
    connect(m_stopButton, &QPushButton::clicked, this, &CAnimationControlDlg::OnStopButton);
    connect(close, &QPushButton::clicked, this, &CAnimationControlDlg::OnOK);
    connect(itsTimer, &QTimer::timeout, this, &CAnimationControlDlg::OnTimer);
    // Only the operator's moves: positions set from the document come with
    // the signals blocked.
    connect(m_sliderCtrl, &QSlider::valueChanged, this, &CAnimationControlDlg::OnHScroll);
    // Any change of the speed box, by arrows or typing, becomes SetSpeed; OnInitDialog writes its
    // value with signals blocked.
    connect(m_speedSpinCtrl, &QSpinBox::valueChanged, this, &CAnimationControlDlg::OnDeltaposSpeedSpin);
}

CAnimationControlDlg::~CAnimationControlDlg() = default;

void CAnimationControlDlg::Create() {
    // Stays hidden; the view decides when to show it.
    hide();
    // Not in the constructor: a view may create its companions before its
    // document is attached.
    OnInitDialog();
}

void CAnimationControlDlg::Apply(TimerAction timerAction) {
    // Both fields mirror the control after every operation, for Frequency() and IsActive().
    m_frequency = itsControl->Period();
    m_animationActive = itsControl->IsActive() ? 1 : 0;
    // Setting the interval restarts a running timer: only on a change.
    if (itsTimer->interval() != m_frequency) itsTimer->setInterval(m_frequency);
    switch (timerAction) {
        // start(ms) also sets the interval and restarts a running timer from zero.
        case TimerAction::Start: itsTimer->start(m_frequency); break;
        case TimerAction::Kill: itsTimer->stop(); break;
        case TimerAction::None: break;
    }
    m_playButton->setEnabled(itsControl->PlayEnabled());
    m_pauseButton->setEnabled(itsControl->PauseEnabled());
    m_stopButton->setEnabled(itsControl->StopEnabled());
    // "Pause" is the button's own label, with its access key.
    const QString caption = std::string(itsControl->PauseCaption()) == "Resume" ? QString("Resume")
                                                                               : QString(kPauseLabel);
    if (m_pauseButton->text() != caption) m_pauseButton->setText(caption);
    // Blocked so that setRange and setValue, which can clamp or move the position, emit no
    // valueChanged that OnHScroll would pass on as an operator's move.
    const QSignalBlocker block(m_sliderCtrl);
    m_sliderCtrl->setRange(itsControl->SliderMin(), itsControl->SliderMax());
    m_sliderCtrl->setValue(itsControl->SliderPos());
    m_sliderCtrl->setEnabled(itsControl->SliderEnabled());
}

void CAnimationControlDlg::OnInitDialog() {
    const TimerAction action = itsControl->Init();
    {
        // Blocked so the restored speed does not reach OnDeltaposSpeedSpin and cause a second
        // Apply before the one for Init's action.
        const QSignalBlocker block(m_speedSpinCtrl);
        m_speedSpinCtrl->setValue(itsControl->Speed());
    }
    Apply(action);
}

// Each handler hands one operation to the control and lets Apply carry out and show what it
// returned.
void CAnimationControlDlg::OnPlayButton() { Apply(itsControl->Play()); }
void CAnimationControlDlg::OnPauseButton() { Apply(itsControl->Pause()); }
void CAnimationControlDlg::OnStopButton() { Apply(itsControl->Stop()); }
void CAnimationControlDlg::OnTimer() { Apply(itsControl->Step()); }
void CAnimationControlDlg::OnHScroll() { Apply(itsControl->SliderMoved(m_sliderCtrl->value())); }

void CAnimationControlDlg::OnDeltaposSpeedSpin() {
    Apply(itsControl->SetSpeed(m_speedSpinCtrl->value()));
}

void CAnimationControlDlg::OnSamplesChanged() { Apply(itsControl->SamplesChanged()); }

void CAnimationControlDlg::OnOK() {
    // Stopped before hiding, so hideEvent finds the control inactive and does not stop again; the
    // view is told last.
    OnStopButton();
    hide();
    if (m_pView) m_pView->OnModelessGoodbye(this);
}

// Esc and the title-bar close both end in OnOK, so the dialog is stopped and hidden rather than
// rejected.
void CAnimationControlDlg::reject() { OnOK(); }

void CAnimationControlDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A minimised main window hides its dialogs too; playback goes on then.
    if (!event->spontaneous() && itsControl->IsActive()) OnStopButton();
}
