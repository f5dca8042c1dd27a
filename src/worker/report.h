// SNMP activity reports, called by the SNMP engine and the simulated hub on
// workers. Each first honours a pending abort request (exit_snmp(1)), then
// posts WM_SNMP_EVENT (wParam event, lParam retry) to the thread's report
// window, if any.
#pragma once
#include "platform/Message.h"

enum : int { SNMP_EVENT_SEND = 1, SNMP_EVENT_TIMEOUT = 2, SNMP_EVENT_RECV = 3 };

void report_snmp_event(int event, int retry);
void report_snmp_send(int retry);
void report_snmp_timeout(int retry);
void report_snmp_recv(int retry);

// While the calling worker holds a CAbortDeferral, an abort request waits:
// a port move between its first set and its end carries on to its end (or
// its failure) rather than stopping halfway, so that its outcome is known.
// Each exchange still ends within its own bounds. honour_abort_request then
// ends the worker (exit_snmp(1)) if an abort was asked meanwhile.
class CAbortDeferral {
public:
    CAbortDeferral();
    ~CAbortDeferral();
    CAbortDeferral(const CAbortDeferral&) = delete;
    CAbortDeferral& operator=(const CAbortDeferral&) = delete;
};
void honour_abort_request();

// The report window slot of the calling thread (0 = none).
void set_report_window(WindowHandle wnd);
WindowHandle get_report_window();
