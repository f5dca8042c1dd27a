/*
 * Keeps the agent list document: the records read from the Agents file, its path, the modified
 * flag and the operator's boxes for load, save and purge. Opening reads the file and sets
 * itsUnreadPath when it was not fully read. A later save over that same file first keeps a copy
 * under another name, under a lock file that the save takes unless one is already held. Loaded
 * records pass through repair, new ones come from NewConfig, and purging deletes an agent's old
 * data and log files after one question per family. All times come from itsClock.
 */
#include "session/AgentListDoc.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "platform/SafeFile.h"
#include "session/AgentRepair.h"

namespace {

constexpr char kTitle[] = "Agent List";

// The attribute lets the compiler check each call's arguments against its printf format.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Paths may be long: the text is sized to fit, never cut.
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    // This first pass has no buffer and only measures. It uses up args, so the copy made above
    // feeds the second pass.
    int len = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    // A negative length, meaning a format error, gives an empty string. The size passed below
    // counts the null that vsnprintf writes just past the text.
    std::string text(len > 0 ? static_cast<size_t>(len) : 0, '\0');
    if (len > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

void warn(const std::string& text) {
    VxMessageBox(text, "", BoxIcon::Exclamation, BoxButtons::Ok);
}

// The same file under two spellings ("Agents.cfg", "./Agents.cfg") or
// through a link is still the file that was not read.
bool same_file(const std::string& a, const std::string& b) {
    // Equal strings match without touching the disk. Otherwise both names must exist and share
    // device and inode, so a missing file never matches.
    if (a == b) return true;
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string AgentRecordName(const Agent_Config& config) {
    // The name field need not end in a null: strnlen stops at the field's size, so a full-width
    // name is read whole.
    return std::string(config.name, strnlen(config.name, sizeof config.name));
}

CAgentListDoc::CAgentListDoc(std::string directory)
    : itsDirectory(std::move(directory)),
      itsTitle(kTitle),
      itsClock([] { return std::time(nullptr); }) {}

bool CAgentListDoc::CreateAgentsFileIfMissing(const std::string& path) {
    int err = create_agents_file(path);
    // EEXIST counts as success, and the existing file is left as it is.
    if (err == 0 || err == EEXIST) return true;
    warn(format("Unable to create the Agents file \"%s\": %s.", path.c_str(), FileErrorText(err).c_str()));
    return false;
}

std::string CAgentListDoc::DefaultPathName() const {
    return join_path(itsDirectory, AGENTS_FILE_NAME);
}

void CAgentListDoc::DeleteContents() {
    itsAgentList.clear();
    itsModified = false;
    // Forgetting the unread path here means a later save keeps no copy of a file from a previous
    // open.
    itsUnreadPath.clear();
    itsUnreadTold = false;
}

bool CAgentListDoc::OnNewDocument() {
    DeleteContents();
    SetPathName(DefaultPathName());
    // Whatever a file at the path holds was never looked at.
    itsUnreadPath = itsPathName;
    return true;
}

// Sets itsUnreadTold so that KeepUnreadFile later shows no second box naming the copy.
void CAgentListDoc::TellUnreadFile(const std::string& path, const std::string& reason) {
    warn(format("The Agents file \"%s\" could not be fully read (%s). It will be kept under "
                "another name when the agent list is saved.",
                path.c_str(), reason.c_str()));
    itsUnreadPath = path;
    itsUnreadTold = true;
}

bool CAgentListDoc::OnOpenDocument(const std::string& path) {
    DeleteContents();
    SetPathName(path);

    Agents_File_Contents contents = read_agents_file(path);
    switch (contents.status) {
    case Agents_Read_Status::OpenFailed:
        // Only a missing file leaves itsUnreadPath empty. Any other open failure, such as EACCES,
        // marks the path so that a save first keeps what is there.
        if (contents.error == ENOENT) {
            // Nothing there to lose: the first save simply creates it.
            warn(format("Unable to open the Agents file \"%s\": %s.", path.c_str(),
                        std::strerror(contents.error)));
        } else {
            TellUnreadFile(path, std::strerror(contents.error));
        }
        break;
    case Agents_Read_Status::ReadFailed:
        TellUnreadFile(path, format("read error: %s", std::strerror(contents.error)));
        break;
    case Agents_Read_Status::ShortHeader:
        TellUnreadFile(path, "the file is shorter than its header");
        break;
    case Agents_Read_Status::OldVersion:
        // The old format gets its own message but is handled like an unread file, so the old file
        // is kept aside at the next save.
        warn("The format of the Agents file has changed.  For now, you will need to reenter "
             "your agents.  Sorry.");
        itsUnreadPath = path;
        itsUnreadTold = true;
        break;
    case Agents_Read_Status::OtherVersion:
        TellUnreadFile(path, format("unknown format version %u", contents.major_version));
        break;
    case Agents_Read_Status::Loaded:
        // A file cut inside a record (a copy or an old save that stopped
        // half way): the part holds most of an agent.
        if (contents.extra_bytes > 0) {
            TellUnreadFile(path, format("%llu bytes after the last whole agent were ignored",
                                        static_cast<unsigned long long>(contents.extra_bytes)));
        }
        break;
    }
    // Every status reaches this call, so a partly read file still contributes whatever whole
    // records it gave, possibly none.
    TakeRecords(std::move(contents.records));
    return true;
}

void CAgentListDoc::TakeRecords(Agent_List records) {
    std::string repaired_names;
    for (auto& record : records) {
        // A nonzero return marks a repaired record. The names are gathered into one warning, for
        // example "a", "b".
        if (repair_agent_config(record.get()) != 0) {
            if (!repaired_names.empty()) repaired_names += ", ";
            repaired_names += "\"" + AgentRecordName(*record) + "\"";
        }
        itsAgentList.push_back(std::move(record));
    }
    if (!repaired_names.empty()) {
        warn("Impossible values in the Agents file were replaced for " + repaired_names +
             ". Please check these agents.");
        // The list no longer matches the file.
        SetModifiedFlag(true);
    }
}

bool CAgentListDoc::KeepUnreadFile(const std::string& path) {
    std::string kept_as;
    // The time comes from itsClock, and kept_as receives the name the copy was kept under.
    int err = keep_copy_of_file(path, itsClock(), &kept_as);
    if (err == ENOENT) return true;  // gone meanwhile: nothing to keep
    if (err != 0) {
        warn(format("The Agents file \"%s\" was not fully read and could not be kept under "
                    "another name (%s); the agent list was not saved.",
                    path.c_str(), std::strerror(err)));
        return false;
    }
    // When the operator was already told at open, no second box names the copy.
    if (!itsUnreadTold) {
        VxMessageBox(format("The previous Agents file was kept as \"%s\".", kept_as.c_str()), "",
                     BoxIcon::Information, BoxButtons::Ok);
    }
    return true;
}

bool CAgentListDoc::LockAgentsFile(const std::string& path) {
    // A lock already held is reused rather than taken again.
    if (itsFileLock.IsTaken()) return true;
    if (itsFileLock.Take(path + ".lock", "edited", true) == CLockFile::Result::Taken) return true;
    // Said as a failed save: the lock sits beside the file, and what keeps
    // one from being made (no directory, no space, no right) keeps the
    // other too.
    warn(format("Unable to save the Agents file \"%s\": %s.", path.c_str(), std::strerror(itsFileLock.ErrorNumber())));
    return false;
}

bool CAgentListDoc::OnSaveDocument(const std::string& path) {
    // Only a lock that this call takes is released, by Unlock's destructor on every return path. A
    // lock held beforehand stays taken.
    const bool ownLock = !itsFileLock.IsTaken();
    if (ownLock && !LockAgentsFile(path)) return false;
    struct Unlock {
        CLockFile& lock;
        bool own;
        ~Unlock() {
            if (own) lock.Release();
        }
    } unlock{itsFileLock, ownLock};
    // The copy is made before the write, and a failed copy stops the save so the unread file is
    // not overwritten.
    const bool over_unread = !itsUnreadPath.empty() && same_file(path, itsUnreadPath);
    if (over_unread && !KeepUnreadFile(path)) return false;

    int err = write_agents_file(path, itsAgentList);
    if (err != 0) {
        warn(format("Unable to save the Agents file \"%s\": %s.", path.c_str(),
                    FileErrorText(err).c_str()));
        return false;
    }
    // The unread path is cleared only after a successful write. If the write fails, it stays set
    // and the next save keeps another copy first.
    if (over_unread) {
        itsUnreadPath.clear();
        itsUnreadTold = false;
    }
    SetModifiedFlag(false);
    return true;
}

void CAgentListDoc::SetPathName(const std::string& path, bool /*addToMRU*/) {
    itsPathName = path;
    // Setting a path resets the title to kTitle. GetTitle adds the modified marker.
    SetTitle(kTitle);
}

void CAgentListDoc::SetTitle(const std::string& title) { itsTitle = title; }

// For example, "Agent List *" while modified.
std::string CAgentListDoc::GetTitle() const { return itsModified ? itsTitle + " *" : itsTitle; }

void CAgentListDoc::SetModifiedFlag(bool modified) { itsModified = modified; }

std::unique_ptr<Agent_Config> CAgentListDoc::NewConfig(const std::string& name,
                                                       const std::string& ip_addr,
                                                       const std::string& comm_str, int timeout,
                                                       int retries) const {
    // The strings are copied with snprintf, so each is cut to fit its field and ends in a null.
    // The integers are clamped to their field widths: a timeout of 70000 becomes 65535, and
    // retries of -1 become 0.
    auto config = std::make_unique<Agent_Config>();  // zero-filled
    std::snprintf(config->name, sizeof config->name, "%s", name.c_str());
    Session_Data& sd = config->config;
    std::snprintf(sd.agent.ip_addr, sizeof sd.agent.ip_addr, "%s", ip_addr.c_str());
    std::snprintf(sd.agent.comm_str, sizeof sd.agent.comm_str, "%s", comm_str.c_str());
    sd.agent.timeout = static_cast<uint16_t>(std::clamp(timeout, 0, 65535));
    sd.agent.retries = static_cast<uint8_t>(std::clamp(retries, 0, 255));
    config->port_hist_max = 10;
    config->seg_hist_max = 10;
    sd.settings.samples_to_keep = 10;
    sd.settings.moves_per_cycle = 1;
    sd.settings.maxMoves = 1;
    sd.settings.polling_interval = 60;
    sd.metrics.red_threshold = 35.0f;
    sd.metrics.yellow_threshold = 15.0f;
    sd.metrics.noise_threshold = 0.0f;
    sd.metrics.lanHighUtil = 45.0f;
    sd.metrics.lanLowUtil = 25.0f;
    sd.metrics.portHighLoad = 45.0f;
    sd.metrics.portLowLoad = 25.0f;
    sd.metrics.filePurgeInterval = 7;
    // 34, not 0, is the value that means no database is present.
    sd.metrics.syncToDatabase = m_databaseExists ? 1 : 34;
    return config;
}

void CAgentListDoc::AddAgent(std::unique_ptr<Agent_Config> config) {
    // A null pointer is ignored.
    if (config) itsAgentList.push_back(std::move(config));
}

// Returns the first record whose name matches exactly, or null when none does.
Agent_Config* CAgentListDoc::FindAgentByName(const std::string& name) {
    for (auto& record : itsAgentList) {
        if (AgentRecordName(*record) == name) return record.get();
    }
    return nullptr;
}

bool CAgentListDoc::RemoveAgent(const std::string& name) {
    auto it = std::find_if(itsAgentList.begin(), itsAgentList.end(),
                           [&](const auto& record) { return AgentRecordName(*record) == name; });
    if (it == itsAgentList.end()) return false;
    itsAgentList.erase(it);
    return true;
}

Agent_Config* CAgentListDoc::GetAgent(size_t index) {
    // An index out of range gives null rather than failing.
    return index < itsAgentList.size() ? itsAgentList[index].get() : nullptr;
}

std::vector<std::string> CAgentListDoc::GetAgentNames() const {
    std::vector<std::string> names;
    names.reserve(itsAgentList.size());
    for (const auto& record : itsAgentList) names.push_back(AgentRecordName(*record));
    return names;
}

void CAgentListDoc::PurgeAllAgentFiles() {
    if (itsAgentList.empty()) return;
    int largest = 0;
    // An agent's files are matched with a blank before the search pattern, and the Master log with
    // the pattern alone.
    const std::string blank_pattern = std::string(" ") + fileSearchPattern;
    // Copy the names first: a purge asks questions, and nothing may change
    // the list under the loop meanwhile.
    std::vector<std::pair<std::string, int>> agents;
    for (const auto& record : itsAgentList)
        agents.emplace_back(AgentRecordName(*record), record->config.metrics.filePurgeInterval);
    for (const auto& [name, interval] : agents) {
        PurgeAgentFiles(interval, name, blank_pattern, "dat", true);
        PurgeAgentFiles(interval, name, blank_pattern, "log", true);
        // largest starts at 0, so the Master logs are purged with the longest interval any agent
        // has. For example, agents with 3 and 7 days give 7.
        largest = std::max(largest, interval);
    }
    PurgeAgentFiles(largest, "Master", fileSearchPattern, "log", true);
}

void CAgentListDoc::PurgeAgentFiles(int purgeIntervalInDays, const std::string& agentName,
                                    const std::string& patternString,
                                    const std::string& fileExtension, bool prompt) {
    // A name from the agents file with a directory part would reach files
    // elsewhere: such a name has no files of its own to purge. (Pattern
    // characters are matched literally below.)
    if (agentName.find('/') != std::string::npos || agentName == "." || agentName == "..") return;
    // Data files live in the working directory, logs where the log writes
    // them.
    std::string directory = itsDirectory;
    std::string prefix = agentName;
    // For logs, both the directory and the prefix come from log_files_location, so agent "x"
    // matches names that begin with the log prefix followed by x.
    if (fileExtension == "log") {
        Log_Location logs = log_files_location(itsDirectory);
        directory = logs.directory;
        prefix = logs.name_prefix + agentName;
    }

    // The time and the set of open files are taken once, before the loop. A file this process
    // holds open is skipped, never deleted.
    const std::time_t now = itsClock();
    const Open_File_Set inUse = files_open_in_process();
    bool asked = false;
    for (const std::string& path :
         find_purge_candidates(directory, prefix, patternString, fileExtension)) {
        std::time_t created = 0;
        if (!file_creation_time(path, &created)) continue;  // gone meanwhile
        // Only files strictly older than the interval go: with 7 days, a file 7 days old is kept.
        if (file_age_days(now, created) <= purgeIntervalInDays) continue;
        if (inUse.contains(path)) continue;

        // The question comes only when the first file due for deletion is found, so a family with
        // nothing to purge asks nothing. Any answer but Yes ends the whole family.
        if (prompt && !asked) {
            asked = true;
            // The Master wording is used only for the exact call that PurgeAllAgentFiles makes for
            // the Master log.
            std::string question =
                agentName == "Master" && patternString == fileSearchPattern &&
                        fileExtension == "log"
                    ? format("Purge Master Log files greater than %d days old?",
                             purgeIntervalInDays)
                    : format("Purge .%s files greater than %d days old for agent %s?",
                             fileExtension.c_str(), purgeIntervalInDays, agentName.c_str());
            // The answer holds for the whole family.
            if (VxMessageBox(question, "", BoxIcon::Question, BoxButtons::YesNo) !=
                BoxAnswer::Yes)
                return;
        }
        // A file already gone counts as deleted. Other failures are reported, and the loop goes on
        // to the next file.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            warn(format("Unable to delete \"%s\": %s.", path.c_str(), std::strerror(errno)));
        }
    }
}

// The clock set here gives the time used for file ages and for the names of kept copies.
void CAgentListDoc::SetClock(std::function<std::time_t()> clock) { itsClock = std::move(clock); }
