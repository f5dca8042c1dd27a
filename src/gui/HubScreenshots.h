// The hub window's part of the screenshot demo: a live session on the
// simulated hub in passive, active and confirm mode, its companions, the
// load history chart, a print preview and the played-back data file.
#pragma once
#include <QString>
#include <functional>

class CTolvaneApp;
class QWidget;

// Saves a picture of `w` as DIR/NAME.png after pending events are shown;
// false, said on standard error, when it cannot be written.
bool SaveShot(QWidget* w, const QString& dir, const char* name);

// Saves `w` with `over` (a message box of its own window) drawn over it,
// as the operator sees the two: centred across, below `keepClear` (a child
// of `w` the picture is about) when given.
bool SaveShotWithBox(QWidget* w, QWidget* over, const QString& dir, const char* name,
                     const QWidget* keepClear = nullptr);

// Runs the loop until `done` holds or 30 s have passed (a simulated hub
// answers at once; the bound only keeps a broken demo from hanging).
bool WaitFor(const std::function<bool()>& done);

// Writes the pictures into `dir`; false when one could not be made.
bool ShootHubWindows(CTolvaneApp& app, const QString& dir);
