/*
 * Tests the parts of the application model that views call besides its properties, run against the
 * controlled fake world. It covers the process lines' clock, home and core layout, listening-port
 * reads, recognizing and quitting apps, desktop services, clearing the activity log, rule updates,
 * and settings passed on to the model. Each test seeds the fake processes, machine or store, then
 * calls start() and reads through h.model. Where the work is asynchronous, it drives the virtual
 * clock and event loop with tickAfter, settle, run or workDone.
 */
#include "app/support/ControlledWorld.h"

#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::spinUntil;

// What the views read and call on the model beside its properties.
class ModelSurface : public ::testing::Test, public testing::ControlledWorld {
protected:
    // Copies the first preset and gives it a fresh random id and the given name, so rules built
    // here differ in id and name but share every other preset field.
    Rule rule(const std::string& name) {
        Rule r = Rule::presets().front();
        r.id = Uuid::random();
        r.name = name;
        return r;
    }
};

// The result and thread are written only after the co_await resumes, so both stay unset until the
// event loop delivers the answer; the caller can then check that it arrived late and on its own
// thread.
QCoro::Task<> readPorts(AppModel& model, ProcessTarget target, std::optional<std::vector<int>>& ports,
                        QThread*& answeredOn) {
    auto reading = model.processControl().listeningPorts(target);
    ports = co_await std::move(reading);
    answeredOn = QThread::currentThread();
}

TEST_F(ModelSurface, TheClockTheHomeAndTheCores) {
    machine->efficiency = 1;
    start();
    AppModel& m = *h.model;
    EXPECT_EQ(m.processLines().home(), h.home.path());
    EXPECT_EQ(m.processLines().coreLayout().efficiency, 1);
    // Right after start no time has passed since the first sample, so the clock and the sample
    // date agree.
    EXPECT_EQ(m.processLines().now(), m.processLines().snapshot().date);
    // Between two samples the clock moves on and the latest sample's date stays.
    h.clock->advance(30);
    EXPECT_EQ(m.processLines().now(), m.processLines().snapshot().date + 30);
    EXPECT_EQ(m.processLines().now(), h.clock->now());
}

TEST_F(ModelSurface, ListeningPortsBelongToOneIncarnation) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        std::vector<int> ports;
    };
    // Each case runs against a fresh copy of pid 500 and changes it before the read; only the
    // untouched process gets its ports back.
    const Case cases[] = {
        {"still running", [] {}, {3000, 3001}},
        {"ended", [&] { processes->remove(500); }, {}},
        {"its pid taken over", [&] { reuse(500); }, {}},
    };
    (*processes)[500].ports = {3001, 3000, 3001};
    const fake::FakeProcess builder = (*processes)[500];
    // The target pairs the pid with the sampled start time, so a newcomer on pid 500 is not the
    // same process and yields no ports.
    const ProcessTarget target{500, builder.status.startTime};
    start();
    for (const auto& c : cases) {
        // Re-adding the builder undoes the previous case's removal or reuse.
        processes->add(500, builder);
        // A newcomer listens on the same ports.
        c.meanwhile();

        std::optional<std::vector<int>> ports;
        QThread* answeredOn = nullptr;
        readPorts(*h.model, target, ports, answeredOn);
        EXPECT_FALSE(ports) << c.what << ": read off the main thread";
        ASSERT_TRUE(spinUntil([&] { return ports.has_value(); })) << c.what;
        EXPECT_EQ(*ports, c.ports) << c.what;
        EXPECT_EQ(answeredOn, QThread::currentThread()) << c.what;
    }
}

TEST_F(ModelSurface, AnAppLineIsKnownByItsEntryAndQuitAsksItsInstances) {
    start();
    auto lines = Line::build(h.model->processLines().snapshot().rows, Grouping::apps, 1,
                             h.model->processLines().lineContext());
    const Line editorLine = lineWithId(lines, editor);
    const Line builderLine = lineWithId(lines, "pid:500");
    Line unknownApp = builderLine;
    unknownApp.bundlePath = "/usr/share/applications/site.desktop";
    // A line shown before all of the app's processes ended: its entry still names the app.
    Line gone = editorLine;
    // The pids point at no live process, yet bundleID still answers "editor", so the id is taken
    // from the line's entry and not from its processes.
    gone.pids = {777};
    EXPECT_EQ(h.model->processControl().bundleID(editorLine), "editor");
    EXPECT_TRUE(h.model->processControl().isApp(editorLine));
    EXPECT_EQ(h.model->processControl().bundleID(gone), "editor");
    EXPECT_EQ(h.model->processControl().bundleID(builderLine), std::nullopt);
    EXPECT_FALSE(h.model->processControl().isApp(unknownApp)) << "an entry that is no application's";

    // The builder line has no app entry, so quitting it asks no app to terminate.
    h.model->processControl().quit(builderLine);
    ASSERT_TRUE(h.workDone());
    EXPECT_TRUE(h.runningApps->terminated.empty());
    h.model->processControl().quit(editorLine);
    ASSERT_TRUE(h.workDone());
    EXPECT_EQ(h.runningApps->terminated, std::vector<RunningApp>{editorInstance});
    EXPECT_TRUE(h.clock->sleeping().size() == 1) << "nothing waits for it";

    // The editor started again under the same pids: the line shown before names the old processes only.
    reuse(401, "/opt/editor/editor");
    reuse(403, "/opt/editor/helper");
    // A new sample records the reused pids; the old line's processes no longer match it, so
    // quitting it reaches neither an app nor a signal.
    ASSERT_TRUE(h.tickAfter(60));
    h.runningApps->terminated.clear();
    h.model->processControl().quit(editorLine);
    ASSERT_TRUE(h.workDone());
    EXPECT_TRUE(h.runningApps->terminated.empty());
    EXPECT_TRUE(h.fakeSignals->asked.empty());
}

TEST_F(ModelSurface, PermissionAndTheFileManagerGoToTheirServices) {
    start();
    h.model->desktop().requestNotificationPermission();
    EXPECT_EQ(h.notifications->authorizationRequests, 1);
    h.model->desktop().showInFileManager("/home/me/code/shop");
    // The path reaches the file manager as given, once.
    EXPECT_EQ(h.fileManager->shown, std::vector<fs::path>{"/home/me/code/shop"});
}

TEST_F(ModelSurface, ClearingTheActivityEmptiesItsFile) {
    // Seeded in the store before start, so the log loads it at startup.
    h.store().append(ActivityEntry(h.clock->now() - 60, "Mine", "builder", "Terminated", 1, false));
    start();
    ASSERT_EQ(h.model->activityLog().entries().size(), 1u);
    int changes = 0;
    QObject::connect(&h.model->activityLog(), &ActivityLog::changed, [&] { ++changes; });
    h.model->activityLog().clear();
    EXPECT_TRUE(h.model->activityLog().entries().empty());
    EXPECT_TRUE(h.store().loadActivity(100).empty());
    // Clearing an already empty log emits no further change, so changes stays at 1.
    h.model->activityLog().clear();
    EXPECT_EQ(changes, 1);
}

TEST_F(ModelSurface, ARuleIsUpdatedInPlaceAndSavedAtOnce) {
    const Rule a = rule("a"), b = rule("b"), c = rule("c");
    h.store().saveRules({a, b, c});
    start();
    int changes = 0;
    QObject::connect(&h.model->ruleBook(), &RuleBook::rulesChanged, [&] { ++changes; });
    Rule edited = b;
    edited.name = "b, edited";
    edited.memoryMB = 700;
    // The edited rule keeps b's id, so it replaces b at b's place, is saved to the store at once
    // and emits one change.
    h.model->ruleBook().updateRule(edited);
    EXPECT_EQ(h.model->ruleBook().rules(), (std::vector{a, edited, c}));
    EXPECT_EQ(h.store().loadRules(), h.model->ruleBook().rules());
    EXPECT_EQ(changes, 1);

    Rule stranger = rule("stranger");
    // A rule whose id is not in the book is ignored, with no signal.
    h.model->ruleBook().updateRule(stranger);
    EXPECT_EQ(h.model->ruleBook().rules(), (std::vector{a, edited, c}));
    EXPECT_EQ(changes, 1);
}

TEST_F(ModelSurface, AChangeMadeThroughTheSettingsIsTheModels) {
    start();
    AppModel& m = *h.model;
    int paused = 0, hidden = 0;
    QObject::connect(&m.ruleBook(), &RuleBook::rulesPausedChanged, [&] { ++paused; });
    QObject::connect(&m.suggestions(), &Suggestions::hiddenChanged, [&] { ++hidden; });
    m.settings().setRulesPaused(true);
    EXPECT_TRUE(m.ruleBook().rulesPaused());
    // Setting the value it already has emits nothing, which keeps paused at 1.
    m.ruleBook().setRulesPaused(true);
    m.settings().setHiddenSuggestions({{"busy|x", Date::distantFuture()}});
    EXPECT_EQ(m.suggestions().hidden(), (std::map<std::string, Date>{{"busy|x", Date::distantFuture()}}));
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(hidden, 1);

    // A new refresh period takes effect from the next sleep.
    m.updateVisibility(true);
    ASSERT_TRUE(h.settle(2));
    EXPECT_EQ(h.loopSleep(), (VirtualClock::Sleep{5, 1}));
    m.settings().setOpenInterval(10);
    ASSERT_TRUE(h.tickAfter(5));
    EXPECT_EQ(h.loopSleep(), (VirtualClock::Sleep{10, 2}));
}

} // namespace
} // namespace pelmora
