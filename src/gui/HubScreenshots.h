// The hub window's part of the screenshot demo: a live session on the
// simulated hub in passive, active and confirm mode, its companions, the
// load history chart, a print preview and the played-back data file.
#pragma once
#include <QString>

class CTolvaneApp;

// Writes the pictures into `dir`; false when one could not be made.
bool ShootHubWindows(CTolvaneApp& app, const QString& dir);
