// The open-file limit vxd runs with: raised to the hard limit at start, and
// a warning that names both limits and the need when the hard one is too low
// for the agents given.
#include "daemon/FileLimit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

namespace {

TEST(FileLimit, TheSoftLimitIsRaisedToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    const FileLimit got = RaiseFileLimit();
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(got.error, 0);
    EXPECT_TRUE(got.raised);
    EXPECT_GT(now.rlim_cur, rlim_t{64});
    EXPECT_EQ(got.soft, uint64_t(now.rlim_cur));
    if (saved.rlim_max != RLIM_INFINITY) {
        EXPECT_EQ(now.rlim_cur, saved.rlim_max);
    }
    // Raised once, it stays: a second call changes nothing.
    EXPECT_FALSE(RaiseFileLimit().raised);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

TEST(FileLimit, AWarningOnlyWhenTheLimitIsTooLowForTheAgents) {
    const struct {
        const char* name;
        uint64_t soft, hard;
        size_t agents;
        bool warned;
    } cases[] = {
        {"no agent", 1024, 1024, 0, false},
        {"a thousand agents, a million files", 1048576, 1048576, 1000, false},
        {"a thousand agents, 1024 files", 1024, 1024, 1000, true},
        {"just enough", FilesNeeded(240), FilesNeeded(240), 240, false},
        {"one file short", FilesNeeded(240) - 1, FilesNeeded(240) - 1, 240, true},
        {"the limit could not be read", 0, 0, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileLimit limit;
        limit.soft = c.soft;
        limit.hard = c.hard;
        const std::string warning = FileLimitWarning(limit, c.agents);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        if (c.warned) {
            EXPECT_NE(warning.find("hard limit " + std::to_string(c.hard)), std::string::npos) << warning;
            EXPECT_NE(warning.find(std::to_string(c.agents) + " agents need about " +
                                   std::to_string(FilesNeeded(c.agents))),
                      std::string::npos)
                << warning;
        }
    }
}

}  // namespace
