// The screenshot demo's pictures of a long unattended run and of small
// screens: a hub window after repeated failures (its box closed), the load
// history across an outage, the main window and a hub window on an
// 800 x 600 screen, and a hub window at a scale of 1.5.
#pragma once
#include <QString>

class CTolvaneApp;

// Writes the pictures into `dir`; false when one could not be made.
bool ShootLongRunWindows(CTolvaneApp& app, const QString& dir);
