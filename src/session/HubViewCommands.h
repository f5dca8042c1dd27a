// The hub window's commands: when each is enabled and checked, from what
// the document shows, and the small rules behind the scale and skip
// commands and the Step warning.
#pragma once
#include <cstdint>
#include <ctime>

enum class HubCommand {
    Go,
    Stop,
    Step,
    Passive,
    Active,
    Confirm,
    Latest,
    Oldest,
    Next,
    Previous,
    SkipForward,
    SkipBack,
    ResetPeaks,
    IncreaseRange,
    DecreaseRange,
    Interrupt,
    Save,
    Export,
    ShowMoves,
    SessionLog,
    Animation,
    Print,
    PrintPreview,
    LoadHistory,
};

// What the rules read, gathered from the document and the view.
struct HubCommandFacts {
    bool oldData = false;        // a played-back file
    bool sessionValid = false;
    bool loadValid = false;      // a sample is selected
    bool latestSelected = false;
    bool oldestSelected = false;
    bool idle = false;
    bool automatic = false;
    int mode = 0;                // OperationalModeType
    bool prohibitMoves = false;
    int portHistMax = 10;
    bool sessionLogVisible = false;
    bool animationVisible = false;
};

struct HubCommandState {
    bool enabled = false;
    bool checkable = false;
    bool checked = false;
};

HubCommandState HubCommandStateFor(HubCommand command, const HubCommandFacts& facts);

// One Increase (+1) or Decrease (-1): both scales follow the port scale,
// kept within 1..10. A step past a limit changes nothing.
void StepScale(int direction, uint32_t* portHistMax, uint32_t* segHistMax);

// The sample a skip lands on, stopping at the first or the last.
uint32_t SkipTarget(uint32_t selected, uint32_t count, uint32_t distance, bool forward);

// Step warns when an hour or more passed since the last sample. Without any
// sample yet there is nothing to compare with, and no warning.
bool StepNeedsWarning(std::time_t now, std::time_t lastLoadTime);

constexpr const char* kStepWarningCaption = "Warning";
constexpr const char* kStepWarningText =
    "There has been a delay of over an hour since the last data acquisition. Calculated comparison "
    "values may not be accurate!";
