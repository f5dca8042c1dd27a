// vxctl's SNMP commands, run as an operator runs them: against snmpd on
// loopback, side by side with net-snmp's snmpget, snmpwalk and snmpset, and
// against a scripted agent for the answers snmpd never gives (error
// statuses, a set echoed with another value, no bindings, negative
// INTEGERs, an answer after a known delay).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_dir.h"
#include "cli/snmp_args.h"
#include "mgmt/snmp/snmpd_fixture.h"
#include "support/net_snmp_state.h"
#include "support/read_file.h"

using namespace snmptest;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string vxctl(const std::string& args) { return std::string(VXCTL_PATH) + " " + args; }

// ---- against snmpd ----

class VxctlSnmpd : public ::testing::Test {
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
        itsAgent = "127.0.0.1:" + std::to_string(theAgent->Port());
    }
    // `$A` in `args` stands for the agent, ADDRESS:PORT.
    std::string Expand(std::string args) const {
        for (size_t at = args.find("$A"); at != std::string::npos; at = args.find("$A")) args.replace(at, 2, itsAgent);
        return args;
    }
    Outcome Vxctl(const std::string& args) { return itsDir.Run(vxctl(Expand(args))); }
    Outcome NetSnmp(const std::string& tool, const std::string& args) {
        return itsDir.Run(NetSnmpEnv() + "/usr/bin/" + tool + " -v1 " + Expand(args));
    }
    static bool HasNetSnmpTools() { return ::access("/usr/bin/snmpget", X_OK) == 0; }

    static SnmpdAgent* theAgent;
    std::string itsAgent;
    CommandDir itsDir;
};

SnmpdAgent* VxctlSnmpd::theAgent = nullptr;

TEST_F(VxctlSnmpd, CommandLines) {
    const std::string s255 = " sysContact.0=s:" + std::string(255, 'x');
    struct Case {
        std::string args;
        int status;
        const char* out;  // a regular expression for the whole of stdout
        const char* err;  // a regular expression for the whole of stderr
    } cases[] = {
        {"get $A sysUpTime.0", 0, R"(sysUpTime\.0 = Timeticks: \(\d+\) \d+:\d\d:\d\d\.\d\d\n)", ""},
        // net-snmp's habits: -v1, -c, ADDRESS:PORT, udp:, a host name.
        {"get -v1 -c public udp:$A sysUpTime.0 ifDescr.1", 0,
         R"(sysUpTime\.0 = Timeticks: .*\nifDescr\.1 = STRING: "lo"\n)", ""},
        {"get -v 1 localhost:" + std::to_string(theAgent ? theAgent->Port() : 0) + " ifPhysAddr.1 ifType.1", 0,
         "ifPhysAddr\\.1 = \"\"\nifType\\.1 = INTEGER: 24\n", ""},
        {"walk $A sysUpTime.0", 0, R"(sysUpTime\.0 = Timeticks: .*\n)", ""},  // a leaf: the object itself
        {"walk $A 1.3.6.1.2.1.99", 0, "", ""},
        // Each of these ended silently through a fatal path (status 1, no line).
        {"get $A 1", 1, "", "vxctl: 1: an object identifier has at least two terms \\(1\\.3\\.\\.\\.\\)\n"},
        {"get $A 0", 1, "", "vxctl: 0: an object identifier has at least two terms .*\n"},
        {"get $A 1.", 1, "", "vxctl: 1\\.: an object identifier has at least two terms .*\n"},
        {"get $A sysUpTime.0 -c " + std::string(33, 'c'), 1, "",
         "vxctl: a community has at most 32 characters \\(this one has 33\\)\n"},
        {"set $A -c private" + s255 + s255 + s255 + s255, 1, "",
         "vxctl: the request would take 1125 octets; one message holds at most 1024: ask for less\n"},
        // Refused rather than clamped or misread.
        {"get -v 2c $A sysUpTime.0", 1, "", "vxctl: SNMP version 2c is not supported: only version 1 \\(-v 1\\)\n"},
        {"get $A sysUpTime.0 -t 0", 1, "", "vxctl: -t 0: the time-out is 0\\.01 to 60 seconds\n"},
        {"get $A sysUpTime.0 -t nan", 1, "", "vxctl: -t nan: the time-out is 0\\.01 to 60 seconds\n"},
        {"get $A sysUpTime.0 -r 300", 1, "", "vxctl: -r 300: retries are 0 to 100\n"},
        {"get 127.000.000.0001 sysUpTime.0", 1, "", "vxctl: 127\\.000\\.000\\.0001: not an IPv4 address .*\n"},
        {"get 255.255.255.255 sysUpTime.0", 1, "", "vxctl: 255\\.255\\.255\\.255: the broadcast address .*\n"},
        {"get $A sysFoo.0", 1, "", "vxctl: not a MIB name or object identifier: sysFoo\\.0\n"},
        {"get $A sysUpTime.0 -O x", 1, "", "vxctl: -O x: only -On .*\n"},
        {"get $A", 1, "", "(.|\n)*NAME is required(.|\n)*"},
        // Agent errors as snmpget and snmpset print them, with a status of their own.
        // The good value printed after the error, as snmpget asks again
        // without the failed object (it was hidden, status 3 and no value).
        {"get $A sysUpTime.0 sysUpTime.1", 3, R"(sysUpTime\.0 = Timeticks: .*\n)",
         "Error in packet\nReason: \\(noSuchName\\) There is no such variable name in this MIB\\.\n"
         "Failed object: sysUpTime\\.1\n\n"},
        {"set $A -c private sysContact.0=i:5", 3, "",
         "Error in packet\\.\nReason: \\(badValue\\) The value given has the wrong type or length\\.\n"
         "Failed object: sysContact\\.0\n"},
        // No answer: its own status and net-snmp's line.
        {"get $A sysUpTime.0 -c wrong -t 0.05 -r 1", 2, "", "Timeout: No Response from $A\\.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 80));
        const Outcome o = Vxctl(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_TRUE(std::regex_match(o.out, std::regex(c.out))) << o.out;
        EXPECT_TRUE(std::regex_match(o.err, std::regex(Expand(c.err)))) << o.err;
        EXPECT_TRUE(itsDir.TmpIsEmpty()) << "a run left a file behind";
    }
}

// What snmpget, snmpwalk and snmpset print for the same request, with
// numeric names (-On) on both sides. Counters and clocks move between the
// two runs: for those only the type is compared.
TEST_F(VxctlSnmpd, SameAnswersAsNetSnmp) {
    if (!HasNetSnmpTools()) GTEST_SKIP() << "net-snmp's tools are not installed";
    const std::string kLong(200, 'c');
    const auto repeated = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    ASSERT_EQ(Vxctl("set $A -c private sysContact.0=s:'ops \"west\"'").status, 0);
    struct Case {
        std::string vxctl;
        std::string tool;
        std::string tool_args;
    } cases[] = {
        {"walk -On $A ifTable", "snmpwalk", "-On -c public $A 1.3.6.1.2.1.2.2"},
        {"walk -On $A system", "snmpwalk", "-On -c public $A 1.3.6.1.2.1.1"},
        {"get -On $A sysDescr.0 sysOID.0 sysContact.0 ifPhysAddr.2 ifMtu.1", "snmpget",
         "-On -c public $A 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.2.0 1.3.6.1.2.1.1.4.0 1.3.6.1.2.1.2.2.1.6.2 "
         "1.3.6.1.2.1.2.2.1.4.1"},
        {"next -On $A ifDescr.1", "snmpgetnext", "-On -c public $A 1.3.6.1.2.1.2.2.1.2.1"},
        {"set -On $A -c private sysContact.0 s 'a\\b'", "snmpset",
         "-On -c private $A 1.3.6.1.2.1.1.4.0 s 'a\\b'"},
        {"get -On $A sysUpTime.1", "snmpget", "-On -c public $A 1.3.6.1.2.1.1.3.1"},
        // With more names each failed one is said and the rest asked again.
        {"get -On $A sysUpTime.1 sysUpTime.0 1.3.6.1.2.1.1.9.0 sysName.0", "snmpget",
         "-On -c public $A 1.3.6.1.2.1.1.3.1 1.3.6.1.2.1.1.3.0 1.3.6.1.2.1.1.9.0 1.3.6.1.2.1.1.5.0"},
        {"next -On $A sysUpTime.0 1.3.6.1.9.9.9", "snmpgetnext", "-On -c public $A 1.3.6.1.2.1.1.3.0 1.3.6.1.9.9.9"},
        // An answer over the engine's 1024 octets: six values of 200.
        {"set -On $A -c private sysContact.0 s " + kLong, "snmpset", "-On -c private $A 1.3.6.1.2.1.1.4.0 s " + kLong},
        {"get -On $A" + repeated(" sysContact.0", 6), "snmpget", "-On -c public $A" + repeated(" 1.3.6.1.2.1.1.4.0", 6)},
    };
    const std::regex moving(R"(( = (Counter32|Timeticks): ).*)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vxctl);
        const Outcome ours = Vxctl(c.vxctl);
        const Outcome theirs = NetSnmp(c.tool, c.tool_args);
        EXPECT_EQ(ours.status == 0, theirs.status == 0) << ours.err << theirs.err;
        const auto a = lines_of(ours.out), b = lines_of(theirs.out);
        ASSERT_EQ(a.size(), b.size()) << ours.out << "\n---\n" << theirs.out;
        EXPECT_GT(a.size() + lines_of(ours.err).size(), 0u);
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(std::regex_replace(a[i], moving, "$1"), std::regex_replace(b[i], moving, "$1"));
        EXPECT_EQ(lines_of(ours.err), lines_of(theirs.err));
    }
}

// The table walk by its name prints the rows snmpwalk prints for its
// identifier, each row named, and every name read back is that row.
TEST_F(VxctlSnmpd, WalkOfATableByItsName) {
    if (!HasNetSnmpTools()) GTEST_SKIP() << "net-snmp's tools are not installed";
    const Outcome named = Vxctl("walk $A ifTable");
    const Outcome theirs = NetSnmp("snmpwalk", "-On -c public $A 1.3.6.1.2.1.2.2");
    ASSERT_EQ(named.status, 0) << named.err;
    const auto a = lines_of(named.out), b = lines_of(theirs.out);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0], "ifIndex.1 = INTEGER: 1");
    for (size_t i = 0; i < a.size(); ++i) {
        Oid oid;
        std::string error;
        ASSERT_TRUE(ParseObjectName(a[i].substr(0, a[i].find(' ')), &oid, &error)) << a[i] << ": " << error;
        char dotted[OID_MAX_TERMS * 6 + 1];
        oid_print_n(&oid, dotted, sizeof dotted);
        EXPECT_EQ("." + std::string(dotted), b[i].substr(0, b[i].find(' '))) << a[i];
    }
}

// Standard groups hold names past the engine's limits: an IPv6 route's
// name has 52 terms, a UDP endpoint's a process id past 65535. The walks
// stopped there with an internal error line (ip after 81 of 452 rows).
// Every row snmpwalk prints up to such a name is printed, that name's row
// too, then one line names it and the limit, status 3; a walk that meets
// none prints what snmpwalk prints.
TEST_F(VxctlSnmpd, WalksOfStandardGroupsGoAsFarAsNamesAllow) {
    if (!HasNetSnmpTools()) GTEST_SKIP() << "net-snmp's tools are not installed";
    const std::regex name_of(R"(^(\S+) = .*)");
    const std::regex stop(R"(vxctl: the walk stops after (\S+), (a name of \d+ terms|the term \d+): vxctl asks )"
                          R"(from names of at most 40 terms, each 0 to 65535\n)");
    for (const char* group : {"ip", "udp", "system", "interfaces"}) {
        SCOPED_TRACE(group);
        Oid oid;
        std::string error;
        ASSERT_TRUE(ParseObjectName(group, &oid, &error));
        char dotted[OID_MAX_TERMS * 6 + 1];
        oid_print_n(&oid, dotted, sizeof dotted);
        const Outcome ours = Vxctl(std::string("walk -On $A ") + group);
        const Outcome theirs = NetSnmp("snmpwalk", std::string("-On -c public $A ") + dotted);
        ASSERT_EQ(theirs.status, 0) << theirs.err;
        const auto a = lines_of(ours.out), b = lines_of(theirs.out);
        ASSERT_LE(a.size(), b.size()) << ours.err;
        // Names only: counters move between the two walks.
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(std::regex_replace(a[i], name_of, "$1"), std::regex_replace(b[i], name_of, "$1"));
        if (ours.status == 0) {
            EXPECT_EQ(a.size(), b.size());
            EXPECT_EQ(ours.err, "");
            continue;
        }
        EXPECT_EQ(ours.status, 3);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(ours.err, m, stop)) << ours.err;
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(m[1].str(), a.back().substr(0, a.back().find(' ')));
    }
}

// ---- against a scripted agent ----

const char* const kUpTime0 = "1.3.6.1.2.1.1.3.0";
const char* const kName0 = "1.3.6.1.2.1.1.5.0";

class VxctlScripted : public ::testing::Test {
protected:
    using Script = std::function<std::vector<Reply>(const Pdu& request, int index)>;

    void Serve(Script script) {
        itsResponder = std::make_unique<Responder>(
            [script](const Bytes& b, int index) { return script(decode(b), index); });
        itsAgent = "127.0.0.1:" + std::to_string(itsResponder->Port());
    }
    Outcome Vxctl(const std::string& args) {
        std::string a = args;
        for (size_t at = a.find("$A"); at != std::string::npos; at = a.find("$A")) a.replace(at, 2, itsAgent);
        return itsDir.Run(vxctl(a));
    }
    std::vector<Pdu> Received() const {
        std::vector<Pdu> out;
        for (const auto& b : itsResponder->Received()) out.push_back(decode(b));
        return out;
    }

    std::unique_ptr<Responder> itsResponder;
    std::string itsAgent;
    CommandDir itsDir;
};

Reply reply(const Pdu& p, int delay_ms = 0) { return Reply{encode(p), delay_ms, false}; }

// Every error status an agent can answer with: snmpget's three lines and
// exit status 3, never a pointer to a log that is not kept. A failed object
// named is left out and the others asked for again, as snmpget does.
TEST_F(VxctlScripted, AgentErrorsNameTheFailedObject) {
    struct Case {
        uint32_t status;
        uint32_t index;
        const char* reason;
        const char* failed;  // "" = no such line
    } cases[] = {
        {1, 0, "(tooBig) Response message would have been too large.", ""},
        {2, 2, "(noSuchName) There is no such variable name in this MIB.", "sysName.0"},
        {3, 1, "(badValue) The value given has the wrong type or length.", "sysUpTime.0"},
        {4, 1, "(readOnly) The two parties used do not have access to use the specified SNMP PDU.", "sysUpTime.0"},
        {5, 2, "(genError) A general failure occured", "sysName.0"},
        {5, 9, "(genError) A general failure occured", ""},  // an index past the bindings
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Serve([c](const Pdu& req, int index) {
            Pdu p = answer(req, {}, index == 0 ? c.status : 0);
            p.error_index = index == 0 ? c.index : 0;
            return std::vector<Reply>{reply(p)};
        });
        const Outcome o = Vxctl("get $A sysUpTime.0 sysName.0 -d");
        EXPECT_EQ(o.status, 3);
        // The other name, asked again, is answered (here with NULL).
        const std::string other = std::string(c.failed) == "sysName.0" ? "sysUpTime.0" : "sysName.0";
        EXPECT_EQ(o.out, *c.failed ? other + " = NULL\n" : "");
        std::string expected = std::string("Error in packet\nReason: ") + c.reason + "\n";
        if (*c.failed) expected += std::string("Failed object: ") + c.failed + "\n\n";
        // After the dump (-d), which ends with the closing summary although
        // the request failed; last, unless the request was asked again.
        const size_t at = o.err.find(expected);
        ASSERT_NE(at, std::string::npos) << o.err;
        EXPECT_EQ(at + expected.size() == o.err.size(), !*c.failed) << o.err;
        EXPECT_NE(o.err.rfind("SNMP: close.", at), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("refer to log"), std::string::npos);
    }
}

// An answer is what was asked for, or the command fails: a set must come
// back with the values sent.
TEST_F(VxctlScripted, UnconfirmedAnswersAreErrors) {
    struct Case {
        const char* what;
        std::string args;
        Script script;
        int status;
        std::string err;
    } cases[] = {
        {"set echoed with another value", "set $A -c private sysContact.0=s:mine",
         [](const Pdu& req, int) {
             return std::vector<Reply>{reply(answer(req, {vb_str("1.3.6.1.2.1.1.4.0", "other")}))};
         },
         3, "vxctl: the set of sysContact.0 was not confirmed: $A answered STRING: \"other\" for STRING: \"mine\"\n"},
        {"set echoed as another type", "set $A -c private sysContact.0=i:1",
         [](const Pdu& req, int) {
             return std::vector<Reply>{reply(answer(req, {vb_uint("1.3.6.1.2.1.1.4.0", 0x42, 1)}))};
         },
         3, "vxctl: the set of sysContact.0 was not confirmed: $A answered Gauge32: 1 for INTEGER: 1\n"},
        {"get answered with no bindings", "get $A sysUpTime.0",
         [](const Pdu& req, int) {
             Pdu p = answer(req);
             p.bindings.clear();
             return std::vector<Reply>{reply(p)};
         },
         3, "vxctl: $A answered 0 bindings for 1 asked\n"},
        {"get answered for another object", "get $A sysUpTime.0",
         [](const Pdu& req, int) { return std::vector<Reply>{reply(answer(req, {vb_str(kName0, "x")}))}; }, 3,
         "vxctl: $A answered sysName.0 for sysUpTime.0\n"},
        {"get answered with more", "get $A sysUpTime.0",
         [](const Pdu& req, int) {
             return std::vector<Reply>{reply(answer(req, {vb_of(kUpTime0, 0x43, {1}), vb_str(kName0, "x")}))};
         },
         3, "vxctl: $A answered 2 bindings for 1 asked\n"},
        {"get-next answered with an earlier name", "next $A sysName.0",
         [](const Pdu& req, int) { return std::vector<Reply>{reply(answer(req, {vb_of(kUpTime0, 0x43, {1})}))}; },
         3, "vxctl: $A answered sysUpTime.0 for sysName.0\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(c.script);
        const Outcome o = Vxctl(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, "");
        std::string expected = c.err;
        for (size_t at = expected.find("$A"); at != std::string::npos; at = expected.find("$A"))
            expected.replace(at, 2, itsAgent);
        EXPECT_EQ(o.err, expected);
    }
}

// What the engine's reader refuses but an agent may send: a name of more
// than 40 terms or with a term past 65535, an Opaque value and an answer
// over the engine's 1024 octets (vxctl asks again on its own socket and
// takes only the agent's answer to that request). get and next print them
// as snmpget does; a walk prints the row and, when it cannot ask from its
// name, stops with one line that names it and the limit.
TEST_F(VxctlScripted, AnswersPastTheEngineLimitsArePrinted) {
    const std::string wide = "1.3.6.1.2.1.4.24.7.1.7.2.16" + [] {
        std::string t;
        for (int i = 0; i < 39; ++i) t += ".9";
        return t;
    }();
    const std::string big = "1.3.6.1.2.1.7.7.1.8.1.4.0.0.0.0.68.1.4.0.0.0.0.0.126382";
    const Bytes opaque{0x04, 0x02, 0x41, 0x42};
    // Answers over 1024 octets: three values of 480 octets in one answer of
    // 1500, and one of 1100.
    const std::string n1100(1100, 'n');
    const std::vector<Binding> long_rows{vb_str("1.3.6.1.2.1.1.4.0", std::string(480, 'c')),
                                         vb_str(kName0, std::string(480, 'n')),
                                         vb_str("1.3.6.1.2.1.1.6.0", std::string(480, 'l'))};
    const std::string long_lines = ".1.3.6.1.2.1.1.4.0 = STRING: \"" + std::string(480, 'c') +
                                   "\"\n.1.3.6.1.2.1.1.5.0 = STRING: \"" + std::string(480, 'n') +
                                   "\"\n.1.3.6.1.2.1.1.6.0 = STRING: \"" + std::string(480, 'l') + "\"\n";
    struct Case {
        const char* what;
        std::string args;
        std::vector<Binding> rows;  // what each request is answered with, in turn
        int status;
        std::string out;
        std::string err;
        size_t per_answer = 1;  // rows in each answer
        bool decoys = false;
    } cases[] = {
        {"an Opaque value", "get -On $A sysName.0", {vb_of(kName0, 0x44, opaque)}, 0,
         ".1.3.6.1.2.1.1.5.0 = OPAQUE: 04 02 41 42 \n", ""},
        {"a name of 52 terms", "next -On $A ip", {vb_uint(wide, 0x02, 4)}, 0, "." + wide + " = INTEGER: 4\n", ""},
        {"a walk over an Opaque value", "walk -On $A system",
         {vb_of(kUpTime0, 0x44, opaque), vb_str(kName0, "hub"), vb_uint("1.3.6.1.2.1.2.1.0", 0x02, 1)}, 0,
         ".1.3.6.1.2.1.1.3.0 = OPAQUE: 04 02 41 42 \n.1.3.6.1.2.1.1.5.0 = STRING: \"hub\"\n", ""},
        {"a walk to a name of 52 terms", "walk $A ip",
         {vb_uint("1.3.6.1.2.1.4.1.0", 0x02, 2), vb_uint(wide, 0x02, 4)}, 3,
         "ip.1.0 = INTEGER: 2\nip" + wide.substr(13) + " = INTEGER: 4\n",
         "vxctl: the walk stops after ." + wide + ", a name of 52 terms: vxctl asks from names of at most 40 terms, "
         "each 0 to 65535\n"},
        {"a walk to a term past 65535", "walk -On $A udp", {vb_uint(big, 0x42, 7)}, 3, "." + big + " = Gauge32: 7\n",
         "vxctl: the walk stops after ." + big + ", the term 126382: vxctl asks from names of at most 40 terms, "
         "each 0 to 65535\n"},
        // The engine's receive failed the whole request (status 3, "does
        // not fit in 1024 octets: ask for less").
        {"a get answered in 1500 octets", "get -On $A sysContact.0 sysName.0 sysLocation.0", long_rows, 0,
         long_lines, "", 3},
        {"a get over 1024 octets, with decoys", "get -On $A sysContact.0 sysName.0 sysLocation.0", long_rows, 0,
         long_lines, "", 3, true},
        {"a next answered in 1150 octets", "next -On $A sysUpTime.0", {vb_str(kName0, n1100)}, 0,
         ".1.3.6.1.2.1.1.5.0 = STRING: \"" + n1100 + "\"\n", ""},
        {"a walk over a row of 1150 octets", "walk -On $A system",
         {vb_of(kUpTime0, 0x43, {7}), vb_str(kName0, n1100), vb_uint("1.3.6.1.2.1.2.1.0", 0x02, 1)}, 0,
         ".1.3.6.1.2.1.1.3.0 = Timeticks: (7) 0:00:00.07\n.1.3.6.1.2.1.1.5.0 = STRING: \"" + n1100 + "\"\n", ""},
        {"a walk of an object of 1150 octets", "walk -On $A sysName.0",
         {vb_uint("1.3.6.1.2.1.2.1.0", 0x02, 1), vb_str(kName0, n1100)}, 0,
         ".1.3.6.1.2.1.1.5.0 = STRING: \"" + n1100 + "\"\n", ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Binding> rows = c.rows;
        const size_t per = c.per_answer;
        // A request sent again (the same octets) gets the same answer; with
        // decoys, that answer comes after one from 127.0.0.2 and one for
        // another request-id, both as long.
        Serve([rows, per, decoys = c.decoys, last = std::optional<Bytes>{}, at = size_t{0}](
                  const Pdu& req, int) mutable {
            if (last && *last != encode(req)) at += per;
            last = encode(req);
            if (at >= rows.size()) return std::vector<Reply>{reply(answer(req, {}, 2))};  // noSuchName: the end
            const std::vector<Binding> these(rows.begin() + static_cast<std::ptrdiff_t>(at),
                                             rows.begin() + static_cast<std::ptrdiff_t>(std::min(at + per, rows.size())));
            std::vector<Reply> out;
            if (decoys) {
                std::vector<Binding> wrong = these;
                for (Binding& b : wrong) b.value.assign(b.value.size(), 'x');
                out.push_back(Reply{encode(answer(req, wrong)), 0, true});
                Pdu other = answer(req, wrong);
                other.request_id += 1;
                out.push_back(reply(other));
            }
            out.push_back(reply(answer(req, these)));
            return out;
        });
        const Outcome o = Vxctl(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, c.out);
        std::string expected = c.err;
        EXPECT_EQ(o.err, expected);
        if (c.args.rfind("get", 0) == 0 && ::access("/usr/bin/snmpget", X_OK) == 0) {
            const std::vector<Binding> first(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(per));
            std::string names;
            for (const Binding& b : first) {
                names += " ";
                for (size_t i = 0; i < b.oid.size(); ++i) names += (i ? "." : "") + std::to_string(b.oid[i]);
            }
            Serve([first](const Pdu& req, int) { return std::vector<Reply>{reply(answer(req, first))}; });
            EXPECT_EQ(itsDir.Run("MIBS= /usr/bin/snmpget -v1 -On -c public " + itsAgent + names).out, c.out);
        }
    }
}

// -1 goes out as 02 01 FF, as net-snmp sends it (it went out as
// 02 05 00 FF FF FF FF, 4294967295); INTEGERs come back signed, binary
// strings in hex, the same lines snmpget prints for the same answer.
TEST_F(VxctlScripted, NegativeIntegersAndBinaryStrings) {
    Serve([](const Pdu& req, int) {
        if (req.type == 0xA3) return std::vector<Reply>{reply(answer(req))};
        return std::vector<Reply>{reply(answer(req, {vb_of("1.3.6.1.2.1.2.2.1.7.1", 0x02, {0xFF}),
                                                     vb_of("1.3.6.1.2.1.2.2.1.7.2", 0x02, {0x00, 0xFF}),
                                                     vb_of("1.3.6.1.2.1.2.2.1.7.3", 0x02, {0xFF, 0x7F}),
                                                     vb_of("1.3.6.1.2.1.2.2.1.6.1", 0x04, Bytes(17, 0xCE)),
                                                     vb_of("1.3.6.1.2.1.2.2.1.2.1", 0x04, {'a', 0x1B, 'b'})}))};
    });
    Outcome o = Vxctl("set $A -c private ifAdminStatus.1=i:-1 ifAdminStatus.2 i -129");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "ifAdminStatus.1 = INTEGER: -1\nifAdminStatus.2 = INTEGER: -129\n");
    const auto sent = Received();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].bindings.size(), 2u);
    EXPECT_EQ(sent[0].bindings[0].tag, 0x02);
    EXPECT_EQ(sent[0].bindings[0].value, Bytes{0xFF});
    EXPECT_EQ(sent[0].bindings[1].value, (Bytes{0xFF, 0x7F}));

    const std::string names = "ifAdminStatus.1 ifAdminStatus.2 ifAdminStatus.3 ifPhysAddr.1 ifDescr.1";
    o = Vxctl("get -On $A " + names);
    EXPECT_EQ(o.status, 0) << o.err;
    const char* expected =
        ".1.3.6.1.2.1.2.2.1.7.1 = INTEGER: -1\n"
        ".1.3.6.1.2.1.2.2.1.7.2 = INTEGER: 255\n"
        ".1.3.6.1.2.1.2.2.1.7.3 = INTEGER: -129\n"
        ".1.3.6.1.2.1.2.2.1.6.1 = Hex-STRING: CE CE CE CE CE CE CE CE CE CE CE CE CE CE CE CE \nCE \n"
        ".1.3.6.1.2.1.2.2.1.2.1 = Hex-STRING: 61 1B 62 \n";
    EXPECT_EQ(o.out, expected);
    if (::access("/usr/bin/snmpget", X_OK) == 0) {
        const Outcome theirs = itsDir.Run(NetSnmpEnv() + "/usr/bin/snmpget -v1 -On -c public " + itsAgent +
                                          " 1.3.6.1.2.1.2.2.1.7.1 1.3.6.1.2.1.2.2.1.7.2 1.3.6.1.2.1.2.2.1.7.3 "
                                          "1.3.6.1.2.1.2.2.1.6.1 1.3.6.1.2.1.2.2.1.2.1");
        EXPECT_EQ(theirs.out, expected);
    }
}

// The closing summary adds up the time actually spent waiting: a 4 ms
// agent answering 31 requests waited about 0.13 s, and the processing time
// is never negative. Rounding each try had made that wait 0.0.
TEST_F(VxctlScripted, SummaryCountsTheTimeSpent) {
    constexpr int kRows = 30, kDelay = 4;
    Serve([](const Pdu& req, int) {
        std::vector<uint32_t> name = req.bindings[0].oid;
        const uint32_t row = name.size() == 11 ? name.back() + 1 : 1;  // ifDescr.N
        Pdu p = answer(req);
        if (row <= kRows)
            p.bindings[0] = vb_str("1.3.6.1.2.1.2.2.1.2." + std::to_string(row), "if" + std::to_string(row));
        else
            p.bindings[0] = vb_uint("1.3.6.1.2.1.2.2.1.3.1", 0x02, 6);
        return std::vector<Reply>{reply(p, kDelay)};
    });
    const Outcome o = Vxctl("walk $A ifDescr -d");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(lines_of(o.out).size(), size_t{kRows});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(o.err, m, std::regex(R"(total=([\d.]+) sec: wait=([\d.]+) \+ retry=([\d.]+) \+ proc=(-?[\d.]+) )")))
        << o.err;
    const double total = std::stod(m[1]), wait = std::stod(m[2]), retry = std::stod(m[3]), proc = std::stod(m[4]);
    // Each printed with one decimal: within 0.05 s of 31 answers of at least
    // 4 ms, and not above the whole run.
    EXPECT_GE(wait, (kRows + 1) * kDelay / 1000.0 - 0.05);
    EXPECT_LE(wait, total + 0.1);
    EXPECT_EQ(retry, 0.0);
    EXPECT_GE(proc, 0.0);
    ASSERT_TRUE(std::regex_search(o.err, m, std::regex(R"(([\d.]+) Kbits/sec)")));
    // 31 exchanges of well under 200 octets each in at least 0.1 s.
    EXPECT_LT(std::stod(m[1]), 31 * 2 * 200 * 10 / 1024.0 / 0.1);
}

// Ctrl-C ends the request at once, as it ends snmpget: the state is
// closed, the summary printed, status 130, and no log file stays behind.
// With a try of 60 s it waited for the try's time-out, up to a minute.
// --log keeps the run's log where it is asked to be.
TEST_F(VxctlScripted, InterruptClosesAndLeavesNothingBehind) {
    const std::string out = itsDir.Path() + "/int.out", err = itsDir.Path() + "/int.err";
    const std::string tmp = "TMPDIR=" + itsDir.Tmp();
    struct Case {
        const char* timeout;
        const char* retries;
        bool long_first = false;  // the first try answered in 1150 octets, asked again by vxctl
    } cases[] = {{"0.2", "100"}, {"60", "0"}, {"60", "0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.timeout) + (c.long_first ? ", long answer first" : ""));
        const bool long_first = c.long_first;
        Serve([long_first](const Pdu& req, int index) {
            if (long_first && index == 0)
                return std::vector<Reply>{reply(answer(req, {vb_str(kUpTime0, std::string(1100, 'n'))}))};
            return std::vector<Reply>{};
        });
        const int tries_seen = c.long_first ? 2 : 1;
        const std::string agent = itsAgent;
        // Only async-signal-safe calls between fork and exec: the test has threads.
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out_fd, 0);
        ASSERT_GE(err_fd, 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(out_fd, STDOUT_FILENO);
            ::dup2(err_fd, STDERR_FILENO);
            char* argv[] = {const_cast<char*>(VXCTL_PATH), const_cast<char*>("get"), const_cast<char*>(agent.c_str()),
                            const_cast<char*>("sysUpTime.0"), const_cast<char*>("-t"), const_cast<char*>(c.timeout),
                            const_cast<char*>("-r"), const_cast<char*>(c.retries), nullptr};
            char* envp[] = {const_cast<char*>(tmp.c_str()), nullptr};
            ::execve(VXCTL_PATH, argv, envp);
            ::_exit(127);
        }
        // Once the agent has seen the first try, the handler is in place.
        for (int i = 0; i < 1000 && itsResponder->Requests() < tries_seen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(itsResponder->Requests(), tries_seen);
        ::kill(pid, SIGINT);
        // Well within the 60 s try: still running after 20 s is the fault.
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 2000 && ended == 0; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ::close(out_fd);
        ::close(err_fd);
        ASSERT_EQ(ended, pid) << "Ctrl-C waited for the try's time-out";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130);
        const std::string text = ReadFile(err);
        EXPECT_NE(text.find("SNMP: close."), std::string::npos) << text;
        EXPECT_NE(text.find("total="), std::string::npos) << text;
        EXPECT_NE(text.find("vxctl: interrupted"), std::string::npos) << text;
        EXPECT_TRUE(itsDir.TmpIsEmpty());
    }

    Serve([](const Pdu& req, int) { return std::vector<Reply>{reply(answer(req, {vb_of(kUpTime0, 0x43, {7})}))}; });
    const std::string kept = itsDir.Path() + "/run.log";
    const Outcome o = Vxctl("get $A sysUpTime.0 --log " + kept);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "sysUpTime.0 = Timeticks: (7) 0:00:00.07\n");
    EXPECT_NE(ReadFile(kept).find("SNMP: close."), std::string::npos);
    EXPECT_TRUE(itsDir.TmpIsEmpty());
    EXPECT_EQ(Vxctl("get $A sysUpTime.0 --log /nonexistent/dir/run.log").status, 4);
}

// A get writes no file: an unusable TMPDIR once failed every get with
// status 4. A --log file that cannot be written is said once and the run
// ends with status 4 after printing the values; `--log /dev/full` once grew
// by a gigabyte reading the device back and aborted. The device is made
// with mknod in the test's directory.
TEST_F(VxctlScripted, TheRunsLogNeedsNoDirectoryAndFailsOnce) {
    Serve([](const Pdu& req, int) { return std::vector<Reply>{reply(answer(req, {vb_of(kUpTime0, 0x43, {7})}))}; });
    const std::string dir = itsDir.Path();
    std::ofstream(dir + "/plain") << "a file";
    fs::create_directory(dir + "/v");
    fs::create_symlink("../plain", dir + "/v/out.log");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    }
    const std::string value = "sysUpTime.0 = Timeticks: (7) 0:00:00.07\n";
    struct Case {
        const char* what;
        bool rootOnly;
        std::string args;
        int status;
        std::string out;  // stdout begins with it
        std::string err;  // the whole of stderr
    } cases[] = {
        {"TMPDIR missing", false, "env TMPDIR=" + dir + "/missing " VXCTL_PATH " get $A sysUpTime.0", 0, value, ""},
        {"TMPDIR a file", false, "env TMPDIR=" + dir + "/plain " VXCTL_PATH " get $A sysUpTime.0", 0, value, ""},
        {"log on a full device", true, vxctl("get $A sysUpTime.0 --log " + dir + "/full"), 4, value,
         "vxctl: cannot write the log " + dir + "/full: No space left on device; going on without it\n"},
        {"log through a link out", false, vxctl("get $A sysUpTime.0 --log " + dir + "/v/out.log"), 4, "",
         "vxctl: cannot write the log " + dir +
             "/v/out.log: a symbolic link that belongs to another user or leads out of its directory is not "
             "followed\n"},
        {"log on standard output", false, vxctl("get $A sysUpTime.0 --log -"), 0, "0 vxctl get\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && !root) continue;
        std::string a = c.args;
        for (size_t at = a.find("$A"); at != std::string::npos; at = a.find("$A")) a.replace(at, 2, itsAgent);
        // In the test's directory: a "-" taken for a file name would land there.
        const Outcome o = itsDir.Run("cd '" + dir + "' && " + a);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out.rfind(c.out, 0), 0u) << o.out;
        EXPECT_EQ(o.err, c.err);
    }
    EXPECT_EQ(ReadFile(dir + "/plain"), "a file");
    EXPECT_TRUE(itsDir.TmpIsEmpty());
}

}  // namespace
