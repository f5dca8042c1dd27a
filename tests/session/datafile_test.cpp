/*
 * Exercises the session data file and the text files written from it. CDataFile builds a name from
 * the agent and a creation time and holds that name with an empty file. Once WriteSession puts the
 * session record there, fixed-size sample records numbered from 1 are appended, read back or
 * rewritten in place, and OpenForReading gives a read-only view of an existing file. The export
 * functions turn a session and its samples into CSV, and SaveMovesFile writes the move history as
 * tab-separated text. Each test runs in its own temporary directory with the zone pinned to UTC,
 * so names do not depend on the machine.
 */
#include "session/DataFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "session/Export.h"
#include "session/Move.h"
#include "support/file_size_limit.h"
#include "support/read_file.h"

namespace fs = std::filesystem;

namespace {

class TempDir : public ::testing::Test {
protected:
    // mkdtemp creates a uniquely named directory, so concurrent runs never share files, and the
    // trailing slash lets tests append file names directly.
    void SetUp() override {
        char tmpl[] = "/tmp/vx_session_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        // Names carry local time, so TZ is set to UTC and tzset makes the C library reread it
        // before any name is formatted.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // remove_all deletes whatever a test left, and removes symlinks without following them.
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

// Records are told apart by time, and the segment load is set to twice the port load.
Load_Data sample(int32_t time, float base) {
    Load_Data ld{};
    ld.time = time;
    ld.module[1].port[1].load = base;
    ld.seg[2].load = base * 2;
    return ld;
}

using DataFile = TempDir;

TEST_F(DataFile, NameCarriesAgentAndLocalCreationTime) {
    // 5 December 1999 14:03:07 UTC
    EXPECT_EQ(FormatDataFileName("core", 944402587), "core 19991205_140307.dat");
}

TEST_F(DataFile, SecondFileInTheSameSecondGetsTheNextFreeName) {
    // Both files ask for the same second, and CreateNew writes the time it actually used back
    // through the pointer.
    std::time_t first = 944402587, second = 944402587;
    CDataFile a, b;
    ASSERT_TRUE(a.CreateNew(dir, "core", &first));
    Session_Data sd{};
    ASSERT_TRUE(a.WriteSession(sd));
    ASSERT_TRUE(b.CreateNew(dir, "core", &second));
    // The first name is already on disk, so b's time moves on by one second and its name follows.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(b.GetFileName(), "core 19991205_140308.dat");
    // The first file keeps its session record.
    EXPECT_EQ(fs::file_size(dir + "core 19991205_140307.dat"), DATA_FILE_SESSION_SIZE);
}

// A name announced is the file written: two sessions choosing in the same
// second once both announced one name (reserved and unlinked at once), and
// one wrote under another.
TEST_F(DataFile, TheNameAnnouncedStaysReservedUntilTheRecordReplacesIt) {
    std::time_t first = 944402587, second = 944402587;
    CDataFile a, b;
    ASSERT_TRUE(a.CreateNew(dir, "core", &first));
    ASSERT_TRUE(b.CreateNew(dir, "core", &second));
    EXPECT_NE(a.GetFileName(), b.GetFileName());
    // Held by an empty file, never by a part of a record.
    EXPECT_EQ(fs::file_size(dir + a.GetFileName()), 0u);
    Session_Data sd{};
    sd.settings.polling_interval = 7;
    // b writes first, yet each file keeps the name it was given at creation.
    ASSERT_TRUE(b.WriteSession(sd));
    ASSERT_TRUE(a.WriteSession(sd));
    EXPECT_EQ(a.GetFileName(), "core 19991205_140307.dat");
    EXPECT_EQ(b.GetFileName(), "core 19991205_140308.dat");
    for (const std::string& name : {a.GetFileName(), b.GetFileName()}) {
        EXPECT_EQ(fs::file_size(dir + name), DATA_FILE_SESSION_SIZE) << name;
    }
    // A session that ends before its record leaves no file.
    std::time_t third = 944402587;
    {
        CDataFile c;
        ASSERT_TRUE(c.CreateNew(dir, "core", &third));
        EXPECT_TRUE(fs::exists(dir + c.GetFileName()));
    }
    // CreateNew moved third on to the name c held, so formatting it finds that name again. Because
    // c was destroyed before writing a session, that file is gone and only a's and b's remain.
    EXPECT_FALSE(fs::exists(dir + FormatDataFileName("core", third)));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(DataFile, AppendReadRewriteKeepRecordImages) {
    std::time_t stamp = 1000;
    CDataFile f;
    ASSERT_TRUE(f.CreateNew(dir, "hub", &stamp));
    Session_Data sd{};
    std::strcpy(sd.agent.ip_addr, "1.1.1.1");
    ASSERT_TRUE(f.WriteSession(sd));
    // A file holding only its session record has no samples.
    EXPECT_EQ(f.CountLoads(), 0u);
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(f.AppendLoad(sample(i, static_cast<float>(i))));
    EXPECT_EQ(f.CountLoads(), 3u);
    // The size shows the layout: one session record, then one fixed-size record per sample, with
    // nothing in between.
    EXPECT_EQ(fs::file_size(f.GetPath()), DATA_FILE_SESSION_SIZE + 3 * DATA_FILE_SAMPLE_SIZE);

    Load_Data moved = sample(3, 9.0f);
    moved.module[1].port[1].curr_seg = 4;
    moved.module[1].port[1].new_seg = 2;
    // Record 3 is overwritten in place and read back byte for byte, including the move fields.
    ASSERT_TRUE(f.RewriteLoad(3, moved));
    Load_Data back{};
    ASSERT_TRUE(f.ReadLoad(3, &back));
    EXPECT_EQ(std::memcmp(&back, &moved, sizeof back), 0);
    // Number 0 and numbers past the count fail for reading, and a rewrite cannot add a record.
    EXPECT_FALSE(f.ReadLoad(0, &back));
    EXPECT_FALSE(f.ReadLoad(4, &back));
    EXPECT_FALSE(f.RewriteLoad(4, moved));
}

TEST_F(DataFile, PlaybackCountIgnoresATrailingPartialSample) {
    const std::string path = dir + "played.dat";
    {
        std::ofstream out(path, std::ios::binary);
        Session_Data sd{};
        // The file is built by hand from raw structure images, then 100 stray bytes are added
        // after the three samples.
        out.write(reinterpret_cast<const char*>(&sd), sizeof sd);
        for (int i = 1; i <= 3; ++i) {
            Load_Data ld = sample(i, 1.0f);
            out.write(reinterpret_cast<const char*>(&ld), sizeof ld);
        }
        out << std::string(100, 'x');
    }
    CDataFile f;
    ASSERT_TRUE(f.OpenForReading(path));
    // Only whole sample records are counted, so the 100 trailing bytes add none.
    EXPECT_EQ(f.CountLoads(), 3u);
    Session_Data sd;
    EXPECT_TRUE(f.ReadSession(&sd));
    EXPECT_FALSE(f.AppendLoad(sample(4, 1.0f)));  // read-only
}

TEST_F(DataFile, ShortFileHasNoSamplesAndNoSession) {
    const std::string path = dir + "short.dat";
    std::ofstream(path) << "tiny";
    CDataFile f;
    // Opening succeeds even when the file is too short for a session record. The shortness shows
    // up as CountLoads returning 0 and ReadSession failing.
    ASSERT_TRUE(f.OpenForReading(path));
    EXPECT_EQ(f.CountLoads(), 0u);
    Session_Data sd;
    EXPECT_FALSE(f.ReadSession(&sd));
}

TEST_F(DataFile, MissingFileReportsWhy) {
    CDataFile f;
    EXPECT_FALSE(f.OpenForReading(dir + "absent.dat"));
    // The error text names the file that could not be opened.
    EXPECT_NE(f.GetLastError().find("absent.dat"), std::string::npos);
}

TEST_F(DataFile, FailedAppendLeavesOnlyWholeRecords) {
    std::time_t stamp = 5;
    CDataFile f;
    ASSERT_TRUE(f.CreateNew(dir, "hub", &stamp));
    ASSERT_TRUE(f.WriteSession(Session_Data{}));
    ASSERT_TRUE(f.AppendLoad(sample(1, 1.0f)));
    // A file size limit in the middle of the next record stands in for a
    // disk that fills up: the write stops part way.
    bool appended = true;
    {
        // The limit falls 1000 bytes into the second sample record. The object lifts it again at
        // the end of the block, before the retry.
        ScopedFileSizeLimit limit(DATA_FILE_SESSION_SIZE + DATA_FILE_SAMPLE_SIZE + 1000);
        ASSERT_TRUE(limit.Ok());
        appended = f.AppendLoad(sample(2, 2.0f));
    }
    EXPECT_FALSE(appended);
    EXPECT_FALSE(f.GetLastError().empty());
    // The file ends at the last whole record, so the failed append left no partial bytes behind.
    EXPECT_EQ(fs::file_size(f.GetPath()), DATA_FILE_SESSION_SIZE + DATA_FILE_SAMPLE_SIZE);
    // The next append lands on the record boundary again.
    ASSERT_TRUE(f.AppendLoad(sample(3, 3.0f)));
    Load_Data back{};
    // The retry becomes sample 2 and holds time 3, because the failed sample was never stored.
    ASSERT_TRUE(f.ReadLoad(2, &back));
    EXPECT_EQ(back.time, 3);
}

// Slot 2 takes part with 2 ports and slot 3 is EXCLUDED. Segments 2 and 3 take part, the second
// with a comma in its name, and segment 4 is EXCLUDED.
Session_Data export_session() {
    Session_Data sd{};
    sd.module[2].state = LB_OK;
    sd.module[2].num_ports = 2;
    sd.module[3].state = EXCLUDED;
    sd.module[3].num_ports = 4;
    sd.seg[2].state = LB_OK;
    std::strcpy(sd.seg[2].name, "LAN A");
    sd.seg[3].state = LB_OK;
    std::strcpy(sd.seg[3].name, "Ops, east");
    sd.seg[4].state = EXCLUDED;
    std::strcpy(sd.seg[4].name, "LAN C");
    return sd;
}

TEST_F(DataFile, ExportFormatsHeaderAndLines) {
    Session_Data sd = export_session();
    Load_Data ld{};
    ld.time = 944402587;
    ld.module[2].port[1].load = 12.5f;
    ld.module[2].port[2].load = 100.0f;
    ld.seg[2].load = 3.14159f;
    // Each port of a participating slot gives an S<slot>P<port> column, then each participating
    // segment gives a "Segment <name>" column. A name containing a comma is quoted whole, so the
    // column count stays right.
    EXPECT_EQ(FormatExportHeader(sd), "Timestamp,S2P1,S2P2,Segment LAN A,\"Segment Ops, east\"\n");
    // After the timestamp each load is written as a comma and %6.2f, so 12.5 becomes " 12.50" and
    // the unloaded segment 3 gives 0.00. Excluded slot 3 and segment 4 get no field.
    EXPECT_EQ(FormatExportLine(sd, ld), "12/05/1999 14:03:07, 12.50,100.00,  3.14,  0.00\n");
}

TEST(ExportField, LoadFieldIsPrintfToTheByte) {
    // Ties (0.125, 2.675f), widths past six, and values printf must take.
    std::vector<float> values = {0.0f,   0.004f, 0.005f, 0.125f, 0.375f, 2.675f,  12.5f,   99.995f,
                                 100.0f, 999.99f, 1000.0f, 123456.78f, -0.001f, -3.5f, NAN, INFINITY,
                                 1e20f,  3.0e-8f};
    // The fixed seed 7 gives the same 20000 values on every run, so any mismatch can be repeated.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(0.0f, 120.0f);
    for (int i = 0; i < 20000; ++i) values.push_back(dist(gen));
    for (float v : values) {
        char expected[64];
        // The expected text comes from snprintf itself, so any difference from printf fails the
        // test. That covers rounding, width, sign and the spelling of NaN or infinity.
        std::snprintf(expected, sizeof expected, ",%6.2f", static_cast<double>(v));
        std::string got;
        AppendLoadField(got, v);
        ASSERT_EQ(got, expected) << v;
    }
}

TEST_F(DataFile, ExportFieldCountFollowsHeaderForAFullHub) {
    Session_Data sd{};
    for (int slot = 1; slot <= 7; ++slot) {
        sd.module[slot].state = LB_OK;
        sd.module[slot].num_ports = 32;
    }
    for (int seg = 2; seg <= 13; ++seg) sd.seg[seg].state = LB_OK;
    Load_Data ld{};
    const std::string line = FormatExportLine(sd, ld);
    // Seven slots of 32 ports give 224 fields, and segments 2 to 13 give twelve more. Every field
    // starts with a comma, so the line holds 236 commas, and the header, whose columns follow
    // Timestamp the same way, holds as many.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 224 + 12);
    const std::string header = FormatExportHeader(sd);
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 236);
}

TEST_F(DataFile, ExportBoundsCorruptCounts) {
    Session_Data sd{};
    sd.module[1].state = LB_OK;
    sd.module[1].num_ports = 200;  // from a damaged file
    std::memset(sd.seg[2].name, 'x', sizeof sd.seg[2].name);  // no terminator
    sd.seg[2].state = LB_OK;
    const std::string header = FormatExportHeader(sd);
    // The count of 200 is cut at 32 ports: S1P32 is followed by another column, and no S1P33
    // appears.
    EXPECT_NE(header.find(",S1P32,"), std::string::npos);
    EXPECT_EQ(header.find("S1P33"), std::string::npos);
    // The unterminated name is read as all 33 bytes of its field and no further.
    EXPECT_NE(header.find("Segment " + std::string(33, 'x') + "\n"), std::string::npos);
}

TEST_F(DataFile, ExportReportsAFailedReadWithoutRepeatingALine) {
    Session_Data sd = export_session();
    std::string error;
    const std::string path = dir + "out.csv";
    auto read = [](uint32_t n, Load_Data* ld) {
        // Sample 2 fails to read. Export must stop there instead of writing sample 1's line a
        // second time.
        if (n == 2) return false;
        *ld = Load_Data{};
        return true;
    };
    EXPECT_FALSE(ExportSamples(sd, 3, read, path, &error));
    EXPECT_NE(error.find("sample 2"), std::string::npos);
    // No partial CSV is left, neither under the target name nor under any name starting with
    // out.csv.tmp.
    EXPECT_FALSE(fs::exists(path));
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_NE(e.path().filename().string().rfind("out.csv.tmp", 0), 0u) << e.path();

    auto good = [](uint32_t n, Load_Data* ld) {
        *ld = Load_Data{};
        ld->time = static_cast<int32_t>(n);
        return true;
    };
    ASSERT_TRUE(ExportSamples(sd, 3, good, path, &error)) << error;
    const std::string text = ReadFile(path);
    // The header plus one line for each of the 3 samples makes 4 newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST_F(DataFile, MovesFileHasHeaderTabsAndBlankedTabs) {
    std::vector<std::vector<std::string>> rows = {
        MoveRowTexts(CMove("12/05/99 14:03:07", 3, "Port 5", "LAN A", "LAN B", 17)),
        MoveRowTexts(CMove("12/05/99 14:04:07", 1, "up\tlink", "LAN B", "LAN A", 18)),
    };
    std::string error;
    const std::string path = dir + "h.mov";
    ASSERT_TRUE(SaveMovesFile(path, rows, &error)) << error;
    // The file holds the tab-separated titles, a blank line, then one line per move with a tab
    // after every text. The tab inside "up\tlink" becomes a space so it cannot shift the columns.
    EXPECT_EQ(ReadFile(path),
              "Date/Time\t\tSlot\tPort\tFrom Segment\tTo Segment\tSample Number\n\n"
              "12/05/99 14:03:07\t3\tPort 5\tLAN A\tLAN B\t17\t\n"
              "12/05/99 14:04:07\t1\tup link\tLAN B\tLAN A\t18\t\n");
    // A path into a missing directory fails and leaves the reason in error.
    EXPECT_FALSE(SaveMovesFile(dir + "no/such/dir/h.mov", rows, &error));
    EXPECT_FALSE(error.empty());
}

// The history and the export are written beside their target first; a
// file or link already there under a guessable name is never written
// through.
TEST_F(DataFile, ReplacedFilesNeverWriteThroughAnExistingName) {
    const std::string victim = dir + "victim";
    { std::ofstream(victim) << "keep"; }
    std::string error;
    for (const std::string name : {"h.mov", "out.csv"}) {
        const std::string path = dir + name;
        // Before each write, a symlink to victim is placed at the target name plus .tmp.
        fs::create_symlink(victim, path + ".tmp");
        if (name == "h.mov") {
            ASSERT_TRUE(SaveMovesFile(path, {}, &error)) << error;
        } else {
            auto read = [](uint32_t, Load_Data* ld) { *ld = Load_Data{}; return true; };
            ASSERT_TRUE(ExportSamples(export_session(), 1, read, path, &error)) << error;
        }
        // victim still reads "keep", and the target is a regular file rather than the link.
        EXPECT_EQ(ReadFile(victim), "keep") << name;
        EXPECT_TRUE(fs::is_regular_file(path)) << name;
    }
}

}  // namespace
