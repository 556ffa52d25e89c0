/*
 * Checks that in demo mode each action the model offers changes only its memory. The actions are
 * stopping, parking and restarting projects, acting on suggestions, ending, quitting and
 * force-quitting processes, and changing settings. The ControlledWorld fixture supplies scripted
 * processes, and the harness records signals, priority calls and app requests. A fake docker
 * script logs every call. After all the actions, the test checks that each record is empty and
 * that no store, config or log folder appeared. It then checks that the model still shows each
 * change.
 */
#include "app/support/ControlledWorld.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Runs the task to its end, moving the clock through its waits.
template <class T>
bool finish(testing::ModelHarness& h, QCoro::Task<T>& task) {
    // Each spin moves the clock half a second so timed waits inside the task can finish; the
    // result is what spinUntil returns.
    return testing::spinUntil([&] {
        h.clock->advance(0.5);
        return task.isReady();
    });
}

// A demo model on a machine whose processes signals would reach, with a docker that writes down every
// call: whatever the user does there changes the model's memory and nothing else.
class DemoMode : public ::testing::Test, public testing::ControlledWorld {
protected:
    DemoMode() {
        // The script appends its arguments to docker.log, so the file existing at all would mean
        // docker was called.
        auto docker =
            h.home.write(".docker/bin/docker", "#!/bin/sh\necho \"$*\" >> '" + dockerLog().string() + "'\n");
        // Made executable so a real call would run and leave its trace.
        fs::permissions(docker, fs::perms::owner_exec, fs::perm_options::add);
        // Gives pid 500, the process acted on in the test, one thread, so lowering its priority
        // would have something to act on.
        h.priority->threadsOf[500] = {500};
    }
    fs::path dockerLog() const { return h.home / "docker.log"; }

    // A row of the scripted machine, as a sample would have it.
    ProcRow row(std::int32_t pid) {
        ProcRow r;
        r.sample.pid = pid;
        r.sample.name = (*processes)[pid].status.name;
        r.sample.path = (*processes)[pid].path;
        r.sample.args = (*processes)[pid].args;
        r.sample.startTime = startOf(pid);
        // Every row belongs to the same code/shop project.
        r.project = h.home.str() + "/code/shop";
        return r;
    }
};

TEST_F(DemoMode, NothingRealIsTouched) {
    h.start(processes, machine, true);
    AppModel& m = *h.model;
    const ProcessTarget builder{500, startOf(500)};
    ProjectGroup group{h.home.str() + "/code/shop", {row(500)}, 0};
    Line line = Line::build({row(500)}, Grouping::all, 1, m.processLines().lineContext()).at(0);
    Line editorLine = line;
    editorLine.bundlePath = editor;

    // The demo world parks projects of its own.
    const auto parkedBefore = m.projects().parked().size();
    auto stopping = m.projects().stop(group);
    ASSERT_TRUE(finish(h, stopping));
    auto parking = m.projects().park(group);
    ASSERT_TRUE(finish(h, parking));
    ASSERT_EQ(m.projects().parked().size(), parkedBefore + 1);
    // The parked command carries no environment taken from the process.
    EXPECT_EQ(m.projects().parked().back().commands.at(0).env, std::vector<std::string>{})
        << "no process's environment";
    // Restarting a command and a container would start a process and call docker, so the checks
    // below would catch either.
    ParkedProject project = m.projects().parked().back();
    ParkedCommand command;
    command.executable = "/bin/true";
    command.args = {"true"};
    command.cwd = h.home.str();
    project.commands = {command};
    project.containers = {"c1"};
    auto starting = m.projects().startAgain(project);
    ASSERT_TRUE(finish(h, starting));
    EXPECT_EQ(m.projects().parked().size(), parkedBefore);

    Suggestion suggestion;
    suggestion.id = "idle|builder";
    suggestion.pids = {500};
    suggestion.starts = {builder.start};
    // Every suggestion action is tried on pid 500.
    for (auto action :
         {RuleAction::terminate, RuleAction::quit, RuleAction::relaunch, RuleAction::lowerPriority}) {
        auto acting = m.suggestions().act(suggestion, action);
        ASSERT_TRUE(finish(h, acting));
    }
    testing::Finished<bool> ended;
    testing::finish(m.processControl().terminate(std::vector{builder}, false), ended, *h.clock);
    ASSERT_TRUE(testing::spinUntil([&] { return ended.value.has_value(); }));
    // The terminate request reports false, meaning nothing ended.
    EXPECT_FALSE(*ended.value) << "nothing ended";
    m.processControl().forceQuit({line, editorLine});
    m.processControl().quit(editorLine);

    m.activityLog().clear();
    m.ruleBook().setRulesPaused(true);
    m.suggestions().hide(suggestion, Date::distantFuture());
    m.settings().setGrouping("all");
    m.ruleBook().setRules({});
    // Pending work and events are finished so that nothing done late escapes the checks below.
    ASSERT_TRUE(h.workDone());
    testing::drainEvents();

    EXPECT_TRUE(h.fakeSignals->asked.empty());
    EXPECT_TRUE(processes->status(500));
    EXPECT_EQ(h.priority->calls, 0u);
    EXPECT_TRUE(m.processControl().lowered().empty());
    EXPECT_TRUE(h.runningApps->terminated.empty());
    EXPECT_TRUE(h.runningApps->forceTerminated.empty());
    EXPECT_TRUE(h.runningApps->opened.empty());
    EXPECT_FALSE(fs::exists(dockerLog()));
    EXPECT_FALSE(fs::exists(h.paths.store())) << "the store is never opened";
    EXPECT_FALSE(fs::exists(h.paths.config())) << "settings change for this run only";
    EXPECT_FALSE(fs::exists(h.paths.logs())) << "no command was started";

    // The changes still show in the model's memory even though none reached disk.
    EXPECT_TRUE(m.ruleBook().rulesPaused());
    EXPECT_TRUE(m.suggestions().hidden().contains(suggestion.id));
    EXPECT_EQ(m.settings().grouping(), "all");
    EXPECT_TRUE(m.ruleBook().rules().empty());
}

} // namespace
} // namespace pelmora
