/*
 * Runs the demo model over this machine's real process listing, signals and priority control, with
 * the world's Puma row pointed at a sleeping child of the test. It checks that demo mode stops
 * every action before it reaches that child, an app, a folder or a container. Each test ends by
 * checking the child is untouched and then killing it through the real signals, which shows that
 * the refused requests named a live target. A fake docker script logs its arguments, so an absent
 * log shows docker never ran. The last test checks each refused request is told to the user once.
 */
#include "app/demo/DemoServices.h"
#include "app/demo/Demo.h"
#include "app/model/processes/Line.h"
#include "app/support/Child.h"
#include "app/support/ControlledWorld.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/linux/LinuxPriorityControl.h"
#include "core/platform/linux/LinuxProcessSignals.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/projects/Docker.h"
#include "core/projects/Projects.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// The world's pid of the Puma server, whose row demoWorld rewrites.
constexpr std::int32_t pumaPID = 92100;
const std::string chromeEntry = "/usr/share/applications/com.google.Chrome.desktop";

// Demo mode assembled over this machine's /proc, its real signals and its real priority control, in a
// world whose Puma server is a real child of the test: the row carries the child's pid and start time,
// as a world pid that an ordinary process took would.
class DemoOnTheMachine : public ::testing::Test {
protected:
    void SetUp() override {
        // A long sleep keeps the child alive for the whole test.
        child = testing::Child::start({"sleep", "1000"});
        ASSERT_TRUE(child);
        auto status = processes->status(child->pid());
        ASSERT_TRUE(status);
        // The child's real pid and start time, so the rewritten row names the live child exactly.
        puma = {child->pid(), status->startTime};
        // Read now so expectUntouched can tell whether any priority change went through.
        priorityBefore = realPriority->priority(child->pid());
        ASSERT_TRUE(priorityBefore);
        // A docker in the home's .docker/bin that appends its arguments to docker.log, so the
        // log's absence afterwards shows it never ran.
        auto docker =
            h.home.write(".docker/bin/docker", "#!/bin/sh\necho \"$*\" >> '" + dockerLog().string() + "'\n");
        // Executable, so any call would really run it and leave the log; otherwise a missing log
        // would prove nothing.
        fs::permissions(docker, fs::perms::owner_exec, fs::perm_options::add);

        // Real signals and priority control replace the harness's fakes, so only demo mode stands
        // between a request and the child.
        h.processSignals = realSignals;
        h.priorityControl = realPriority;
        services = Demo::services(h.services(processes, std::make_shared<fake::FakeMachine>()));
        // Captures puma by value; every world built has the child's pid and start time on the Puma
        // row, and everything else as Demo::state made it.
        services.demoWorld = [puma = puma](Date now, const fs::path& home, std::uint32_t uid) {
            auto world = Demo::state(now, home, uid);
            std::vector<ProcRow> rows = world.snapshot.rows;
            for (auto& row : rows)
                if (row.sample.pid == pumaPID) {
                    row.sample.pid = puma.pid;
                    row.sample.startTime = puma.start;
                }
            world.snapshot.rows = std::move(rows);
            return world;
        };
        // Built after demoWorld is replaced, so the model's first world already carries the child.
        h.model = std::make_unique<AppModel>(services, true);
    }

    fs::path dockerLog() const { return h.home / "docker.log"; }
    const ProcRow& row(std::int32_t pid) const {
        const auto& rows = h.model->processLines().snapshot().rows;
        // Finds the row whose id is the pid.
        return *std::find_if(rows.begin(), rows.end(), [pid](const ProcRow& r) { return r.id() == pid; });
    }
    bool logged(const std::string& line) const {
        return std::ranges::find(h.log->lines, line) != h.log->lines.end();
    }
    // Nothing reached the child, and the real services would have: the target was the right one.
    void expectUntouched() {
        ASSERT_TRUE(processes->status(puma.pid)) << "still running";
        // Asleep with no signal pending: no refused signal slipped through.
        EXPECT_TRUE(testing::spinUntil([&] { return testing::asleepWithoutSignals(puma.pid); }));
        EXPECT_EQ(realPriority->priority(puma.pid), priorityBefore);
        EXPECT_TRUE(h.model->processControl().lowered().empty());
        // Only now is the child killed, through the real signals with the same target; the kill
        // status from wait shows the target named the live child.
        ASSERT_TRUE(realSignals->send(puma, platform::Signal::kill));
        EXPECT_EQ(child->wait(), 128 + SIGKILL);
    }

    testing::ModelHarness h;
    std::shared_ptr<linux_::LinuxProcesses> processes = std::make_shared<linux_::LinuxProcesses>();
    std::shared_ptr<linux_::LinuxProcessSignals> realSignals =
        std::make_shared<linux_::LinuxProcessSignals>(processes);
    std::shared_ptr<linux_::LinuxPriorityControl> realPriority =
        std::make_shared<linux_::LinuxPriorityControl>();
    std::unique_ptr<testing::Child> child;
    ProcessTarget puma;
    std::optional<ThreadPriority> priorityBefore;
    AppModelServices services;
};

// Terminates, lowers and force quits the Puma row, then stops its project and shows its folder.
// Each request must be refused and logged, with neither the real nor the fake signals used.
TEST_F(DemoOnTheMachine, ActingOnTheWorldsRowReachesNoRealProcess) {
    AppModel& m = *h.model;
    ASSERT_EQ(row(puma.pid).sample.startTime, puma.start);
    const std::string pid = std::to_string(puma.pid);

    testing::Finished<bool> ended;
    // The clock advances half a second per spin, so any wait inside termination can run out.
    testing::finish(m.processControl().terminate(std::vector{puma}, false), ended, *h.clock);
    ASSERT_TRUE(testing::spinUntil([&] {
        h.clock->advance(0.5);
        return ended.value.has_value();
    }));
    EXPECT_FALSE(*ended.value) << "nothing ended";
    EXPECT_EQ(testing::awaited(m.processControl().lowerPriority({puma.pid})), false);
    m.processControl().forceQuit(
        Line::build({row(puma.pid)}, Grouping::all, 1, m.processLines().lineContext()));
    // All queued work must finish before the log is read.
    ASSERT_TRUE(h.workDone());

    // Stopping its project stops neither the server nor the project's container, which only leaves the list.
    auto groups = Projects::groups(m.processLines().world(), m.projects().launchdPIDs());
    auto billing = std::ranges::find_if(
        groups, [&](const ProjectGroup& g) { return g.root == (h.home / "Developer/billing-api").string(); });
    ASSERT_NE(billing, groups.end());
    ASSERT_EQ(Docker::containers(m.projects().containers(), billing->root).size(), 1u);
    // Stopping removes the container from the model's list, yet docker.log stays absent below.
    auto stopping = m.projects().stop(*billing);
    ASSERT_TRUE(testing::spinUntil([&] { return stopping.isReady(); }));
    EXPECT_TRUE(Docker::containers(m.projects().containers(), billing->root).empty());
    m.desktop().showInFileManager(billing->root);
    testing::drainEvents();

    EXPECT_FALSE(fs::exists(dockerLog()));
    for (const std::string& line :
         {"Demo mode refused to terminate process " + pid, "Demo mode refused to kill process " + pid,
          "Demo mode refused to lower the priority of thread " + pid,
          "Demo mode refused to show " + billing->root})
        EXPECT_TRUE(logged(line)) << line;
    // The harness's fake signals were not asked either.
    EXPECT_TRUE(h.fakeSignals->asked.empty());
    expectUntouched();
}

// The world's apps have ids, so rules can name them, but the model finds no running instance of them, so
// nothing quits; an instance asked of the service directly is refused too.
TEST_F(DemoOnTheMachine, TheWorldsAppsAreNamedButNeverReached) {
    AppModel& m = *h.model;
    auto lines =
        Line::build(m.processLines().snapshot().rows, Grouping::apps, 1, m.processLines().lineContext());
    auto browser = std::ranges::find_if(lines, [](const Line& l) { return l.bundlePath == chromeEntry; });
    ASSERT_NE(browser, lines.end());
    EXPECT_EQ(m.processControl().bundleID(*browser), "com.google.Chrome");
    EXPECT_TRUE(m.processControl().runningApps(browser->pids).empty());
    m.processControl().quit(*browser);
    testing::Finished<RelaunchOutcome> relaunched;
    testing::finish(m.processControl().relaunch(browser->pids), relaunched, *h.clock);
    ASSERT_TRUE(testing::spinUntil([&] { return relaunched.value.has_value(); }));
    EXPECT_EQ(relaunched.value->text, "Not running");
    EXPECT_FALSE(relaunched.value->reopened);

    // An instance naming the live child under Chrome's entry, asked of the running-apps service
    // directly rather than through the model.
    RunningApp instance{puma.pid, puma.start, {chromeEntry, "com.google.Chrome"}, {}};
    services.runningApps->terminate(instance);
    services.runningApps->forceTerminate(instance);
    EXPECT_TRUE(services.runningApps->open(chromeEntry)) << "a reason it did not open";
    // Asked to quit and force quit, the instance is still not terminated.
    EXPECT_FALSE(services.runningApps->isTerminated(instance));
    for (const std::string& line :
         {"Demo mode refused to quit " + chromeEntry, "Demo mode refused to force quit " + chromeEntry,
          "Demo mode refused to open " + chromeEntry})
        EXPECT_TRUE(logged(line)) << line;
    // The harness's fake running apps received nothing.
    EXPECT_TRUE(h.runningApps->terminated.empty());
    EXPECT_TRUE(h.runningApps->forceTerminated.empty());
    EXPECT_TRUE(h.runningApps->opened.empty());
    expectUntouched();
}

// What demo mode refuses is told for the user once for each request, however many refusals it met (each
// process of a group, each attempt of a relaunch), and nothing is told of a request that was not refused.
TEST_F(DemoOnTheMachine, EachRefusedRequestIsToldOnce) {
    AppModel& m = *h.model;
    std::vector<std::string> told;
    // Collects every message of the refused signal; it is cleared before each case.
    QObject::connect(&m.desktop(), &UserDesktop::refused,
                     [&](const std::string& message) { told.push_back(message); });
    auto lines =
        Line::build(m.processLines().snapshot().rows, Grouping::apps, 1, m.processLines().lineContext());
    auto browser = *std::ranges::find_if(lines, [](const Line& l) { return l.bundlePath == chromeEntry; });
    auto groups = Projects::groups(m.processLines().world(), m.projects().launchdPIDs());
    auto billing = *std::ranges::find_if(
        groups, [&](const ProjectGroup& g) { return g.root == (h.home / "Developer/billing-api").string(); });
    // The browser's processes, which run nowhere but in the world.
    std::vector<std::int32_t> several = browser.pids;
    ASSERT_GE(several.size(), 3u);

    struct Case {
        const char* request;
        std::function<void()> ask;
        std::vector<std::string> told;
    };
    // Stopping a project with a container tells two messages, one per kind of refusal; pausing the
    // rules is not refused and tells nothing.
    const Case cases[] = {
        {"terminate several",
         [&] { m.processControl().terminate(several, false); },
         {"Demo mode ends no process."}},
        {"force several",
         [&] { m.processControl().terminate(several, true); },
         {"Demo mode ends no process."}},
        {"lower the priority",
         [&] { m.processControl().lowerPriority({puma.pid}); },
         {"Demo mode changes no priority."}},
        {"lower several",
         [&] { m.processControl().lowerPriority(several); },
         {"Demo mode changes no priority."}},
        {"quit an app", [&] { m.processControl().quit(browser); }, {"Demo mode quits no app."}},
        {"relaunch an app", [&] { m.processControl().relaunch(browser.pids); }, {"Demo mode quits no app."}},
        {"show a folder",
         [&] { m.desktop().showInFileManager(billing.root); },
         {"Demo mode opens no folder."}},
        {"stop a project with a container",
         [&] { m.projects().stop(billing); },
         {"Demo mode ends no process.", "Demo mode stops no container."}},
        {"pause the rules", [&] { m.ruleBook().setRulesPaused(true); }, {}},
    };
    for (const auto& c : cases) {
        told.clear();
        c.ask();
        ASSERT_TRUE(h.workDone()) << c.request;
        // Three drains let a message posted while an earlier event is handled arrive before
        // comparing, so a late duplicate would fail the case.
        for (int i = 0; i < 3; ++i)
            testing::drainEvents();
        EXPECT_EQ(told, c.told) << c.request;
    }
}

} // namespace
} // namespace pelmora
