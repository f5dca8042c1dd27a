// vxctl's agent and session commands, run as the operator runs them in a
// fresh working directory, against the simulated hub.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/read_file.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class VxctlSession : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxctl_session_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        itsDir = tmpl;
        fs::create_directory(itsDir + "/log");
    }
    void TearDown() override { fs::remove_all(itsDir); }

    Outcome Vxctl(const std::string& args) {
        const std::string out = itsDir + "/.out", err = itsDir + "/.err";
        const std::string cmd = "cd '" + itsDir + "' && VX_LOG_DIRECTORY= " VXCTL_PATH " " + args +
                                " </dev/null >'" + out + "' 2>'" + err + "'";
        const int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(out), ReadFile(err)};
    }
    std::vector<std::string> Files(const std::string& ext) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(itsDir))
            if (e.path().extension() == ext) names.push_back(e.path().filename().string());
        return names;
    }

    std::string itsDir;
};

TEST_F(VxctlSession, AddBalanceExportPlayAndMoves) {
    Outcome r = Vxctl("agents add demo --ip 1.1.1.1 --all");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Vxctl("agents list");
    EXPECT_NE(r.out.find("demo\t1.1.1.1"), std::string::npos);

    r = Vxctl("balance demo --mode active --step --polls 4 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int samples = 0, moved = 0;
    while (std::getline(lines, line)) {
        const auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["agent"], "demo");
        // ISO 8601 with the UTC offset: 2026-12-12T14:09:38+00:00
        EXPECT_EQ(j["time"].get<std::string>().size(), 25u);
        if (j["event"] == "sample") ++samples;
        if (j["event"] == "moves") moved += static_cast<int>(j["moves"].size());
    }
    EXPECT_EQ(samples, 4);
    EXPECT_GT(moved, 0) << "the sample hub recommends from its second reading on";

    const auto dat = Files(".dat");
    ASSERT_EQ(dat.size(), 1u);
    EXPECT_EQ(fs::file_size(itsDir + "/" + dat[0]), 38704u + 4 * 2512u);
    ASSERT_EQ(Files(".mov").size(), 1u);
    r = Vxctl("moves '" + Files(".mov")[0] + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Date/Time\t\tSlot\tPort\tFrom Segment\tTo Segment\tSample Number\n", 0), 0u);

    r = Vxctl("export '" + dat[0] + "' out.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = ReadFile(itsDir + "/out.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);

    r = Vxctl("play '" + dat[0] + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("4 samples"), std::string::npos);
}

TEST_F(VxctlSession, BadInputIsRefusedWithItsMessage) {
    ASSERT_EQ(Vxctl("agents add demo --ip 1.1.1.1").status, 0);
    std::ofstream(itsDir + "/corrupt.dat") << "not a data file";
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"balance nobody", 2, "no agent named \"nobody\""},
        {"agents add other --ip 1.2.3", 2, "Invalid IP address"},
        {"agents add other --ip 10.1.2.300", 2, "Invalid IP address"},
        {"agents add demo --ip 1.1.1.2", 2, "That name is already in use."},
        {"agents add a/b --ip 1.1.1.2", 2, "That name is not a valid name."},
        {"agents show nobody", 2, "no agent named \"nobody\""},
        {"agents edit demo --port-high 5 --port-low 9", 2, "Port low load must be less than port high load"},
        {"play corrupt.dat", 1, "The data file is corrupt."},
        {"play missing.dat", 1, "missing.dat"},
        {"export corrupt.dat out.csv", 1, "The data file is corrupt."},
        {"balance demo --mode sideways", 1, "sideways"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = Vxctl(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(itsDir + "/out.csv"));
}

}  // namespace
