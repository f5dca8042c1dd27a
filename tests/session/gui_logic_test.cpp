// The widget-free logic behind the windows: tree texts of an agent, data
// file names, print pagination.
#include <gtest/gtest.h>

#include <cstring>

#include "session/AgentTreeText.h"
#include "session/DataFileName.h"
#include "session/PrintPages.h"

namespace {

// Only name, ip_addr and comm_str are set, so no segment or slot takes part.
Agent_Config MakeAgent() {
    Agent_Config a{};
    std::snprintf(a.name, sizeof a.name, "core");
    std::snprintf(a.config.agent.ip_addr, sizeof a.config.agent.ip_addr, "1.1.1.1");
    std::snprintf(a.config.agent.comm_str, sizeof a.config.agent.comm_str, "vemtak");
    return a;
}

}  // namespace

TEST(AgentTreeText, AgentWithoutParticipantsShowsAddressAndEmptySegments) {
    const AgentTreeNode root = AgentTreeItems(MakeAgent());
    EXPECT_EQ(root.text, "core");
    ASSERT_EQ(root.children.size(), 2u);
    // The agent line is "Agent: " followed by ip_addr and comm_str, separated by a space.
    EXPECT_EQ(root.children[0].text, "Agent: 1.1.1.1 vemtak");
    EXPECT_EQ(root.children[1].text, "Segments:");
    EXPECT_TRUE(root.children[1].children.empty());
}

TEST(AgentTreeText, ParticipatingSegmentsSlotsAndPortsInOrder) {
    Agent_Config a = MakeAgent();
    Session_Data& s = a.config;
    s.seg[1].state = LB_OK;
    std::snprintf(s.seg[1].name, sizeof s.seg[1].name, "ThinWire");
    s.seg[2].state = EXCLUDED;
    s.seg[32].state = LB_OK;
    std::snprintf(s.seg[32].name, sizeof s.seg[32].name, "Last");
    s.module[3].state = LB_OK;
    s.module[3].num_ports = 4;
    for (int p = 1; p <= 4; ++p) std::snprintf(s.module[3].port[p].name, 65, "p%d", p);
    s.module[3].port[2].state = LB_OK;
    s.module[3].port[4].state = LB_OK;
    s.module[5].state = EXCLUDED;
    // A stored name without terminator shows what fits.
    std::memset(s.module[3].port[4].name, 'x', sizeof s.module[3].port[4].name);

    const AgentTreeNode root = AgentTreeItems(a);
    // The root's children are the agent line, the segments node, then one node per participating
    // slot. EXCLUDED slot 5 and EXCLUDED segment 2 produce nothing.
    ASSERT_EQ(root.children.size(), 3u);
    const AgentTreeNode& segs = root.children[1];
    ASSERT_EQ(segs.children.size(), 2u);
    EXPECT_EQ(segs.children[0].text, "ThinWire");
    EXPECT_EQ(segs.children[1].text, "Last");
    const AgentTreeNode& slot = root.children[2];
    // The slot line counts its LB_OK ports against num_ports. Each child shows the port number, a
    // space and the port's name.
    EXPECT_EQ(slot.text, "Slot 3, 2 of 4 ports:");
    ASSERT_EQ(slot.children.size(), 2u);
    EXPECT_EQ(slot.children[0].text, "2 p2");
    // The unterminated name shows all 65 bytes of its field.
    EXPECT_EQ(slot.children[1].text, "4 " + std::string(65, 'x'));
}

TEST(AgentTreeText, PortCountPastTheArrayIsCut) {
    Agent_Config a = MakeAgent();
    a.config.module[1].state = LB_OK;
    a.config.module[1].num_ports = 200;
    for (int p = 1; p <= MAX_PORTS; ++p) a.config.module[1].port[p].state = LB_OK;
    const AgentTreeNode root = AgentTreeItems(a);
    // The slot node, third after the agent and segments lines, lists MAX_PORTS ports although
    // num_ports says 200.
    EXPECT_EQ(root.children[2].children.size(), static_cast<size_t>(MAX_PORTS));
}

TEST(AgentTreeText, RootsGoToTheirSortedPlace) {
    const std::vector<std::string> roots{"alpha", "core", "zeta"};
    EXPECT_EQ(AgentTreeInsertPosition({}, "a"), 0u);
    // Names compare by bytes, so capitals sort first. An equal name goes after the existing entry,
    // at index 2 for "core".
    EXPECT_EQ(AgentTreeInsertPosition(roots, "Alpha"), 0u);  // byte order: capitals first
    EXPECT_EQ(AgentTreeInsertPosition(roots, "beta"), 1u);
    EXPECT_EQ(AgentTreeInsertPosition(roots, "core"), 2u);
    EXPECT_EQ(AgentTreeInsertPosition(roots, "zz"), 3u);
}

TEST(DataFileName, SplitsNamesThatFollowTheNaming) {
    struct Case {
        const char* file;
        bool follows;
        const char* agent;
        const char* when;
    } cases[] = {
        {"core 19991205_140307.dat", true, "core", "12/05/1999  14:03:07"},
        {"  my hub 20261130_235959.dat  ", true, "my hub", "11/30/2026  23:59:59"},
        {"notes.dat", false, "", ""},
        {" 19991205_140307.dat", false, "", ""},       // 20 characters once trimmed: no name
        {"core 19991205-140307.dat", false, "", ""},   // no underscore where it belongs
        {"core_19991205_140307.dat", false, "", ""},   // no space
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string agent = "unchanged", when = "unchanged";
        // On a matching name both return true and write the agent part and the reformatted stamp.
        // On any other name they return false and leave their outputs as they were.
        EXPECT_EQ(GetAgentName(c.file, &agent), c.follows);
        EXPECT_EQ(GetDateTimeString(c.file, &when), c.follows);
        EXPECT_EQ(agent, c.follows ? c.agent : "unchanged");
        EXPECT_EQ(when, c.follows ? c.when : "unchanged");
    }
}

TEST(PrintPages, FirstPageHolds49AndOthers50) {
    struct Case {
        size_t lines, pages;
    } cases[] = {{0, 1}, {1, 1}, {49, 1}, {50, 2}, {99, 2}, {100, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(LogPrintPageCount(c.lines), c.pages);
        size_t covered = 0;
        // Each page must start where the previous one ended, so together the pages cover every
        // line exactly once.
        for (size_t p = 0; p < c.pages; ++p) {
            const LogPrintRange r = LogPrintPage(p, c.lines);
            EXPECT_EQ(r.first, covered);
            covered += r.count;
        }
        EXPECT_EQ(covered, c.lines);
        // A page index past the last yields no lines.
        EXPECT_EQ(LogPrintPage(c.pages, c.lines).count, 0u);
    }
}
