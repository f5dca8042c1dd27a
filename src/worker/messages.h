// Message numbers between workers, documents, dialogs and views.
#pragma once
#include <cstdint>

#include "platform/Message.h"

// A menu command, sent as WM_COMMAND with this number in wParam: a hub
// document's worker has ended (posted by the worker, or by the scheduler for
// a worker that ended early).
constexpr uint32_t ID_THREAD_COMPLETE = 30000;

// The configuration worker has ended (to the configuration dialog).
constexpr uint32_t WM_THREAD_COMPLETE = WM_USER + 1;
// SNMP activity: wParam SNMP_EVENT_SEND/TIMEOUT/RECV (worker/report.h),
// lParam the retry count (0 on the first try).
constexpr uint32_t WM_SNMP_EVENT = WM_USER + 2;
// To the hub view: wParam a DocStateType value telling what changed.
constexpr uint32_t WM_DOCUMENT_CHANGED = WM_USER + 3;
// To the hub view: wParam the seconds left before the next automatic poll.
constexpr uint32_t WM_SCHEDULER_MESSAGE = WM_USER + 4;
// To the hub view: one of its modeless dialogs has closed.
constexpr uint32_t WM_MODELESS_GOODBYE = WM_USER + 5;

// The exit code of a worker that has not ended yet (the platform's
// "still active").
constexpr uint32_t THREAD_STILL_ACTIVE = 259;
