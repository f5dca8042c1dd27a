// The desktop program beside vxctl on one agent, as an operator meets it:
// a hub window is refused while vxctl balances the agent (a box says who
// holds it, and no window opens), and a hub window holds its agent against
// vxctl. vxctl runs as a real process; SIGKILL frees its agent at once.
#include <signal.h>
#include <sys/wait.h>

#include <regex>
#include <string>

#include "gui_fixture.h"
#include "support/child_process.h"

namespace {

class AgentLockTest : public AppFixture {};

TEST_F(AgentLockTest, AHubWindowAndVxctlNeverDriveOneAgent) {
    ASSERT_TRUE(app->InitInstance({}));
    AddSimAgent(*app, "lab", "1.1.1.1");
    ASSERT_TRUE(app->AgentListDoc()->OnSaveDocument(app->AgentListDoc()->GetPathName()));

    const pid_t holder = SpawnChild(VXCTL_PATH, {"balance", "lab", "--interval", "1", "--quiet"}, dir,
                                    {{"VX_LOG_DIRECTORY", ""}}, dir + "/holder.out", dir + "/holder.err");
    const std::string pid = std::to_string(holder);
    ASSERT_TRUE(SpinUntil([&] { return ReadFile(dir + "/.lab.lock").find("pid=" + pid + "\n") != std::string::npos; }));
    EXPECT_EQ(app->NewHubDocument("lab"), nullptr);
    EXPECT_TRUE(app->HubDocuments().empty());
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_TRUE(std::regex_match(boxes->Boxes()[0].text,
                                 std::regex("Agent \"lab\" is balanced by vxctl \\(pid " + pid +
                                            "\\) since [0-9:]{8}; stop it there first \\(Ctrl-C there, or kill " + pid +
                                            "\\)\\.")))
        << boxes->Boxes()[0].text;
    EXPECT_EQ(boxes->Boxes()[0].icon, BoxIcon::Stop);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_NE(app->NewHubDocument("lab"), nullptr);

    const pid_t second = SpawnChild(VXCTL_PATH, {"balance", "lab", "--step", "--polls", "1"}, dir,
                                    {{"VX_LOG_DIRECTORY", ""}}, dir + "/second.out", dir + "/second.err");
    int status = 0;
    ::waitpid(second, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 6) << ReadFile(dir + "/second.err");
    EXPECT_NE(ReadFile(dir + "/second.err").find("is balanced by " + std::string(program_invocation_short_name) +
                                                 " (pid " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << ReadFile(dir + "/second.err");
}

}  // namespace
