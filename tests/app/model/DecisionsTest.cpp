#include "app/support/ControlledWorld.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace pelmora {
namespace {

using platform::Signal;
using testing::MiB;

struct DecisionsWorld : testing::ControlledWorld {
    // A rule switched on for the builder command, or for the Editor app, over 100 MB.
    static Rule rule(RuleAction action, bool forEditor, bool dryRun = false) {
        Rule rule;
        rule.id = Uuid::random();
        rule.name = "Keep it small";
        rule.enabled = true;
        rule.dryRun = dryRun;
        rule.target = forEditor ? RuleTarget::app("editor", "Editor") : RuleTarget::command({"builder"});
        rule.memoryMB = 100;
        rule.action = action;
        return rule;
    }

    // The relaunched Editor: one process of that footprint in place of the two.
    void relaunchedEditorUses(std::uint64_t footprint) {
        processes->remove(401);
        processes->remove(403);
        process(701, "editor", footprint, "/opt/editor/editor");
        (*processes)[701].status.compressed = 10 * MiB;
    }
};

TEST(Decisions, EachActionIsCarriedOutWordedNotifiedAndRecorded) {
    constexpr std::uint64_t editorMemory = 250 * MiB;
    struct Case {
        const char* what;
        RuleAction action;
        bool forEditor;
        // Done before the tick that decides.
        std::function<void(DecisionsWorld&)> setup;
        // When the entry is written, after the tick that decided.
        double seconds;
        std::string outcome;
        std::string message;
        bool failed;
        std::optional<std::uint64_t> freed;
        std::optional<std::uint64_t> freedCompressed;
        std::vector<Signal> delivered;
        // What the relaunched Editor uses, when it comes back.
        std::optional<std::uint64_t> relaunchedFootprint = std::nullopt;
    };
    const auto nothing = [](DecisionsWorld&) {};
    const auto quitting = [](DecisionsWorld& t) { t.h.runningApps->quitEndsAtOnce = true; };
    const auto none = std::nullopt;
    const Case cases[] = {
        {"notify",
         RuleAction::notify,
         false,
         nothing,
         0,
         "Notified",
         "builder is over its limit",
         false,
         none,
         none,
         {}},
        {"terminate",
         RuleAction::terminate,
         false,
         nothing,
         0,
         "Terminated",
         "Stopped builder",
         false,
         400 * MiB,
         100 * MiB,
         {Signal::terminate}},
        {"terminate, ignored until SIGKILL",
         RuleAction::terminate,
         false,
         [](DecisionsWorld& t) { t.h.fakeSignals->survives[500] = {Signal::terminate}; },
         10.3,
         "Terminated",
         "Stopped builder",
         false,
         400 * MiB,
         100 * MiB,
         {Signal::terminate, Signal::kill}},
        {"terminate, outlived",
         RuleAction::terminate,
         false,
         [](DecisionsWorld& t) {
             t.h.fakeSignals->survives[500] = {Signal::terminate, Signal::kill};
         },
         10.3,
         "Still running",
         "Could not stop builder",
         true,
         none,
         none,
         {Signal::terminate, Signal::kill}},
        {"quit", RuleAction::quit, true, quitting, 0, "Quit", "Quit Editor", false, editorMemory, 0, {}},
        {"quit, a save dialog stays open",
         RuleAction::quit,
         true,
         nothing,
         10,
         "Asked to quit",
         "Asked Editor to quit",
         false,
         none,
         none,
         {}},
        {"relaunch, using less a minute later",
         RuleAction::relaunch,
         true,
         quitting,
         60,
         "Relaunched",
         "Restarted Editor",
         false,
         150 * MiB,
         0,
         {},
         100 * MiB},
        {"relaunch, using more a minute later",
         RuleAction::relaunch,
         true,
         quitting,
         60,
         "Relaunched",
         "Restarted Editor",
         false,
         0,
         0,
         {},
         300 * MiB},
        {"relaunch, not quitting",
         RuleAction::relaunch,
         true,
         nothing,
         30,
         "Did not quit, it may have unsaved changes",
         "Could not restart Editor",
         true,
         none,
         none,
         {}},
        {"relaunch, opening fails",
         RuleAction::relaunch,
         true,
         [](DecisionsWorld& t) {
             t.h.runningApps->quitEndsAtOnce = true;
             t.h.runningApps->openErrors[DecisionsWorld::editor] = "It is gone.";
         },
         0,
         "Quit, relaunch failed: It is gone.",
         "Could not restart Editor",
         true,
         none,
         none,
         {}},
        {"lower priority",
         RuleAction::lowerPriority,
         false,
         [](DecisionsWorld& t) { t.h.priority->threadsOf[500] = {500}; },
         0,
         "Lowered priority",
         "Lowered the priority of builder",
         false,
         none,
         none,
         {}},
        {"lower priority, refused",
         RuleAction::lowerPriority,
         false,
         nothing,
         0,
         "Priority unchanged",
         "Could not lower the priority of builder",
         true,
         none,
         none,
         {}},
    };
    for (const auto& c : cases) {
        DecisionsWorld t;
        t.h.store().saveRules({DecisionsWorld::rule(c.action, c.forEditor)});
        c.setup(t);
        t.start();
        if (c.relaunchedFootprint)
            t.relaunchedEditorUses(*c.relaunchedFootprint);
        Date decided = t.h.model->processLines().snapshot().date;
        const auto& activity = t.h.model->activityLog().entries();
        if (c.seconds > 0) {
            ASSERT_TRUE(t.h.run(c.seconds - 0.05));
            EXPECT_TRUE(activity.empty()) << c.what;
            ASSERT_TRUE(t.h.run(0.1));
        }
        // A relaunch's measurement comes back from a worker thread through the event loop.
        testing::spinUntil([&] { return !activity.empty(); });
        ASSERT_EQ(activity.size(), 1u) << c.what;
        const ActivityEntry& entry = activity.front();
        EXPECT_EQ(entry.outcome, c.outcome) << c.what;
        EXPECT_EQ(entry.ruleName, "Keep it small");
        EXPECT_EQ(entry.subject, c.forEditor ? "Editor" : "builder");
        EXPECT_EQ(entry.memory, c.forEditor ? editorMemory : 400 * MiB) << c.what;
        EXPECT_EQ(entry.compressed, c.forEditor ? 0 : 100 * MiB) << c.what;
        EXPECT_FALSE(entry.dryRun);
        EXPECT_EQ(entry.freed, c.freed) << c.what;
        EXPECT_EQ(entry.freedCompressed, c.freedCompressed) << c.what;
        // The relaunch is measured a minute after its outcome, which keeps its own date.
        double outcomeAt = c.outcome == "Relaunched" ? 0 : c.seconds;
        EXPECT_NEAR(entry.date - decided, outcomeAt, 1e-6) << c.what;
        EXPECT_EQ(t.h.store().loadActivity(10), activity) << c.what;
        EXPECT_EQ(t.h.log->lines,
                  std::vector<std::string>{"Keep it small: " + c.outcome + " " + entry.subject});

        ASSERT_EQ(t.h.notifications->posted.size(), 1u) << c.what;
        const NotificationRequest& notice = t.h.notifications->posted[0];
        EXPECT_EQ(notice.title, c.message) << c.what;
        // The reason, behind the outcome when the action failed.
        std::string start = (c.failed ? c.outcome + ". " : "") + entry.subject + " was using ";
        EXPECT_EQ(notice.body.substr(0, start.size()), start) << c.what;
        EXPECT_TRUE(notice.body.ends_with(" Rule: Keep it small.")) << notice.body;
        EXPECT_EQ(notice.section, "activity");

        std::vector<Signal> delivered;
        for (const auto& asked : t.h.fakeSignals->delivered())
            delivered.push_back(asked.signal);
        EXPECT_EQ(delivered, c.delivered) << c.what;
    }
}

// A program the session starts by itself comes back after a rule ended it: the rule leaves it alone from
// then on, rather than take turns with the session for good, and the log says so once. A command the
// user starts again is ended each time.
TEST(Decisions, ARuleEndsWhatTheSessionStartsAgainOnce) {
    struct Case {
        const char* what;
        // Makes the builder at that pid one of that kind.
        std::function<void(DecisionsWorld&, std::int32_t)> startedBy;
        bool endedAgain;
    };
    const Case cases[] = {
        {"a service the session's bus starts on demand",
         [](DecisionsWorld& t, std::int32_t pid) { (*t.processes)[pid].placement.busActivated = true; },
         false},
        {"a helper the session's own processes start",
         [](DecisionsWorld& t, std::int32_t pid) { (*t.processes)[pid].status.ppid = 90; }, false},
        {"a service of the service manager, which restarts it",
         [](DecisionsWorld& t, std::int32_t pid) { (*t.processes)[pid].placement.userService = true; },
         false},
        {"a command the user starts", [](DecisionsWorld&, std::int32_t) {}, true},
        {"a command started from the shell Pelmora runs from",
         [](DecisionsWorld& t, std::int32_t pid) { (*t.processes)[pid].status.ppid = 95; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DecisionsWorld t;
        t.process(90, "bus-daemon", 1 * MiB);
        t.h.session->setAnchors({90});
        // Pelmora runs from a shell, which the session stands on as it stands on Pelmora.
        t.process(95, "shell", 1 * MiB);
        t.process(::getpid(), "pelmora", 1 * MiB);
        (*t.processes)[::getpid()].status.ppid = 95;
        t.h.store().saveRules({DecisionsWorld::rule(RuleAction::terminate, false)});
        c.startedBy(t, 500);
        t.start();
        const auto& activity = t.h.model->activityLog().entries();
        ASSERT_TRUE(testing::spinUntil([&] { return activity.size() == 1; }));
        EXPECT_EQ(activity.front().outcome, "Terminated");

        t.process(502, "builder", 400 * MiB);
        c.startedBy(t, 502);
        for (int tick = 0; tick < 3; ++tick) {
            auto sleep = t.h.loopSleep();
            ASSERT_TRUE(sleep);
            ASSERT_TRUE(t.h.tickAfter(sleep->deadline));
        }
        if (c.endedAgain) {
            EXPECT_TRUE(testing::spinUntil([&] { return activity.size() == 2; }));
        }
        testing::drainEvents();
        EXPECT_EQ(activity.size(), c.endedAgain ? 2u : 1u);
        EXPECT_EQ(t.processes->status(502).has_value(), !c.endedAgain);
        auto told = std::ranges::count(
            t.h.log->lines,
            std::string("Left alone process 502 (builder): the session starts it again after a "
                        "rule ended it"));
        EXPECT_EQ(told, c.endedAgain ? 0 : 1);
    }
}

// The Editor runs in this session and in another one, where it is in use: an app rule counts and quits
// this session's Editor alone, and has nothing to act on where the Editor runs in the other one only.
TEST(Decisions, AnAppRuleActsOnlyInThisSession) {
    for (bool runsHere : {true, false}) {
        SCOPED_TRACE(runsHere ? "in both sessions" : "in the other session only");
        DecisionsWorld t;
        t.process(601, "editor", 300 * MiB, "/opt/editor/editor");
        (*t.processes)[601].placement.session.x11Display = ":9";
        t.h.session->setOwn({":0", "", ""});
        t.h.session->setOtherDisplays({{":9", 650}});
        if (!runsHere) {
            t.processes->remove(401);
            t.processes->remove(403);
        }
        t.h.runningApps->quitEndsAtOnce = true;
        t.h.store().saveRules({DecisionsWorld::rule(RuleAction::quit, true)});
        t.start();
        const auto& activity = t.h.model->activityLog().entries();
        if (runsHere) {
            ASSERT_TRUE(testing::spinUntil([&] { return !activity.empty(); }));
            EXPECT_EQ(activity.front().outcome, "Quit");
            EXPECT_EQ(activity.front().memory, 250 * MiB);
            EXPECT_EQ(t.h.runningApps->terminated, std::vector<RunningApp>{t.editorInstance});
        } else {
            ASSERT_TRUE(t.h.tickAfter(60));
            EXPECT_TRUE(activity.empty());
            EXPECT_TRUE(t.h.runningApps->terminated.empty());
        }
    }
}

// The user brought the Editor forward right after the sample that found it over its limit, while the
// window's thread was still busy with the tick: the source had seen the switch and handed it over, but it
// had not come through yet. It was quit. The last look before each request counts such a switch: the
// Editor is left alone, the log says so, and the rule judges it again once it has left the front.
TEST(Decisions, AnAppBroughtForwardBeforeTheRequestIsLeftAlone) {
    enum class Switch {
        // No switch: the rule acts.
        none,
        // The source saw it and handed it over; it comes through only after the rules have run.
        handedOver,
        // It came through before the rules ran.
        taken,
    };
    const ActiveApp editorInFront{401, DesktopApp{DecisionsWorld::editor, "editor"}};
    const std::string leftAlone = "Keep it small: Left alone Editor: it may be in use";
    for (RuleAction action :
         {RuleAction::quit, RuleAction::terminate, RuleAction::relaunch, RuleAction::lowerPriority}) {
        for (Switch when : {Switch::none, Switch::handedOver, Switch::taken}) {
            SCOPED_TRACE(std::string(RuleActions::rawValue(action)) + ", switch " +
                         std::to_string(static_cast<int>(when)));
            DecisionsWorld t;
            // Under the limit until the tick the test watches, which waits on nothing between its sample
            // and its rules, as the first one does on the service manager's list.
            (*t.processes)[401].status.footprint = 40 * MiB;
            t.h.store().saveRules({DecisionsWorld::rule(action, true)});
            t.h.runningApps->quitEndsAtOnce = true;
            t.h.priority->threadsOf = {{401, {401}}, {403, {403}}};
            t.start();
            (*t.processes)[401].status.footprint = 200 * MiB;
            bool armed = true;
            QObject::connect(&t.h.model->processLines(), &ProcessLines::snapshotChanged, [&] {
                if (!std::exchange(armed, false))
                    return;
                if (when == Switch::handedOver)
                    t.h.activations->handOver(editorInFront);
                else if (when == Switch::taken)
                    t.h.activations->activate(editorInFront);
            });
            ASSERT_TRUE(t.h.tickAfter(60));
            auto asked = [&] {
                return !t.h.runningApps->terminated.empty() || !t.h.fakeSignals->asked.empty() ||
                       t.h.priority->calls > 0;
            };
            auto told = [&] { return std::ranges::count(t.h.log->lines, leftAlone); };
            if (when != Switch::none) {
                EXPECT_FALSE(asked());
                EXPECT_EQ(told(), when == Switch::handedOver ? 1 : 0)
                    << "a switch taken in time keeps the rule quiet";
                EXPECT_TRUE(t.h.model->activityLog().entries().empty());
                ASSERT_TRUE(t.h.tickAfter(60));
                EXPECT_FALSE(asked()) << "in front";
                t.h.activations->activate(ActiveApp{501, std::nullopt});
                ASSERT_TRUE(t.h.tickAfter(60));
            }
            EXPECT_TRUE(asked()) << "judged again once it left the front";
            // What it does ends, a relaunch's measurement a minute later included.
            ASSERT_TRUE(t.h.run(61));
            EXPECT_EQ(t.h.model->activityLog().entries().size(), 1u);
        }
    }
}

TEST(Decisions, NotificationsFollowTheSettingAndLogOnlyTouchesNothing) {
    struct Case {
        const char* what;
        RuleAction action;
        bool dryRun;
        // The stored value of "notifyOnAction"; none leaves it out.
        std::optional<std::string> setting;
        std::string outcome;
        bool notified;
    };
    const Case cases[] = {
        {"off", RuleAction::terminate, false, "false", "Terminated", false},
        {"off, notify rule", RuleAction::notify, false, "false", "Notified", false},
        {"never written", RuleAction::terminate, false, std::nullopt, "Terminated", true},
        {"a text counts as on", RuleAction::terminate, false, "\"no\"", "Terminated", true},
        {"Log Only", RuleAction::terminate, true, "true", "Would terminate", false},
        {"Log Only notify rule", RuleAction::notify, true, "true", "Would notify", true},
    };
    for (const auto& c : cases) {
        DecisionsWorld t;
        t.h.store().saveRules({DecisionsWorld::rule(c.action, false, c.dryRun)});
        if (c.setting)
            t.h.home.write(".config/Pelmora/defaults.json", "{\"notifyOnAction\": " + *c.setting + "}");
        t.h.priority->threadsOf[500] = {500};
        t.start();
        ASSERT_EQ(t.h.model->activityLog().entries().size(), 1u) << c.what;
        EXPECT_EQ(t.h.model->activityLog().entries().front().outcome, c.outcome) << c.what;
        EXPECT_EQ(t.h.model->activityLog().entries().front().dryRun, c.dryRun) << c.what;
        EXPECT_EQ(t.h.notifications->posted.size(), c.notified ? 1u : 0u) << c.what;
        EXPECT_EQ(t.h.log->lines.size(), 1u) << c.what;
        if (c.dryRun) {
            EXPECT_TRUE(t.h.fakeSignals->asked.empty()) << c.what;
            EXPECT_EQ(t.h.model->activityLog().entries().front().freed, std::nullopt) << c.what;
        }
    }
}

} // namespace
} // namespace pelmora
