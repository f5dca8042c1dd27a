// What vxctl accepts from an operator before the engine sees it: names,
// agents, set bindings and the size of the request. Each refused input
// below once reached one of the engine's fatal ends (process status 1,
// nothing on stderr) or was silently changed.
#include "cli/snmp_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mgmt/snmp/dg.h"
#include "mgmt/snmp/snmp.h"
#include "worker/arena.h"
#include "worker/thread_alloc.h"

namespace {

std::string dotted(const Oid& oid) {
    // Each term prints in at most five digits (65535) plus a dot, hence six characters per term
    // and one more for the terminator.
    char text[OID_MAX_TERMS * 6 + 1];
    oid_print_n(&oid, text, sizeof text);
    return text;
}

// A leading dot and the iso prefix are accepted as net-snmp writes them, a trailing dot is
// dropped, and a MIB name may be followed by index terms.
TEST(CliNames, NamesAreCheckedBeforeTheyAreSent) {
    struct Case {
        const char* text;
        const char* oid;    // expected, or null when refused
        const char* error;  // the refusal's text, in part
    } cases[] = {
        {"sysUpTime.0", "1.3.6.1.2.1.1.3.0", ""},
        {"ifInOctets.3", "1.3.6.1.2.1.2.2.1.10.3", ""},
        {"ifTable", "1.3.6.1.2.1.2.2", ""},
        {"system", "1.3.6.1.2.1.1", ""},
        {"ifEntry.1.5", "1.3.6.1.2.1.2.2.1.1.5", ""},
        {"chasSegTable", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.1", ""},
        {"zel.hub.chas.seg.9.2", "1.3.6.1.4.1.36.2.18.11.1.1.1.4.1.1.9.2", ""},
        {".1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.5.0", ""},  // as net-snmp prints it
        {"iso.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.5.0", ""},
        {"1.3.6.1.", "1.3.6.1", ""},
        {"icomBpIfIndex.1", "0.0.1.10.3.1.1.1", ""},  // the table's own rows under 0.0
        // Each of these ended the process through a fatal path.
        {"1", nullptr, "at least two terms"},
        {"0", nullptr, "at least two terms"},
        {"1.", nullptr, "at least two terms"},
        {"iso", nullptr, "at least two terms"},
        {"1.4.2", nullptr, "begins 1.3"},
        {"2.3.1", nullptr, "begins 1.3"},
        {"1.3.65536", nullptr, "above 65535"},
        {"1.3.6..1", nullptr, "dotted numbers"},
        {"1.3.-6", nullptr, "dotted numbers"},
        {"sysFoo.0", nullptr, "not a MIB name"},
        {"sysUpTime.x", nullptr, "not a MIB name"},
        {"", nullptr, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Oid oid;
        std::string error;
        const bool ok = ParseObjectName(c.text, &oid, &error);
        // On failure the error is printed for diagnosis, and only part of it is matched against
        // the case.
        ASSERT_EQ(ok, c.oid != nullptr) << error;
        if (ok) EXPECT_EQ(dotted(oid), c.oid);
        else EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // 40 terms fit an Oid, 41 do not.
    std::string forty = "1.3";
    for (int i = 3; i <= 40; ++i) forty += ".1";
    Oid oid;
    std::string error;
    EXPECT_TRUE(ParseObjectName(forty, &oid, &error)) << error;
    EXPECT_FALSE(ParseObjectName(forty + ".1", &oid, &error));
    EXPECT_NE(error.find("more than 40 terms"), std::string::npos) << error;
    // sysUpTime stands for eight terms, so with forty more terms after it the name reaches 48 and
    // must be refused.
    EXPECT_FALSE(ParseObjectName("sysUpTime" + forty.substr(3) + ".1.1", &oid, &error));
}

// A port of 0 stands for none given. The "udp:" prefix is optional, other transports and IPv6 are
// refused, and host names are not resolved when the fourth argument is false.
TEST(CliAgents, AgentFormsAndRefusals) {
    struct Case {
        const char* text;
        const char* ip;  // null when refused
        uint16_t port;
        const char* error;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", 0, ""},
        {"127.0.0.1:16100", "127.0.0.1", 16100, ""},
        {"udp:127.0.0.1:16100", "127.0.0.1", 16100, ""},
        {"udp:10.1.2.3", "10.1.2.3", 0, ""},
        // Cut to 15 characters this was 127.0.0.0: another address.
        {"127.000.000.0001", nullptr, 0, "not an IPv4 address"},
        {"10.1.2.300", nullptr, 0, "not an IPv4 address"},
        {"1.2.3", nullptr, 0, "not an IPv4 address"},
        {"255.255.255.255", nullptr, 0, "broadcast"},
        {"127.0.0.1:0", nullptr, 0, "port"},
        {"127.0.0.1:65536", nullptr, 0, "port"},
        {"127.0.0.1:x", nullptr, 0, "port"},
        {"tcp:127.0.0.1:161", nullptr, 0, "only udp"},
        {"udp6:[::1]:161", nullptr, 0, "only udp"},
        {"[::1]", nullptr, 0, "IPv6"},
        {"", nullptr, 0, "no address"},
        {"agent.example:161", nullptr, 0, "not looked up"},  // resolution is off here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Agent_Address a;
        std::string error;
        const bool ok = ParseAgent(c.text, &a, &error, false);
        ASSERT_EQ(ok, c.ip != nullptr) << error;
        if (ok) {
            EXPECT_EQ(a.ip, c.ip);
            EXPECT_EQ(a.port, c.port);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // With resolution left at its default, localhost must come back as a 127 address.
    Agent_Address a;
    std::string error;
    ASSERT_TRUE(ParseAgent("localhost", &a, &error)) << error;
    EXPECT_EQ(a.ip.rfind("127.", 0), 0u) << a.ip;
}

TEST(CliSet, ValuesAreRangeCheckedForTheirType) {
    struct Case {
        std::vector<std::string> args;
        Value_Type type;  // NULL_TYPE: refused
        uint32_t number;
        std::string octets;
        const char* error;
    } cases[] = {
        {{"sysContact.0=i:-1"}, INTEGER, 0xFFFFFFFF, "", ""},
        {{"sysContact.0=i:-2147483648"}, INTEGER, 0x80000000, "", ""},
        {{"sysContact.0=i:2147483647"}, INTEGER, 0x7FFFFFFF, "", ""},
        {{"sysContact.0", "i", "5"}, INTEGER, 5, "", ""},
        {{"sysContact.0=N:7"}, INTEGER, 7, "", ""},
        {{"sysContact.0=u:4294967295"}, GUAGE, 0xFFFFFFFF, "", ""},
        {{"sysContact.0=t:100"}, TIME_TIX, 100, "", ""},
        {{"sysContact.0=a:10.1.2.3"}, IP_ADDRESS, 0x0A010203, "", ""},
        {{"sysContact.0=s:a=b:c"}, OCTET_STRING, 0, "a=b:c", ""},
        {{"sysContact.0=D:"}, OCTET_STRING, 0, "", ""},
        {{"sysContact.0=x:0A 1b:FF"}, OCTET_STRING, 0, "\x0A\x1B\xFF", ""},
        {{"sysContact.0=d:10.27.255"}, OCTET_STRING, 0, "\x0A\x1B\xFF", ""},
        {{"sysContact.0=i:2147483648"}, NULL_TYPE, 0, "", "-2147483648 to 2147483647"},
        {{"sysContact.0=i:4294967295"}, NULL_TYPE, 0, "", "-2147483648 to 2147483647"},
        {{"sysContact.0=i:1x"}, NULL_TYPE, 0, "", "-2147483648 to 2147483647"},
        {{"sysContact.0=u:-1"}, NULL_TYPE, 0, "", "0 to 4294967295"},
        {{"sysContact.0=t:4294967296"}, NULL_TYPE, 0, "", "0 to 4294967295"},
        {{"sysContact.0=a:10.1.2"}, NULL_TYPE, 0, "", "not an IPv4 address"},
        {{"sysContact.0=x:ABC"}, NULL_TYPE, 0, "", "not hex octets"},
        {{"sysContact.0=d:256"}, NULL_TYPE, 0, "", "not decimal octets"},
        {{"sysContact.0=q:1"}, NULL_TYPE, 0, "", "unknown type q"},
        {{"sysContact.0=s"}, NULL_TYPE, 0, "", "NAME=TYPE:VALUE"},
        {{"sysContact.0", "s"}, NULL_TYPE, 0, "", "NAME TYPE VALUE"},
        {{"1=s:x"}, NULL_TYPE, 0, "", "at least two terms"},
        {{"sysContact.0=o:1"}, NULL_TYPE, 0, "", "at least two terms"},
        {{"sysContact.0=s:" + std::string(1025, 'a')}, NULL_TYPE, 0, "", "1024 at most"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0].substr(0, 40));
        std::vector<Set_Item> items;
        std::string error;
        const bool ok = ParseSetItems(c.args, &items, &error);
        // On refusal the error must name the expected range or form.
        ASSERT_EQ(ok, c.type != NULL_TYPE) << error;
        if (!ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].type, c.type);
        if (c.type == OCTET_STRING) EXPECT_EQ(items[0].octets, c.octets);
        else EXPECT_EQ(items[0].number, c.number);
    }
}

// The size vxctl computes is the size the writer makes: the request is
// refused exactly when it would not fit the 1024-octet datagram, where the
// writer ends the process.
TEST(CliSize, RequestOctetsAreTheWritersOctets) {
    // A 4096-byte arena is installed on this thread for the message and datagram calls below and
    // removed at the end, so later tests run without it.
    CArena arena(4096, 0);
    set_thread_arena(&arena);
    // Three 255-octet values fit in one request; four do not.
    const std::string s255 = "sysContact.0=s:" + std::string(255, 'x');
    struct Case {
        std::string community;
        std::vector<std::string> args;  // set bindings, or names for a get
        bool set;
        bool fits;
    } cases[] = {
        {"public", {"sysUpTime.0"}, false, true},
        {"", {"1.3.65535.16384.16383.128.127.0"}, false, true},
        {"0123456789012345678901234567890", {"ifDescr.1", "ifDescr.2", "zel.hub.chas.seg.1"}, false, true},
        {"private", {"sysContact.0=i:-1", "sysContact.0=i:-129", "sysContact.0=i:200", "sysContact.0=i:0"}, true, true},
        {"private", {"sysContact.0=u:4294967295", "sysContact.0=t:128", "sysContact.0=a:1.2.3.4"}, true, true},
        {"private", {"sysContact.0=o:ifTable.1.65535", "sysContact.0=s:", "sysContact.0=s:" + std::string(127, 'x')},
         true, true},
        {"private", {"sysContact.0=s:" + std::string(128, 'x'), "sysContact.0=s:" + std::string(256, 'y')}, true, true},
        {"private", {s255, s255, s255}, true, true},
        {"private", {"sysContact.0=s:" + std::string(969, 'x')}, true, true},  // 1024 octets exactly
        {"private", {"sysContact.0=s:" + std::string(970, 'x')}, true, false},
        // Four 255-octet values ended the process in the writer.
        {"private", {s255, s255, s255, s255}, true, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.args[0].substr(0, 40) + " (" + std::to_string(c.args.size()) + ")");
        std::vector<Oid> names;
        std::vector<Value_Struct> values;
        std::vector<Set_Item> items;
        std::string error;
        if (c.set) {
            ASSERT_TRUE(ParseSetItems(c.args, &items, &error)) << error;
            for (Set_Item& item : items) {
                names.push_back(item.name);
                values.push_back(SetItemValue(item));
            }
        } else {
            for (const auto& a : c.args) {
                Oid oid;
                ASSERT_TRUE(ParseObjectName(a, &oid, &error)) << error;
                names.push_back(oid);
            }
        }
        // For a set the values are passed so that their encoded sizes count; for a get the pointer
        // is null.
        const size_t computed = RequestOctets(c.community, names, c.set ? &values : nullptr);
        EXPECT_EQ(computed <= DG_MAX_OCTETS, c.fits) << computed;
        // Nothing too large reaches the writer, because there it would end the test process.
        if (computed > DG_MAX_OCTETS) continue;  // refused before the writer
        // The writer's octets, with a request-id at its widest.
        Snmp_Msg_Struct* msg = new_snmp_msg(c.community.c_str(), c.set ? SET : GET);
        // 0xFFFFFFFF takes the most octets a 32-bit request id can take, so equality below means
        // the computed size allows for the widest id.
        msg->pdu.request_id = 0xFFFFFFFF;
        for (size_t i = 0; i < names.size(); ++i) {
            add_oid_to_snmp_msg(msg, &names[i]);
            if (c.set) msg->pdu.p_nv_pair->value = values[i];
        }
        Datagram* dg = dg_new();
        // Exact equality: the computed size must match the octets written, not merely bound them.
        EXPECT_EQ(wr_datagram(dg, msg), computed);
        dg_destroy(dg);
        // The values point into the items: not the message's to free.
        for (NV_Pair_Struct* p = msg->pdu.p_nv_pair; p; p = p->p_next_nv_pair) p->value.type = NULL_TYPE;
        free_snmp_msg(msg);
    }
    set_thread_arena(nullptr);
}

}  // namespace
