// vxctl's SNMP commands, run as the operator runs them, against snmpd.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mgmt/snmp/snmpd_fixture.h"
#include "support/read_file.h"

using namespace snmptest;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class VxctlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (SnmpdAgent::Available()) theAgent = new SnmpdAgent();
    }
    static void TearDownTestSuite() {
        delete theAgent;
        theAgent = nullptr;
    }
    void SetUp() override {
        if (!theAgent || theAgent->Port() == 0) GTEST_SKIP() << "snmpd is not available";
        char tmpl[] = "/tmp/vxctl_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        itsDir = tmpl;
    }
    void TearDown() override {
        if (!itsDir.empty()) std::filesystem::remove_all(itsDir);
    }

    Outcome Vxctl(const std::string& args) {
        std::string out = itsDir + "/out", err = itsDir + "/err";
        std::string cmd = "VX_SNMP_PORT=" + std::to_string(theAgent->Port()) + " " VXCTL_PATH " " + args + " >" +
                          out + " 2>" + err;
        int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(out), ReadFile(err)};
    }

    static SnmpdAgent* theAgent;
    std::string itsDir;
};

SnmpdAgent* VxctlTest::theAgent = nullptr;

bool has_line_starting(const std::string& text, const std::string& start) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

}  // namespace

TEST_F(VxctlTest, GetPrintsOneLinePerBindingWithTableNames) {
    Outcome o = Vxctl("get 127.0.0.1 sysUpTime.0 1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(has_line_starting(o.out, "sysUpTime.0 = TimeTicks: ")) << o.out;
    EXPECT_TRUE(has_line_starting(o.out, "sysDescr.0 = STRING: ")) << o.out;
}

TEST_F(VxctlTest, WalkAndNext) {
    Outcome walk = Vxctl("walk 127.0.0.1 ifDescr");
    EXPECT_EQ(walk.status, 0) << walk.err;
    EXPECT_TRUE(has_line_starting(walk.out, "ifDescr.1 = STRING: lo")) << walk.out;
    std::istringstream lines(walk.out);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("ifDescr.", 0), 0u) << line;

    Outcome next = Vxctl("next 127.0.0.1 ifDescr.1");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(has_line_starting(next.out, "ifDescr.") || has_line_starting(next.out, "ifType.1 = ")) << next.out;
    EXPECT_FALSE(has_line_starting(next.out, "ifDescr.1 ")) << next.out;

    // A walk of the whole system group ends at the end of the group.
    Outcome sys = Vxctl("walk 127.0.0.1 1.3.6.1.2.1.1 -v");
    EXPECT_EQ(sys.status, 0) << sys.err;
    EXPECT_TRUE(has_line_starting(sys.out, "sysUpTime.0 = ")) << sys.out;
    EXPECT_NE(sys.err.find("SNMP get-next message, req_id=1"), std::string::npos);
}

TEST_F(VxctlTest, SetThroughTheReadWriteCommunity) {
    Outcome set = Vxctl("set 127.0.0.1 sysContact.0=s:vxctl-test -c private");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(has_line_starting(set.out, "sysContact.0 = STRING: vxctl-test")) << set.out;
    Outcome get = Vxctl("get 127.0.0.1 sysContact.0");
    EXPECT_TRUE(has_line_starting(get.out, "sysContact.0 = STRING: vxctl-test")) << get.out;
}

TEST_F(VxctlTest, FailuresPrintTheExitCodeAndTheLogLine) {
    struct Case {
        const char* args;
        const char* code;
        const char* line;
    } cases[] = {
        {"get 127.0.0.1 sysUpTime.1", "code 120: Internal SNMP error #120 - refer to log file",
         "SNMP: send_recv_and_check_snmp_msg: rx msg error: noSuchName(2)."},
        {"get 127.0.0.1 sysUpTime.0 -c wrong -t 0.05 -r 1", "code 2: Timeout talking to agent \"127.0.0.1\"",
         "ERROR: Unable to communicate with 127.0.0.1. Exceeded max timeouts and retrys."},
        {"get 255.255.255.255 sysUpTime.0", "code 203", "ERROR: IO: io_send: not an IP addr."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = Vxctl(c.args);
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.err.find(c.code), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
    }
    Outcome bad = Vxctl("get 127.0.0.1 noSuchObjectName.0");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("not a MIB name"), std::string::npos) << bad.err;
}
