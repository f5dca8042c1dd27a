// The lock of one agent in a working directory: one live session per hub,
// whichever program runs it (vxctl balance or agents retrieve, the desktop
// program's hub window, a vxd session). The session holds it for its whole
// life; a second one is refused before it sends any request, and is told
// who holds the agent. Reading a data file, exporting or listing agents
// never takes it.
//
// The file is ".<agent>.lock" beside the data files: agent names are plain
// file names (IsPlainAgentName), a data file ends in ".dat" and a log lives
// in log/, so no name of theirs can be a lock's.
#pragma once
#include <string>

#include "session/LockFile.h"

// ".<agent>.lock" in `dir` ("" = current directory, else ending in '/').
std::string AgentLockPath(const std::string& dir, const std::string& agent);

// The refusal, e.g. `agent "lab" is balanced by vxd (pid 4242) since
// 10:02:13; stop it there first (vxctl agents mode lab stop; kill -HUP
// 4242)`: what to do next depends on the program that holds it.
std::string AgentHeldText(const std::string& agent, const LockHolder& holder, std::time_t now);

class CAgentLock {
public:
    // Takes agent `agent`'s lock in `dir` for this process, doing `doing`
    // ("balanced", "retrieved"). True when taken; false when another
    // session holds it (HeldElsewhere(), RefusalText()) or the lock file
    // cannot be used (Error()).
    bool Take(const std::string& dir, const std::string& agent, const std::string& doing);
    void Release() { itsFile.Release(); }
    bool IsTaken() const { return itsFile.IsTaken(); }
    bool HeldElsewhere() const { return itsHeld; }
    const LockHolder& Holder() const { return itsFile.Holder(); }
    std::string RefusalText() const;
    const std::string& Error() const { return itsFile.Error(); }

private:
    CLockFile itsFile;
    std::string itsAgent;
    bool itsHeld = false;
};
