#include "app/support/ControlledWorld.h"
#include "core/store/LoweredFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace pelmora {
namespace {

using platform::Signal;
using testing::finish;
using testing::Finished;

class ProcessControl : public ::testing::Test, public testing::ControlledWorld {};

TEST_F(ProcessControl, TerminateChecksEveryHalfSecondThenKillsTheSurvivors) {
    struct Case {
        const char* what;
        std::int32_t pid;
        bool force;
        std::set<Signal> survives;
        // When the builder ends by itself, or its pid goes to a newcomer.
        std::optional<double> endsAt;
        bool reused;
        bool result;
        double seconds;
        std::vector<Signal> delivered;
        // Every signal is refused, as the kernel refuses them for want of permission.
        bool refused = false;
    };
    const auto none = std::nullopt;
    const auto term = Signal::terminate;
    const auto kill = Signal::kill;
    const Case cases[] = {
        {"ends on SIGTERM", 500, false, {}, none, false, true, 0, {term}},
        {"ends 1.2 s after SIGTERM", 500, false, {term}, 1.2, false, true, 1.5, {term}},
        {"ignores SIGTERM", 500, false, {term}, none, false, true, 10.3, {term, kill}},
        {"outlives SIGKILL", 500, false, {term, kill}, none, false, false, 10.3, {term, kill}},
        {"its pid taken over during the waits", 500, false, {term}, 2.2, true, true, 2.5, {term}},
        {"not in the latest sample", 777, false, {}, none, false, true, 0, {}},
        {"forced, outliving SIGKILL", 500, true, {kill}, none, false, true, 0, {kill}},
        {"refused every signal, not waited for", 500, false, {}, none, false, false, 0, {}, true},
    };
    const fake::FakeProcess builder = (*processes)[500];
    const ProcessTarget target{500, builder.status.startTime};
    for (const auto& c : cases) {
        processes->add(500, builder);
        restart();
        h.fakeSignals->asked.clear();
        h.fakeSignals->survives = {{500, c.survives}};
        h.fakeSignals->table = c.refused ? nullptr : processes;
        double t0 = h.clock->continuous();

        Finished<bool> done;
        finish(h.model->processControl().terminate(std::vector<std::int32_t>{c.pid}, c.force), done,
               *h.clock);
        if (c.endsAt) {
            ASSERT_TRUE(h.run(*c.endsAt)) << c.what;
            if (c.reused)
                reuse(500);
            else
                processes->remove(500);
        }
        ASSERT_TRUE(h.run(11)) << c.what;

        ASSERT_TRUE(done.value) << c.what;
        EXPECT_EQ(*done.value, c.result) << c.what;
        EXPECT_NEAR(done.at - t0, c.seconds, 1e-6) << c.what;
        std::vector<Signal> delivered;
        for (const auto& asked : h.fakeSignals->delivered())
            delivered.push_back(asked.signal);
        EXPECT_EQ(delivered, c.delivered) << c.what;
        for (const auto& asked : h.fakeSignals->asked)
            EXPECT_EQ(asked.target, target) << c.what << ": only the process of the sample is aimed at";
    }
}

TEST_F(ProcessControl, ForceQuitActsOnTheProcessesTheLinesWereBuiltFrom) {
    start();
    const auto& rows = h.model->processLines().snapshot().rows;
    auto byApp = Line::build(rows, Grouping::apps, 1, h.model->processLines().lineContext());
    Line editorLine = lineWithId(byApp, editor);
    ASSERT_EQ(editorLine.pids, (std::vector<std::int32_t>{401, 403}));
    // A line of the editor's main process whose bundle could not be read: a plain process line.
    Line plain =
        lineWithId(Line::build(rows, Grouping::all, 1, h.model->processLines().lineContext()), "pid:401");
    plain.bundlePath.reset();
    Date tinyStart = startOf(501);
    // The tiny command ended after the lines were shown and a newcomer took its pid, as the latest
    // sample shows.
    reuse(501);
    ASSERT_TRUE(h.tickAfter(60));

    Date builderStart = startOf(500);
    h.model->processControl().forceQuit(
        {editorLine, plain, lineWithId(byApp, "pid:500"), lineWithId(byApp, "pid:501")});
    ASSERT_TRUE(h.workDone());
    EXPECT_EQ(h.runningApps->forceTerminated, std::vector<RunningApp>{editorInstance});
    using Asked = fake::FakeProcessSignals::Asked;
    EXPECT_EQ(h.fakeSignals->asked, (std::vector<Asked>{{{500, builderStart}, Signal::kill, true},
                                                        {{501, tinyStart}, Signal::kill, false}}))
        << "the app's pids go to the app alone; the newcomer is left alone";
    EXPECT_FALSE(processes->status(500));
    EXPECT_TRUE(processes->status(501));

    // The editor's pids went to Mail's processes, which the latest sample shows: forcing the editor's
    // line must not hit Mail.
    h.runningApps->forceTerminated.clear();
    reuse(401, "/opt/mail/mail");
    reuse(403, "/opt/mail/mail");
    ASSERT_TRUE(h.tickAfter(60));
    ASSERT_EQ(h.model->processControl().runningApps({401}).size(), 1u);
    h.model->processControl().forceQuit({editorLine});
    ASSERT_TRUE(h.workDone());
    EXPECT_TRUE(h.runningApps->forceTerminated.empty());
}

TEST_F(ProcessControl, PrioritiesChangeOnlyForTheProcessesOfTheSample) {
    for (std::int32_t pid : {500, 501})
        h.priority->threadsOf[pid] = {pid};
    start();
    AppModel& m = *h.model;
    // The builder's pid went to a newcomer after the sample: it is not lowered.
    reuse(500);
    EXPECT_EQ(testing::awaited(m.processControl().lowerPriority({500})), false);
    EXPECT_EQ(h.priority->calls, 0u);
    ASSERT_EQ(testing::awaited(m.processControl().lowerPriority({501})), true);

    // Lowered, then its pid taken over: the entry goes without touching the newcomer.
    reuse(501);
    ASSERT_TRUE(testing::awaited(m.processControl().restorePriority({501})));
    EXPECT_TRUE(m.processControl().lowered().empty());
    EXPECT_EQ(h.priority->calls, 1u);
}

// A run ends without restoring (a crash) and the wall clock steps before the next: that run works out
// every start time anew, moved by the step, while the boot and the start in ticks stay. The next start
// gives the lowered process its priority back, and leaves alone another that took over its pid.
TEST_F(ProcessControl, ALoweredProcessIsGivenBackAfterTheWallClockStepsBetweenTwoRuns) {
    constexpr std::uint64_t boot = 0x3f2a9c1e5b7d4e08;
    struct Case {
        const char* what;
        double step;
        // What the pid is in the second run.
        std::uint64_t boot;
        std::uint64_t ticks;
        // Where its start is read in the second run, beside the step.
        double startMoves;
        // The file was written by an earlier version, without boot and ticks.
        bool earlier;
        bool restored;
    };
    const Case cases[] = {
        {"no step", 0, boot, 55'000, 0, false, true},
        {"a step of 90 s", 90, boot, 55'000, 0, false, true},
        {"a step back of an hour", -3600, boot, 55'000, 0, false, true},
        {"boot time readings 10 ms apart", 0, boot, 55'000, 0.01, false, true},
        {"another process took the pid half a second later", 0, boot, 55'050, 0.5, false, false},
        {"the same pid and ticks in a later boot", 0, boot + 1, 55'000, 0, false, false},
        {"an earlier version's file, no step", 0, boot, 55'000, 0, true, true},
        {"an earlier version's file, a step of 90 s", 90, boot, 55'000, 0, true, false},
    };
    h.priority->threadsOf[501] = {501};
    const fake::FakeProcess tiny = [&] {
        fake::FakeProcess p = (*processes)[501];
        p.status.boot = boot;
        p.status.startTicks = 55'000;
        return p;
    }();
    for (const auto& c : cases) {
        processes->add(501, tiny);
        h.priority->lowered.clear();
        h.priority->restoredTo.clear();
        restart();
        ASSERT_EQ(testing::awaited(h.model->processControl().lowerPriority({501})), true) << c.what;
        ASSERT_TRUE(testing::spinUntil([&] { return LoweredFile::load(h.paths.store()).contains(501); }))
            << c.what;
        // The model goes without quitting, as in a crash.
        h.stop();
        if (c.earlier) {
            auto stored = LoweredFile::load(h.paths.store());
            stored.at(501).boot = 0;
            stored.at(501).startTicks = 0;
            ASSERT_FALSE(LoweredFile::save(h.paths.store(), stored)) << c.what;
        }
        h.clock = std::make_shared<VirtualClock>(h.clock->now() + c.step, h.clock->continuous());
        auto& status = (*processes)[501].status;
        status.boot = c.boot;
        status.startTicks = c.ticks;
        status.startTime = status.startTime + c.step + c.startMoves;
        h.snapshots = 0;
        start();
        EXPECT_EQ(h.priority->restoredTo.contains(501), c.restored) << c.what;
        EXPECT_EQ(h.priority->lowered.contains(501), !c.restored) << c.what << ": the newcomer is left alone";
        EXPECT_TRUE(h.model->processControl().lowered().empty()) << c.what;
        EXPECT_TRUE(testing::spinUntil([&] { return LoweredFile::load(h.paths.store()).empty(); })) << c.what;
    }
}

TEST_F(ProcessControl, RelaunchQuitsEveryInstanceThenOpensTheAppOnce) {
    struct Case {
        const char* what;
        std::int32_t pid;
        bool quitEndsAtOnce;
        std::optional<std::string> openError;
        std::string outcome;
        double seconds;
        std::size_t asked;
        std::vector<std::string> opened;
    };
    const std::string refusal =
        "The application “Editor” could not be opened. Its program “ed” cannot be found.";
    const Case cases[] = {
        {"no app", 500, true, std::nullopt, "Not running", 0, 0, {}},
        {"two instances, one of a pid not given", 403, true, std::nullopt, "Relaunched", 0, 2, {editor}},
        {"an instance keeps running",
         401,
         false,
         std::nullopt,
         "Did not quit, it may have unsaved changes",
         30,
         2,
         {}},
        {"opening fails", 401, true, refusal, "Quit, relaunch failed: " + refusal, 0, 2, {editor}},
    };
    // A second copy of the Editor.
    process(404, "editor", 200 * MiB, "/opt/editor/editor");
    start();
    for (const auto& c : cases) {
        FakeRunningApps& apps = *h.runningApps;
        apps.ended.clear();
        apps.terminated.clear();
        apps.opened.clear();
        apps.quitEndsAtOnce = c.quitEndsAtOnce;
        apps.openErrors.clear();
        if (c.openError)
            apps.openErrors[editor] = *c.openError;
        double t0 = h.clock->continuous();

        Finished<RelaunchOutcome> done;
        finish(h.model->processControl().relaunch({c.pid}), done, *h.clock);
        ASSERT_TRUE(h.run(31)) << c.what;
        ASSERT_TRUE(done.value) << c.what;
        EXPECT_EQ(done.value->text, c.outcome) << c.what;
        EXPECT_EQ(done.value->reopened, c.outcome == "Relaunched") << c.what;
        EXPECT_NEAR(done.at - t0, c.seconds, 1e-6) << c.what;
        EXPECT_EQ(apps.terminated.size(), c.asked) << c.what;
        EXPECT_EQ(apps.opened, c.opened) << c.what;
    }
}

// Two copies of one development server in a project: the advisor proposes stopping the older one.
class Suggestions : public ::testing::Test, public testing::ControlledWorld {
protected:
    Suggestions() {
        h.home.mkdir("site/.git");
        for (std::int32_t pid : {600, 601}) {
            process(pid, "node", 300 * MiB, "/home/me/bin/node");
            auto& server = (*processes)[pid];
            server.args = {"node", "server.js"};
            server.cwd = (h.home.path() / "site").string();
            server.ports = {pid * 10};
        }
        (*processes)[601].status.startTime += 60;
    }

    std::vector<std::string> visibleIds() {
        std::vector<std::string> ids;
        for (const auto& suggestion : h.model->suggestions().visible())
            ids.push_back(suggestion.id);
        return ids;
    }
};

// The duplicate is told by its listening ports, read from /proc in the background and never on the
// window's thread, and the suggestion is made once they came.
TEST_F(Suggestions, ListeningPortsAreReadOffTheMainThread) {
    start();
    ASSERT_EQ(h.model->suggestions().all().size(), 1u);
    EXPECT_GT(processes->calls(fake::FakeProcesses::Call::ports, 600), 0);
    EXPECT_NE(processes->portsAskedOn(), std::thread::id{});
    EXPECT_NE(processes->portsAskedOn(), std::this_thread::get_id());
}

TEST_F(Suggestions, HiddenOnesComeBackAfterTheirDate) {
    start();
    AppModel& m = *h.model;
    ASSERT_EQ(m.suggestions().all().size(), 1u);
    const Suggestion older = m.suggestions().all().front();
    ASSERT_EQ(older.pids, std::vector<std::int32_t>{600});
    const std::vector<std::string> shown{older.id};
    EXPECT_EQ(visibleIds(), shown);

    // Hidden until the very date of the latest sample: hidden until the next one.
    m.suggestions().hide(older, m.processLines().snapshot().date);
    EXPECT_TRUE(visibleIds().empty());
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(visibleIds(), shown);

    // Ignored for good, also by a model started again.
    m.suggestions().hide(older, Date::distantFuture());
    restart();
    EXPECT_TRUE(visibleIds().empty());
    EXPECT_EQ(h.storedDefaults().get(setting::hiddenSuggestions),
              (std::map<std::string, Date>{{older.id, Date::distantFuture()}}));

    // Entries whose date has come are dropped by the next hiding; a snooze shortens an ignore.
    Suggestion past, now;
    past.id = "past";
    now.id = "now";
    Date clock = h.clock->now();
    h.model->suggestions().hide(past, clock - 1);
    EXPECT_TRUE(h.model->suggestions().hidden().contains("past"))
        << "a date in the past is stored all the same";
    h.model->suggestions().hide(now, clock);
    EXPECT_EQ(h.model->suggestions().hidden(),
              (std::map<std::string, Date>{{older.id, Date::distantFuture()}, {"now", clock}}));
    Date tomorrow = clock + 86'400;
    h.model->suggestions().hide(older, tomorrow);
    EXPECT_EQ(h.model->suggestions().hidden(), (std::map<std::string, Date>{{older.id, tomorrow}}));
    EXPECT_EQ(h.storedDefaults().get(setting::hiddenSuggestions), h.model->suggestions().hidden());
}

TEST_F(Suggestions, ActingTakesTheSuggestionAwayAndRecordsNothing) {
    h.priority->threadsOf[501] = {501};
    start();
    AppModel& m = *h.model;
    ASSERT_EQ(m.suggestions().all().size(), 1u);
    const Suggestion older = m.suggestions().all().front();

    // Its own action: terminate the older copy, which ends on SIGTERM.
    m.suggestions().act(older);
    EXPECT_TRUE(m.suggestions().all().empty());
    ASSERT_TRUE(h.workDone());
    EXPECT_FALSE(processes->status(600));
    EXPECT_TRUE(processes->status(601));

    // An explicit action wins over the suggestion's own, and one no longer listed still acts.
    Suggestion tiny;
    tiny.id = "tiny";
    tiny.pids = {501};
    tiny.starts = {startOf(501)};
    tiny.action = RuleAction::terminate;
    m.suggestions().act(tiny, RuleAction::lowerPriority);
    ASSERT_TRUE(h.workDone());
    EXPECT_TRUE(m.processControl().lowered().contains(501));
    EXPECT_TRUE(processes->status(501));

    Suggestion app;
    app.id = "app";
    app.pids = {403};
    app.starts = {startOf(403)};
    app.action = RuleAction::notify;
    m.suggestions().act(app);
    ASSERT_TRUE(h.workDone());
    EXPECT_TRUE(h.runningApps->terminated.empty()) << "notify does nothing";
    m.suggestions().act(app, RuleAction::quit);
    ASSERT_TRUE(h.workDone());
    EXPECT_EQ(h.runningApps->terminated, std::vector<RunningApp>{editorInstance});

    EXPECT_EQ(h.fakeSignals->asked.size(), 1u);
    EXPECT_TRUE(m.activityLog().entries().empty());
    EXPECT_TRUE(h.notifications->posted.empty());
    EXPECT_TRUE(h.log->lines.empty());
    EXPECT_TRUE(m.suggestions().hidden().empty());
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_TRUE(m.suggestions().all().empty()) << "the copy that stays is no duplicate any more";
}

// Between the finding and the user's click the pid went to another process: that one is left alone.
TEST_F(Suggestions, ActingSparesAProcessThatTookOverAPid) {
    h.priority->threadsOf[600] = {600};
    start();
    ASSERT_EQ(h.model->suggestions().all().size(), 1u);
    const Suggestion older = h.model->suggestions().all().front();
    ASSERT_EQ(older.pids, std::vector<std::int32_t>{600});
    for (auto action : {RuleAction::terminate, RuleAction::lowerPriority}) {
        reuse(600);
        ASSERT_TRUE(h.tickAfter(60));
        h.model->suggestions().act(older, action);
        ASSERT_TRUE(h.run(11));
        EXPECT_TRUE(h.fakeSignals->delivered().empty()) << static_cast<int>(action);
        EXPECT_TRUE(processes->status(600)) << static_cast<int>(action);
        EXPECT_TRUE(h.model->processControl().lowered().empty()) << static_cast<int>(action);
    }
    EXPECT_EQ(h.priority->calls, 0u);
}

} // namespace
} // namespace pelmora
