// What every session command of vxctl stands on: a headless event loop as
// the window thread, console message boxes, the master log, and the agent
// list of "Agents.cfg" in the working directory, exactly the file the GUI
// uses.
#pragma once
#include <memory>
#include <string>

#include "log/Log.h"
#include "platform/HeadlessLoop.h"
#include "platform/MessageBox.h"
#include "session/AgentListDoc.h"

// Message boxes on the console: text to stderr; questions are asked on the
// terminal when there is one and answered with `defaultYes` otherwise.
class CConsoleMessageBoxes : public IMessageBoxes {
public:
    explicit CConsoleMessageBoxes(bool defaultYes = false) : itsDefaultYes(defaultYes) {}
    BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon,
                   BoxButtons buttons) override;

private:
    bool itsDefaultYes;
};

class CCliApp {
public:
    // `masterLog` false: a command that changes nothing (list, show, play,
    // export) leaves no master log behind unless asked (--log); entries
    // made meanwhile go nowhere.
    explicit CCliApp(bool masterLog = true);
    ~CCliApp();
    CCliApp(const CCliApp&) = delete;
    CCliApp& operator=(const CCliApp&) = delete;

    // Opens (creating when missing) the agents file; false when it cannot.
    bool OpenAgents();
    // For a command that changes the agents file: takes its lock (waiting
    // for another program's change to end) and only then reads it, so the
    // change is made to the file as it is now. Held until this object ends.
    bool OpenAgentsForChange();
    bool SaveAgents();

    CHeadlessLoop& Loop() { return itsLoop; }
    CLog& MasterLog() { return itsMasterLog; }
    CAgentListDoc& Agents() { return *itsAgents; }

private:
    CHeadlessLoop itsLoop;
    CConsoleMessageBoxes itsBoxes;
    CLog itsMasterLog{"Master log", "Master"};
    bool itsMasterLogOpen = false;
    std::unique_ptr<CAgentListDoc> itsAgents;
};

// Ctrl-C: true once the operator has asked to stop. The handler only sets a
// flag; a watcher wakes the loop so the flag is seen within 100 ms.
void InstallInterruptHandler(CHeadlessLoop& loop);
bool InterruptRequested();
