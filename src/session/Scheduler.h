// The scheduler of a live hub document: a one-second tick that counts down
// to the next automatic poll and starts it, tells the view how long is
// left, times out an unanswered move confirmation under automatic polling,
// and delivers the completion of a worker that ended early (exit_snmp), as
// such a worker posts none of its own.
#pragma once
#include "platform/EventLoop.h"

class CHubDoc;

class CScheduler {
public:
    // Starts the one-second timer on the installed event loop (none, or
    // `ownTimer` false: ticks come only through OnTimer, from tests or from
    // the owner's own timer).
    explicit CScheduler(CHubDoc* pDoc, bool ownTimer = true);
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // One tick.
    void OnTimer();
    // The next tick starts an automatic poll. An owner that bounds how many
    // workers run at once holds such a tick back (the poll stays due) until
    // a worker is free.
    bool PollDue() const;
    void PostThreadComplete();

private:
    CHubDoc* pDoc;
    CPeriodicTimer itsTimer;
};
