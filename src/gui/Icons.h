// Every image of the application, drawn here with QPainter: the state and
// SNMP icons of hub windows, the tool bar glyphs and the application icon.
#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <cstdint>
#include <optional>

#include "session/HubViewText.h"

// The SNMP activity icons of hub windows and of "Please Wait".
enum class SnmpIcon { Idle, Send, Timeout, Retry };

// Icons are drawn once per process, kind and size: later calls only copy
// the shared pixmap, so a redraw may ask for them freely.
QPixmap DrawStateIcon(HubStateIcon which, int size = 32);
QPixmap DrawSnmpIcon(SnmpIcon which, int size = 32);
// The activity icon an SNMP event (WM_SNMP_EVENT's event and retry count)
// calls for; nothing for an event that changes none.
std::optional<SnmpIcon> SnmpIconFor(int event, int retry);

// The colours hub windows share.
inline QColor OldDataBGColor() { return QColor(127, 127, 127); }  // stored or older samples
inline QColor LiveDataBGColor() { return QColor(192, 192, 192); }  // the latest live sample
inline QColor SegmentColor() { return QColor(0, 255, 0); }
inline QColor MoveColor() { return QColor(255, 0, 255); }
inline QColor SlotColor() { return QColor(0, 0, 255); }
QIcon ApplicationIcon();
// The application icon at any size: the windows' icon, and the desktop
// menu's icons an installation ships.
QPixmap DrawApplicationIcon(int size);
// A 16 x 15 tool bar image for a command number (a plain mark for commands
// without a picture of their own).
QIcon ToolBarIcon(uint32_t command);
