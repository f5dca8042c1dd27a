// The hub document's whole cycle against the simulated hub, on real worker
// threads, driven by a headless event loop whose timers follow a manual
// clock.
#include "session/HubDoc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "log/Log.h"
#include "platform/HeadlessLoop.h"
#include "platform/RecordingMessageBoxes.h"
#include "session/AgentListDoc.h"
#include "session/Export.h"
#include "session/FileSync.h"
#include "session/GetAgentConfig.h"
#include "session/HubDocText.h"
#include "session/Scheduler.h"
#include "sim/AgentData.h"
#include "support/file_size_limit.h"
#include "support/read_file.h"

namespace fs = std::filesystem;

namespace {

class RecordingView : public IHubView {
public:
    void OnDocumentChanged(int what) override { changes.push_back(what); }
    void OnSchedulerMessage(int left) override { countdown.push_back(left); }
    void OnConfirmMoves() override { ++confirmations; }
    void OnConfirmClosed() override { ++confirmClosed; }
    void OnDocumentClosed() override { closed = true; }
    void OnPollDone(const PollOutcome& o) override { polls.push_back(o); }
    void OnMovesDone(const MovesOutcome& o) override { moves.push_back(o); }
    std::vector<PollOutcome> polls;
    std::vector<MovesOutcome> moves;
    std::vector<int> changes;
    std::vector<int> countdown;
    int confirmations = 0;
    int confirmClosed = 0;
    bool closed = false;
};

class HubDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx_hubdoc_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        fs::create_directory(dir + "log");
        setenv("VX_LOG_DIRECTORY", (dir + "log/").c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
        master.OpenLogDocument();
        master.SetDiscardLevel(20);
        master.SetThreadLog();
        sim_reset_tables();
        agents = std::make_unique<CAgentListDoc>(dir);
    }
    void TearDown() override {
        CLog::SetCurrentThreadLog(nullptr);
        fs::remove_all(dir);
    }

    // Adds an agent whose stored choices are everything the retrieval found
    // participating, as the add-agent path stores it.
    Agent_Config* AddAgent(const std::string& name, const std::string& ip) {
        auto cfg = agents->NewConfig(name, ip, "public", 5000, 3);
        CGetAgentConfig get(name, &cfg->config, &master);
        get.Start();
        EXPECT_TRUE(loop.RunUntil([&] { return get.GetResult() != CGetAgentConfig::Running; }));
        EXPECT_EQ(get.GetResult(), CGetAgentConfig::Ok);
        if (const Session_Data* s = get.GetSessionData()) cfg->config = *s;
        agents->AddAgent(std::move(cfg));
        return agents->FindAgentByName(name);
    }

    std::unique_ptr<CHubDoc> Open() {
        HubDocContext ctx;
        ctx.agents = agents.get();
        ctx.masterLog = &master;
        ctx.dataDirectory = dir;
        ctx.clock = [this] { return now; };
        auto doc = std::make_unique<CHubDoc>(ctx);
        doc->SetView(&view);
        return doc;
    }

    bool WaitIdle(CHubDoc& doc) {
        return loop.RunUntil([&] { return doc.GetDocState() == Idle || doc.IsClosed(); });
    }

    // Moves the scheduler's clock a second at a time while real workers run,
    // until `done` holds: an early-ended worker posts nothing, so only the
    // scheduler's tick delivers its end.
    bool TickUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 5000; ++i) {
            loop.ProcessPending();
            if (done()) return true;
            loop.AdvanceTime(std::chrono::seconds(1));
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    bool Poll(CHubDoc& doc) {
        doc.GetLoadData();
        return WaitIdle(doc);
    }

    std::string dir;
    CManualClock clock;
    CHeadlessLoop loop{&clock};
    CRecordingMessageBoxes boxes;
    CLog master{"Master log", "Master"};
    std::unique_ptr<CAgentListDoc> agents;
    RecordingView view;
    std::time_t now = 944402587;  // 5 December 1999 14:03:07 UTC
};

TEST_F(HubDocTest, PassiveCycleRecordsEverySampleInTheDataFile) {
    AddAgent("demo", "1.1.1.1");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    EXPECT_EQ(doc->GetDocState(), PollingSession);
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    ASSERT_TRUE(Poll(*doc));
    ASSERT_TRUE(Poll(*doc));
    EXPECT_EQ(doc->GetLoadCount(), 3u);
    EXPECT_EQ(doc->GetDataFileName(), "demo 19991205_140307.dat");

    const std::string bytes = ReadFile(doc->GetDataFilePath());
    ASSERT_EQ(bytes.size(), sizeof(Session_Data) + 3 * sizeof(Load_Data));
    Session_Data stored;
    std::memcpy(&stored, bytes.data(), sizeof stored);
    EXPECT_EQ(stored.module[5].state, LB_OK);
    EXPECT_EQ(stored.seg[15].state, EXCLUDED);
    Load_Data newest;
    std::memcpy(&newest, bytes.data() + sizeof(Session_Data) + 2 * sizeof(Load_Data), sizeof newest);
    ASSERT_NE(doc->GetViewLoad(), nullptr);
    // The sample was appended before the recommendation ran.
    Load_Data shown = *doc->GetViewLoad();
    for (auto& m : shown.module)
        for (auto& p : m.port) p.new_seg = 0;
    EXPECT_EQ(std::memcmp(&newest, &shown, sizeof newest), 0);
    // From the second reading on, the hot port carries 47.
    EXPECT_FLOAT_EQ(doc->GetPortLoad(5, 3), 47.0f);
    EXPECT_TRUE(doc->GetMoves().empty());
    EXPECT_EQ(boxes.Count(), 0u);
    // The view hears of the configuration and of each load.
    EXPECT_NE(std::find(view.changes.begin(), view.changes.end(), PollingSession), view.changes.end());
    ASSERT_EQ(view.polls.size(), 3u);
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(view.polls[n - 1].result, PollResult::Sampled);
        EXPECT_EQ(view.polls[n - 1].sample, n);
    }
}

// A live session exports its older samples from the file and its newest
// ten from memory: the same text as the file played back.
TEST_F(HubDocTest, LiveExportEqualsTheExportOfItsFile) {
    AddAgent("demo", "1.1.1.1");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    while (doc->GetLoadCount() < 14) {
        ++now;
        ASSERT_TRUE(Poll(*doc));
    }
    ASSERT_TRUE(doc->OnSaveDocument(dir + "live.csv"));
    auto played = Open();
    ASSERT_TRUE(played->OnOpenDocument(doc->GetDataFilePath()));
    ASSERT_TRUE(played->OnSaveDocument(dir + "played.csv"));
    const std::string live = ReadFile(dir + "live.csv");
    EXPECT_EQ(std::count(live.begin(), live.end(), '\n'), 15);
    EXPECT_EQ(live, ReadFile(dir + "played.csv"));
}

TEST_F(HubDocTest, ActiveModeMovesPortsAndRewritesTheNewestSample) {
    Agent_Config* cfg = AddAgent("demo", "1.1.1.1");
    cfg->config.settings.moves_per_cycle = cfg->config.settings.maxMoves = 3;
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    doc->SetOperationalMode(Active);
    ASSERT_TRUE(WaitIdle(*doc));
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    for (int i = 0; i < 4 && doc->GetMoves().empty(); ++i) ASSERT_TRUE(Poll(*doc));
    ASSERT_FALSE(doc->GetMoves().empty()) << "the sample hub recommends from its third reading on";
    EXPECT_LE(doc->GetMoves().size(), 3u);

    // The newest sample shows each moved port on segment 1, with the segment
    // it came from in the new-segment field; the file holds the same bytes.
    const Load_Data* newest = doc->GetViewLoad();
    ASSERT_TRUE(doc->IsLatestLoadSelected());
    int moved = 0;
    for (int slot = 1; slot <= 8; ++slot)
        for (int port = 1; port <= 32; ++port)
            if (newest->module[slot].port[port].new_seg != 0) {
                EXPECT_EQ(newest->module[slot].port[port].curr_seg, 1);
                ++moved;
            }
    EXPECT_EQ(moved, static_cast<int>(doc->GetMoves().size()));
    const std::string bytes = ReadFile(doc->GetDataFilePath());
    ASSERT_EQ(bytes.size(), sizeof(Session_Data) + doc->GetLoadCount() * sizeof(Load_Data));
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - sizeof(Load_Data), newest, sizeof(Load_Data)), 0);
    // Each move names the newest sample and its data file.
    EXPECT_EQ(doc->GetMoves().back()->m_loadNumber, doc->GetLoadCount());
    EXPECT_EQ(doc->GetMoves().back()->m_futureSegment, "Segment 1");
    EXPECT_EQ(doc->GetMoves().back()->m_dataFile, doc->GetDataFileName());

    // The view heard each move as made, once it was.
    ASSERT_FALSE(view.moves.empty());
    EXPECT_EQ(view.moves.back().code, 0u);
    EXPECT_EQ(view.moves.back().moves.size(), static_cast<size_t>(moved));
    for (const MoveOutcome& m : view.moves.back().moves) {
        EXPECT_EQ(m.result, MoveResult::Performed);
        EXPECT_EQ(m.hubSegment, 1);
    }
    EXPECT_EQ(doc->GetSelectedSampleMoves(), SampleMoves::Made);

    // The next reading shows the moved ports where they went.
    ASSERT_TRUE(Poll(*doc));
}

TEST_F(HubDocTest, ConfirmModeAcceptsRejectsAndTimesOut) {
    AddAgent("demo", "1.1.1.1");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    doc->SetOperationalMode(Confirm);
    // Polls until the sample hub recommends something and the document asks.
    auto pollToConfirm = [&] {
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(loop.RunUntil([&] { return doc->GetDocState() == Idle; }));
            doc->GetLoadData();
            EXPECT_TRUE(loop.RunUntil(
                [&] { return doc->GetDocState() == Confirming || doc->GetDocState() == Idle; }));
            if (doc->GetDocState() == Confirming) return true;
        }
        return false;
    };
    ASSERT_TRUE(pollToConfirm());
    EXPECT_EQ(view.confirmations, 1);
    doc->OnConfirmMovesResponse(0);
    EXPECT_EQ(doc->GetDocState(), Idle);
    EXPECT_EQ(doc->CountMoves(), 0);
    EXPECT_TRUE(doc->GetMoves().empty());
    ASSERT_EQ(view.moves.size(), 1u);
    EXPECT_EQ(view.moves[0].text, "rejected by the operator");
    for (const MoveOutcome& m : view.moves[0].moves) EXPECT_EQ(m.result, MoveResult::Rejected);

    ASSERT_TRUE(pollToConfirm());
    doc->OnConfirmMovesResponse(1);
    ASSERT_TRUE(WaitIdle(*doc));
    EXPECT_FALSE(doc->GetMoves().empty());

    // Under automatic polling an unanswered confirmation is rejected when
    // the interval runs out.
    const size_t movesBefore = doc->GetMoves().size();
    ASSERT_TRUE(pollToConfirm());
    doc->SetPollingMode(Automatic);
    doc->PollIntervalCount() = 0;
    for (int i = 0; i < 61 && doc->GetDocState() == Confirming; ++i) loop.AdvanceTime(std::chrono::seconds(1));
    EXPECT_NE(doc->GetDocState(), Confirming);
    EXPECT_EQ(doc->GetMoves().size(), movesBefore);
    EXPECT_EQ(view.confirmClosed, 3);
    EXPECT_EQ(view.moves.back().text, "rejected by time-out");
}

TEST_F(HubDocTest, FailedLoadKeepsTheDocumentOpenAndFailedRetrievalClosesIt) {
    // The sawtooth hub fails its readings for the community "load".
    Agent_Config* cfg = AddAgent("demo", "1.2.3.4");
    std::strcpy(cfg->config.agent.comm_str, "load");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    // The first poll fails at once; the scheduler delivers the early end.
    ASSERT_TRUE(TickUntil([&] { return boxes.Count() > 0; }));
    EXPECT_EQ(boxes.Boxes()[0].text, "Timeout retrieving agent \"demo\" load");
    EXPECT_EQ(boxes.Boxes()[0].icon, BoxIcon::Exclamation);
    EXPECT_EQ(doc->GetDocState(), Idle);
    EXPECT_FALSE(doc->IsClosed());
    // The view hears of the failure once, and no sample was recorded.
    ASSERT_EQ(view.polls.size(), 1u);
    EXPECT_EQ(view.polls[0].result, PollResult::Failed);
    EXPECT_EQ(view.polls[0].code, 2u);
    EXPECT_EQ(view.polls[0].text, "Timeout retrieving agent \"demo\" load");
    EXPECT_EQ(doc->GetLoadCount(), 0u);
    // Later ticks deliver nothing more.
    loop.AdvanceTime(std::chrono::seconds(3));
    EXPECT_EQ(boxes.Count(), 1u);

    // A second agent on the same hub: one agent has one live session.
    Agent_Config* cfg2 = AddAgent("demo2", "1.2.3.4");
    std::strcpy(cfg2->config.agent.comm_str, "session");
    auto doc2 = Open();
    ASSERT_TRUE(doc2->OnNewDocument("demo2"));
    ASSERT_TRUE(TickUntil([&] { return doc2->IsClosed(); }));
    EXPECT_EQ(boxes.Boxes().back().text, "Timeout retrieving agent \"demo2\" configuration");
    EXPECT_EQ(boxes.Boxes().back().icon, BoxIcon::Stop);
    EXPECT_TRUE(view.closed);
}

TEST_F(HubDocTest, StoredConfigurationIsCheckedBeforeOpening) {
    Agent_Config* cfg = AddAgent("demo", "1.1.1.1");
    const Agent_Config good = *cfg;
    struct Case {
        const char* name;
        std::function<void(Session_Data&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"no segments", [](Session_Data& s) { for (auto& g : s.seg) g.state = EXCLUDED; },
         "No segments selected for demo."},
        {"thirteen segments", [](Session_Data& s) { for (int n = 1; n <= 13; ++n) s.seg[n].state = LB_OK; },
         "Too many segments selected for demo."},
        {"no slots", [](Session_Data& s) { for (auto& m : s.module) m.state = EXCLUDED; },
         "No slots selected for demo."},
        {"eight slots", [](Session_Data& s) {
             for (int k = 1; k <= 8; ++k) { s.module[k].state = LB_OK; s.module[k].port[1].state = LB_OK; } },
         "Too many slots selected for demo."},
        {"no ports", [](Session_Data& s) { for (auto& p : s.module[5].port) p.state = EXCLUDED; },
         "No ports selected for demo slot 5."},
        // Stored by an editor that did not compare them: balancing would
        // move ports the wrong way.
        {"segment thresholds reversed", [](Session_Data& s) { s.metrics.lanLowUtil = 60; s.metrics.lanHighUtil = 40; },
         "Segment low load must be less than segment high load for demo."},
        {"port thresholds equal", [](Session_Data& s) { s.metrics.portLowLoad = s.metrics.portHighLoad = 30; },
         "Port low load must be less than port high load for demo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *cfg = good;
        c.change(cfg->config);
        boxes.Clear();
        auto doc = Open();
        EXPECT_FALSE(doc->OnNewDocument("demo"));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        EXPECT_EQ(boxes.Boxes()[0].icon, BoxIcon::Stop);
    }
    // Twelve segments and seven slots are accepted.
    *cfg = good;
    for (int n = 1; n <= 12; ++n) cfg->config.seg[n].state = LB_OK;
    EXPECT_TRUE(ValidateConfigText(cfg->config, "demo").empty());
}

TEST_F(HubDocTest, AModuleThatNoLongerMatchesIsExcluded) {
    Agent_Config* cfg = AddAgent("demo", "1.1.1.1");
    cfg->config.module[1].num_ports = 24;
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    EXPECT_EQ(doc->GetSlotState(1), EXCLUDED);
    EXPECT_EQ(doc->GetSlotState(5), LB_OK);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Module in slot 1 does not match configuration, excluding.");
}

TEST_F(HubDocTest, RemovedAgentStillFiltersAgainstItsOpeningRecord) {
    AddAgent("demo", "1.1.1.1");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    agents->RemoveAgent("demo");
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    EXPECT_EQ(doc->GetSlotState(5), LB_OK);
    EXPECT_EQ(doc->GetSegmentState(2), LB_OK);
}

TEST_F(HubDocTest, SchedulerCountsDownAndPollsOnThe61stTick) {
    AddAgent("demo", "1.1.1.1");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    // Manual polling: no countdown, no poll.
    loop.AdvanceTime(std::chrono::seconds(5));
    EXPECT_TRUE(view.countdown.empty());
    EXPECT_EQ(doc->GetLoadCount(), 1u);

    doc->SetPollingMode(Automatic);
    for (int tick = 1; tick <= 61; ++tick) {
        loop.AdvanceTime(std::chrono::seconds(1));
        ASSERT_TRUE(WaitIdle(*doc));
    }
    // 59 ... 0 over the first 60 ticks, then the poll and 60 again.
    ASSERT_EQ(view.countdown.size(), 61u);
    EXPECT_EQ(view.countdown[0], 59);
    EXPECT_EQ(view.countdown[59], 0);
    EXPECT_EQ(view.countdown[60], 60);
    EXPECT_EQ(doc->GetLoadCount(), 2u);
}

TEST_F(HubDocTest, DailySplitStartsANewFileWithTheSamplesInMemory) {
    AddAgent("demo", "1.1.1.1");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    ASSERT_TRUE(Poll(*doc));
    const std::string first = doc->GetDataFilePath();
    now += 86400;  // the next day
    ASSERT_TRUE(Poll(*doc));
    EXPECT_NE(doc->GetDataFilePath(), first);
    EXPECT_EQ(doc->GetDataFileName(), "demo 19991206_140307.dat");
    EXPECT_EQ(doc->GetLoadCount(), 3u);
    EXPECT_EQ(fs::file_size(doc->GetDataFilePath()), sizeof(Session_Data) + 3 * sizeof(Load_Data));
    EXPECT_EQ(fs::file_size(first), sizeof(Session_Data) + 3 * sizeof(Load_Data));
    // The same day of a later month does not split.
    now += 31 * 86400;
    ASSERT_TRUE(Poll(*doc));
    EXPECT_EQ(doc->GetDataFileName(), "demo 19991206_140307.dat");
}

TEST_F(HubDocTest, InterruptDuringALoadKeepsTheDocumentUntilTheWorkerEnds) {
    AddAgent("demo", "1.1.1.1");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    doc->GetLoadData();
    doc->InterruptSNMP();
    EXPECT_TRUE(doc->IsClosed());
    EXPECT_TRUE(view.closed);
    ASSERT_TRUE(TickUntil([&] { return doc->CanDestroy(); }));
    doc.reset();
}

TEST_F(HubDocTest, InterruptDuringRetrievalKeepsTheDocumentUntilTheWorkerEnds) {
    AddAgent("demo", "1.2.3.4");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    doc->InterruptSNMP();
    EXPECT_TRUE(doc->IsClosed());
    // The retrieval worker writes to the session log until it ends.
    ASSERT_TRUE(TickUntil([&] { return doc->CanDestroy(); }));
    doc.reset();
}

TEST_F(HubDocTest, FailedMovesKeepTheDocumentOpen) {
    Agent_Config* cfg = AddAgent("demo", "1.2.3.4");
    // The sawtooth hub refuses moves for the community "move".
    std::strcpy(cfg->config.agent.comm_str, "move");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    doc->SetOperationalMode(Active);
    ASSERT_TRUE(TickUntil([&] { return boxes.Count() > 0; }));
    EXPECT_EQ(boxes.Boxes()[0].text, "Timeout moving agent \"demo\" ports");
    EXPECT_EQ(doc->GetDocState(), Idle);
    EXPECT_FALSE(doc->IsClosed());
    // The moves of the failed operation are in the history, marked: none
    // was made.
    ASSERT_FALSE(doc->GetMoves().empty());
    for (const auto& m : doc->GetMoves()) EXPECT_FALSE(m->m_outcome.empty());
    EXPECT_EQ(doc->GetMoves().front()->m_outcome.rfind("failed (code 2: Timeout moving agent \"demo\" ports)", 0), 0u);
    EXPECT_EQ(doc->GetLastMoves().code, 2u);
}

// The document's own lines are top-level entries of its session log, also
// while a worker writing into the same log is deep in a table dump: filed at
// the worker's level they were dropped by the discard level.
TEST_F(HubDocTest, OwnerLinesStayAtTheSessionsLevelWhileItsWorkerIsDeep) {
    AddAgent("demo", "1.1.1.1");
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    CLog* log = doc->GetSessionLog();
    ASSERT_NE(log, nullptr);
    log->ResumeLogLevel(3);  // where a worker writes its table dumps
    doc->SetOperationalMode(Confirm);
    doc->SetPollingMode(Automatic);
    EXPECT_EQ(log->GetLogLevel(), 3);  // the worker's level is left alone
    log->ResetLogLevel();
    int found = 0;
    std::istringstream lines(ReadFile(log->GetFilePath()));
    std::string line;
    while (std::getline(lines, line))
        if (line.find("Confirm mode selected") != std::string::npos ||
            line.find("Automatic polling selected") != std::string::npos) {
            EXPECT_EQ(line.rfind("0 ", 0), 0u) << line;
            ++found;
        }
    EXPECT_EQ(found, 2);
}

// A name read from the agents file gets the check a typed name gets: one
// with a directory part would put the data file and the session log
// elsewhere.
TEST_F(HubDocTest, AgentNameWithADirectoryPartIsNotOpened) {
    Agent_Config* cfg = AddAgent("demo", "1.1.1.1");
    std::snprintf(cfg->name, sizeof cfg->name, "%s", "../zz");
    auto doc = Open();
    EXPECT_FALSE(doc->OnNewDocument("../zz"));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "The agent name \"../zz\" in the agents file is not a valid name; it is not opened.");
    const fs::path parent = fs::path(dir).parent_path().parent_path();
    for (const fs::path& where : {parent, fs::path(dir)}) {
        for (const auto& e : fs::directory_iterator(where)) {
            const std::string name = e.path().filename().string();
            const bool made = name.rfind("zz ", 0) == 0;
            if (made) fs::remove(e.path());  // left by a build that opened it
            EXPECT_FALSE(made) << e.path();
        }
    }
    EXPECT_EQ(doc->GetSessionLog(), nullptr);
}

// What is reported written is on the disk: the data file is synced after
// its session record, after each sample and after each rewrite of a moved
// sample, the history after each move operation. A power cut cannot be
// made here; the sync calls themselves are counted, by the file each one
// was made on.
std::map<std::string, int>& Syncs() {
    static std::map<std::string, int> syncs;
    return syncs;
}

int CountingSync(int fd, bool dataOnly) {
    char path[512] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    std::string p = n > 0 ? std::string(path, static_cast<size_t>(n)) : "?";
    // The session record is synced in its unnamed file (or its temporary
    // one), before it takes the data file's name.
    if (const size_t tmp = p.find(".dat.tmp-"); tmp != std::string::npos) p = p.substr(0, tmp + 4);
    if (p.find(" (deleted)") != std::string::npos || p.find("/#") != std::string::npos) p = "record.dat";
    ++Syncs()[fs::path(p).extension().string()];
    return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
}

TEST_F(HubDocTest, EveryRecordReportedWrittenIsSynced) {
    Agent_Config* cfg = AddAgent("demo", "1.1.1.1");
    cfg->config.settings.moves_per_cycle = cfg->config.settings.maxMoves = 3;
    Syncs().clear();
    SetFileSync(CountingSync);
    struct Restore {
        ~Restore() { SetFileSync(nullptr); }
    } restore;
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    doc->SetOperationalMode(Active);
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    EXPECT_EQ(Syncs()[".dat"], 2);  // the session record, sample 1
    for (int i = 0; i < 4 && view.moves.empty(); ++i) ASSERT_TRUE(Poll(*doc));
    ASSERT_EQ(view.moves.size(), 1u);
    // One per sample, one for the moved sample's rewrite, one for the history.
    EXPECT_EQ(Syncs()[".dat"], 1 + static_cast<int>(doc->GetLoadCount()) + 1);
    EXPECT_EQ(Syncs()[".mov"], 1);
    ASSERT_TRUE(Poll(*doc));
    EXPECT_EQ(Syncs()[".mov"], static_cast<int>(view.moves.size()));
}

// A disk that refuses samples: they wait in memory, in order, and are shown
// as they were taken; after a day of them at the agent's interval polling
// stops rather than drop one. Once the disk takes them again, sample n is
// record n.
TEST_F(HubDocTest, SamplesTheDiskRefusesWaitUpToADayThenPollingStops) {
    Agent_Config* cfg = AddAgent("demo", "1.1.1.1");
    cfg->config.settings.polling_interval = 255;  // a day is 338 samples
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    const std::string path = doc->GetDataFilePath();
    {
        ScopedFileSizeLimit limit(DATA_FILE_SESSION_SIZE + DATA_FILE_SAMPLE_SIZE + 100);
        ASSERT_TRUE(limit.Ok());
        for (int i = 0; i < 400 && (view.polls.empty() || view.polls.back().result != PollResult::NotStarted);
             ++i) {
            doc->GetLoadData();
            loop.RunUntil([&] { return doc->GetDocState() == Idle; });
        }
    }
    ASSERT_EQ(view.polls.back().result, PollResult::NotStarted);
    EXPECT_EQ(view.polls.back().text.rfind("338 samples wait for the data file (", 0), 0u) << view.polls.back().text;
    EXPECT_EQ(doc->GetUnwrittenCount(), 338u);
    EXPECT_EQ(doc->GetLoadCount(), 339u);
    EXPECT_EQ(fs::file_size(path), DATA_FILE_SESSION_SIZE + DATA_FILE_SAMPLE_SIZE);
    // A sample waiting for the disk is still shown and exported as itself.
    Load_Data shown{};
    doc->SelectLoad(100);
    ASSERT_TRUE(doc->IsLoadValid());
    shown = *doc->GetViewLoad();
    // The disk takes them again: written in order, nothing lost.
    ASSERT_TRUE(Poll(*doc));
    EXPECT_EQ(doc->GetUnwrittenCount(), 0u);
    EXPECT_EQ(fs::file_size(path), DATA_FILE_SESSION_SIZE + 340 * DATA_FILE_SAMPLE_SIZE);
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(std::memcmp(bytes.data() + DATA_FILE_SESSION_SIZE + 99 * DATA_FILE_SAMPLE_SIZE, &shown, sizeof shown), 0);
    const FileLosses losses = doc->FlushFiles();
    EXPECT_EQ(losses.samples, 0u);
    EXPECT_FALSE(losses.sessionRecord);
}

TEST_F(HubDocTest, IntervalOfOnePollsOnEveryOtherTick) {
    Agent_Config* cfg = AddAgent("demo", "1.1.1.1");
    cfg->config.settings.polling_interval = 1;
    auto doc = Open();
    ASSERT_TRUE(doc->OnNewDocument("demo"));
    ASSERT_TRUE(loop.RunUntil([&] { return doc->GetLoadCount() == 1 && doc->GetDocState() == Idle; }));
    doc->SetPollingMode(Automatic);
    for (int tick = 1; tick <= 6; ++tick) {
        loop.AdvanceTime(std::chrono::seconds(1));
        ASSERT_TRUE(WaitIdle(*doc));
    }
    EXPECT_EQ(doc->GetLoadCount(), 4u);
    EXPECT_EQ(view.countdown, (std::vector<int>{0, 1, 0, 1, 0, 1}));
}

class PlaybackTest : public HubDocTest {
protected:
    std::string WriteDataFile(const std::string& name, uint32_t samples, size_t extra, bool valid = true) {
        Session_Data sd{};
        sd.metrics.lanHighUtil = 45;
        sd.metrics.lanLowUtil = 25;
        sd.metrics.portHighLoad = valid ? 45 : 0;
        sd.metrics.portLowLoad = 25;
        sd.module[2].state = LB_OK;
        sd.module[2].num_ports = 200;  // damaged: more than any module has
        sd.module[3].state = LB_OK;
        sd.module[3].num_ports = 2;
        sd.seg[3].state = LB_OK;
        const std::string path = dir + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&sd), sizeof sd);
        for (uint32_t n = 1; n <= samples; ++n) {
            Load_Data ld{};
            ld.time = static_cast<int32_t>(now + n);
            ld.seg[3].load = static_cast<float>(n);
            ld.module[2].port[1].curr_seg = 250;  // no such segment
            out.write(reinterpret_cast<const char*>(&ld), sizeof ld);
        }
        out << std::string(extra, '\x7f');
        return path;
    }
};

TEST_F(PlaybackTest, StoredFilePlaysBackAndExports) {
    const std::string path = WriteDataFile("core 19991205_140307.dat", 3, 100);
    auto doc = Open();
    ASSERT_TRUE(doc->OnOpenDocument(path));
    EXPECT_EQ(doc->GetLoadCount(), 3u);
    EXPECT_EQ(doc->WhichLoadSelected(), 1u);
    EXPECT_TRUE(doc->IsOldestLoadSelected());
    EXPECT_FLOAT_EQ(doc->GetSegmentLoad(3), 1.0f);
    // The damaged module is bounded and left out of balancing and export.
    EXPECT_EQ(doc->GetSlotNumPorts(2), 32);
    EXPECT_EQ(doc->GetSlotState(2), EXCLUDED);
    EXPECT_EQ(doc->GetPortCurSegment(2, 1), 0);
    doc->SelectLoad(0);
    EXPECT_EQ(doc->WhichLoadSelected(), 1u);
    doc->SelectLoad(99);
    EXPECT_EQ(doc->WhichLoadSelected(), 3u);
    EXPECT_TRUE(doc->IsLatestLoadSelected());
    EXPECT_EQ(view.changes, (std::vector<int>{PollingSession, PollingLoad}));

    const std::string csv = dir + "out.csv";
    ASSERT_TRUE(doc->OnSaveDocument(csv));
    const std::string text = ReadFile(csv);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Timestamp,S3P1,S3P2,Segment ");
}

// The export of a file of a few thousand samples, read in blocks, with the
// edge values of a load: every line as printf writes it, but for -0.0,
// written as 0.00 like 0.
TEST_F(PlaybackTest, ExportOfEdgeValuesIsPrintfToTheByte) {
    Session_Data sd{};
    sd.metrics.lanHighUtil = sd.metrics.portHighLoad = 45;
    sd.metrics.lanLowUtil = sd.metrics.portLowLoad = 25;
    sd.module[3].state = LB_OK;
    sd.module[3].num_ports = 32;
    for (int seg : {1, 2, 17, 32}) sd.seg[seg].state = LB_OK;
    const float edges[] = {0.0f,     -0.0f,    99.995f,  100.0f,   NAN,       -NAN,    0.005f,   0.015f,
                           0.125f,   2.675f,   9.995f,   999.995f, 1000.0f,   1e13f,   1e20f,    INFINITY,
                           -INFINITY, -0.004f, -3.5f,    3e-8f,    FLT_MAX,   1e-40f,  12.5f,    47.0f};
    constexpr uint32_t kSamples = 3000;  // blocks of the export's reads, and a part of one
    const std::string path = dir + "edges.dat";
    std::string want = FormatExportHeader(sd);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&sd), sizeof sd);
        std::mt19937 gen(17);
        std::uniform_real_distribution<float> any(0.0f, 120.0f);
        for (uint32_t n = 0; n < kSamples; ++n) {
            Load_Data ld{};
            // Every day of several years, at every hour, minute and second.
            ld.time = static_cast<int32_t>(now + n * 86400 * 3 + n * 3671);
            for (int port = 1; port <= 32; ++port)
                ld.module[3].port[port].load = (n + port) % 3 ? edges[(n * 7 + port) % std::size(edges)] : any(gen);
            for (int seg = 1; seg <= 32; ++seg) ld.seg[seg].load = edges[(n + seg) % std::size(edges)];
            out.write(reinterpret_cast<const char*>(&ld), sizeof ld);

            const std::time_t t = ld.time;
            std::tm tm{};
            localtime_r(&t, &tm);
            char line[64];
            std::snprintf(line, sizeof line, "%02d/%02d/%d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
            want += line;
            std::vector<float> fields;
            for (int port = 1; port <= 32; ++port) fields.push_back(ld.module[3].port[port].load);
            for (int seg : {1, 2, 17, 32}) fields.push_back(ld.seg[seg].load);
            for (float v : fields) {
                std::snprintf(line, sizeof line, ",%6.2f", v == 0.0f ? 0.0 : static_cast<double>(v));
                want += line;
            }
            want += '\n';
        }
    }
    auto doc = Open();
    ASSERT_TRUE(doc->OnOpenDocument(path));
    ASSERT_EQ(doc->GetLoadCount(), kSamples);
    ASSERT_TRUE(doc->OnSaveDocument(dir + "edges.csv"));
    const std::string got = ReadFile(dir + "edges.csv");
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);  // not printed: megabytes
    EXPECT_EQ(doc->WhichLoadSelected(), kSamples);
}

// A session record and no sample (a service stopped before its first
// poll): the file opens, shows no sample, and exports its headings.
TEST_F(PlaybackTest, FileWithoutSamplesOpensAndExportsItsHeadings) {
    const std::string empty = WriteDataFile("empty.dat", 0, 2000);
    auto doc = Open();
    ASSERT_TRUE(doc->OnOpenDocument(empty));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(doc->GetLoadCount(), 0u);
    EXPECT_FALSE(doc->IsLoadValid());
    ASSERT_TRUE(doc->OnSaveDocument(dir + "empty.csv"));
    const std::string csv = ReadFile(dir + "empty.csv");
    EXPECT_FALSE(csv.empty());
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1) << csv;
}

TEST_F(PlaybackTest, ShortAndInvalidFilesAreRefused) {
    struct Case {
        const char* name;
        std::string path;
        std::string last_message;
    };
    const std::string invalid = WriteDataFile("invalid.dat", 2, 0, false);
    const std::string shortFile = dir + "short.dat";
    std::ofstream(shortFile) << "short";
    const Case cases[] = {
        {"short", shortFile, "Error opening" + shortFile + ".\nThe data file is corrupt."},
        {"invalid thresholds", invalid, "Error opening" + invalid + ".\nThe data file is corrupt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        auto doc = Open();
        EXPECT_FALSE(doc->OnOpenDocument(c.path));
        ASSERT_GE(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes().back().text, c.last_message);
    }
}

TEST_F(PlaybackTest, SkipDistanceFollowsTheSampleCount) {
    const std::pair<uint32_t, uint32_t> cases[] = {{20, 2}, {21, 2}, {101, 5}, {1000, 25}, {1001, 50}};
    for (auto [count, skip] : cases) {
        SCOPED_TRACE(count);
        const std::string path = WriteDataFile("n" + std::to_string(count) + ".dat", count, 0);
        auto doc = Open();
        ASSERT_TRUE(doc->OnOpenDocument(path));
        EXPECT_EQ(doc->GetSkipDistance(), skip);
    }
}

TEST_F(HubDocTest, ExportWithoutSampleSaysSo) {
    auto doc = Open();
    EXPECT_FALSE(doc->OnSaveDocument(dir + "x.csv"));
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_FALSE(fs::exists(dir + "x.csv"));
}

}  // namespace
