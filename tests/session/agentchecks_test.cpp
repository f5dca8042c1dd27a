/*
 * Tests for the agent checks. ValidateIPAddress judges dotted text only by its number of pieces
 * and each piece's range. IsNameValid refuses names that are empty, already in use or unusable as
 * file names, and each refusal shows one box.
 */
#include "session/AgentChecks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/RecordingMessageBoxes.h"
#include "session/AgentListDoc.h"

namespace {

// The cases show the rule: four pieces, with a trailing dot allowed, and no piece above 255.
// Letters, empty pieces, spaces and signs all pass.
TEST(AgentChecks, AddressPiecesAndRanges) {
    const std::pair<const char*, bool> cases[] = {
        {"10.1.2.3", true},       {"10.1.2.3.", true},      {"10.1.2", false},
        {"10.1.2.256", false},    {"", false},              {"1..2.3", true},
        {"a.b.c.d", true},        {"192.168.1.300", false}, {"10.1.2.3.4", false},
        {"1.1.1.99999999999999999999", false},  // saturates instead of overflowing
        {" 7.-1.+2.3", true},
    };
    for (auto [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ValidateIPAddress(text), valid);
    }
}

// Each refusal shows exactly one box with its own text and the caption Invalid Name.
TEST(AgentChecks, NamesThatCannotBeFileNamesAreRefused) {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/";
    CRecordingMessageBoxes boxes;
    CAgentListDoc agents(dir);
    agents.AddAgent(agents.NewConfig("core", "1.1.1.1", "public", 5000, 3));
    const std::pair<const char*, const char*> cases[] = {
        {"", "Please enter a name."},
        {"core", "That name is already in use."},
        {"a/b", "That name is not a valid name."},
        {"..", "That name is not a valid name."},
        {"hub?", "That name is not a valid name."},
        {"hub*", "That name is not a valid name."},
        {"tab\there", "That name is not a valid name."},
    };
    for (auto [name, message] : cases) {
        SCOPED_TRACE(name);
        boxes.Clear();
        EXPECT_FALSE(IsNameValid(agents, name, dir));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, message);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Invalid Name");
    }
    // An acceptable name is checked without creating anything in the directory.
    EXPECT_TRUE(IsNameValid(agents, "Hub 3", dir));
    EXPECT_FALSE(std::filesystem::exists(dir + "Hub 3"));
}

}  // namespace
