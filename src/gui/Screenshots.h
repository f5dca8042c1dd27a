// `veltrax --screenshots DIR`: a scripted demo in a fresh working directory
// that writes a PNG of each window and dialog to DIR. Returns the exit
// status.
#pragma once
#include <QString>

int RunScreenshots(const QString& dir);
