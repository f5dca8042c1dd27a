// The pages of the agent property sheet on a record copy: what each shows,
// what it refuses and what it stores; and the name check's file-name rules.
#include "session/AgentSheetPages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/RecordingMessageBoxes.h"
#include "session/AgentChecks.h"
#include "session/AgentListDoc.h"
#include "session/NaturalOrder.h"
#include "session/SegmentOffer.h"

namespace {

using Strings = std::vector<std::string>;

// Each call gives a fresh record from a throwaway document, so cases never share state; the name
// core and the address are what the agent page cases read back.
std::unique_ptr<Agent_Config> Record() {
    CAgentListDoc doc;
    return doc.NewConfig("core", "10.1.2.3", "vemtak", 5000, 3);
}

// snprintf cuts the name to the field's size and always terminates it.
void NameSegment(Agent_Config& a, int seg, const char* name, State state) {
    std::snprintf(a.config.seg[seg].name, sizeof a.config.seg[seg].name, "%s", name);
    a.config.seg[seg].state = state;
}

// Ports are numbered from 1. Only the first min(ports, MAX_PORTS) get a name and LB_OK, while
// num_ports keeps the count given, cast to 8 bits.
void PutModule(Agent_Config& a, int slot, uint8_t type, State state, int ports) {
    Hub_Module& m = a.config.module[slot];
    m.mod_type = type;
    m.state = state;
    m.num_ports = static_cast<uint8_t>(ports);
    for (int p = 1; p <= std::min(ports, MAX_PORTS); ++p) {
        // Port p is named by a letter: port 1 is "port a" and port 10 is "port j".
        std::snprintf(m.port[p].name, sizeof m.port[p].name, "port %c", 'a' + p - 1);
        m.port[p].state = LB_OK;
    }
}

// The timeout is stored in milliseconds and shown in whole seconds limited to 1 to 20; storing
// multiplies the shown value back by 1000. So 2500 shows 2 and stores 2000, 0 is raised to 1 and
// stores 1000, and 65535 is cut to 20. Retries are shown as at most 5, and text fields are cut to
// their byte sizes on store.
TEST(AgentSheetAgentPage, TimeoutInWholeSecondsAndTextsCutToTheirFields) {
    struct Case {
        uint16_t stored;
        int shown;
        uint16_t storedBack;
    } cases[] = {
        {2500, 2, 2000},    // integer division, then whole seconds again
        {15000, 15, 15000}, // "Add Agent" allows 20 s: kept, not cut to 10
        {20000, 20, 20000}, {0, 1, 1000}, {65535, 20, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A fresh record on each pass, so only the timeout differs between cases.
        auto a = Record();
        a->config.agent.timeout = c.stored;
        const AgentPageValues v = LoadAgentPage(*a);
        EXPECT_EQ(v.timeout, c.shown);
        StoreAgentPage(v, *a);
        EXPECT_EQ(a->config.agent.timeout, c.storedBack);
    }

    auto a = Record();
    a->config.agent.retries = 9;
    AgentPageValues v = LoadAgentPage(*a);
    // A stored 9 retries is shown as 5, the page's top value.
    EXPECT_EQ(v.retries, 5);
    EXPECT_EQ(v.name, "core");
    EXPECT_EQ(v.ip_addr, "10.1.2.3");
    // 40 characters are cut to the 32 the name field keeps.
    v.name = std::string(40, 'n');
    // The address keeps its first 15 characters, the length of the longest dotted address.
    v.ip_addr = "123.123.123.123.9";
    v.comm_str = std::string(31, 'c') + "\xc3\xa9";  // the 2-byte character would end at byte 33
    // Storing cuts the community string at 31 bytes, before the 2-byte character, rather than
    // keeping half of that character.
    StoreAgentPage(v, *a);
    EXPECT_EQ(std::string(a->name), std::string(32, 'n'));
    EXPECT_EQ(std::string(a->config.agent.ip_addr), "123.123.123.123");
    EXPECT_EQ(std::string(a->config.agent.comm_str), std::string(31, 'c'));
}

// The name array is filled with no terminator. The expected 33 characters are the whole array, so
// the load stops at the array's end.
TEST(AgentSheetAgentPage, UnterminatedStoredNameIsReadBounded) {
    auto a = Record();
    std::memset(a->name, 'x', sizeof a->name);
    EXPECT_EQ(LoadAgentPage(*a).name, std::string(33, 'x'));
}

// texts holds a valid value for every field; each case changes only the fields it tests.
class SettingsTexts : public ::testing::Test {
protected:
    // poll, moves, port high, port low, segment high, segment low, purge
    std::string texts[SETTINGS_FIELD_COUNT] = {"60", "1", "45", "25", "45", "25", "7"};
    // CheckSettingsPage fills values with the parsed numbers, and StoreSettingsPage writes them
    // into a record.
    SettingsPageValues values;
};

// The ranges are: poll 1 to 255, moves 1 to 10, each of the four loads 1 to 100, and purge 0 to
// 255. Empty text, letters and a number too long for any integer all fail with the field's range
// message. Spaces around a number are accepted.
TEST_F(SettingsTexts, RangesAreCheckedInFieldOrder) {
    struct Case {
        int field;
        const char* text;
        bool ok;
        const char* message;
    } cases[] = {
        {0, "255", true, ""},
        {0, "256", false, "Please enter an integer between 1 and 255."},
        {0, "0", false, "Please enter an integer between 1 and 255."},
        {0, "3600", false, "Please enter an integer between 1 and 255."},
        {0, "", false, "Please enter an integer between 1 and 255."},
        {0, "6O", false, "Please enter an integer between 1 and 255."},
        {0, "99999999999999999999", false, "Please enter an integer between 1 and 255."},
        {0, " 90 ", true, ""},
        {1, "11", false, "Please enter an integer between 1 and 10."},
        {1, "10", true, ""},
        {2, "101", false, "Please enter an integer between 1 and 100."},
        {3, "0", false, "Please enter an integer between 1 and 100."},
        {4, "-5", false, "Please enter an integer between 1 and 100."},
        {5, "abc", false, "Please enter an integer between 1 and 100."},
        {6, "0", true, ""},
        {6, "255", true, ""},
        {6, "256", false, "Please enter an integer between 0 and 255."},
        {6, "365", false, "Please enter an integer between 0 and 255."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " '" + c.text + "'");
        std::string t[SETTINGS_FIELD_COUNT];
        // Starting from the valid defaults makes the changed field the only bad one, so it must be
        // the one reported.
        std::copy(std::begin(texts), std::end(texts), t);
        t[c.field] = c.text;
        const SettingsCheck check = CheckSettingsPage(t, values);
        EXPECT_EQ(check.ok, c.ok);
        if (!c.ok) {
            // The integer value of check.field is that field's index in the texts array.
            EXPECT_EQ(static_cast<int>(check.field), c.field);
            EXPECT_EQ(check.message, c.message);
        }
    }
    // Two bad fields: the poll interval is reported before the purge interval,
    // a bad low port load before the loads are compared.
    texts[0] = "0";
    // Poll 0 and purge 999 are both out of range; the poll field comes earlier in order and is the
    // one reported.
    texts[6] = "999";
    EXPECT_EQ(CheckSettingsPage(texts, values).field, SettingsField::PollFreq);
    texts[0] = "60";
    texts[6] = "7";
    // With port high 20 and port low 0, the low field's range message is reported rather than the
    // low-below-high rule, because ranges are checked first.
    texts[2] = "20";
    texts[3] = "0";
    EXPECT_EQ(CheckSettingsPage(texts, values).message, "Please enter an integer between 1 and 100.");
}

// A low mark not below its high mark makes the algorithm recommend moves
// that worsen the balance: refused for the ports and for the segments.
TEST_F(SettingsTexts, LowLoadsMustBeBelowHighLoads) {
    // A low load must be strictly below its high load, so equal values are refused too. When both
    // pairs are wrong, as in the fifth case, the port pair is reported.
    struct Case {
        const char* portHigh;
        const char* portLow;
        const char* segHigh;  // "Any segment ABOVE"
        const char* segLow;   // "Any segment BELOW"
        const char* message;  // "" = accepted
        SettingsField field;
    } cases[] = {
        {"50", "50", "45", "25", "Port low load must be less than port high load", SettingsField::PortLoLoad},
        {"40", "50", "45", "25", "Port low load must be less than port high load", SettingsField::PortLoLoad},
        {"51", "50", "40", "60", "Segment low load must be less than segment high load", SettingsField::SegLoLoad},
        {"51", "50", "40", "40", "Segment low load must be less than segment high load", SettingsField::SegLoLoad},
        {"40", "50", "40", "60", "Port low load must be less than port high load", SettingsField::PortLoLoad},
        {"51", "50", "60", "40", "", SettingsField::PollFreq},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.portHigh) + "/" + c.portLow + " " + c.segHigh + "/" + c.segLow);
        texts[2] = c.portHigh;
        texts[3] = c.portLow;
        texts[4] = c.segHigh;
        texts[5] = c.segLow;
        const SettingsCheck check = CheckSettingsPage(texts, values);
        // An empty expected message marks an accepted case, and the field is then not checked.
        EXPECT_EQ(check.ok, *c.message == '\0');
        EXPECT_EQ(check.message, c.message);
        if (!check.ok) {
            EXPECT_EQ(check.field, c.field);
        }
    }
}

// Loading truncates stored floats toward zero and shows a NaN as 0. Storing writes all seven
// fields, the moves value also into maxMoves, and leaves other fields such as syncToDatabase,
// red_threshold and samples_to_keep as they were.
TEST_F(SettingsTexts, StoreWritesEveryFieldAndCarriesTheRest) {
    auto a = Record();
    a->config.metrics.portHighLoad = 45.9f;
    a->config.metrics.lanLowUtil = std::nanf("");
    a->config.metrics.syncToDatabase = 34;
    values = LoadSettingsPage(*a);
    EXPECT_EQ(values[SettingsField::PortHiLoad], 45);  // truncated toward zero
    EXPECT_EQ(values[SettingsField::SegLoLoad], 0);    // not a number in the file
    EXPECT_EQ(values[SettingsField::PollFreq], 60);
    EXPECT_EQ(values[SettingsField::PurgeInterval], 7);

    std::string t[SETTINGS_FIELD_COUNT] = {"200", "4", "80", "30", "70", "20", "255"};
    // The check also parses t into values, and that is what gets stored.
    ASSERT_TRUE(CheckSettingsPage(t, values).ok);
    // A copy taken before the store, to show which fields the store left alone.
    const Agent_Config before = *a;
    StoreSettingsPage(values, *a);
    EXPECT_EQ(a->config.settings.polling_interval, 200);
    EXPECT_EQ(a->config.settings.moves_per_cycle, 4);
    EXPECT_EQ(a->config.settings.maxMoves, 4);
    EXPECT_EQ(a->config.metrics.portHighLoad, 80.0f);
    EXPECT_EQ(a->config.metrics.portLowLoad, 30.0f);
    EXPECT_EQ(a->config.metrics.lanHighUtil, 70.0f);
    EXPECT_EQ(a->config.metrics.lanLowUtil, 20.0f);
    EXPECT_EQ(a->config.metrics.filePurgeInterval, 255);
    EXPECT_EQ(a->config.metrics.syncToDatabase, 34);
    EXPECT_EQ(a->config.metrics.red_threshold, before.config.metrics.red_threshold);
    EXPECT_EQ(a->config.settings.samples_to_keep, before.config.settings.samples_to_keep);
}

class ParticipantsFixture : public ::testing::Test {
protected:
    // Segment seg is named with the letter 'a' + 12 - seg, so segment 1 is "seg l" and segment 12
    // is "seg a". Odd segments are LB_OK and even ones EXCLUDED, so the participating ones are l,
    // j, h, f, d and b.
    void SetUp() override {
        a = Record();
        // Twelve named segments, one ThinWire, one unnamed, one not balanced.
        for (int seg = 1; seg <= 12; ++seg)
            NameSegment(*a, seg, ("seg " + std::string(1, char('a' + 12 - seg))).c_str(),
                        seg % 2 ? LB_OK : EXCLUDED);
        NameSegment(*a, 13, "Thinwire", LB_OK);
        NameSegment(*a, 14, "", EXCLUDED);
        // Non-existent yet sharing a name with segment 12, to show that its state, not its name,
        // keeps it out.
        NameSegment(*a, 15, "seg a", NON_EXISTANT);  // same name as segment 12
    }
    std::unique_ptr<Agent_Config> a;
};

// Both lists are sorted by name, not by segment number. The ThinWire segment 13, the unnamed 14
// and the non-existent 15 appear in neither list.
TEST_F(ParticipantsFixture, SegmentListsLeaveOutThinwireUnnamedAndUnbalanced) {
    const ParticipantPageValues v = LoadParticipantPage(*a);
    EXPECT_EQ(v.participating, Strings({"seg b", "seg d", "seg f", "seg h", "seg j", "seg l"}));
    EXPECT_EQ(v.nonParticipating, Strings({"seg a", "seg c", "seg e", "seg g", "seg i", "seg k"}));
}

// A segment the hub does not offer is listed apart and never stored as
// chosen; a stored choice for one is found by name against the hub.
TEST_F(ParticipantsFixture, SegmentsTheHubDoesNotOfferAreListedApartAndReported) {
    // As retrieved: what the hub offers is LB_OK; a named segment it reports
    // EXCLUDED is not offered, the ThinWire segment and nameless ones aside.
    Session_Data retrieved{};
    // MarkSegmentsNotOffered turns only the named, non-ThinWire EXCLUDED entry, fddi ring, into
    // UNSUPPORTED. The EXCLUDED ThinWire and nameless entries keep their state, as do the LB_OK
    // and UNSUPPORTED ones.
    const std::pair<const char*, State> hub[] = {{"Thinwire", EXCLUDED}, {"seg b", LB_OK}, {"fddi ring", EXCLUDED},
                                                 {"", EXCLUDED},        {"token", UNSUPPORTED}};
    for (int seg = 1; seg <= 5; ++seg) {
        std::snprintf(retrieved.seg[seg].name, sizeof retrieved.seg[seg].name, "%s", hub[seg - 1].first);
        retrieved.seg[seg].state = hub[seg - 1].second;
    }
    MarkSegmentsNotOffered(&retrieved);
    const State marked[] = {EXCLUDED, LB_OK, UNSUPPORTED, EXCLUDED, UNSUPPORTED};
    for (int seg = 1; seg <= 5; ++seg) EXPECT_EQ(retrieved.seg[seg].state, marked[seg - 1]) << seg;

    // Segment 17 carries the name of segment 11, which is LB_OK, so only fddi ring is listed as
    // not offered.
    NameSegment(*a, 16, "fddi ring", UNSUPPORTED);
    NameSegment(*a, 17, "seg b", UNSUPPORTED);  // offered under another number
    ParticipantPageValues v = LoadParticipantPage(*a);
    EXPECT_EQ(v.notOffered, Strings({"fddi ring"}));
    // Even when passed on the participating side, fddi ring keeps UNSUPPORTED.
    StoreParticipantPage(v.nonParticipating, Strings({"seg b", "fddi ring"}), v.slot, *a);
    EXPECT_EQ(a->config.seg[16].state, UNSUPPORTED);

    // Stored choices against what a hub offers.
    Session_Data offered{};
    std::snprintf(offered.seg[4].name, sizeof offered.seg[4].name, "seg b");
    offered.seg[4].state = LB_OK;
    std::snprintf(offered.seg[5].name, sizeof offered.seg[5].name, "seg d");
    offered.seg[5].state = EXCLUDED;
    // Segment 16 is now marked chosen, so it must be reported.
    a->config.seg[16].state = LB_OK;
    // Reported are the LB_OK segments of the record whose name the hub does not offer as LB_OK.
    // seg b is offered, while seg d is named but EXCLUDED and so counts as not offered. ThinWire
    // is reported here, though the lists leave it out. The order follows segment numbers 1, 3, 5,
    // 7, 9, 13 and 16.
    EXPECT_EQ(ChosenSegmentsNotOffered(a->config, offered), Strings({"seg l", "seg j", "seg h", "seg f", "seg d",
                                                                 "Thinwire", "fddi ring"}));  // segment order
    // One sentence per name, joined by newlines with none after the last.
    EXPECT_EQ(SegmentsNotOfferedText({"Segment 15", "fddi ring"}),
              "Segment 15 is not offered for balancing by the hub and does not take part.\n"
              "Segment fddi ring is not offered for balancing by the hub and does not take part.");
}

// Eleven participating segments leave the ThinWire segment LB_OK, and all twelve make it
// UNSUPPORTED. all holds b, d, f, h, j and l, then a, c, e, g, i and k, so its last name is seg k,
// which is segment 2.
TEST_F(ParticipantsFixture, ThinwireIsDroppedOnlyWithTwelveParticipating) {
    ParticipantPageValues v = LoadParticipantPage(*a);
    Strings all = v.participating;
    all.insert(all.end(), v.nonParticipating.begin(), v.nonParticipating.end());

    Strings eleven(all.begin(), all.begin() + 11);
    // seg k goes to the non-participating side and the other eleven to the participating side;
    // v.slot passes the slot boxes back unchanged.
    StoreParticipantPage({all.back()}, eleven, v.slot, *a);
    EXPECT_EQ(a->config.seg[13].state, LB_OK);
    EXPECT_EQ(a->config.seg[2].state, EXCLUDED);  // "seg k", on the left

    StoreParticipantPage({}, all, v.slot, *a);
    EXPECT_EQ(a->config.seg[13].state, UNSUPPORTED);
    for (int seg = 1; seg <= 12; ++seg) EXPECT_EQ(a->config.seg[seg].state, LB_OK) << seg;
    // The segment that does not exist keeps its state despite its name.
    EXPECT_EQ(a->config.seg[15].state, NON_EXISTANT);
    // Unnamed segment 14 matches no list entry and keeps EXCLUDED.
    EXPECT_EQ(a->config.seg[14].state, EXCLUDED);
}

// Types 1, 3 and 5 give an enabled box, checked only when the state is LB_OK; types 8, 0 and 250
// give a disabled box. The LB_BAD and NO_IP states also disable the box and add a notice naming
// the slot.
TEST_F(ParticipantsFixture, SlotBoxesAndNotices) {
    struct Case {
        uint8_t type;
        State state;
        bool enabled, checked;
        const char* notice;
    } cases[] = {
        {1, LB_OK, true, true, nullptr},         // repeater
        {3, EXCLUDED, true, false, nullptr},     // port-switching
        {5, LB_OK, true, true, nullptr},         // FP repeater by name, port-switching by family
        {8, LB_OK, false, false, nullptr},       // LAN switch: not balanced here
        {0, EXCLUDED, false, false, nullptr},    // unknown type
        {250, LB_OK, false, false, nullptr},     // a type index past the catalogue
        {3, LB_BAD, false, false, "The module in slot %d has reported its state as BAD."},
        {9, NO_IP, false, false, "The switch in slot %d has no IP address assigned."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.state));
        auto r = Record();
        PutModule(*r, 4, c.type, c.state, 8);
        const ParticipantPageValues v = LoadParticipantPage(*r);
        EXPECT_EQ(v.slot[4].enabled, c.enabled);
        EXPECT_EQ(v.slot[4].checked, c.checked);
        if (c.notice) {
            // Notices are printf formats with the slot as %d, so the expected text is built with
            // slot 4.
            char expected[100];
            std::snprintf(expected, sizeof expected, c.notice, 4);
            EXPECT_EQ(v.notices, Strings({expected}));
        } else {
            EXPECT_TRUE(v.notices.empty());
        }
        // A disabled box keeps the slot's state, whatever the box shows.
        SlotCheckState slots[MAX_SLOTS + 1];
        std::copy(std::begin(v.slot), std::end(v.slot), slots);
        // Flipping the box shows whether the store reads it: an enabled box decides between LB_OK
        // and EXCLUDED, while a disabled one changes nothing.
        slots[4].checked = !slots[4].checked;
        StoreParticipantPage({}, {}, slots, *r);
        EXPECT_EQ(r->config.module[4].state, c.enabled ? (slots[4].checked ? LB_OK : EXCLUDED) : c.state);
    }
}

// Pages start for LB_OK slots of a balanced type: slots 2 and 5. The EXCLUDED slots 3 and 7 get
// none, nor does slot 6, whose type 0 is not balanced. ToggleSlotCheck also sets the module's
// state.
TEST(AgentSheetSlots, CheckingASlotKeepsSlotPagesInSlotOrder) {
    auto a = Record();
    for (int slot : {2, 3, 5, 7}) PutModule(*a, slot, 3, slot == 3 || slot == 7 ? EXCLUDED : LB_OK, 4);
    // Said to take part by a stored record, but of no type the sheet balances.
    PutModule(*a, 6, 0, LB_OK, 4);
    std::vector<int> pages = InitialSlotPages(*a);
    ASSERT_EQ(pages, std::vector<int>({2, 5}));
    // apply mimics a sheet that can only remove pages or append them. To keep slot order, a toggle
    // must also remove the later pages and add them again: checking 3 on pages 2 and 5 must remove
    // 5, then add 3 and 5, to reach 2, 3, 5.
    auto apply = [&pages](const SlotPageChange& c) {
        for (int s : c.removed) pages.erase(std::remove(pages.begin(), pages.end(), s), pages.end());
        for (int s : c.added)
            if (std::find(pages.begin(), pages.end(), s) == pages.end()) pages.push_back(s);
    };
    apply(ToggleSlotCheck(*a, 3, true));
    EXPECT_EQ(pages, std::vector<int>({2, 3, 5}));
    EXPECT_EQ(a->config.module[3].state, LB_OK);
    apply(ToggleSlotCheck(*a, 2, false));
    EXPECT_EQ(pages, std::vector<int>({3, 5}));
    EXPECT_EQ(a->config.module[2].state, EXCLUDED);
    apply(ToggleSlotCheck(*a, 7, true));
    // Checking 2 in front of pages 3, 5 and 7 works the same way and ends in 2, 3, 5, 7.
    apply(ToggleSlotCheck(*a, 2, true));
    EXPECT_EQ(pages, std::vector<int>({2, 3, 5, 7}));
    EXPECT_EQ(SlotPageTitle(7), "Slot 7");
    // Slot 9 holds no module of a balanced type, so checking it adds no page.
    EXPECT_TRUE(ToggleSlotCheck(*a, 9, true).added.empty());
}

TEST(AgentSheetSlots, PortEntriesSortInPortOrderAndStoreOnlyTwoStates) {
    auto a = Record();
    PutModule(*a, 6, 4, LB_OK, 10);
    a->config.module[6].port[3].state = EXCLUDED;
    a->config.module[6].port[4].state = UNDEF;
    a->config.module[6].port[10].state = EXCLUDED;
    // Each port is listed as its number right-aligned in two places, a colon and its name.
    // EXCLUDED ports go to the non-participating list, and any other state, such as the UNDEF port
    // 4 here, counts as participating.
    SlotPageValues v = LoadSlotPage(*a, 6);
    EXPECT_EQ(v.module, "MUXswitch 470CP, 10 ports");
    EXPECT_EQ(v.nonParticipating, Strings({" 3: port c", "10: port j"}));
    ASSERT_EQ(v.participating.size(), 8u);
    EXPECT_EQ(v.participating.front(), " 1: port a");
    EXPECT_EQ(v.participating[2], " 4: port d");
    EXPECT_EQ(v.participating.back(), " 9: port i");

    // Port 1 to the left, port 10 to the right.
    Strings right(v.participating.begin() + 1, v.participating.end());
    right.push_back("10: port j");
    // Ports named in the list become LB_OK and the module's other ports EXCLUDED, whatever state
    // they had before.
    StoreSlotPage(right, 6, *a);
    const Hub_Module& m = a->config.module[6];
    EXPECT_EQ(m.port[1].state, EXCLUDED);
    EXPECT_EQ(m.port[3].state, EXCLUDED);
    EXPECT_EQ(m.port[4].state, LB_OK);  // was UNDEF: the page writes only two states
    EXPECT_EQ(m.port[10].state, LB_OK);
    // The store goes only up to num_ports, here 10.
    EXPECT_EQ(m.port[11].state, UNDEF);  // past the module's ports: untouched
}

// Type 200 gives an empty module name, and a claimed 255 ports are cut to 32 entries. The
// unterminated last name is read only up to the end of its 65-byte array. Storing an empty list
// sets all 32 ports EXCLUDED, and slot 0 gives no ports.
TEST(AgentSheetSlots, HostileModuleFieldsStayInsideTheRecord) {
    auto a = Record();
    PutModule(*a, 8, 200, LB_OK, 32);
    a->config.module[8].num_ports = 255;
    std::memset(a->config.module[8].port[32].name, 'z', sizeof a->config.module[8].port[32].name);
    const SlotPageValues v = LoadSlotPage(*a, 8);
    EXPECT_EQ(v.module, ", 32 ports");
    EXPECT_EQ(v.participating.size(), 32u);
    EXPECT_EQ(v.participating.back(), "32: " + std::string(65, 'z'));
    StoreSlotPage({}, 8, *a);
    EXPECT_EQ(a->config.module[8].port[32].state, EXCLUDED);
    EXPECT_TRUE(LoadSlotPage(*a, 0).participating.empty());
}

// Names become file names and file-name patterns: what may never be one is
// refused before the probe, and the probe leaves an existing file alone.
TEST(AgentSheetNames, PathsPatternsAndControlCharactersAreRefused) {
    // mkdtemp replaces the X's in place and makes a new, uniquely named directory for the probe
    // files.
    char tmpl[] = "/tmp/vx_sheet_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(tmpl) + "/";
    CRecordingMessageBoxes boxes;
    CAgentListDoc agents(dir);
    // Each name is a dot path part, contains a separator, a pattern character or a control
    // character; each must be refused with exactly one exclamation box.
    for (const char* name : {".", "..", "a/b", "hub[1]", "a?", "b*", "del\x7f", "cr\r"}) {
        SCOPED_TRACE(name);
        // Clearing on each pass makes the single box counted belong to this name.
        boxes.Clear();
        EXPECT_FALSE(IsNameValid(agents, name, dir));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "That name is not a valid name.");
        EXPECT_EQ(boxes.Boxes()[0].icon, BoxIcon::Exclamation);
    }
    { std::ofstream(dir + "kept") << "data"; }
    // The braces above closed the stream, so "data" is on disk before the probe runs.
    boxes.Clear();
    // An existing file of that name does not make the name invalid.
    EXPECT_TRUE(IsNameValid(agents, "kept", dir));
    EXPECT_EQ(boxes.Count(), 0u);
    std::ifstream in(dir + "kept");
    std::string content;
    in >> content;
    // The probe left the file's content as it was.
    EXPECT_EQ(content, "data");
    std::filesystem::remove_all(tmpl);
}

}  // namespace

// The order of the sorted lists: numbers by value, the rest as text.
TEST(NaturalOrder, NumbersByValueTheRestAsText) {
    // The list is in its expected order: the empty string first, a prefix before its extensions,
    // and Segment 9 before Segment 10 by value. Equal numbers are compared first by what follows
    // them, so 19x comes before 19y, and only then by leading zeros, so 019x sits between the two
    // and a7 and a07 come before a0007b. Numbers past the 64-bit range still compare by value.
    const Strings sorted{"",        "Segment",  "Segment 1",  "Segment 2",  "Segment 9", "Segment 10",
                         "Segment 15", "Segment 19x", "Segment 019x", "Segment 19y", "a7",        "a07",
                         "a0007b",  "a99999999999999999999", "a100000000000000000000", "b"};
    // Checking every ordered pair, each string against itself included, shows NaturalLess is a
    // strict order matching the list.
    for (size_t i = 0; i < sorted.size(); ++i)
        for (size_t j = 0; j < sorted.size(); ++j) {
            SCOPED_TRACE(sorted[i] + " | " + sorted[j]);
            EXPECT_EQ(NaturalLess(sorted[i], sorted[j]), i < j);
        }
    // Sorting the reversed list with NaturalLess restores it, so it works as a std::sort
    // comparator.
    Strings shuffled(sorted.rbegin(), sorted.rend());
    std::sort(shuffled.begin(), shuffled.end(), NaturalLess);
    EXPECT_EQ(shuffled, sorted);
}
