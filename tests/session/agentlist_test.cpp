/*
 * Tests of the Agents file kept by CAgentListDoc: a 256-byte versioned header followed by whole
 * Agent_Config records, checked byte for byte against images built here. They cover round trips,
 * the defaults of a new record, lookup by name, refused, short and over-long files, and the single
 * kept copy of the old file before the first save. They also cover saves that fail and leave the
 * old file whole, and the repair of impossible record values.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "agentlist_fixture.h"
#include "session/AgentRepair.h"
#include "session/AgentsFile.h"

namespace {

// The exact text shown for versions 100 and 101 of the file.
const char kRefusal[] =
    "The format of the Agents file has changed.  For now, you will need to reenter your "
    "agents.  Sorry.";

// Only the version fields are set in a value-initialised header, so the image expected of a save
// has every other byte zero.
std::string header_bytes(uint32_t major, uint32_t minor = 0) {
    Agent_File_Header h{};
    h.defined.major_version = major;
    h.defined.minor_version = minor;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

// A record's raw bytes as the file stores them, padding included.
std::string record_bytes(const Agent_Config& c) {
    return std::string(reinterpret_cast<const char*>(&c), sizeof c);
}

// A record as a real session leaves it: defaults, a participating module
// with named ports and a segment, and padding and run-time bytes that are
// not zero, so that a byte comparison sees every one of them.
std::unique_ptr<Agent_Config> stored_agent(CAgentListDoc& doc, const std::string& name,
                                           uint8_t fill) {
    auto c = doc.NewConfig(name, "10.1.1.1", "public", 5000, 3);
    std::memset(c->pad1, fill, sizeof c->pad1);
    Session_Data& sd = c->config;
    sd.agent.pad1 = fill;
    // Folding fill into req_id makes two stored records differ in this run-time field too.
    sd.agent.snmp_state.req_id = 0x01020300u + fill;
    sd.metrics.pad1[1] = fill;
    sd.metrics.reservedForFutureExpansion[99] = -fill;
    sd.settings.run_mode = fill;  // any value, even one no mode has, saves back as read
    sd.settings.reservedForFutureExpansion[0] = fill;
    Hub_Module& m = sd.module[2];
    m.mod_type = 3;
    m.state = LB_OK;
    m.num_ports = 12;
    m.pad2[0] = fill;
    // Ports 1 to 12 alternate between LB_OK and EXCLUDED and get short names, so the module
    // matches the num_ports of 12 set above.
    for (int p = 1; p <= 12; ++p) {
        m.port[p].state = p % 2 ? LB_OK : EXCLUDED;
        std::snprintf(m.port[p].name, sizeof m.port[p].name, "port %d", p);
        m.port[p].pad2[2] = fill;
        m.port[p].prv_load = 1.5f * p;
    }
    sd.seg[3].state = LB_OK;
    std::snprintf(sd.seg[3].name, sizeof sd.seg[3].name, "seg three");
    sd.seg[3].pad1 = fill;
    sd.chas_conn_changes = 0xdead0000u + fill;
    return c;
}

using AgentList = AgentListFixture;

// A created file is only the header of version 102.0. Opening it gives an empty list and no box,
// and saving writes back the same bytes with no other file left behind.
TEST_F(AgentList, HeaderOnlyFileRoundTripsToTheSame256Bytes) {
    ASSERT_TRUE(CAgentListDoc::CreateAgentsFileIfMissing(agents_path()));
    const std::string created = ReadFile(agents_path());
    EXPECT_EQ(created, header_bytes(102, 0));

    ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
    EXPECT_EQ(doc->GetAgentCount(), 0u);
    EXPECT_EQ(doc->GetTitle(), "Agent List");
    EXPECT_EQ(boxes.Count(), 0u);

    ASSERT_TRUE(doc->OnSaveDocument(agents_path()));
    EXPECT_EQ(ReadFile(agents_path()), created);
    EXPECT_EQ(listing(dir), std::vector<std::string>{"Agents.cfg"});
}

// Creation never touches an existing file, even one of an older version.
TEST_F(AgentList, StartUpCreationLeavesAnExistingFileAlone) {
    const std::string old = header_bytes(101) + "old agents";
    write_file(agents_path(), old);
    EXPECT_TRUE(CAgentListDoc::CreateAgentsFileIfMissing(agents_path()));
    EXPECT_EQ(ReadFile(agents_path()), old);

    // A directory that does not exist: reported, not fatal.
    EXPECT_FALSE(CAgentListDoc::CreateAgentsFileIfMissing(path("no/such/Agents.cfg")));
    // The path in a missing directory returns false and shows one box.
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(AgentList, LoadThenSaveReproducesEveryRecordByteForByte) {
    auto a = stored_agent(*doc, "alpha", 0xA5);
    auto b = stored_agent(*doc, "beta", 0x5A);
    // Distinct fills in the two records show that each record is read and written back in order,
    // every byte kept. Only the header's minor version, 7 here, changes.
    const std::string image = header_bytes(102, 7) + record_bytes(*a) + record_bytes(*b);
    write_file(agents_path(), image);

    ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(doc->IsModified());
    ASSERT_EQ(doc->GetAgentNames(), (std::vector<std::string>{"alpha", "beta"}));

    ASSERT_TRUE(doc->OnSaveDocument(agents_path()));
    // The minor version is written as 0, never carried over.
    EXPECT_EQ(ReadFile(agents_path()), header_bytes(102, 0) + record_bytes(*a) + record_bytes(*b));
    EXPECT_EQ(listing(dir), std::vector<std::string>{"Agents.cfg"});
}

TEST_F(AgentList, TitleShowsUnsavedChangesUntilASaveSucceeds) {
    // OnNewDocument sets the path to Agents.cfg in the document's directory. The title gains " *"
    // while the modified flag is set, keeps it across SetPathName, and loses it only when a save
    // succeeds.
    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(doc->GetPathName(), agents_path());
    EXPECT_EQ(doc->GetTitle(), "Agent List");
    doc->AddAgent(stored_agent(*doc, "a", 1));
    doc->SetModifiedFlag();
    EXPECT_EQ(doc->GetTitle(), "Agent List *");
    doc->SetPathName(agents_path(), true);
    EXPECT_EQ(doc->GetTitle(), "Agent List *");
    ASSERT_TRUE(doc->OnSaveDocument(agents_path()));
    EXPECT_EQ(doc->GetTitle(), "Agent List");
    EXPECT_FALSE(doc->CanCloseFrame());
}

TEST_F(AgentList, NewConfigHoldsTheDefaultsOfANewAgent) {
    auto c = doc->NewConfig("a name that is far longer than thirty-two", "10.20.30.40",
                            "vemtak", 5000, 3);
    // Built as a zeroed record plus the fields NewConfig sets, so the byte compare also proves
    // that every other byte is zero.
    Agent_Config expected{};
    // The long name is cut to its first 32 characters, leaving room for the terminator.
    std::memcpy(expected.name, "a name that is far longer than t", 32);
    std::memcpy(expected.config.agent.ip_addr, "10.20.30.40", 11);
    std::memcpy(expected.config.agent.comm_str, "vemtak", 6);
    expected.config.agent.timeout = 5000;
    expected.config.agent.retries = 3;
    expected.port_hist_max = expected.seg_hist_max = 10;
    Settings& s = expected.config.settings;
    s.samples_to_keep = 10;
    s.moves_per_cycle = s.maxMoves = 1;
    s.polling_interval = 60;
    Metrics& m = expected.config.metrics;
    m.red_threshold = 35.0f;
    m.yellow_threshold = 15.0f;
    m.lanHighUtil = 45.0f;
    m.lanLowUtil = 25.0f;
    m.portHighLoad = 45.0f;
    m.portLowLoad = 25.0f;
    m.filePurgeInterval = 7;
    m.syncToDatabase = 34;
    EXPECT_EQ(record_bytes(*c), record_bytes(expected));

    // With a database present, syncToDatabase defaults to 1 instead of 34.
    doc->m_databaseExists = 1;
    EXPECT_EQ(doc->NewConfig("x", "1.1.1.1", "c", 1000, 1)->config.metrics.syncToDatabase, 1);
}

TEST_F(AgentList, DuplicateNamesActOnTheEarlierRecordFirst) {
    // Two records are named twin, with fills 1 and 3. Lookup is exact and case-sensitive and
    // returns the first match.
    doc->AddAgent(stored_agent(*doc, "twin", 1));
    doc->AddAgent(stored_agent(*doc, "other", 2));
    doc->AddAgent(stored_agent(*doc, "twin", 3));
    // Taken before any removal, to be compared once the first twin is gone.
    Agent_Config* third = doc->GetAgent(2);

    ASSERT_NE(doc->FindAgentByName("twin"), nullptr);
    EXPECT_EQ(doc->FindAgentByName("twin")->pad1[0], 1);
    EXPECT_EQ(doc->FindAgentByName("Twin"), nullptr);
    EXPECT_EQ(doc->FindAgentByName("twi"), nullptr);

    // Each RemoveAgent removes only the first match and returns false once none is left.
    EXPECT_TRUE(doc->RemoveAgent("twin"));
    // The later one stays where it was in memory: pointers held elsewhere hold.
    EXPECT_EQ(doc->FindAgentByName("twin"), third);
    EXPECT_TRUE(doc->RemoveAgent("twin"));
    EXPECT_FALSE(doc->RemoveAgent("twin"));
    EXPECT_EQ(doc->GetAgentNames(), std::vector<std::string>{"other"});
}

// Files that are not read in full: what the list holds, what the operator is
// told (once), and that the first save keeps the old file beside the new one.
TEST_F(AgentList, FileNotReadInFullIsToldOnceAndKeptBeforeTheFirstSave) {
    auto a = stored_agent(*doc, "alpha", 1);
    auto b = stored_agent(*doc, "beta", 2);
    const std::string two = record_bytes(*a) + record_bytes(*b);
    struct Case {
        const char* what;
        std::string image;
        size_t agents;
        std::string told;  // start of the one message
    } cases[] = {
        {"version 100", header_bytes(100) + two, 0, kRefusal},
        {"version 101", header_bytes(101) + two, 0, kRefusal},
        {"foreign version", header_bytes(7) + two, 0,
         "The Agents file \"" + agents_path() + "\" could not be fully read (unknown format version 7)"},
        {"empty file", "", 0, "The Agents file \"" + agents_path() + "\" could not be fully read (the file is shorter"},
        {"short header", header_bytes(102).substr(0, 255), 0, "The Agents file \"" + agents_path() + "\" could not be fully read (the file is shorter"},
        {"100 extra bytes", header_bytes(102) + two + std::string(100, 'x'), 2,
         "The Agents file \"" + agents_path() + "\" could not be fully read (100 bytes after the last"},
        {"cut in the second record", header_bytes(102) + two.substr(0, two.size() - 1), 1,
         "The Agents file \"" + agents_path() + "\" could not be fully read (38747 bytes after"},
    };
    // Each case starts from an empty directory, so the kept copy listed afterwards is the one this
    // save made. Refused versions and a header shorter than 256 bytes load nothing, while trailing
    // bytes keep the whole records before them. In the cut case the leftover is one record less
    // one byte, which the message gives as 38747.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        boxes.Clear();
        write_file(agents_path(), c.image);

        ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
        EXPECT_EQ(doc->GetAgentCount(), c.agents);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text.substr(0, c.told.size()), c.told);
        EXPECT_EQ(boxes.Boxes()[0].icon, BoxIcon::Exclamation);

        // The first save writes the current list under a 102 header and keeps the unread image
        // under the .old name built from the clock.
        doc->AddAgent(stored_agent(*doc, "new", 9));
        ASSERT_TRUE(doc->OnSaveDocument(agents_path()));
        std::string expected = header_bytes(102);
        for (size_t i = 0; i < doc->GetAgentCount(); ++i) expected += record_bytes(*doc->GetAgent(i));
        EXPECT_EQ(ReadFile(agents_path()), expected);
        const std::string kept = "Agents.cfg.20261130_120000.old";  // kNow in UTC
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"Agents.cfg", kept}));
        EXPECT_EQ(ReadFile(path(kept)), c.image);

        // Kept once: the next save simply replaces the new file.
        ASSERT_TRUE(doc->OnSaveDocument(agents_path()));
        EXPECT_EQ(listing(dir).size(), 2u);
        EXPECT_EQ(boxes.Count(), 1u);
    }
}

TEST_F(AgentList, KeptCopyNeverOverwritesAnEarlierOne) {
    // Version 7 is read only in part, so the save keeps the file. The clock-built name is already
    // taken, so a -2 is added before .old and the earlier file stays as it was.
    write_file(agents_path(), header_bytes(7));
    write_file(path("Agents.cfg.20261130_120000.old"), "earlier");
    ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
    ASSERT_TRUE(doc->OnSaveDocument(agents_path()));
    EXPECT_EQ(ReadFile(path("Agents.cfg.20261130_120000.old")), "earlier");
    EXPECT_EQ(ReadFile(path("Agents.cfg.20261130_120000-2.old")), header_bytes(7));
}

// A missing file loads as an empty list, with one box giving the system error text. There is
// nothing to keep, so the first save writes only Agents.cfg.
TEST_F(AgentList, MissingFileIsReportedAndTheFirstSaveCreatesIt) {
    ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
    EXPECT_EQ(doc->GetAgentCount(), 0u);
    EXPECT_EQ(texts(), std::vector<std::string>{"Unable to open the Agents file \"" + agents_path() +
                                                "\": No such file or directory."});
    ASSERT_TRUE(doc->OnSaveDocument(agents_path()));
    EXPECT_EQ(listing(dir), std::vector<std::string>{"Agents.cfg"});
}

TEST_F(AgentList, NewDocumentKeepsAFileItNeverReadAndSaysWhere) {
    const std::string old = header_bytes(102) + record_bytes(*stored_agent(*doc, "a", 1));
    write_file(agents_path(), old);
    // The new document never reads the file on disk. The first save still keeps that file and, in
    // its one box, says where.
    ASSERT_TRUE(doc->OnNewDocument());
    ASSERT_TRUE(doc->OnSaveDocument(agents_path()));
    EXPECT_EQ(ReadFile(agents_path()), header_bytes(102));
    EXPECT_EQ(ReadFile(path("Agents.cfg.20261130_120000.old")), old);
    EXPECT_EQ(texts(), std::vector<std::string>{"The previous Agents file was kept as \"" +
                                                path("Agents.cfg.20261130_120000.old") + "\"."});
}

TEST_F(AgentList, ReadErrorIsToldAndTheUnreadableFileIsNeverReplaced) {
    // A directory opens but cannot be read.
    std::filesystem::create_directory(agents_path());
    ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
    EXPECT_EQ(doc->GetAgentCount(), 0u);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(texts()[0].find("read error: Is a directory"), std::string::npos);

    // Saving over a path that could not be read must fail. The document stays modified, a second
    // box reports the failure, and the directory remains.
    doc->SetModifiedFlag();
    EXPECT_FALSE(doc->OnSaveDocument(agents_path()));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(agents_path()));
    EXPECT_EQ(listing(dir), std::vector<std::string>{"Agents.cfg"});
}

TEST_F(AgentList, SaveThroughASymbolicLinkReplacesItsTarget) {
    std::filesystem::create_directory(path("real"));
    write_file(path("real/agents.bin"), header_bytes(102));
    // The save must write through the link: the link stays, its target holds the new image, and
    // nothing else is left beside the target.
    std::filesystem::create_symlink("real/agents.bin", agents_path());
    ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
    auto a = stored_agent(*doc, "a", 1);
    const std::string expected = header_bytes(102) + record_bytes(*a);
    doc->AddAgent(std::move(a));
    ASSERT_TRUE(doc->OnSaveDocument(agents_path()));
    EXPECT_TRUE(std::filesystem::is_symlink(agents_path()));
    EXPECT_EQ(ReadFile(path("real/agents.bin")), expected);
    EXPECT_EQ(listing(path("real")), std::vector<std::string>{"agents.bin"});
}

// A save that fails leaves the previous file whole, no temporary file
// behind, the failure told and the list still marked modified.
TEST_F(AgentList, FailedSaveKeepsTheOldFile) {
    const std::string old = header_bytes(102) + record_bytes(*stored_agent(*doc, "old", 1));
    struct Case {
        const char* what;
        std::string target;
        rlim_t file_size_limit;  // 0 = none
        std::string error;
    } cases[] = {
        // The file size limit stands in for a full disk: the write stops
        // part way through the second record.
        {"disk full", agents_path(), 50000, "File too large"},
        {"no such directory", path("gone/Agents.cfg"), 0, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(agents_path(), old);
        boxes.Clear();
        ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
        doc->AddAgent(stored_agent(*doc, "new", 2));
        doc->SetModifiedFlag();

        rlimit saved{};
        // The size limit and the SIGXFSZ handler are saved first. Ignoring SIGXFSZ makes a write
        // past the limit fail with EFBIG (File too large) instead of ending the process.
        getrlimit(RLIMIT_FSIZE, &saved);
        auto old_handler = signal(SIGXFSZ, SIG_IGN);
        if (c.file_size_limit) {
            rlimit limited = saved;
            limited.rlim_cur = c.file_size_limit;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        const bool saved_ok = doc->OnSaveDocument(c.target);
        // Both are restored straight after the save, so later cases and tests write without a
        // limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, old_handler);

        EXPECT_FALSE(saved_ok);
        // The old file is unchanged and the directory holds only Agents.cfg, so no temporary file
        // was left behind.
        EXPECT_EQ(ReadFile(agents_path()), old);
        EXPECT_EQ(listing(dir), std::vector<std::string>{"Agents.cfg"});
        EXPECT_EQ(doc->GetTitle(), "Agent List *");
        EXPECT_EQ(texts(), std::vector<std::string>{"Unable to save the Agents file \"" + c.target +
                                                    "\": " + c.error + "."});
    }
}

// Records are received data: each corruption loads, is repaired to a value
// no later code can misuse, is told once naming the agent, and leaves the
// sound record beside it untouched.
TEST_F(AgentList, ImpossibleValuesInARecordAreRepairedAndTold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::function<void(Agent_Config&)> corrupt;
        std::function<void(const Agent_Config&)> check;
    } cases[] = {
        {"name without terminator", [](Agent_Config& c) { std::memset(c.name, 'n', 33); },
         [](const Agent_Config& c) { EXPECT_EQ(std::string(c.name), std::string(32, 'n')); }},
        {"address without terminator",
         [](Agent_Config& c) { std::memset(c.config.agent.ip_addr, '1', 16); },
         [](const Agent_Config& c) { EXPECT_EQ(strlen(c.config.agent.ip_addr), 15u); }},
        {"port name without terminator",
         [](Agent_Config& c) { std::memset(c.config.module[8].port[32].name, 'p', 65); },
         [](const Agent_Config& c) { EXPECT_EQ(strlen(c.config.module[8].port[32].name), 64u); }},
        {"segment name without terminator",
         [](Agent_Config& c) { std::memset(c.config.seg[32].name, 's', 33); },
         [](const Agent_Config& c) { EXPECT_EQ(strlen(c.config.seg[32].name), 32u); }},
        {"segment state 99", [](Agent_Config& c) { c.config.seg[5].state = State(99); },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.seg[5].state, EXCLUDED); }},
        {"module state -1", [](Agent_Config& c) { c.config.module[2].state = State(-1); },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.module[2].state, EXCLUDED); }},
        {"port state 8", [](Agent_Config& c) { c.config.module[2].port[3].state = State(8); },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.module[2].port[3].state, EXCLUDED); }},
        {"mod_type 19", [](Agent_Config& c) { c.config.module[2].mod_type = 19; },
         [](const Agent_Config& c) {
             // An unknown module type is zeroed and its module excluded.
             EXPECT_EQ(c.config.module[2].mod_type, 0);
             EXPECT_EQ(c.config.module[2].state, EXCLUDED);
         }},
        {"num_ports 255", [](Agent_Config& c) { c.config.module[2].num_ports = 255; },
         [](const Agent_Config& c) {
             // num_ports is capped at 32 and the module excluded.
             EXPECT_EQ(c.config.module[2].num_ports, 32);
             EXPECT_EQ(c.config.module[2].state, EXCLUDED);
         }},
        {"maxMoves 0", [](Agent_Config& c) { c.config.settings.maxMoves = 0; },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.settings.maxMoves, 1); }},
        {"maxMoves 11 with moves_per_cycle 4",
         [](Agent_Config& c) {
             // A maxMoves above moves_per_cycle is lowered to it, so 11 becomes 4.
             c.config.settings.maxMoves = 11;
             c.config.settings.moves_per_cycle = 4;
         },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.settings.maxMoves, 4); }},
        {"moves_per_cycle 200", [](Agent_Config& c) { c.config.settings.moves_per_cycle = 200; },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.settings.moves_per_cycle, 1); }},
        {"polling interval 0", [](Agent_Config& c) { c.config.settings.polling_interval = 0; },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.settings.polling_interval, 60); }},
        {"lanHighUtil 0", [](Agent_Config& c) { c.config.metrics.lanHighUtil = 0; },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.metrics.lanHighUtil, 45.0f); }},
        {"lanLowUtil NaN", [=](Agent_Config& c) { c.config.metrics.lanLowUtil = nan; },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.metrics.lanLowUtil, 25.0f); }},
        {"portHighLoad 100.5", [](Agent_Config& c) { c.config.metrics.portHighLoad = 100.5f; },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.metrics.portHighLoad, 45.0f); }},
        {"portLowLoad -inf", [=](Agent_Config& c) { c.config.metrics.portLowLoad = -inf; },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.metrics.portLowLoad, 25.0f); }},
        {"portLowLoad equal to portHighLoad",
         [](Agent_Config& c) { c.config.metrics.portLowLoad = c.config.metrics.portHighLoad = 50; },
         [](const Agent_Config& c) {
             // A low threshold that is not below the high one resets both to their defaults of 25
             // and 45.
             EXPECT_EQ(c.config.metrics.portLowLoad, 25.0f);
             EXPECT_EQ(c.config.metrics.portHighLoad, 45.0f);
         }},
        {"timeout 0", [](Agent_Config& c) { c.config.agent.timeout = 0; },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.agent.timeout, 5000); }},
        {"retries 255", [](Agent_Config& c) { c.config.agent.retries = 255; },
         [](const Agent_Config& c) { EXPECT_EQ(c.config.agent.retries, 3); }},
    };
    auto good = stored_agent(*doc, "good", 7);
    // Each case puts a freshly corrupted record after a good one. The load must keep the good
    // record byte for byte and repair the bad one so that repair_agent_config finds nothing more
    // to fix. It must also show one box naming that agent and mark the document modified.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        auto bad = stored_agent(*doc, "bad", 3);
        c.corrupt(*bad);
        write_file(agents_path(), header_bytes(102) + record_bytes(*good) + record_bytes(*bad));

        ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
        ASSERT_EQ(doc->GetAgentCount(), 2u);
        EXPECT_EQ(record_bytes(*doc->GetAgent(0)), record_bytes(*good));
        c.check(*doc->GetAgent(1));
        Agent_Config again = *doc->GetAgent(1);
        EXPECT_EQ(repair_agent_config(&again), 0u);
        ASSERT_EQ(boxes.Count(), 1u);
        // The name is read from the loaded record, after any repair of the name itself.
        const std::string name(doc->GetAgent(1)->name);
        EXPECT_EQ(texts()[0], "Impossible values in the Agents file were replaced for \"" + name +
                                  "\". Please check these agents.");
        EXPECT_EQ(doc->GetTitle(), "Agent List *");
    }
}

// Any bytes at all: a record of every byte value loads, comes out sound, and
// every cut of a two-record file loads its whole records only.
TEST_F(AgentList, AnyBytesLoadWithoutHarm) {
    // Records filled with a single byte value still load as one agent that needs no further
    // repair, with a name of at most 32 characters.
    for (int fill : {0x00, 0x7F, 0x80, 0xFF}) {
        SCOPED_TRACE(fill);
        std::string junk(sizeof(Agent_Config), static_cast<char>(fill));
        write_file(agents_path(), header_bytes(102) + junk);
        ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
        ASSERT_EQ(doc->GetAgentCount(), 1u);
        Agent_Config copy = *doc->GetAgent(0);
        EXPECT_EQ(repair_agent_config(&copy), 0u);
        EXPECT_LE(strlen(copy.name), 32u);
    }

    auto a = stored_agent(*doc, "a", 1);
    const std::string image = header_bytes(102) + record_bytes(*a) + record_bytes(*a);
    // Cuts at every length up to 300, crossing the header boundary at 256, then in steps of 4099
    // through the records.
    for (size_t len = 0; len <= image.size(); len += len < 300 ? 1 : 4099) {
        write_file(agents_path(), image.substr(0, len));
        ASSERT_TRUE(doc->OnOpenDocument(agents_path()));
        // The count is the number of whole records after the header. For example, 256 bytes plus
        // one and a half records gives 1.
        size_t whole = len < 256 ? 0 : (len - 256) / sizeof(Agent_Config);
        ASSERT_EQ(doc->GetAgentCount(), whole) << len;
    }
}

}  // namespace
