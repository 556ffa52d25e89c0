#include "app/model/Settings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace pelmora {
namespace {

using Signal = void (Settings::*)();

// Every change signal of the settings, each counted by name.
class SignalCounts {
public:
    explicit SignalCounts(Settings& settings) {
        const std::map<std::string, Signal> all = {
            {"showInMenuBar", &Settings::showInMenuBarChanged},
            {"openInterval", &Settings::openIntervalChanged},
            {"notifyOnAction", &Settings::notifyOnActionChanged},
            {"notifyAboutSuggestions", &Settings::notifyAboutSuggestionsChanged},
            {"warnSwapGrowth", &Settings::warnSwapGrowthChanged},
            {"backupToICloud", &Settings::backupToICloudChanged},
            {"rulesPaused", &Settings::rulesPausedChanged},
            {"hiddenSuggestions", &Settings::hiddenSuggestionsChanged},
            {"lastSwapWarning", &Settings::lastSwapWarningChanged},
            {"lastSuggestionNotice", &Settings::lastSuggestionNoticeChanged},
            {"activityFilter", &Settings::activityFilterChanged},
            {"grouping", &Settings::groupingChanged},
            {"historyRange", &Settings::historyRangeChanged},
            {"statsPeriod", &Settings::statsPeriodChanged},
        };
        for (const auto& [name, signal] : all)
            QObject::connect(&settings, signal, [this, name = name] { ++m_counts[name]; });
    }
    const std::map<std::string, int>& counts() const { return m_counts; }

private:
    std::map<std::string, int> m_counts;
};

TEST(Settings, EachSettingSignalsItsOwnRealChangesOnly) {
    struct Case {
        const char* key;
        std::function<void(Settings&)> change;
        std::function<bool(const Defaults&)> holds;
    };
    const std::map<std::string, Date> hidden{{"busy|node", Date{1000}}};
    const Case cases[] = {
        {"showInMenuBar", [](Settings& s) { s.setShowInMenuBar(false); },
         [](const Defaults& d) { return !d.showInMenuBar(); }},
        {"openInterval", [](Settings& s) { s.setOpenInterval(10); },
         [](const Defaults& d) { return d.openInterval() == 10; }},
        {"notifyOnAction", [](Settings& s) { s.setNotifyOnAction(false); },
         [](const Defaults& d) { return !d.notifyOnAction(); }},
        {"notifyAboutSuggestions", [](Settings& s) { s.setNotifyAboutSuggestions(false); },
         [](const Defaults& d) { return !d.notifyAboutSuggestions(); }},
        {"warnSwapGrowth", [](Settings& s) { s.setWarnSwapGrowth(false); },
         [](const Defaults& d) { return !d.warnSwapGrowth(); }},
        {"backupToICloud", [](Settings& s) { s.setBackupToICloud(true); },
         [](const Defaults& d) { return d.backupToICloud(); }},
        {"rulesPaused", [](Settings& s) { s.setRulesPaused(true); },
         [](const Defaults& d) { return d.rulesPaused(); }},
        {"hiddenSuggestions", [&](Settings& s) { s.setHiddenSuggestions(hidden); },
         [&](const Defaults& d) { return d.hiddenSuggestions() == hidden; }},
        {"lastSwapWarning", [](Settings& s) { s.setLastSwapWarning(Date{5}); },
         [](const Defaults& d) { return d.lastSwapWarning() == Date{5}; }},
        {"lastSuggestionNotice", [](Settings& s) { s.setLastSuggestionNotice(Date{6}); },
         [](const Defaults& d) { return d.lastSuggestionNotice() == Date{6}; }},
        {"activityFilter", [](Settings& s) { s.setActivityFilter("logOnly"); },
         [](const Defaults& d) { return d.activityFilter() == "logOnly"; }},
        {"grouping", [](Settings& s) { s.setGrouping("projects"); },
         [](const Defaults& d) { return d.grouping() == "projects"; }},
        {"historyRange", [](Settings& s) { s.setHistoryRange(24); },
         [](const Defaults& d) { return d.historyRange() == 24; }},
        {"statsPeriod", [](Settings& s) { s.setStatsPeriod("month"); },
         [](const Defaults& d) { return d.statsPeriod() == "month"; }},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        const auto file = dir / "defaults.json";
        auto defaults = std::make_shared<Defaults>(file);
        Settings settings(defaults);
        SignalCounts counted(settings);

        c.change(settings);
        EXPECT_EQ(counted.counts(), (std::map<std::string, int>{{c.key, 1}})) << c.key;
        defaults->flush();
        EXPECT_TRUE(c.holds(Defaults(file))) << c.key << ": written";
        c.change(settings);
        EXPECT_EQ(counted.counts(), (std::map<std::string, int>{{c.key, 1}}))
            << c.key << ": the same value again";
    }
}

TEST(Settings, AKeyTheCommandLineFixesNeverChangesForTheRun) {
    testing::TempDir dir;
    auto defaults =
        std::make_shared<Defaults>(dir / "defaults.json", std::vector<std::string>{"-grouping", "all"});
    Settings settings(defaults);
    SignalCounts counted(settings);
    settings.setGrouping("projects");
    EXPECT_EQ(settings.grouping(), "all");
    EXPECT_TRUE(counted.counts().empty());
    defaults->flush();
    EXPECT_EQ(Defaults(dir / "defaults.json").grouping(), "projects") << "the next run takes it";
}

TEST(Settings, KeptInMemoryTheyChangeWithoutAFile) {
    testing::TempDir dir;
    auto defaults = std::make_shared<Defaults>(dir / "Pelmora/defaults.json");
    defaults->keepInMemory();
    Settings settings(defaults);
    SignalCounts counted(settings);
    settings.setRulesPaused(true);
    settings.setHistoryRange(1);
    EXPECT_TRUE(settings.rulesPaused());
    EXPECT_EQ(settings.historyRange(), 1);
    EXPECT_EQ(counted.counts(), (std::map<std::string, int>{{"rulesPaused", 1}, {"historyRange", 1}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "Pelmora"));
}

} // namespace
} // namespace pelmora
