// The agent list: every hub the operator manages, one named Agent_Config
// each, kept in the agents file "Agents.cfg". One document lives for the
// whole run; it has no window of its own (the list view shows it) and is
// used on the UI thread only. Messages and questions go through
// VxMessageBox, so the GUI, vxctl and tests each answer them their own way.
#pragma once
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/records.h"
#include "session/AgentsFile.h"
#include "session/FilePurge.h"
#include "session/LockFile.h"

// An agent record's name as text (the field need not end in a NUL).
std::string AgentRecordName(const Agent_Config& config);

class CAgentListDoc {
public:
    // `directory` is the working directory the document works in ("" = the
    // process's current directory): it holds "Agents.cfg" and the data
    // files, and its "log" subdirectory the logs unless VX_LOG_DIRECTORY
    // says otherwise.
    explicit CAgentListDoc(std::string directory = "");
    CAgentListDoc(const CAgentListDoc&) = delete;
    CAgentListDoc& operator=(const CAgentListDoc&) = delete;

    // Start-up: creates a header-only agents file at `path` when none exists.
    // A file that exists is left alone; a failure is shown and otherwise
    // ignored (false).
    static bool CreateAgentsFileIfMissing(const std::string& path);

    // "Agents.cfg" in the working directory.
    std::string DefaultPathName() const;

    // Empty list, path "Agents.cfg", title "Agent List". A file already at
    // that path was not read, so it is kept under another name before the
    // first save replaces it.
    bool OnNewDocument();
    // Loads the file: the list is whatever could be loaded; always true.
    // Whatever is wrong with the file is told once; a file not read in full
    // is kept under another name before the first save over it.
    bool OnOpenDocument(const std::string& path);
    // Writes the file through a temporary file renamed over the old one;
    // true on success, which clears the modified flag. A failure is shown,
    // leaves the old file whole and the document modified.
    // Takes the agents file's lock itself while it writes, unless it is
    // held already (LockAgentsFile): saves of several programs never mix.
    bool OnSaveDocument(const std::string& path);

    // The lock of the agents file at `path` ("Agents.cfg.lock" beside it),
    // waited for and held until UnlockAgentsFile or the end of the
    // document. A change read, made and saved under it loses no change
    // another program saved meanwhile: read the file again once it is held.
    // False (shown) when the lock file cannot be used.
    bool LockAgentsFile(const std::string& path);
    void UnlockAgentsFile() { itsFileLock.Release(); }

    // The path is never added to a recent-file list, whatever `addToMRU`.
    void SetPathName(const std::string& path, bool addToMRU = false);
    const std::string& GetPathName() const { return itsPathName; }
    void SetTitle(const std::string& title);
    // The title, with " *" while the document is modified.
    std::string GetTitle() const;
    void SetModifiedFlag(bool modified = true);
    bool IsModified() const { return itsModified; }
    // The list lives as long as the application: its window never closes.
    bool CanCloseFrame() const { return false; }

    // A zero-filled record with the defaults of a new agent; not yet in the
    // list. Texts are cut to fit their fields; timeout in milliseconds.
    std::unique_ptr<Agent_Config> NewConfig(const std::string& name, const std::string& ip_addr,
                                            const std::string& comm_str, int timeout,
                                            int retries) const;
    // Appends the record; the list takes ownership. Does not mark modified
    // (the caller that changes the list does).
    void AddAgent(std::unique_ptr<Agent_Config> config);
    // The first record whose name equals `name` exactly, or nullptr. The
    // pointer stays valid until that record is removed.
    Agent_Config* FindAgentByName(const std::string& name);
    // Removes and frees the first record named `name`; false when none is.
    bool RemoveAgent(const std::string& name);

    size_t GetAgentCount() const { return itsAgentList.size(); }
    // Record `index` in list order (0-based), or nullptr past the end.
    Agent_Config* GetAgent(size_t index);
    // Every agent's name in list order (what a list control is filled with).
    std::vector<std::string> GetAgentNames() const;

    // Start-up purge of every agent's old data files and session logs, then
    // of the master logs with the largest interval; nothing without agents.
    void PurgeAllAgentFiles();
    // Deletes the files named agentName + patternString + fileExtension
    // whose age in whole days exceeds purgeIntervalInDays, after one Yes/No
    // question when `prompt`. Data files are searched in the working
    // directory, logs ("log") where the log writes them.
    void PurgeAgentFiles(int purgeIntervalInDays, const std::string& agentName,
                         const std::string& patternString, const std::string& fileExtension,
                         bool prompt);

    // The clock for purges and kept-file names (tests fix it).
    void SetClock(std::function<std::time_t()> clock);

    // Whether an external agent database is present; set by the list view,
    // never true in this system.
    int m_databaseExists = 0;

private:
    void DeleteContents();
    void TakeRecords(Agent_List records);
    void TellUnreadFile(const std::string& path, const std::string& reason);
    bool KeepUnreadFile(const std::string& path);

    std::string itsDirectory;
    Agent_List itsAgentList;
    std::string itsPathName;
    std::string itsTitle;
    bool itsModified = false;
    // A file at this path was not read in full: keep it before the first
    // save over it. Empty when there is none.
    std::string itsUnreadPath;
    // Whether the operator has already been told about that file.
    bool itsUnreadTold = false;
    std::function<std::time_t()> itsClock;
    CLockFile itsFileLock;
};
