// Scenario files: the shipped ones load and mean what they promise; a bad
// one is refused with its fault named.

#include "scenario.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace hubsim;

namespace {

// Scenario files live in the directory given by HUBSIM_SCENARIO_DIR at build time, so "full"
// becomes that directory plus "/full.json".
std::string shipped(const std::string& name)
{
    return std::string(HUBSIM_SCENARIO_DIR) + "/" + name + ".json";
}

// Percent load of a 10 Mbit/s segment over one second of the model, as the
// manager computes it from a measuring switch port.
double segment_load(Hub hub, uint32_t seg)
{
    // The hub is taken by value, so starting and advancing it here leaves the caller's hub as
    // loaded, and each call measures from time 0.
    hub_start(hub, 0);
    hub_advance(hub, 100);
    const Counter_Acc& a = hub.segments.at(seg).acc;
    // The per-frame and per-octet counts are the accumulated counters divided by 100, with the
    // division done before the conversion to double.
    double frames = double(a.frames100 / 100), octets = double(a.octets100 / 100);
    // Each frame costs 16 and each octet 0.8 before the division by 10000, so a frame weighs as
    // 160 bit times and an octet as 8 of a 10 Mbit/s second. For example, 1000 frames and 500000
    // octets give (16000 + 400000) / 10000 = 41.6 percent.
    return (frames * 16.0 + octets * 0.8) / (100.0 * 100.0);
}

TEST(Scenario, shipped_scenarios_load)
{
    // Every shipped scenario must load without throwing, carry its file stem as its name and
    // define segment 1; SCOPED_TRACE tags each failure with its scenario.
    for (const char* name : {"full", "small", "two-thinwire", "unknown-module"}) {
        SCOPED_TRACE(name);
        Hub hub;
        ASSERT_NO_THROW(hub = load_scenario(shipped(name)));
        EXPECT_EQ(hub.name, name);
        EXPECT_TRUE(hub.segments.count(1));
    }
}

TEST(Scenario, full_chassis_is_skewed_and_measured_everywhere)
{
    Hub hub = load_scenario(shipped("full"));
    // Segment 2 carries most of the traffic while 4 and 5 stay light.
    EXPECT_GT(segment_load(hub, 2), 45.0);
    EXPECT_LT(segment_load(hub, 4), 20.0);
    EXPECT_LT(segment_load(hub, 5), 20.0);
    // Every Ethernet segment has a LAN switch interface on it.
    for (uint32_t seg = 2; seg <= 5; ++seg) {
        SCOPED_TRACE(seg);
        bool measured = false;
        for (const auto& [ix, cp] : hub.chas_ports)
            measured = measured || (cp.slot == 7 && cp.attach == Attach::interface && chas_port_segment(hub, ix) == seg);
        EXPECT_TRUE(measured);
    }
    EXPECT_EQ(hub.slots.at(1).ports.size(), 32u);
    EXPECT_EQ(hub.slots.at(6).kind, Module_Kind::qxswitch);
}

TEST(Scenario, two_thinwire_connects_both_thinwire_ports)
{
    Hub hub = load_scenario(shipped("two-thinwire"));
    // Only thinwire attachments with operational status 5 that resolve to segment 1 are counted,
    // and there must be exactly two.
    int connected = 0;
    for (const auto& [ix, cp] : hub.chas_ports)
        if (cp.attach == Attach::thinwire && cp.oper == 5 && chas_port_segment(hub, ix) == 1)
            ++connected;
    EXPECT_EQ(connected, 2);
}

TEST(Scenario, bad_scenarios_name_their_fault)
{
    // A minimal slot list and, below it, segments 1 and 2; most cases start from one or both and
    // break a single field, so the error raised must be the one named.
    const std::string base_slots =
        R"("slots": [{"slot": 1, "kind": "repeater", "module_type": "1.3.6.1.4.1.36.2.15.9.7.1",
                      "ports": [{"name": "a", "fps": 10}]}])";
    const std::string segs = R"("segments": [{"index": 1, "name": "ThinWire"}, {"index": 2, "name": "A"}])";
    // Each case pairs scenario text with a fragment that must appear in the error; fragments such
    // as segments[1] or slots[0].ports[0] also check that the fault is located.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "not valid JSON"},
        {"[1, 2]", "the top level must be an object"},
        {"{" + base_slots + "}", "missing \"segments\""},
        {"{" + segs + "}", "missing \"slots\""},
        {R"({"segments": [{"index": 0, "name": "x"}], "slots": []})", "segments[0]: \"index\" is 0, must be 1 to 32"},
        {R"({"segments": [{"index": 2, "name": "x"}, {"index": 2, "name": "y"}], "slots": []})",
         "segments[1]: segment 2 is listed twice"},
        {R"({"segments": [{"index": 2, "name": "x", "subtype": 9}], "slots": []})", "names subtype 9"},
        {R"({"segments": [{"index": 2, "name": 5}], "slots": []})", "\"name\" must be a string"},
        {"{" + segs + R"(, "slots": [{"slot": 9, "kind": "repeater", "module_type": "1.3"}]})",
         "slots[0]: \"slot\" is 9, must be 1 to 8"},
        {"{" + segs + R"(, "slots": [{"slot": 1, "kind": "router", "module_type": "1.3"}]})", "\"kind\" is \"router\""},
        {"{" + segs + R"(, "slots": [{"slot": 1, "kind": "other", "module_type": "1.3.x"}]})",
         "\"module_type\" is not a dotted object identifier"},
        {"{" + segs + R"(, "slots": [{"slot": 1, "kind": "repeater", "module_type": "1.3"}]})", "missing \"ports\""},
        {"{" + segs + R"(, "slots": [{"slot": 1, "kind": "repeater", "module_type": "1.3",
             "ports": [{"name": "a", "fps": -3}]}]})",
         "slots[0].ports[0]: \"fps\" must be a whole number"},
        {"{" + segs + R"(, "slots": [{"slot": 1, "kind": "muxswitch", "module_type": "1.3", "int_lans": 2,
             "ports": [{"name": "a"}], "assignments": [{"index": 1, "port": 1, "int_lan": 3}]}]})",
         "assignments[0]: \"int_lan\" is 3, must be 1 to 2"},
        {"{" + segs + "," + base_slots + R"(, "chassis_ports": [{"index": 1, "slot": 2, "attach": "backplane"}]})",
         "chassis_ports[0]: slot 2 holds no module"},
        {"{" + segs + "," + base_slots + R"(, "chassis_ports": [{"index": 1, "slot": 1, "attach": "intlan 1"}]})",
         "slot 1 has no internal LAN 1"},
        {"{" + segs + "," + base_slots + R"(, "chassis_ports": [{"index": 1, "slot": 1, "attach": "sideways"}]})",
         "\"attach\" is \"sideways\""},
        {"{" + segs + "," + base_slots + R"(, "chassis_ports": [{"index": 1, "slot": 1, "attach": "backplane"}],
             "connections": [{"index": 1, "segment": 3, "port": 1}]})",
         "connections[0]: segment 3 is not in \"segments\""},
        {"{" + segs + "," + base_slots + R"(, "chassis_ports": [{"index": 1, "slot": 1, "attach": "backplane"}],
             "connections": [{"index": 1, "segment": 2, "port": 1}, {"index": 2, "segment": 1, "port": 1}]})",
         "connections[1]: chassis port 1 is connected twice"},
        {"{" + segs + "," + base_slots + R"(, "chassis_ports": [{"index": 1, "slot": 1, "oper": "melted"}]})",
         "\"oper\" is \"melted\", must be one of broken"},
        {"{" + segs + "," + base_slots + R"(, "entities": [{"slot": 1, "index": 1, "ip": "300.1.1.1", "community": "c"}]})",
         "entities[0]: \"ip\" is \"300.1.1.1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_scenario(c.text, "bad.json");
            // Reaching this line means the bad text was accepted; only Scenario_Error is caught,
            // so any other exception escapes and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const Scenario_Error& e) {
            std::string msg = e.what();
            // rfind with a start of 0 only matches at position 0, so this checks that the message
            // begins with the file name and a colon.
            EXPECT_EQ(msg.rfind("bad.json: ", 0), 0u) << msg;
            EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        }
    }
}

} // namespace
