/*
 * Derives each hub command's enabled and checked state from a snapshot of the document and view,
 * and holds the arithmetic behind the scale, skip and Step-warning commands; nothing is stored
 * between calls.
 */
#include "session/HubViewCommands.h"

#include <algorithm>

#include "session/HubDoc.h"

HubCommandState HubCommandStateFor(HubCommand command, const HubCommandFacts& f) {
    HubCommandState s;
    s.enabled = true;
    const bool live = !f.oldData;
    // The three mode commands share this: always checkable, enabled only on a live session that
    // allows moves, and checked when the document's mode matches.
    auto mode = [&](int m) {
        s.enabled = live && !f.prohibitMoves;
        s.checkable = true;
        s.checked = live && f.mode == m;
    };
    switch (command) {
    case HubCommand::Go: s.enabled = live && !f.automatic; break;
    case HubCommand::Stop: s.enabled = live && f.automatic; break;
    case HubCommand::Step: s.enabled = live && !f.automatic && f.sessionValid && f.idle; break;
    case HubCommand::Passive: mode(Passive); break;
    case HubCommand::Active: mode(Active); break;
    case HubCommand::Confirm: mode(Confirm); break;
    case HubCommand::Latest:
    case HubCommand::Next:
    case HubCommand::SkipForward: s.enabled = f.loadValid && !f.latestSelected; break;
    case HubCommand::Oldest:
    case HubCommand::Previous:
    case HubCommand::SkipBack: s.enabled = f.loadValid && !f.oldestSelected; break;
    case HubCommand::ResetPeaks: s.enabled = f.loadValid; break;
    case HubCommand::IncreaseRange: s.enabled = f.portHistMax < 10; break;
    case HubCommand::DecreaseRange: s.enabled = f.portHistMax > 1; break;
    // An interrupt closes the session; Esc is too easy a key for that, and
    // the retrieval dialog's Cancel already stops a retrieval.
    case HubCommand::Interrupt: s.enabled = false; break;
    case HubCommand::Save: s.enabled = false; break;
    case HubCommand::Export: break;
    case HubCommand::ShowMoves: s.enabled = live; break;
    case HubCommand::SessionLog:
        s.enabled = live;
        s.checkable = true;
        s.checked = f.sessionLogVisible;
        break;
    case HubCommand::Animation:
        s.checkable = true;
        s.checked = f.animationVisible;
        break;
    case HubCommand::Print:
    case HubCommand::PrintPreview:
    case HubCommand::LoadHistory: s.enabled = f.sessionValid; break;
    }
    return s;
}

void StepScale(int direction, uint32_t* portHistMax, uint32_t* segHistMax) {
    const uint32_t port = *portHistMax;
    // The segment scale is set to the port scale's new value, so scales that differed agree after
    // one step.
    if (direction > 0 && port < 10) *portHistMax = *segHistMax = port + 1;
    if (direction < 0 && port > 1) *portHistMax = *segHistMax = port - 1;
}

uint32_t SkipTarget(uint32_t selected, uint32_t count, uint32_t distance, bool forward) {
    if (count == 0) return 0;
    // Comparing with count - selected avoids overflowing selected + distance: selected 8, count
    // 10, distance 5 gives 10; a selected beyond count is treated as count.
    if (forward) return distance >= count - std::min(selected, count) ? count : selected + distance;
    // Backward stops at sample 1: selected 3, distance 5 gives 1.
    return selected > distance ? selected - distance : 1;
}

bool StepNeedsWarning(std::time_t now, std::time_t lastLoadTime) {
    // The difference is signed, so a clock set back before the last sample gives no warning.
    return lastLoadTime != 0 && now - lastLoadTime >= 3600;
}
