/*
 * Each thread keeps its own report window and abort-deferral count. Every SNMP report first checks
 * for a pending abort, which may end the worker there, and only then posts the event.
 */
#include "worker/report.h"

#include "platform/MessageTarget.h"
#include "worker/ThreadBuffer.h"
#include "worker/exit_snmp.h"
#include "worker/messages.h"

static thread_local WindowHandle theReportWindow = 0;
static thread_local int theAbortDeferrals = 0;

// Deferrals nest: an abort waits until every CAbortDeferral on this thread has been destroyed.
CAbortDeferral::CAbortDeferral() { ++theAbortDeferrals; }
CAbortDeferral::~CAbortDeferral() { --theAbortDeferrals; }

void honour_abort_request() {
    if (theAbortDeferrals == 0 && CThreadBuffer::IsAbortRequested()) exit_snmp(1);
}

void set_report_window(WindowHandle wnd) { theReportWindow = wnd; }
WindowHandle get_report_window() { return theReportWindow; }

void report_snmp_event(int event, int retry) {
    // An operator's abort reaches a running exchange here and in its wait.
    honour_abort_request();
    // A window of 0 means no window, so nothing is posted.
    if (theReportWindow != 0)
        PostMessage(theReportWindow, WM_SNMP_EVENT, static_cast<uint64_t>(event), retry);
}

void report_snmp_send(int retry) { report_snmp_event(SNMP_EVENT_SEND, retry); }
void report_snmp_timeout(int retry) { report_snmp_event(SNMP_EVENT_TIMEOUT, retry); }
void report_snmp_recv(int retry) { report_snmp_event(SNMP_EVENT_RECV, retry); }
