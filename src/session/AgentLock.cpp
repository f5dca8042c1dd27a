/*
 * Builds the path of one agent's lock file and the message that tells a refused session who holds
 * it. CAgentLock::Take stores the agent name and whether another holder was found, so that
 * RefusalText can later describe that holder.
 */
#include "session/AgentLock.h"

#include <unistd.h>

std::string AgentLockPath(const std::string& dir, const std::string& agent) { return dir + "." + agent + ".lock"; }

std::string AgentHeldText(const std::string& agent, const LockHolder& h, std::time_t now) {
    const std::string pid = std::to_string(h.pid);
    std::string text = "agent \"" + agent + "\" is " + (h.doing.empty() ? "used" : h.doing) + " by " +
                       (h.program.empty() ? "another program" : h.program);
    char host[256] = {};
    // An empty host counts as this machine. The buffer is zero-filled and gethostname is given one
    // byte less than its size, so a truncated name still ends in a NUL.
    const bool here = h.host.empty() || (::gethostname(host, sizeof host - 1) == 0 && h.host == host);
    if (h.pid != 0) text += " (pid " + pid + (here ? "" : " on " + h.host) + ")";
    if (h.since != 0) text += " since " + LockSinceText(h.since, now);
    text += "; stop it there first";
    // Without a pid there is no process to point at, so no stop hint is added.
    if (h.pid == 0) return text;
    if (h.program == "vxd")
        text += " (vxctl agents mode " + agent + " stop; kill -HUP " + pid + ")";
    else if (h.program == "veltrax")
        text += " (close its hub window)";
    else if (h.program == "vxctl")
        text += " (Ctrl-C there, or kill " + pid + ")";
    else
        text += " (kill " + pid + ")";
    return text;
}

bool CAgentLock::Take(const std::string& dir, const std::string& agent, const std::string& doing) {
    itsAgent = agent;
    const CLockFile::Result r = itsFile.Take(AgentLockPath(dir, agent), doing);
    // Held and Taken are separate results. False with HeldElsewhere() false therefore means the
    // lock file could not be used.
    itsHeld = r == CLockFile::Result::Held;
    return r == CLockFile::Result::Taken;
}

std::string CAgentLock::RefusalText() const { return AgentHeldText(itsAgent, itsFile.Holder(), std::time(nullptr)); }
