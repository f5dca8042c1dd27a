/*
 * Runs the playback state machine against an IAnimationTarget. Each operation updates the active
 * and paused flags and the slider, then returns what the caller must do with the step timer.
 * RenewRange and FollowSelection keep the slider within 1 to the sample count and on the selected
 * sample after the document changes.
 */
#include "session/AnimationControl.h"

#include <algorithm>
#include <limits>

void CAnimationControl::RenewRange() {
    const uint32_t count = itsTarget->GetLoadCount();
    // Counts above INT32_MAX are capped there and 0 becomes 1, so the slider always has at least
    // one position.
    const uint32_t top = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    itsSliderMax = static_cast<int32_t>(std::clamp<uint32_t>(count, 1, top));
    itsSliderPos = std::clamp(itsSliderPos, 1, itsSliderMax);
}

void CAnimationControl::FollowSelection() {
    const uint32_t n = HasSample() ? itsTarget->WhichLoadSelected() : 1;
    // Without a sample the position goes to 1; a selection past the range is held at itsSliderMax.
    itsSliderPos = static_cast<int32_t>(std::clamp<uint32_t>(n, 1, static_cast<uint32_t>(itsSliderMax)));
}

TimerAction CAnimationControl::EnterStopped() {
    const bool wasActive = itsActive;
    itsActive = false;
    itsPaused = false;
    return wasActive ? TimerAction::Kill : TimerAction::None;
}

bool CAnimationControl::PlayEnabled() const { return !itsActive && !itsPaused && HasSample(); }

bool CAnimationControl::PauseEnabled() const { return itsActive || (itsPaused && HasSample()); }

TimerAction CAnimationControl::Init() {
    RenewRange();
    FollowSelection();
    itsSpeed = kInitialSpeed;
    itsActive = false;
    itsPaused = false;
    // Whatever ran before, the timer is off afterwards.
    return TimerAction::Kill;
}

TimerAction CAnimationControl::Stop() { return EnterStopped(); }

TimerAction CAnimationControl::Play() {
    if (itsActive || !HasSample()) return TimerAction::None;
    itsTarget->OnViewFirst();
    RenewRange();
    itsSliderPos = 1;
    itsPaused = false;
    // Play ends in Pause's resume branch: with itsActive false and a sample present, that branch
    // sets active and returns Start.
    return Pause();
}

TimerAction CAnimationControl::Pause() {
    if (itsActive) {
        itsActive = false;
        itsPaused = true;
        return TimerAction::Kill;
    }
    if (!HasSample()) return TimerAction::None;
    itsActive = true;
    itsPaused = false;
    return TimerAction::Start;
}

TimerAction CAnimationControl::Step() {
    if (!itsActive) return TimerAction::None;
    if (!HasSample()) return EnterStopped();
    itsTarget->OnViewNext();
    RenewRange();
    FollowSelection();
    if (itsTarget->IsLatestLoadSelected()) return EnterStopped();
    return TimerAction::None;
}

TimerAction CAnimationControl::SliderMoved(int32_t position) {
    RenewRange();
    if (!HasSample()) return TimerAction::None;
    const int32_t p = std::clamp(position, 1, itsSliderMax);
    if (p == 1) {
        itsTarget->OnViewFirst();
    } else {
        // Selects the sample before p and then steps through the view, so position p selects
        // sample p and it is redrawn.
        itsTarget->SelectLoad(p - 1);
        itsTarget->OnViewNext();
    }
    FollowSelection();
    return TimerAction::None;
}

TimerAction CAnimationControl::SetSpeed(int speed) {
    itsSpeed = std::clamp(speed, kMinSpeed, kMaxSpeed);
    // Start while active restarts the timer with the new Period(); for example, speed 20 gives
    // 5000 / 20 = 250 ms.
    return itsActive ? TimerAction::Start : TimerAction::None;
}

TimerAction CAnimationControl::SamplesChanged() {
    RenewRange();
    FollowSelection();
    return TimerAction::None;
}
