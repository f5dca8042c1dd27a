// What vxd says about itself: one line on standard error (the journal under
// systemd) and a time-stamped entry in the master log. The desktop's message
// boxes become such lines too: nobody is there to click OK, and nothing may
// wait for an answer.
//
// Threads: Say and the boxes may be called from any thread; boxes asked on
// a worker are shown (written) on the loop thread, as everywhere.
#pragma once
#include <mutex>
#include <string>

#include "platform/MessageBox.h"

class CLog;

class CDaemonLog : public IMessageBoxes {
public:
    // `master` may be null (nothing but standard error).
    explicit CDaemonLog(CLog* master) : itsMaster(master) {}

    void Say(const std::string& text);

    // IMessageBoxes: the text as a line; a question gets the cautious
    // answer (No, Cancel), since nobody gave a Yes.
    BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon, BoxButtons buttons) override;

    // The text of the last box shown since the last call ("" none): why a
    // session just refused to open.
    std::string TakeLastBox();

private:
    CLog* itsMaster;
    std::mutex itsMutex;
    std::string itsLastBox;
};
