/*
 * Checks which failures reach Qt logging as warnings and under which category. Settings that
 * cannot be saved warn under pelmora.model. Store writes reported by the core go through
 * forwardCoreReports to pelmora.core. Refused signals and priority changes in a controlled world
 * warn under pelmora.model. Without QT_LOGGING_RULES, the app's categories start at warning level.
 * LoggedMessages gathers the Qt messages sent while it exists.
 */
#include "app/model/Logging.h"
#include "app/desktop/DesktopLog.h"
#include "app/model/settings/Defaults.h"
#include "app/support/ControlledWorld.h"
#include "app/support/LoggedMessages.h"
#include "core/log/Log.h"
#include "core/store/Store.h"
#include "support/TempDir.h"

#include <QLoggingCategory>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

using testing::LoggedMessages;

TEST(Logging, AFailedSettingsWriteIsAWarningOfTheModel) {
    testing::TempDir dir;
    // A file named config stands where the folder must be, so saving fails with not_a_directory.
    dir.write("config", "a file where the folder should be");
    LoggedMessages logged;
    Defaults defaults(dir / "config/Pelmora/defaults.json");
    defaults.set(setting::rulesPaused, true);
    defaults.flush();
    // The second failing flush adds no warning: a run of failures is told once.
    defaults.set(setting::grouping, "all");
    defaults.flush();
    auto messages = logged.all();
    ASSERT_EQ(messages.size(), 1u) << "once for a run of failures";
    EXPECT_EQ(messages[0].type, QtWarningMsg);
    EXPECT_EQ(messages[0].category, "pelmora.model");
    EXPECT_EQ(messages[0].text, "Could not save the settings to " +
                                    (dir / "config/Pelmora/defaults.json").string() + ": " +
                                    std::make_error_code(std::errc::not_a_directory).message());
}

TEST(Logging, WhatTheCoreReportsIsAWarningOfItsCategory) {
    testing::TempDir dir;
    Store store(dir.path());
    // history.jsonl made a directory, so the store's append fails with is_a_directory.
    dir.mkdir("history.jsonl");
    LoggedMessages logged;
    // The previous sink is kept and put back after the append, so other tests keep their own.
    auto before = log::setSink({});
    forwardCoreReports();
    Moment moment;
    moment.date = Date{5};
    store.append(moment);
    log::setSink(std::move(before));
    auto messages = logged.all();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, QtWarningMsg);
    EXPECT_EQ(messages[0].category, "pelmora.core");
    EXPECT_EQ(messages[0].text, "Could not write " + (dir / "history.jsonl").string() + ": " +
                                    std::make_error_code(std::errc::is_a_directory).message());
}

class LoggedControl : public ::testing::Test, public testing::ControlledWorld {};

// What Linux refuses the model tells, a refused restore once however often it is tried.
TEST_F(LoggedControl, RefusedSignalsAndPriorityChangesAreWarningsOfTheModel) {
    // Pid 500 has a single thread, itself, for the priority fake.
    h.priority->threadsOf[500] = {500};
    start();
    LoggedMessages logged;
    // The builder is still there, yet the signal does not reach it.
    h.fakeSignals->table = nullptr;
    testing::Finished<bool> done;
    testing::finish(h.model->processControl().terminate(std::vector<std::int32_t>{500}, true), done,
                    *h.clock);
    ASSERT_TRUE(testing::spinUntil([&] { return done.value.has_value(); }));

    // A refused lowering warns. A successful one follows, then two refused restores, which both
    // still return true yet warn only once.
    h.priority->refusing = {500};
    EXPECT_EQ(testing::awaited(h.model->processControl().lowerPriority({500})), false);
    h.priority->refusing.clear();
    ASSERT_EQ(testing::awaited(h.model->processControl().lowerPriority({500})), true);
    h.priority->refusing = {500};
    ASSERT_TRUE(testing::awaited(h.model->processControl().restorePriority({500})));
    ASSERT_TRUE(testing::awaited(h.model->processControl().restorePriority({500})));

    EXPECT_EQ(logged.warnings("pelmora.model"),
              (std::vector<std::string>{"Linux refused to kill process 500",
                                        "Linux refused to lower the priority of process 500",
                                        "Linux refused to raise the priority of process 500 again"}));
}

// Only warnings show unless the rules ask for more, as Qt users expect of QT_LOGGING_RULES.
TEST(Logging, OnlyWarningsShowUntilTheRulesAskForMore) {
    // Rules set from the environment would change the thresholds checked here.
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "the environment sets its own rules";
    for (const QLoggingCategory* category : {&modelLog(), &coreLog(), &desktopLog(), &activationsLog()}) {
        EXPECT_TRUE(category->isWarningEnabled()) << category->categoryName();
        EXPECT_FALSE(category->isInfoEnabled()) << category->categoryName();
        EXPECT_FALSE(category->isDebugEnabled()) << category->categoryName();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("pelmora.*.debug=true"));
    EXPECT_TRUE(modelLog().isDebugEnabled());
    EXPECT_TRUE(coreLog().isDebugEnabled());
    // An empty rule string brings back the default thresholds.
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(modelLog().isDebugEnabled());
}

} // namespace
} // namespace pelmora
