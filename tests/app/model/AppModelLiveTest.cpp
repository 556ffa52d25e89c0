#include "app/support/ModelHarness.h"
#include "core/history/HistoryMath.h"
#include "core/platform/linux/LinuxAppResolver.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/projects/Launchd.h"
#include "core/store/Json.h"
#include "support/SpawnedChild.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>

namespace pelmora {
namespace {

using testing::MiB;

// The whole model without windows on this machine's /proc and /sys: a real child grows while the
// loop ticks through a few simulated minutes.
TEST(AppModelLive, TicksOverTheRealMachine) {
    testing::ModelHarness h;
    linux_::LinuxAppResolver::Paths resolverPaths;
    resolverPaths.home = h.home.str();
    resolverPaths.dataHome = h.home.str() + "/.local/share";
    h.resolver = std::make_shared<linux_::LinuxAppResolver>(resolverPaths, "");
    h.launchdReader = [](const std::vector<ProcRow>& rows) { return Launchd::managedPIDs(rows); };

    // Swap as it stood a quarter of an hour ago: nothing used, nothing read back yet.
    Moment before;
    before.date = h.clock->now() - 900;
    before.swapUsed = 0;
    before.swapIns = 0;
    h.store().append(before);
    // Other programs on this machine may run the same child: the rule looks for this one's mark.
    std::string mark = "mark-" + Uuid::random().string();
    Rule rule;
    rule.id = Uuid::random();
    rule.name = "Child over 1 MB";
    rule.enabled = true;
    rule.dryRun = true;
    rule.target = RuleTarget::command({mark});
    rule.memoryMB = 1;
    rule.action = RuleAction::terminate;
    h.store().saveRules({rule});

    testing::SpawnedChild child(PELMORA_TEST_CHILD, {"pelmora_test_child", mark}, {}, h.home.str());
    ASSERT_EQ(child.readLine().rfind("port ", 0), 0u);
    h.start(std::make_shared<linux_::LinuxProcesses>(), std::make_shared<linux_::LinuxMachine>());
    Date t0 = h.clock->now();
    ASSERT_TRUE(h.settle(1));
    for (int minute = 1; minute <= 3; ++minute) {
        ASSERT_EQ(child.request("grow"), "ok");
        ASSERT_TRUE(h.tickAfter(60));
    }
    const AppModel& m = *h.model;

    // The child got a series once it passed 20 MiB, a point per tick, growing 64 MiB at a time.
    auto series = m.processLines().history(std::vector<std::int32_t>{child.pid()});
    ASSERT_EQ(series.size(), 3u);
    for (std::size_t i = 0; i < series.size(); ++i) {
        EXPECT_EQ(series[i].date, t0 + 60.0 * static_cast<double>(i + 1));
        EXPECT_GE(series[i].footprint, (i + 1) * 64 * MiB);
        if (i > 0) {
            EXPECT_GE(series[i].footprint - series[i - 1].footprint, 60 * MiB);
        }
    }
    EXPECT_EQ(m.processLines().loadHistory().size(), 4u);

    // A moment a minute, each appended to the history file after the one stored before start.
    ASSERT_EQ(m.machineHistory().moments().size(), 5u);
    Saving::names(h.model->saving().flush());
    std::istringstream lines(testing::readFile(h.paths.store() / "history.jsonl"));
    std::vector<Moment> stored;
    for (std::string line; std::getline(lines, line);)
        stored.push_back(Moment::fromJson(json::parse(line), ""));
    EXPECT_EQ(stored, m.machineHistory().moments());
    const Moment& last = m.machineHistory().moments().back();
    EXPECT_EQ(last.date, t0 + 180);
    EXPECT_GT(last.total, 0u);
    EXPECT_FALSE(last.holders.empty());
    EXPECT_GE(last.cores, 1);

    // Swap figures over the quarter hour since the stored moment, and tightness from them.
    const SystemMemory& memory = m.processLines().snapshot().memory;
    EXPECT_EQ(m.machineHistory().swapGrowth(), static_cast<std::int64_t>(memory.swapUsed));
    EXPECT_EQ(m.machineHistory().readBack(), memory.swapIns);
    EXPECT_EQ(m.machineHistory().memoryTight(),
              HistoryMath::isTight(memory.pressure, m.machineHistory().swapGrowth(),
                                   m.machineHistory().readBack()));

    // The Log Only rule reached the rule pass once, and the child lives on.
    ASSERT_EQ(m.activityLog().entries().size(), 1u);
    const ActivityEntry& entry = m.activityLog().entries().front();
    EXPECT_EQ(entry.outcome, "Would terminate");
    EXPECT_EQ(entry.subject, "pelmora_test_child");
    EXPECT_TRUE(entry.dryRun);
    EXPECT_EQ(h.store().loadActivity(10), m.activityLog().entries());
    EXPECT_EQ(::kill(child.pid(), 0), 0);
}

} // namespace
} // namespace pelmora
