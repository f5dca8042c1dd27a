// View rectangles as Qt rectangles. A VxRect excludes its right and bottom
// edges; a QRect built from a size excludes right() + 1 and bottom() + 1,
// so the covered pixels carry over unchanged.
#pragma once
#include <QRect>

#include "session/ViewRect.h"

inline QRect ToQRect(const VxRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
