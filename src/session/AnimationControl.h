// The animation control's state machine, without widgets: playing the
// samples of a hub document like a film. Two states: stopped (also paused:
// the step timer is off in both; they differ in the enabled buttons and the
// pause button's caption) and active. Play and Resume enter active; Stop,
// Pause, Close and reaching the newest sample leave it. Playback only
// selects samples; while the document has no sample, Play, Pause and the
// slider are disabled and a step stops.
#pragma once
#include <cstdint>

// What playback reads and selects. Every call on the window thread.
class IAnimationTarget {
public:
    virtual ~IAnimationTarget() = default;
    virtual uint32_t GetLoadCount() const = 0;
    virtual uint32_t WhichLoadSelected() const = 0;
    virtual bool IsLatestLoadSelected() const = 0;
    virtual bool IsLoadValid() const = 0;
    // The document's selection only, without a redraw.
    virtual void SelectLoad(int64_t n) = 0;
    // The view's: select sample 1 / the following sample, and redraw.
    virtual void OnViewFirst() = 0;
    virtual void OnViewNext() = 0;
};

// What the step timer must do after an operation.
enum class TimerAction { None, Start, Kill };

class CAnimationControl {
public:
    static constexpr int kMinSpeed = 1;
    static constexpr int kMaxSpeed = 20;
    static constexpr int kInitialSpeed = 10;

    explicit CAnimationControl(IAnimationTarget* target) : itsTarget(target) {}

    // Opening: slider over every sample at the selected one, stopped, speed 10.
    TimerAction Init();
    TimerAction Play();
    // Pause when active, Resume when not.
    TimerAction Pause();
    TimerAction Stop();
    // One timer tick: the next sample; the range follows a growing document;
    // stops at the newest sample.
    TimerAction Step();
    // The operator moved the slider to `position`: that sample is selected
    // and drawn.
    TimerAction SliderMoved(int32_t position);
    // A new speed applies at once: an active timer restarts with the period.
    TimerAction SetSpeed(int speed);
    // The document recorded a sample: the slider spans them all at the
    // selected one. Without this a dialog opened before the first sample
    // would keep Play disabled and a slider of one position.
    TimerAction SamplesChanged();

    bool IsActive() const { return itsActive; }
    int Speed() const { return itsSpeed; }
    // Step period in milliseconds: 5000 / speed.
    int Period() const { return 5000 / itsSpeed; }
    bool PlayEnabled() const;
    bool PauseEnabled() const;
    bool StopEnabled() const { return itsActive; }
    bool SliderEnabled() const { return HasSample(); }
    const char* PauseCaption() const { return itsPaused && !itsActive ? "Resume" : "Pause"; }
    // The slider: 1 to the sample count (1 to 1 without samples).
    int32_t SliderMin() const { return 1; }
    int32_t SliderMax() const { return itsSliderMax; }
    int32_t SliderPos() const { return itsSliderPos; }

private:
    bool HasSample() const { return itsTarget->IsLoadValid() && itsTarget->GetLoadCount() > 0; }
    void RenewRange();
    void FollowSelection();
    TimerAction EnterStopped();

    IAnimationTarget* itsTarget;
    bool itsActive = false;
    bool itsPaused = false;  // stopped by Pause: Resume offered
    int itsSpeed = kInitialSpeed;
    int32_t itsSliderMax = 1;
    int32_t itsSliderPos = 1;
};
