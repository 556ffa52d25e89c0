#include "app/support/LongLog.h"
#include "app/support/ModelHarness.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"
#include "core/store/ActivityStats.h"
#include "core/store/Json.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <limits>
#include <mutex>

namespace pelmora {
namespace {

using testing::GiB;
using testing::MiB;
using testing::readFile;
using testing::spinUntil;

constexpr const char* editor = "/usr/share/applications/editor.desktop";
constexpr const char* mail = "/usr/share/applications/mail.desktop";

ActiveApp activeApp(std::int32_t pid, const char* bundlePath, const char* bundleID) {
    return ActiveApp{pid, DesktopApp{bundlePath, bundleID}};
}

// The model on a scripted machine: two apps, a large command and a small one, all the user's.
class ModelOnFakes : public ::testing::Test {
protected:
    ModelOnFakes() {
        process(401, "editor", 200 * MiB, "/opt/editor/editor");
        process(402, "mail", 100 * MiB, "/opt/mail/mail");
        process(500, "builder", 400 * MiB);
        process(501, "tiny", 1 * MiB);
        h.apps->bundles["/opt/editor/editor"] = editor;
        h.apps->bundles["/opt/mail/mail"] = mail;
        h.apps->apps[editor] = AppInfo{"editor", "Editor", ""};
        h.apps->apps[mail] = AppInfo{"mail", "Mail", ""};
        machine->perCore = std::vector<CPUTicks>{{100, 100, 800, 0}};
        machine->memoryReading.total = 16 * GiB;
    }

    void process(std::int32_t pid, std::string name, std::uint64_t footprint, std::string path = "") {
        testing::addUserProcess(*processes, h.clock->now() - 3600, pid, std::move(name), footprint,
                                std::move(path));
    }

    void start(bool demo = false) { h.start(processes, machine, demo); }
    const ProcRow& row(std::int32_t pid) {
        for (const auto& r : h.model->processLines().snapshot().rows)
            if (r.id() == pid)
                return r;
        throw std::runtime_error("no row");
    }

    testing::ModelHarness h;
    std::shared_ptr<fake::FakeProcesses> processes = std::make_shared<fake::FakeProcesses>();
    std::shared_ptr<fake::FakeMachine> machine = std::make_shared<fake::FakeMachine>();
};

TEST_F(ModelOnFakes, StartsWithDefaultsWhenNothingIsStored) {
    start();
    AppModel& m = *h.model;
    EXPECT_FALSE(m.ruleBook().rulesPaused());
    EXPECT_FALSE(m.rulesBackup().backupToICloud());
    EXPECT_TRUE(m.suggestions().hidden().empty());
    EXPECT_EQ(m.navigation().section(), AppSection::processes);
    EXPECT_EQ(m.navigation().windowRequest(), 0);
    EXPECT_EQ(m.ruleBook().rules(), Rule::presets());
    EXPECT_TRUE(m.activityLog().entries().empty());
    EXPECT_TRUE(m.machineHistory().moments().empty());
    EXPECT_TRUE(m.projects().parked().empty());
    EXPECT_FALSE(m.machineHistory().memoryTight());

    // Until the first tick returns, the empty snapshot of start-up.
    EXPECT_EQ(m.processLines().snapshot().date, h.clock->now());
    EXPECT_TRUE(m.processLines().snapshot().rows.empty());
    EXPECT_EQ(m.processLines().snapshot().memory, SystemMemory{});
    EXPECT_EQ(m.processLines().snapshot().cpu, CPULoad{});
    ASSERT_TRUE(h.settle(1));
    EXPECT_EQ(m.processLines().snapshot().rows.size(), 4u);
    EXPECT_TRUE(h.pressure->active());
}

TEST_F(ModelOnFakes, LoadsWhatIsStoredAndSurvivesDamagedFiles) {
    Store store = h.store();
    Rule rule = Rule::presets().front();
    rule.name = "Mine";
    store.saveRules({rule});
    store.append(ActivityEntry(h.clock->now() - 100, "Mine", "older", "Notified", 1, false));
    store.append(ActivityEntry(h.clock->now() - 50, "Mine", "newer", "Notified", 1, false));
    Moment old, recent;
    old.date = h.clock->now() - 86'401;
    recent.date = h.clock->now() - 600;
    store.append(old);
    store.append(recent);
    h.home.write(".local/share/Pelmora/history.jsonl",
                 readFile(h.paths.store() / "history.jsonl") + "{damaged\n");
    h.home.write(".local/share/Pelmora/parked.json", "[{\"not\": \"a project\"}]");
    h.home.write(".config/Pelmora/defaults.json",
                 R"({"rulesPaused": true, "hiddenSuggestions": {"a": 10.0, "b": "tomorrow"}})");
    start();

    AppModel& m = *h.model;
    EXPECT_EQ(m.ruleBook().rules(), std::vector<Rule>{rule});
    ASSERT_EQ(m.activityLog().entries().size(), 2u);
    EXPECT_EQ(m.activityLog().entries()[0].subject, "newer");
    EXPECT_EQ(m.machineHistory().moments(), std::vector<Moment>{recent});
    EXPECT_TRUE(m.projects().parked().empty());
    EXPECT_TRUE(m.ruleBook().rulesPaused());
    EXPECT_TRUE(m.suggestions().hidden().empty()) << "one value that is no date drops the whole map";

    h.stop();
    h.home.write(".local/share/Pelmora/rules.json", "not json");
    start();
    EXPECT_EQ(h.model->ruleBook().rules(), Rule::presets());
}

TEST_F(ModelOnFakes, DemoModeWritesNothingAndNeverSamples) {
    start(true);
    AppModel& m = *h.model;
    EXPECT_TRUE(m.machineHistory().memoryTight());
    Rule rule = Rule::presets().front();
    rule.name = "Edited in the demo";
    m.ruleBook().setRules({rule});
    m.projects().setParked({});
    m.ruleBook().setRulesPaused(true);
    EXPECT_EQ(m.ruleBook().rules(), std::vector<Rule>{rule});
    EXPECT_FALSE(std::filesystem::exists(h.paths.store() / "rules.json"));
    EXPECT_FALSE(std::filesystem::exists(h.paths.store() / "parked.json"));
    EXPECT_TRUE(m.ruleBook().rulesPaused());
    EXPECT_FALSE(std::filesystem::exists(h.paths.defaultsFile())) << "settings change for this run only";

    h.pressure->fire();
    m.updateVisibility(true);
    h.clock->advance(600);
    testing::drainEvents();
    EXPECT_EQ(h.snapshots, 0);
    EXPECT_TRUE(h.clock->sleeping().empty());
    EXPECT_EQ(processes->calls(fake::FakeProcesses::Call::status, 401), 0);
}

TEST_F(ModelOnFakes, AnEqualAssignmentTellsNobodyButStillSaves) {
    start();
    AppModel& m = *h.model;
    int rulesSignals = 0, pausedSignals = 0, sectionSignals = 0, hiddenSignals = 0, parkedSignals = 0;
    QObject::connect(&m.ruleBook(), &RuleBook::rulesChanged, [&] { ++rulesSignals; });
    QObject::connect(&m.ruleBook(), &RuleBook::rulesPausedChanged, [&] { ++pausedSignals; });
    QObject::connect(&m.navigation(), &Navigation::sectionChanged, [&] { ++sectionSignals; });
    QObject::connect(&m.suggestions(), &Suggestions::hiddenChanged, [&] { ++hiddenSignals; });
    QObject::connect(&m.projects(), &ProjectModel::parkedChanged, [&] { ++parkedSignals; });

    std::filesystem::remove(h.paths.store() / "rules.json");
    std::filesystem::remove(h.paths.defaultsFile());
    m.ruleBook().setRules(m.ruleBook().rules());
    m.projects().setParked(m.projects().parked());
    m.ruleBook().setRulesPaused(false);
    m.suggestions().setHidden({});
    m.navigation().setSection(AppSection::processes);
    EXPECT_EQ(rulesSignals + pausedSignals + sectionSignals + hiddenSignals + parkedSignals, 0);
    EXPECT_EQ(h.store().loadRules(), m.ruleBook().rules());
    EXPECT_TRUE(std::filesystem::exists(h.paths.store() / "rules.json"));
    EXPECT_TRUE(std::filesystem::exists(h.paths.store() / "parked.json"));
    auto stored = json::parse(readFile(h.paths.defaultsFile()));
    EXPECT_EQ(stored["rulesPaused"], false);
    EXPECT_TRUE(stored["hiddenSuggestions"].is_object());

    m.ruleBook().setRulesPaused(true);
    m.suggestions().setHidden({{"busy|node", Date{1000}}});
    m.navigation().setSection(AppSection::rules);
    EXPECT_EQ(pausedSignals + sectionSignals + hiddenSignals, 3);
    EXPECT_TRUE(h.storedDefaults().get(setting::rulesPaused));
    EXPECT_EQ(h.storedDefaults().get(setting::hiddenSuggestions),
              (std::map<std::string, Date>{{"busy|node", Date{1000}}}));
}

TEST_F(ModelOnFakes, OpenAlwaysAsksForTheWindow) {
    start();
    AppModel& m = *h.model;
    int sectionSignals = 0;
    QObject::connect(&m.navigation(), &Navigation::sectionChanged, [&] { ++sectionSignals; });
    m.navigation().open(AppSection::processes);
    EXPECT_EQ(m.navigation().windowRequest(), 1);
    EXPECT_EQ(sectionSignals, 0);
    m.navigation().open(AppSection::activity);
    EXPECT_EQ(m.navigation().windowRequest(), 2);
    EXPECT_EQ(m.navigation().section(), AppSection::activity);
    EXPECT_EQ(sectionSignals, 1);
}

TEST_F(ModelOnFakes, NotificationsCarryTheSectionToOpen) {
    start();
    h.model->desktop().notify("Title", "Body", AppSection::activity);
    h.model->desktop().notify("Title", "Body", std::nullopt);
    ASSERT_EQ(h.notifications->posted.size(), 2u);
    const auto& [first, second] = std::tie(h.notifications->posted[0], h.notifications->posted[1]);
    EXPECT_EQ(first.title, "Title");
    EXPECT_EQ(first.body, "Body");
    EXPECT_EQ(first.section, "activity");
    EXPECT_EQ(second.section, std::nullopt);
    EXPECT_NE(first.identifier, second.identifier);
    EXPECT_TRUE(Uuid::parse(first.identifier));
}

TEST_F(ModelOnFakes, AppsCountAsUsedUntilTheyLeaveTheFront) {
    h.activations->setFrontmost(activeApp(401, editor, "editor"));
    start();
    Date t0 = h.clock->now();
    ASSERT_TRUE(h.settle(1));
    EXPECT_EQ(row(401).unusedSince, t0);
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(row(401).unusedSince, t0 + 60) << "in front at every tick";
    EXPECT_EQ(row(402).unusedSince, t0) << "never in front: since first seen";

    h.clock->advance(10);
    h.activations->activate(activeApp(402, mail, "mail"));
    ASSERT_TRUE(h.tickAfter(50));
    EXPECT_EQ(row(401).unusedSince, t0 + 70) << "in use until it left the front";
    EXPECT_EQ(row(402).unusedSince, t0 + 120);
    EXPECT_EQ(h.model->processLines().world().frontmostBundleID, "mail");
}

// An app rule quit an editor the user had left seconds before, or was typing in: its use was dated by
// when it came to the front, the rules judged on a sample taken before the user brought it forward, and
// the app in front counted as known while its window was still being named. However the switches fall
// between the ticks, a one-minute rule acts on the editor at the first tick a minute after it last left
// the front, never before, and it counts as unused from that moment.
TEST_F(ModelOnFakes, AnAppIsJudgedUnusedOnlyFromWhenItLastLeftTheFront) {
    enum class Do {
        bringEditor,
        bringMail,
        // The editor's window comes to the front; its name comes with nameEditor.
        seeEditor,
        nameEditor,
        // At that tick, after its sample and before its rules: the editor comes and goes.
        visitAfterSample,
        // A window comes to the front that names no app: it may be the editor's.
        bringUnnamed,
    };
    struct Event {
        double at;
        Do what;
    };
    // At that tick, the editor counts as unused from that offset.
    struct Unused {
        double tick;
        double since;
    };
    struct Case {
        const char* name;
        bool windowOpen;
        std::vector<Event> events;
        // When the editor last left the front.
        double lastLeft;
        std::vector<Unused> unused;
    };
    using enum Do;
    const Case cases[] = {
        {"visits within one tick, window closed",
         false,
         {{5, bringEditor}, {10, bringMail}, {30, bringEditor}, {59, bringMail}},
         59,
         {{60, 59}}},
        {"in front across ticks, window closed",
         false,
         {{30, bringEditor}, {118, bringMail}},
         118,
         {{60, 60}, {120, 118}}},
        {"brought forward after the sample, window closed",
         false,
         {{60, visitAfterSample}},
         60,
         {{60, 0}, {120, 60}}},
        // Seen at 50, named only at 130: no app rule acts meanwhile, and no app's unused time restarts.
        {"a source that answers before its window is named, window closed",
         false,
         {{50, seeEditor}, {130, nameEditor}, {140, bringMail}},
         140,
         {{60, 0}, {120, 0}, {180, 140}}},
        {"visits within one tick, window open",
         true,
         {{10.2, bringEditor}, {10.5, bringMail}, {10.8, bringEditor}, {11.9, bringMail}},
         11.9,
         {{12, 11.9}}},
        {"in front across ticks, window open",
         true,
         {{3, bringEditor}, {40.5, bringMail}},
         40.5,
         {{40, 40}, {42, 40.5}}},
        {"brought forward after the sample, window open", true, {{60, visitAfterSample}}, 60, {{62, 60}}},
        {"a source that answers before its window is named, window open",
         true,
         {{59, seeEditor}, {70, nameEditor}, {71, bringMail}},
         71,
         {{60, 0}, {72, 71}}},
        // In front from 10 to 100: no app rule acts meanwhile, and every app counts as in use until it left.
        {"a window that names no app, window closed",
         false,
         {{10, bringUnnamed}, {100, bringMail}},
         100,
         {{60, 60}, {120, 100}}},
        {"a window that names no app, window open",
         true,
         {{10.5, bringUnnamed}, {20.3, bringMail}},
         20.3,
         {{12, 12}, {22, 20.3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.stop();
        h.snapshots = 0;
        h.activations = std::make_shared<FakeAppActivations>(h.clock);
        h.activations->setFrontmost(activeApp(402, mail, "mail"));
        h.runningApps->terminated.clear();
        h.runningApps->ended.clear();
        // Nothing left waiting when the case ends.
        h.runningApps->quitEndsAtOnce = true;
        h.store().saveRules({testing::quitWhenUnused("editor", "Editor", 1)});
        h.home.write(".config/Pelmora/defaults.json", R"({"openInterval": 2})");
        start();
        ASSERT_TRUE(h.settle(1));
        const double period = c.windowOpen ? 2 : 60;
        if (c.windowOpen) {
            h.model->updateVisibility(true);
            ASSERT_TRUE(h.settle(2));
        }
        const Date t0 = h.clock->now();

        std::optional<double> quitAt;
        double now = 0, next = period;
        auto tickTo = [&](double offset) {
            while (next <= offset && !quitAt) {
                ASSERT_TRUE(h.tickAfter(next - now));
                now = next;
                next += period;
                if (!h.runningApps->terminated.empty())
                    quitAt = now;
                for (const auto& u : c.unused) {
                    if (u.tick != now)
                        continue;
                    EXPECT_NEAR(row(401).unusedSince - t0, u.since, 1e-3) << "at the tick at " << now;
                }
            }
            h.clock->advance(offset - now);
            now = offset;
        };
        std::optional<double> visitAt;
        QObject::connect(&h.model->processLines(), &ProcessLines::snapshotChanged, [&] {
            if (!visitAt || std::abs(h.model->processLines().snapshot().date - (t0 + *visitAt)) > 1e-3)
                return;
            h.activations->activate(activeApp(401, editor, "editor"));
            h.activations->activate(activeApp(402, mail, "mail"));
        });
        for (const auto& event : c.events) {
            if (event.what == visitAfterSample) {
                visitAt = event.at;
                continue;
            }
            tickTo(event.at);
            switch (event.what) {
            case bringEditor:
                h.activations->activate(activeApp(401, editor, "editor"));
                break;
            case bringMail:
                h.activations->activate(activeApp(402, mail, "mail"));
                break;
            case seeEditor:
                h.activations->see();
                break;
            case nameEditor:
                h.activations->name(activeApp(401, editor, "editor"));
                break;
            case bringUnnamed:
                h.activations->see();
                h.activations->nameNothing();
                break;
            case visitAfterSample:
                break;
            }
        }
        const double due = std::ceil((c.lastLeft + 60) / period) * period;
        tickTo(due + period);
        EXPECT_EQ(quitAt, due);
    }
}

// Nothing told which app was in front, and an app rule in On mode quit the app being typed in. Until
// something tells, any app may be the one in use: app rules neither act nor log, and no app is
// suggested for going unused. Once something tells, apps count as unused from that moment.
TEST_F(ModelOnFakes, AppsAreJudgedOnlyFromWhenTheAppInFrontIsKnown) {
    // Idle with most of its memory in swap: suggested after half an hour unused.
    (*processes)[401].status.footprint = 600 * MiB;
    (*processes)[401].status.compressed = 400 * MiB;
    machine->memoryReading.swap = platform::SwapUsage{64 * MiB, 8 * GiB};
    h.store().saveRules({testing::quitWhenUnused("editor", "Editor", 2)});
    auto editorSuggested = [&] {
        const auto& all = h.model->suggestions().all();
        return std::any_of(all.begin(), all.end(),
                           [](const Suggestion& each) { return each.id == "idle|app|editor"; });
    };

    h.activations->setUnknownBecause("Nothing tells.");
    start();
    ASSERT_TRUE(h.settle(1));
    const Date t0 = h.clock->now();
    while (h.clock->now() - t0 < 3600) {
        ASSERT_TRUE(h.tickAfter(60));
        EXPECT_FALSE(editorSuggested());
    }
    EXPECT_FALSE(h.model->processLines().world().frontmostKnown);
    EXPECT_EQ(row(401).unusedSince, h.model->processLines().snapshot().date)
        << "in use, for all anyone knows";
    EXPECT_TRUE(h.model->activityLog().entries().empty());
    EXPECT_TRUE(h.log->lines.empty());
    EXPECT_TRUE(h.runningApps->terminated.empty());

    // The desktop starts to tell, with the mail in front.
    h.activations->setFrontmost(activeApp(402, mail, "mail"));
    h.activations->setUnknownBecause("");
    const Date known = h.clock->now();
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_TRUE(h.model->processLines().world().frontmostKnown);
    EXPECT_EQ(row(401).unusedSince, known);
    EXPECT_TRUE(h.runningApps->terminated.empty()) << "unused for a minute only";
    ASSERT_TRUE(h.tickAfter(60));
    ASSERT_EQ(h.runningApps->terminated.size(), 1u);
    EXPECT_EQ(h.runningApps->terminated.front().pid, 401);
    EXPECT_FALSE(editorSuggested());
    while (h.clock->now() - known < 1800)
        ASSERT_TRUE(h.tickAfter(60));
    EXPECT_TRUE(editorSuggested());
    ASSERT_FALSE(h.model->activityLog().entries().empty());
    EXPECT_EQ(h.model->activityLog().entries().front().ruleName, "Quit Editor");

    // It stops answering: the editor is in use again, for all anyone knows.
    h.activations->setFrontmost(std::nullopt);
    h.activations->setUnknownBecause("Stopped.");
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_FALSE(editorSuggested());
    EXPECT_FALSE(h.model->processLines().world().frontmostKnown);
}

TEST_F(ModelOnFakes, TheLoopSleepsLongWhileNoWindowShowsAndTheChosenPeriodWhileOne) {
    struct Case {
        const char* stored;
        double period;
    };
    const Case cases[] = {
        {"10", 10}, {"2", 2}, {"0", 2}, {"-5", 2}, {"600", 60}, {"\"10\"", 5}, {"7.5", 5}, {"null", 5},
    };
    start();
    ASSERT_TRUE(h.settle(1));
    EXPECT_EQ(h.loopSleep(), (VirtualClock::Sleep{60, 12})) << "no window seen yet";
    for (const auto& c : cases) {
        h.home.write(".config/Pelmora/defaults.json", std::string(R"({"openInterval": )") + c.stored + "}");
        h.stop();
        h.snapshots = 0;
        start();
        h.model->updateVisibility(true); // ticks at once
        ASSERT_TRUE(h.settle(2)) << c.stored;
        EXPECT_EQ(h.loopSleep(), (VirtualClock::Sleep{c.period, c.period / 5})) << c.stored;
    }
}

TEST_F(ModelOnFakes, WindowsAndPressureEventsTickAtOnce) {
    start();
    ASSERT_TRUE(h.settle(1));
    h.clock->advance(20);

    // A window that shows during the long sleep ticks at once; a second report of it changes nothing.
    h.model->updateVisibility(true);
    h.model->updateVisibility(true);
    ASSERT_TRUE(h.settle(2));
    EXPECT_EQ(h.loopSleep()->deadline, 5);
    testing::drainEvents();
    EXPECT_EQ(h.snapshots, 2);

    // Hiding the last window keeps the current short sleep; the sleep after the next tick is long.
    h.model->updateVisibility(false);
    EXPECT_EQ(h.loopSleep()->deadline, 5);
    ASSERT_TRUE(h.tickAfter(5));
    EXPECT_EQ(h.loopSleep()->deadline, 60);

    h.clock->advance(30);
    h.pressure->fire();
    ASSERT_TRUE(h.settle(4));
    EXPECT_EQ(h.model->processLines().snapshot().date, h.clock->now());
    EXPECT_EQ(h.clock->sleeping().size(), 1u) << "the stopped loop left no sleep behind";
}

// A machine whose memory reading, one per sample, waits until the test lets it go.
class HeldMachine final : public fake::FakeMachine {
public:
    explicit HeldMachine(const fake::FakeMachine& like) : fake::FakeMachine(like) {}

    platform::MemoryReading memory() const override {
        std::unique_lock lock(m_mutex);
        ++m_begun;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_letGo; });
        return FakeMachine::memory();
    }
    // The samples begun so far.
    int begun() const {
        std::lock_guard lock(m_mutex);
        return m_begun;
    }
    void letGo() {
        {
            std::lock_guard lock(m_mutex);
            m_letGo = true;
        }
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_begun = 0;
    bool m_letGo = false;
};

// A pressure event or a window shown while a tick is under way starts no second tick beside it: the
// next one comes as soon as that one ends, once however many asked.
TEST_F(ModelOnFakes, ATickAskedForDuringATickComesRightAfterIt) {
    auto askDuringTheFirstSample = [&](const std::shared_ptr<HeldMachine>& held) {
        h.snapshots = 0;
        h.start(processes, held);
        ASSERT_TRUE(spinUntil([&] { return held->begun() == 1; }));
        h.pressure->fire();
        h.model->updateVisibility(true);
        h.pressure->fire();
        testing::drainEvents();
    };

    // The model goes before the first tick can go on; its sampler takes every sample asked for so far.
    auto held = std::make_shared<HeldMachine>(*machine);
    askDuringTheFirstSample(held);
    held->letGo();
    h.stop();
    EXPECT_EQ(held->begun(), 1) << "a second tick sampled beside the first";

    // The next tick follows the first without a sleep between them, and the loop then sleeps as a shown
    // window has it.
    held = std::make_shared<HeldMachine>(*machine);
    askDuringTheFirstSample(held);
    held->letGo();
    ASSERT_TRUE(h.settle(2));
    testing::drainEvents();
    EXPECT_EQ(h.snapshots, 2);
    EXPECT_EQ(held->begun(), 2);
    EXPECT_EQ(h.loopSleep(), (VirtualClock::Sleep{5, 1}));
    EXPECT_EQ(h.clock->sleeping().size(), 1u);
}

TEST_F(ModelOnFakes, HistoryAndMomentsFollowTheTicks) {
    h.storedDefaults().set(setting::openInterval, 30);
    start();
    Date t0 = h.clock->now();
    ASSERT_TRUE(h.settle(1));
    h.clock->advance(30);
    h.model->updateVisibility(true);
    ASSERT_TRUE(h.settle(2));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(h.tickAfter(30));
    AppModel& m = *h.model;
    // Only the processes over 20 MiB have a series, a point per tick.
    EXPECT_EQ(m.processLines().history().size(), 3u);
    EXPECT_EQ(m.processLines().history(std::vector<std::int32_t>{500}).size(), 5u);
    EXPECT_TRUE(m.processLines().history(std::vector<std::int32_t>{501}).empty());
    auto sum = m.processLines().history(std::vector<std::int32_t>{401, 402});
    ASSERT_EQ(sum.size(), 5u);
    EXPECT_EQ(sum.back().footprint, 300 * MiB);
    EXPECT_EQ(m.processLines().loadHistory().size(), 5u);

    // A moment at 0, 60 and 120 seconds, each appended to the history file.
    ASSERT_EQ(m.machineHistory().moments().size(), 3u);
    EXPECT_EQ(m.machineHistory().moments()[1].date, t0 + 60);
    EXPECT_EQ(h.store().loadHistory(h.clock->now()), m.machineHistory().moments());
    EXPECT_EQ(m.machineHistory().moments()[0].holders.front().key, "pid:500");
}

TEST_F(ModelOnFakes, ASamplesRowsAndLinesAreMadeOnceAndShared) {
    start();
    ASSERT_TRUE(h.settle(1));
    AppModel& m = *h.model;
    // The rules and the suggestions read the sample's own rows, not copies.
    EXPECT_EQ(&m.processLines().world().rows.get(), &m.processLines().snapshot().rows.get());

    const std::vector<LineComparator> largestFirst{{LineComparator::Key::memory, true}};
    auto apps = m.processLines().lines(Grouping::apps);
    auto sorted = m.processLines().lines(Grouping::apps, largestFirst);
    EXPECT_EQ(m.processLines().lines(Grouping::apps), apps);
    EXPECT_EQ(m.processLines().lines(Grouping::apps, largestFirst), sorted);
    EXPECT_EQ(*apps, Line::build(m.processLines().snapshot().rows, Grouping::apps,
                                 m.processLines().snapshot().memory.compressionRatio,
                                 m.processLines().lineContext()));
    EXPECT_EQ(*sorted, Line::sorted(*apps, largestFirst, m.processLines().lineContext()));
    EXPECT_EQ(sorted->front().id, "pid:500");
    EXPECT_EQ(m.processLines().lines(Grouping::all)->size(), 4u);

    // The next sample has lines of its own.
    (*processes)[501].status.footprint = 900 * MiB;
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_NE(m.processLines().lines(Grouping::apps), apps);
    EXPECT_EQ(m.processLines().lines(Grouping::apps, largestFirst)->front().id, "pid:501");
}

// Fifteen minutes ago swap held 1 GiB and 4 GiB had been read back from it.
class SwapWarnings : public ModelOnFakes {
protected:
    SwapWarnings() {
        Moment before;
        before.date = h.clock->now() - 900;
        before.swapUsed = 1 * GiB;
        before.swapIns = 4 * GiB;
        Holder builder;
        builder.key = "pid:500";
        builder.title = "builder";
        builder.memory = 400 * MiB;
        builder.compressed = 100 * MiB;
        builder.swapIns = 0;
        before.holders = {builder};
        h.store().append(before);
        (*processes)[500].status.compressed = 300 * MiB;
        (*processes)[500].status.swapIns = 700 * MiB;
        machine->memoryReading.swap = platform::SwapUsage{1 * GiB, 8 * GiB};
        machine->memoryReading.counters = platform::MemoryCounters{};
        machine->memoryReading.counters->swapIns = 4 * GiB;
    }
};

TEST_F(SwapWarnings, ReadBackOrGrowthNotifiedWithTheirGrowers) {
    struct Case {
        const char* name;
        std::uint64_t swapUsed;
        std::uint64_t swapIns;
        const char* title;
        const char* body;
    };
    const Case cases[] = {
        {"read back", 1 * GiB, 5 * GiB, "Apps are waiting on swap",
         "Linux read 1 GB back from swap in the last 15 minutes, and apps wait while it does. Read back "
         "most: "
         "builder (+700 MB)."},
        {"growth", 3 * GiB, 4 * GiB, "Swap is growing fast",
         "Up 2 GB in the last 15 minutes. Growing most: builder (+200 MB)."},
    };
    for (const auto& c : cases) {
        machine->memoryReading.swap->used = c.swapUsed;
        machine->memoryReading.counters->swapIns = c.swapIns;
        start();
        ASSERT_TRUE(h.settle(1)) << c.name;
        ASSERT_EQ(h.notifications->posted.size(), 1u) << c.name;
        EXPECT_EQ(h.notifications->posted[0].title, c.title);
        EXPECT_EQ(h.notifications->posted[0].body, c.body);
        EXPECT_EQ(h.notifications->posted[0].section, "history");
        EXPECT_TRUE(h.model->machineHistory().memoryTight());
        EXPECT_EQ(h.storedDefaults().get(setting::lastSwapWarning), h.model->processLines().snapshot().date);
        h.stop();
        h.notifications->posted.clear();
        h.snapshots = 0;
        std::filesystem::remove(h.paths.defaultsFile());
    }
}

TEST_F(SwapWarnings, AtMostOnceAnHourAcrossRestarts) {
    machine->memoryReading.swap->used = 3 * GiB;
    h.storedDefaults().set(setting::lastSwapWarning, h.clock->now() - 3599);
    start();
    ASSERT_TRUE(h.settle(1));
    EXPECT_TRUE(h.notifications->posted.empty());
    EXPECT_EQ(h.model->machineHistory().swapGrowth(), std::int64_t(2 * GiB));
    EXPECT_EQ(h.model->machineHistory().readBack(), 0u);
    EXPECT_TRUE(h.model->machineHistory().memoryTight());
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(h.notifications->posted.size(), 1u);
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(h.notifications->posted.size(), 1u);

    // Switched off: never posted, never written.
    h.stop();
    std::filesystem::remove(h.paths.defaultsFile());
    h.storedDefaults().set(setting::warnSwapGrowth, false);
    start();
    ASSERT_TRUE(h.settle(4));
    EXPECT_EQ(h.notifications->posted.size(), 1u);
    EXPECT_EQ(h.storedDefaults().get(setting::lastSwapWarning), Date::distantPast());
}

// The builder sits idle with most of its memory compressed while memory is under pressure: after half
// an hour the advisor suggests stopping it.
class SuggestionNotices : public ModelOnFakes {
protected:
    SuggestionNotices() {
        (*processes)[500].status.footprint = 1536 * MiB;
        (*processes)[500].status.compressed = 1 * GiB;
        machine->memoryReading.pressureLevel = 2;
        machine->memoryReading.swap = platform::SwapUsage{64 * MiB, 8 * GiB};
    }
};

TEST_F(SuggestionNotices, MemoryIsTightOnceADayAfterFiveMinutesOfPressure) {
    constexpr const char* one = "1 suggestion could free 1.5 GB, starting with builder.";
    constexpr const char* two = "2 suggestions could free 2.5 GB, starting with builder.";
    constexpr auto none = std::nullopt;
    struct Case {
        const char* name;
        // Seconds after the first tick at which the notice comes; none for no notice.
        std::optional<double> noticeAt;
        const char* body;
        bool noticesOff;
        bool hidden;
        bool secondIdle;
        // A tick at this time sees normal pressure.
        std::optional<double> normalAt;
        std::optional<double> lastNotice;
    };
    const Case cases[] = {
        {"all met", 1800, one, false, false, false, none, none},
        {"two suggestions", 1800, two, false, false, true, none, none},
        {"notices off", none, one, true, false, false, none, none},
        {"hidden for good", none, one, false, true, false, none, none},
        {"one normal sample restarts the five minutes", 2040, one, false, false, false, 1680, none},
        {"a notice a second less than a day ago", 1860, one, false, false, false, none, 1800 - 86'399},
    };
    for (const auto& c : cases) {
        Date t0 = h.clock->now();
        std::filesystem::remove(h.paths.defaultsFile());
        Defaults defaults = h.storedDefaults();
        defaults.set(setting::notifyAboutSuggestions, !c.noticesOff);
        if (c.lastNotice)
            defaults.set(setting::lastSuggestionNotice, t0 + *c.lastNotice);
        if (c.secondIdle) {
            process(600, "watcher", 1 * GiB);
            (*processes)[600].status.compressed = 600 * MiB;
        }
        defaults.flush();
        start();
        ASSERT_TRUE(h.settle(1)) << c.name;
        if (c.hidden) {
            // Hidden before any notice could come: the pressure is normal until then.
            auto hide = std::map<std::string, Date>{};
            machine->memoryReading.pressureLevel = 1;
            while (h.clock->now() - t0 < 1800)
                ASSERT_TRUE(h.tickAfter(60));
            ASSERT_FALSE(h.model->suggestions().all().empty()) << c.name;
            for (const auto& suggestion : h.model->suggestions().all())
                hide[suggestion.id] = Date::distantFuture();
            h.model->suggestions().setHidden(hide);
            EXPECT_TRUE(h.model->suggestions().visible().empty());
        }
        std::optional<double> noticedAt;
        while (h.clock->now() - t0 < 2400) {
            double next = h.clock->now() - t0 + 60;
            machine->memoryReading.pressureLevel = c.normalAt == next ? 1 : 2;
            ASSERT_TRUE(h.tickAfter(60)) << c.name;
            if (!noticedAt && !h.notifications->posted.empty())
                noticedAt = h.model->processLines().snapshot().date - t0;
        }
        EXPECT_EQ(noticedAt, c.noticeAt) << c.name;
        if (c.noticeAt) {
            ASSERT_EQ(h.notifications->posted.size(), 1u) << c.name << ": once a day";
            EXPECT_EQ(h.notifications->posted[0].title, "Memory is tight");
            EXPECT_EQ(h.notifications->posted[0].body, c.body);
            EXPECT_EQ(h.notifications->posted[0].section, "suggestions");
            EXPECT_EQ(h.storedDefaults().get(setting::lastSuggestionNotice), t0 + *c.noticeAt);
        } else {
            EXPECT_TRUE(h.notifications->posted.empty()) << c.name;
        }
        h.stop();
        h.notifications->posted.clear();
        h.snapshots = 0;
        processes->remove(600);
    }
}

// A rule in Log Only on the builder command, over 100 MB.
Rule watchBuilder(RuleAction action) {
    Rule rule;
    rule.id = Uuid::random();
    rule.name = "Watch builder";
    rule.enabled = true;
    rule.dryRun = true;
    rule.target = RuleTarget::command({"builder"});
    rule.memoryMB = 100;
    rule.action = action;
    return rule;
}

TEST_F(ModelOnFakes, ALogOnlyDecisionIsRecordedOnceACooldown) {
    struct Case {
        RuleAction action;
        bool notifyOnAction;
        const char* outcome;
        bool notified;
    };
    const Case cases[] = {
        {RuleAction::terminate, true, "Would terminate", false},
        {RuleAction::lowerPriority, true, "Would lower priority", false},
        {RuleAction::notify, true, "Would notify", true},
        {RuleAction::notify, false, "Would notify", false},
    };
    for (const auto& c : cases) {
        h.store().saveRules({watchBuilder(c.action)});
        h.storedDefaults().set(setting::notifyOnAction, c.notifyOnAction);
        start();
        ASSERT_TRUE(h.settle(1));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(h.tickAfter(60));
        const auto& activity = h.model->activityLog().entries();
        ASSERT_EQ(activity.size(), 1u) << c.outcome;
        const ActivityEntry& entry = activity.front();
        EXPECT_EQ(entry.outcome, c.outcome);
        EXPECT_EQ(entry.ruleName, "Watch builder");
        EXPECT_EQ(entry.subject, "builder");
        EXPECT_EQ(entry.memory, 400 * MiB);
        EXPECT_TRUE(entry.dryRun);
        EXPECT_TRUE(entry.subjectKey && entry.subjectKey->starts_with("pid:500:"));
        EXPECT_EQ(entry.freed, std::nullopt);
        EXPECT_EQ(h.store().loadActivity(10), activity);
        EXPECT_EQ(h.log->lines,
                  std::vector<std::string>{std::string("Watch builder: ") + c.outcome + " builder"});
        ASSERT_EQ(h.notifications->posted.size(), c.notified ? 1u : 0u) << c.outcome;
        if (c.notified) {
            EXPECT_EQ(h.notifications->posted[0].title, "builder is over its limit");
            EXPECT_NE(h.notifications->posted[0].body.find("Rule: Watch builder."), std::string::npos);
            EXPECT_EQ(h.notifications->posted[0].section, "activity");
        }
        EXPECT_FALSE(h.priority->calls) << "Log Only touches no process";
        h.stop();
        h.store().clearActivity();
        h.log->lines.clear();
        h.notifications->posted.clear();
        h.snapshots = 0;
    }
}

// Each new incarnation of the builder is a subject of its own, logged once: the list keeps the newest
// entries up to its bound, those it loaded and those it made alike; the file keeps every one.
TEST_F(ModelOnFakes, TheActivityListKeepsItsNewestEntriesUpToItsBound) {
    Store store = h.store();
    store.saveRules({watchBuilder(RuleAction::terminate)});
    constexpr std::size_t stored = ActivityLog::limit + 10;
    Date oldest = h.clock->now() - 86400;
    for (std::size_t i = 0; i < stored; ++i)
        store.append(ActivityEntry(oldest + static_cast<double>(i), "Watch builder",
                                   "old " + std::to_string(i), "Would terminate", 400 * MiB, true));
    start();
    ASSERT_TRUE(h.settle(1));
    for (int incarnation = 1; incarnation <= 3; ++incarnation) {
        const auto& activity = h.model->activityLog().entries();
        ASSERT_EQ(activity.size(), ActivityLog::limit) << incarnation;
        EXPECT_EQ(activity.front().subject, "builder");
        EXPECT_EQ(activity.front().date, h.model->processLines().snapshot().date);
        EXPECT_EQ(activity.back().subject, "old " + std::to_string(10 + incarnation)) << incarnation;
        (*processes)[500].status.startTime = h.clock->now();
        ASSERT_TRUE(h.tickAfter(60));
    }
    EXPECT_EQ(h.store().loadActivity(std::numeric_limits<std::int64_t>::max()).size(), stored + 4);
}

// What the Stats section shows of the totals, for the three periods.
struct Figures {
    FreedTotals freed;
    FreedTotals would;
    std::vector<ActivityStats::RuleTotals> byRule;
    std::vector<ActivityStats::Day> daily;
    bool operator==(const Figures&) const = default;
};

std::vector<Figures> figuresOf(const ActivityTotals& totals, Date now) {
    const Calendar& calendar = totals.calendar();
    std::vector<Figures> out;
    Date today = *calendar.startOfDay(now);
    Date first = *calendar.startOfDay(*totals.earliest());
    for (int days : {7, 30, static_cast<int>(std::round((today - first) / 86400)) + 1}) {
        Date since = *calendar.addingDays(today, 1 - days);
        out.push_back(
            {totals.freed(since), totals.wouldFree(since), totals.byRule(since), totals.daily(days, now)});
    }
    return out;
}

// The same figures summed up plainly over every entry of the file.
std::vector<Figures> figuresOfFile(const Store& store, const Calendar& calendar, Date now) {
    auto all = store.loadActivity(std::numeric_limits<std::int64_t>::max());
    return figuresOf(ActivityTotals::of(all, calendar), now);
}

// A noisy rule in Log Only pushed every real action out of the list; what the statistics count still
// comes from the whole file, is the same after a restart, is emptied by Clear Activity, and keeps no
// record of the thousands of processes that have ended.
TEST_F(ModelOnFakes, StatisticsCountTheWholeLogBeyondTheList) {
    h.store().saveRules({watchBuilder(RuleAction::terminate)});
    start();
    ASSERT_TRUE(h.settle(1));
    ASSERT_EQ(h.model->activityLog().entries().size(), 1u);
    // The builder as this run logged it: the next run logs it again, under the same key.
    ActivityEntry builder = h.model->activityLog().entries().front();
    h.stop();
    ActivityEntry larger = builder;
    larger.date = builder.date - 1800;
    larger.memory = 900 * MiB;
    constexpr int logged = 6000;
    h.home.write(".local/share/Pelmora/activity.jsonl",
                 testing::LongLog::text(h.clock->now(), logged) + json::compact(larger.toJson()) + "\n");

    h.snapshots = 0;
    start();
    EXPECT_EQ(h.model->activityLog().totals(), nullptr) << "counted at the first sample";
    ASSERT_TRUE(spinUntil([&] { return h.model->activityLog().totals() != nullptr; }));
    ASSERT_TRUE(h.settle(1));
    const ActivityTotals& totals = *h.model->activityLog().totals();
    Date now = h.clock->now();
    EXPECT_EQ(h.model->activityLog().entries().size(), ActivityLog::limit);
    EXPECT_EQ(totals.entries(), testing::LongLog::tidied + logged + 2);
    EXPECT_EQ(totals.logOnly(), logged + 2);
    auto counted = figuresOf(totals, now);
    EXPECT_EQ(counted, figuresOfFile(h.store(), totals.calendar(), now));
    // Thirty days hold the ten terminations of twenty days ago, and the builder counts once, at the
    // most it was logged with.
    EXPECT_EQ(counted[1].freed, (FreedTotals{10, 1000 * MiB, 0}));
    EXPECT_EQ(counted[0].freed, FreedTotals());
    EXPECT_EQ(counted[0].would, (FreedTotals{logged + 1, logged * 10 * MiB + 900 * MiB, 0}));
    // Of the thousands of subjects only the builder, which runs, is kept.
    EXPECT_EQ(totals.subjects(), 1u);

    h.model->ruleBook().setRulesPaused(true);
    h.stop();
    h.snapshots = 0;
    start();
    ASSERT_TRUE(spinUntil([&] { return h.model->activityLog().totals() != nullptr; }));
    EXPECT_EQ(figuresOf(*h.model->activityLog().totals(), now), counted);

    // The builder ends: nothing is kept of it but what it counted.
    processes->remove(500);
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(h.model->activityLog().totals()->subjects(), 0u);
    EXPECT_EQ(figuresOf(*h.model->activityLog().totals(), now), counted);

    h.model->activityLog().clear();
    ASSERT_NE(h.model->activityLog().totals(), nullptr);
    EXPECT_EQ(h.model->activityLog().totals()->entries(), 0);
    EXPECT_EQ(h.model->activityLog().totals()->freed(Date::distantPast()), FreedTotals());
    EXPECT_EQ(h.model->activityLog().totals()->wouldFree(Date::distantPast()), FreedTotals());
    EXPECT_TRUE(h.store().loadActivity(10).empty());
}

TEST_F(ModelOnFakes, PausedRulesAndLoweredSubjectsAreLeftAlone) {
    h.store().saveRules({watchBuilder(RuleAction::lowerPriority)});
    h.storedDefaults().set(setting::rulesPaused, true);
    h.priority->threadsOf[500] = {500};
    start();
    ASSERT_TRUE(h.settle(1));
    EXPECT_TRUE(h.model->activityLog().entries().empty());

    // Lowered already: skipped, and no cooldown starts, so a restore lets it act at the next tick.
    ASSERT_EQ(testing::awaited(h.model->processControl().lowerPriority({500})), true);
    h.model->ruleBook().setRulesPaused(false);
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_TRUE(h.model->activityLog().entries().empty());
    ASSERT_TRUE(testing::awaited(h.model->processControl().restorePriority({500})));
    ASSERT_TRUE(h.tickAfter(60));
    ASSERT_EQ(h.model->activityLog().entries().size(), 1u);
    EXPECT_EQ(h.model->activityLog().entries().front().outcome, "Would lower priority");
}

TEST_F(ModelOnFakes, LoweredProcessesAreRestoredWhenUsedForgottenWhenGoneAndAtQuit) {
    for (std::int32_t pid : {500, 501, 401, 402})
        h.priority->threadsOf[pid] = {pid};
    start();
    ASSERT_TRUE(h.settle(1));
    AppModel& m = *h.model;
    EXPECT_EQ(testing::awaited(m.processControl().lowerPriority({777})), false) << "not in the snapshot";
    ASSERT_EQ(testing::awaited(m.processControl().lowerPriority({500, 501, 401, 402})), true);
    EXPECT_EQ(m.processControl().lowered().size(), 4u);

    // The builder gets busy, the tiny one ends.
    (*processes)[500].status.cpuTicks = 30'000'000'000;
    processes->remove(501);
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(m.processControl().lowered().size(), 2u);
    EXPECT_FALSE(m.processControl().lowered().contains(500));
    EXPECT_FALSE(h.priority->lowered.contains(500));

    // At quit every lowered process gets its priority back; one the kernel refuses stays lowered.
    h.priority->refusing.insert(402);
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    QCoreApplication::exec();
    EXPECT_FALSE(h.priority->lowered.contains(401));
    EXPECT_EQ(m.processControl().lowered().size(), 1u);
    EXPECT_TRUE(m.processControl().lowered().contains(402));
}

TEST_F(ModelOnFakes, TheLaunchdListIsReadEveryFiveMinutesAndAHungReadingIsGivenUp) {
    h.launchd = {500};
    start();
    ASSERT_TRUE(h.settle(1));
    EXPECT_EQ(h.launchdReads, 1);
    EXPECT_EQ(h.model->projects().launchdPIDs(), (std::set<std::int32_t>{500}));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(h.launchdReads, 1);

    // The next reading hangs: the tick waits 10 s for it, then goes on with the set it had.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    h.launchdReader = [&h = h, released](const std::vector<ProcRow>&) {
        released.wait();
        ++h.launchdReads;
        return std::set<std::int32_t>{501};
    };
    int before = h.snapshots;
    h.clock->advance(60);
    ASSERT_TRUE(spinUntil([&] { return h.snapshots > before && h.clock->sleeping().size() == 1; }));
    EXPECT_FALSE(h.loopAsleep()) << "the tick waits for the reading";
    h.clock->advance(9.9);
    testing::drainEvents();
    EXPECT_FALSE(h.loopAsleep());
    h.clock->advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return h.loopAsleep(); }));
    EXPECT_EQ(h.model->projects().launchdPIDs(), (std::set<std::int32_t>{500}));
    release.set_value();
}

} // namespace
} // namespace pelmora
