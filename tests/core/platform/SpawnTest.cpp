#include "core/platform/linux/Spawn.h"
#include "core/platform/linux/LinuxCommands.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace pelmora {
namespace {

// Pelmora raises its own soft limit of open files to the hard limit; a server it starts again, git or
// xdg-open got that raised limit too. Each way of starting a program gives it the limit Pelmora was
// started with.
TEST(Spawn, ProgramsGetTheOpenFilesLimitThisOneWasStartedWith) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max <= 1024)
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    testing::TempDir folder;
    auto output = linux_::LinuxCommands(std::chrono::seconds(60))
                      .run("/bin/sh", {"-c", "ulimit -Sn 1024 && exec \"$0\" \"$1\"", PELMORA_TEST_LIMITS,
                                       folder.path().string()});
    ASSERT_TRUE(output);
    std::string hard = std::to_string(limit.rlim_max);
    EXPECT_EQ(*output, "own " + hard + " " + hard + "\nnone 1024 " + hard + "\nprocessGroup 1024 " + hard +
                           "\nsession 1024 " + hard + "\norphan 1024 " + hard + "\n");
}

} // namespace
} // namespace pelmora
