// The hub document's files: the data file (session record, one record per
// sample, rewrites after moves, the daily split) and the move history.
//
// Sample n is record n of the data file, whatever the disk does: a sample
// the disk refuses waits in memory (itsUnwritten, at most a day of samples
// at the agent's interval and this document's share of the process's
// budget, UnwrittenBudget.h) and is written, in order, as soon as the disk
// takes it; nothing is ever written behind a record that is not whole, and
// no sample is recorded before the session record is on the disk. What is
// still unwritten when the session ends is counted (FlushFiles).
#include "session/HubDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "log/Log.h"
#include "platform/MessageBox.h"
#include "platform/SafeFile.h"
#include "session/AgentListDoc.h"
#include "session/FilePurge.h"
#include "session/FileSync.h"
#include "session/HubBuffers.h"
#include "session/RecordText.h"
#include "session/WriteAll.h"

namespace {

// "2026-12-13 23:59:53", local time.
std::string LocalTimeText(int32_t t) {
    const std::time_t when = t;
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm));
}

// ShowBox's number for the exclamation icon.
constexpr int kFileProblemIcon = 1;

// The samples a data file may wait for: a day of them at the polling
// interval at most (and the share of the budget). Beyond that polling stops
// rather than lose one.
uint32_t day_of_samples(uint8_t interval) { return 86400u / (interval == 0 ? 1u : interval); }

}  // namespace

bool CHubDoc::CreateDataFile(std::time_t notBefore) {
    itsFileTimeStamp = std::max(Now(), notBefore);
    return itsFile.CreateNew(itsContext.dataDirectory, itsTitle, &itsFileTimeStamp);
}

void CHubDoc::FileProblem(const std::string& text) {
    itsFileError = text;
    // Once per run of failures: a full disk refuses every write for a while.
    if (itsFileErrorShown) return;
    itsFileErrorShown = true;
    LogSession(true, "%s", text.c_str());
    // No box while the document goes: the log and the counts say it.
    if (!itsDestroying) ShowBox(text, kFileProblemIcon);
}

bool CHubDoc::ReadLoad(uint32_t n, Load_Data* out) const {
    if (n < 1 || n > itsLoadCount) return false;
    if (!itsOldDataFlag && itsLoadCount - itsCurrentLoadCount < n) {
        *out = *itsCurrentLoadData[itsLoadCount - n];
        return true;
    }
    if (!itsOldDataFlag && n > itsSavedCount) {
        const size_t k = n - itsSavedCount - 1;
        if (k >= itsUnwritten.size()) return false;
        *out = itsUnwritten[k];
        return true;
    }
    if (itsRewriteWaiting && n == itsRewriteNumber) {
        *out = itsRewrite;
        return true;
    }
    return itsFile.ReadLoad(n, out);
}

// Samples on disk in one read; the newest ones, those still waiting for
// the disk and a rewrite not yet made come as ReadLoad takes them.
uint32_t CHubDoc::ReadLoads(uint32_t first, uint32_t count, Load_Data* out) const {
    if (first < 1 || first > itsLoadCount) return 0;
    count = std::min(count, itsLoadCount - first + 1);
    const uint32_t in_file =
        itsOldDataFlag ? itsLoadCount : std::min<uint32_t>(itsLoadCount - itsCurrentLoadCount, itsSavedCount);
    uint32_t got = 0;
    if (first <= in_file) {
        const uint32_t want = std::min(count, in_file - first + 1);
        got = itsFile.ReadLoads(first, want, out);
        if (got < want) return got;
        if (itsRewriteWaiting && itsRewriteNumber >= first && itsRewriteNumber < first + got)
            out[itsRewriteNumber - first] = itsRewrite;
    }
    while (got < count && ReadLoad(first + got, out + got)) ++got;
    return got;
}

void CHubDoc::SaveSession() {
    std::memcpy(&itsSessionData, &itsSessionBuffer->itsSessionData, sizeof itsSessionData);
    delete itsSessionBuffer;
    itsSessionBuffer = nullptr;
    itsSessionValidFlag = true;
    itsUnwrittenShare.Join();
    FilterSessionData();
    WritePendingLoads();
}

void CHubDoc::SaveLoad() {
    auto sample = std::make_unique<Load_Data>(itsLoadBuffer->itsLoadData);
    delete itsLoadBuffer;
    itsLoadBuffer = nullptr;
    // A clock stepped back (by hand, or by a time service correcting it)
    // stamps this sample before the one taken earlier. It is stored in the
    // order taken, as every reader expects; the log says why the times go
    // back.
    if (itsCurrentLoadCount > 0 && sample->time < itsCurrentLoadData[0]->time)
        LogSession(true, "The clock went back: sample %u is stamped %s, before %s of sample %u; stored in the order "
                   "taken", itsLoadCount + 1, LocalTimeText(sample->time).c_str(),
                   LocalTimeText(itsCurrentLoadData[0]->time).c_str(), itsLoadCount);
    if (itsCurrentLoadCount < kMaxCurrentLoads) ++itsCurrentLoadCount;
    for (uint32_t k = itsCurrentLoadCount - 1; k > 0; --k) {
        itsCurrentLoadData[k] = std::move(itsCurrentLoadData[k - 1]);
        itsCurrentLoadFlags[k] = itsCurrentLoadFlags[k - 1];
    }
    itsCurrentLoadFlags[0] = 0;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = itsSessionData.module[slot];
        if (m.state != LB_OK) continue;
        for (int port = 1; port <= stored_num_ports(m); ++port) {
            if (m.port[port].state != LB_OK) continue;
            Load_Port& lp = sample->module[slot].port[port];
            if (lp.new_seg != 0 && (lp.new_seg > MAX_SEGS || itsSessionData.seg[lp.new_seg].state != LB_OK))
                lp.new_seg = 0;
        }
    }
    itsUnwritten.push_back(*sample);
    itsCurrentLoadData[0] = std::move(sample);
    ++itsLoadCount;
    ++itsSamplesTaken;
    WritePendingLoads();
    if (IsFileReadyToSplit()) itsSplitDue = true;
    // The split waits until the old file holds every sample of its own.
    if (itsSplitDue && itsUnwritten.empty() && !itsRewriteWaiting) {
        itsSplitDue = false;
        SplitFile();
    }
}

// Writes what the data file still lacks, in order: the session record, the
// samples waiting in memory, a rewrite that failed. True when the file holds
// everything; a failure stops at the first record the disk refuses.
bool CHubDoc::WritePendingLoads() {
    if (itsOldDataFlag || !itsSessionValidFlag) return true;
    if (!itsFile.HasName() && !CreateDataFile()) {
        FileProblem(itsFile.GetLastError());
        return false;
    }
    // Checked before every append: what is written to a file whose name
    // now names another file, or none, is lost with it.
    if (itsFile.HasSession() && (!itsUnwritten.empty() || itsRewriteWaiting) && !itsFile.IsStillNamed() &&
        !StartOverLostFile())
        return false;
    if (!itsFile.HasSession()) {
        if (!itsFile.WriteSession(itsSessionData)) {
            FileProblem(itsFile.GetLastError());
            return false;
        }
        // A name taken meanwhile stepped the stamp.
        itsFileTimeStamp = itsFile.GetStamp();
    }
    while (!itsUnwritten.empty()) {
        if (!itsFile.WriteLoad(itsSavedCount + 1, itsUnwritten.front())) {
            FileProblem(itsFile.GetLastError());
            return false;
        }
        itsUnwritten.pop_front();
        ++itsSavedCount;
    }
    if (itsRewriteWaiting) {
        if (!itsFile.RewriteLoad(itsRewriteNumber, itsRewrite)) {
            FileProblem(itsFile.GetLastError());
            return false;
        }
        itsRewriteWaiting = false;
    }
    if (itsFileErrorShown) LogSession(true, "The data file takes samples again: %u written", itsSavedCount);
    itsFileErrorShown = false;
    itsFileError.clear();
    return true;
}

std::string CHubDoc::CheckDataFileForPoll() {
    if (itsOldDataFlag) return {};
    if (!itsFile.HasSession() || !itsUnwritten.empty() || itsRewriteWaiting) WritePendingLoads();
    if (!itsFile.HasSession())
        return "The data file's session record could not be written (" + itsFileError +
               "): polling waits until it can be";
    const uint64_t limit = std::min<uint64_t>(day_of_samples(itsSessionData.settings.polling_interval),
                                              itsUnwrittenShare.Samples(sizeof(Load_Data)));
    if (itsUnwritten.size() >= limit)
        return std::to_string(itsUnwritten.size()) + " samples wait for the data file (" + itsFileError +
               "): polling stops until they are written";
    return {};
}

void CHubDoc::ResaveLoad() {
    if (itsCurrentLoadCount == 0 || itsLoadCount == 0) return;
    const Load_Data& newest = *itsCurrentLoadData[0];
    if (itsLoadCount > itsSavedCount) {
        // Still waiting for the disk: it will be written as it is now.
        if (!itsUnwritten.empty()) itsUnwritten.back() = newest;
        return;
    }
    itsRewriteWaiting = true;
    itsRewriteNumber = itsLoadCount;
    itsRewrite = newest;
    WritePendingLoads();
}

bool CHubDoc::IsFileReadyToSplit() {
    const std::time_t now = Now();
    std::tm a{}, b{};
    localtime_r(&now, &a);
    localtime_r(&m_lastTime, &b);
    const bool split = a.tm_mday != b.tm_mday;
    if (split && itsContext.agents) {
        const int days = itsSessionData.metrics.filePurgeInterval;
        const std::string pattern = std::string(" ") + fileSearchPattern;
        itsContext.agents->PurgeAgentFiles(days, itsTitle, pattern, "dat", false);
        itsContext.agents->PurgeAgentFiles(days, itsTitle, pattern, "log", false);
    }
    m_lastTime = now;
    return split;
}

// A new data file holding the session record and the samples in memory,
// oldest first: they become samples 1 to itsCurrentLoadCount. They are
// written as the disk allows, like any sample.
void CHubDoc::SplitFile() {
    const std::string oldName = itsFile.GetFileName();
    EndHistory();
    itsFile.Close();
    itsLoadCount = itsCurrentLoadCount;
    itsSavedCount = 0;
    itsRewriteWaiting = false;
    itsUnwritten.clear();
    for (uint32_t k = itsCurrentLoadCount; k > 0; --k) itsUnwritten.push_back(RecordedSample(k - 1));
    if (itsFileLoad > 0) SelectLoad(itsLoadCount);
    if (!CreateDataFile()) {
        FileProblem("Error splitting file: " + itsFile.GetLastError());
        return;
    }
    if (itsLog) itsLog->ResetLogLevel();
    LogSession(true, "Switching to data file \"%s\"", itsFile.GetFileName().c_str());
    LogSessionDetail("Old data file: \"%s\"", oldName.c_str());
    LogSessionDetail("Saving last %d entries to new file", static_cast<int>(itsCurrentLoadCount));
    WritePendingLoads();
}

// Sample k in memory (0 = the newest) as a data file records it: with made
// moves only, as every recorded sample holds them; a passive session's
// recommendations stay in memory.
Load_Data CHubDoc::RecordedSample(uint32_t k) const {
    Load_Data copy = *itsCurrentLoadData[k];
    if (!(itsCurrentLoadFlags[k] & kSampleMovesMade))
        for (auto& m : copy.module)
            for (auto& p : m.port) p.new_seg = 0;
    return copy;
}

// The data file was removed, or another file put under its name, during
// the session (seen as rm or mv by an operator or a cleaner): what went to
// it is gone. A new data file, named for now, takes the session record,
// the samples in memory that the old one held and those still to write;
// they become its samples 1 on. The samples of the old file kept nowhere
// are counted lost and said at once and at the end.
bool CHubDoc::StartOverLostFile() {
    const std::string oldName = itsFile.GetFileName();
    const std::time_t oldStamp = itsFile.GetStamp();
    const uint32_t waiting = static_cast<uint32_t>(itsUnwritten.size());
    const uint32_t keep = std::max(waiting, itsCurrentLoadCount);
    std::deque<Load_Data> samples;
    for (uint32_t k = itsCurrentLoadCount; k > 0; --k)
        if (itsLoadCount - (k - 1) <= itsSavedCount) samples.push_back(RecordedSample(k - 1));
    samples.insert(samples.end(), itsUnwritten.begin(), itsUnwritten.end());
    const uint32_t lost = itsLoadCount - keep;
    itsLostWithFile += lost;
    itsLostFile = oldName;
    itsUnwritten = std::move(samples);
    itsLoadCount = keep;
    itsSavedCount = 0;
    itsRewriteWaiting = false;
    EndHistory();
    itsFile.Close();
    if (itsFileLoad > 0) SelectLoad(itsLoadCount);
    if (itsLog) itsLog->ResetLogLevel();
    const std::string text = "The data file \"" + oldName + "\" was removed or replaced during the session: " +
                             std::to_string(lost) + " samples were lost with it; a new data file takes the " +
                             "session record and the " + std::to_string(keep) + " samples kept in memory";
    LogSession(true, "%s", text.c_str());
    if (!itsDestroying) ShowBox(text, kFileProblemIcon);
    // Never the lost file's name again, free as it may be now: the end
    // names both.
    if (!CreateDataFile(oldStamp + 1)) {
        FileProblem("Cannot start a new data file: " + itsFile.GetLastError());
        return false;
    }
    return true;
}

// ---- move history ----

// A history follows its data file: the rows of the old file's samples go
// to its history, and the next move makes one beside the new file (a row
// written there would name a sample of the wrong file). Rows the old
// history cannot take now are counted lost with it.
void CHubDoc::EndHistory() {
    if (!WriteHistory()) {
        itsLostMoves += static_cast<uint32_t>(itsHistoryWaiting.size());
        LogSession(true, "%u moves could not be written to the move history \"%s\"",
                   static_cast<unsigned>(itsHistoryWaiting.size()), itsHistoryPath.c_str());
        itsHistoryWaiting.clear();
    }
    itsHistoryPath.clear();
}

void CHubDoc::AppendHistory(const std::vector<std::vector<std::string>>& rows) {
    if (!itsContext.historyFile || itsOldDataFlag) return;
    itsHistoryWaiting.insert(itsHistoryWaiting.end(), rows.begin(), rows.end());
    WriteHistory();
}

// Appends the rows still waiting to the history file beside the current
// data file, made with its header at the file's first move. Synced like
// the data file; a failed append is cut back, so the file holds whole rows
// only, and the rows wait for the next chance.
bool CHubDoc::WriteHistory() {
    if (itsHistoryWaiting.empty()) return true;
    if (itsHistoryPath.empty()) {
        const std::string data = itsFile.GetPath();
        if (data.size() < 4) return false;
        itsHistoryPath = data.substr(0, data.size() - 4) + ".mov";
    }
    const int fd = OpenFileForWriting(itsHistoryPath, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) {
        FileProblem("Cannot write move history \"" + itsHistoryPath + "\": " + FileErrorText(errno));
        return false;
    }
    struct stat st {};
    ::fstat(fd, &st);
    const std::string text = MovesFileText(itsHistoryWaiting, st.st_size == 0);
    const bool ok = WriteAll(fd, text.data(), text.size()) && SyncFile(fd, true) == 0;
    const int err = errno;
    if (!ok && ::ftruncate(fd, st.st_size) != 0) { /* the reader keeps whole lines */ }
    ::close(fd);
    if (!ok) {
        FileProblem("Cannot write move history \"" + itsHistoryPath + "\": " + std::strerror(err));
        return false;
    }
    itsHistoryWaiting.clear();
    if (itsHistoryPaths.empty() || itsHistoryPaths.back() != itsHistoryPath) itsHistoryPaths.push_back(itsHistoryPath);
    return true;
}

FileLosses CHubDoc::FlushFiles() {
    FileLosses losses;
    if (itsOldDataFlag) return losses;
    // A file removed after its last append loses its samples all the same.
    if (itsFile.HasSession() && !itsFile.IsStillNamed()) StartOverLostFile();
    WritePendingLoads();
    WriteHistory();
    losses.samples =
        static_cast<uint32_t>(itsUnwritten.size()) + itsLostSamples + itsLostWithFile + (itsRewriteWaiting ? 1u : 0u);
    losses.lostWithFile = itsLostWithFile;
    losses.lostFile = itsLostFile;
    losses.moves = static_cast<uint32_t>(itsHistoryWaiting.size()) + itsLostMoves;
    losses.sessionRecord = itsSessionValidFlag && !itsFile.HasSession();
    losses.text = itsFileError;
    return losses;
}
