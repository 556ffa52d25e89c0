/*
 * Checks the Linux services: appLookup turns a process into a desktop app through the resolver's
 * bundle and app tables, and linuxServices gives an AppModel that takes a first snapshot of this
 * machine's processes.
 */
#include "app/desktop/LinuxServices.h"
#include "app/model/AppModel.h"
#include "core/platform/fake/FakeAppResolver.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "support/EventLoop.h"
#include "support/SpawnedChild.h"
#include "support/TempDir.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(LinuxServices, TheAppOfAProcessComesFromTheResolver) {
    testing::TempDir home;
    testing::SpawnedChild child("/bin/sleep", {"sleep", "30"}, {}, home.str());
    auto apps = std::make_shared<fake::FakeAppResolver>();
    apps->bundles["/usr/bin/sleep"] = "/usr/share/applications/sleeper.desktop";
    apps->apps["/usr/share/applications/sleeper.desktop"] = AppInfo{"sleeper", "Sleeper", ""};
    // The lookup goes from the process's executable to a desktop file, then from that file to its
    // app, and pairs the file with the app's id.
    AppLookup lookup = appLookup(std::make_shared<linux_::LinuxProcesses>(), apps);

    // The child may not be found at once, so the lookup is polled until it answers.
    ASSERT_TRUE(testing::spinUntil([&] { return lookup(child.pid()).has_value(); }));
    EXPECT_EQ(lookup(child.pid()), (DesktopApp{"/usr/share/applications/sleeper.desktop", "sleeper"}));
    // The test process has no bundle in the fake resolver, so it has no app.
    EXPECT_EQ(lookup(::getpid()), std::nullopt) << "a command";
    child.kill();
    child.reap();
    EXPECT_EQ(lookup(child.pid()), std::nullopt) << "an ended process";
}

// Without an X server or a session bus, the real services still give a model that samples.
TEST(LinuxServices, AModelOnThemSamplesThisMachine) {
    testing::TempDir home;
    Paths paths = Paths::forHome(home.path());
    auto model = std::make_unique<AppModel>(
        linuxServices(paths, std::make_shared<Defaults>(paths.defaultsFile())), false);
    int snapshots = 0;
    QObject::connect(&model->processLines(), &ProcessLines::snapshotChanged, [&] { ++snapshots; });
    // One snapshot is the first sample, so history holds exactly one moment.
    ASSERT_TRUE(testing::spinUntil([&] { return snapshots == 1; }));
    bool sawSelf = false;
    for (const auto& row : model->processLines().snapshot().rows)
        sawSelf = sawSelf || row.id() == ::getpid();
    EXPECT_TRUE(sawSelf);
    EXPECT_EQ(model->machineHistory().moments().size(), 1u);
    // The tick may still wait for the service manager's processes on the thread pool.
    QThreadPool::globalInstance()->waitForDone();
    model.reset();
    // Draining runs the deletions and queued events left by the model.
    testing::drainEvents();
}

} // namespace
} // namespace pelmora
