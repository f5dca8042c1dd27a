// Every image of the application, drawn here with QPainter: the state and
// SNMP icons of hub windows, the tool bar glyphs and the application icon.
#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <cstdint>

enum class StateIcon {
    OldData,
    PassiveIdle,
    PassivePollingSession,
    PassiveWaiting,
    PassivePollingLoad,
    ActiveIdle,
    ActivePollingSession,
    ActiveWaiting,
    ActivePollingLoad,
    ActiveMoving,
    SnmpIdle,
    SnmpSend,
    SnmpTimeout,
    SnmpRetry,
};

QPixmap DrawStateIcon(StateIcon which, int size = 32);
QIcon ApplicationIcon();
// A 16 x 15 tool bar image for a command number (a plain mark for commands
// without a picture of their own).
QIcon ToolBarIcon(uint32_t command);
