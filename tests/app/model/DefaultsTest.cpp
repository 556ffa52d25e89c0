#include "app/model/Defaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmora {
namespace {

using testing::TempDir;

class DefaultsTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return m_dir / "config/Pelmora/defaults.json"; }
    void store(const std::string& json) const { m_dir.write("config/Pelmora/defaults.json", json); }
    json::Value stored() const { return json::parse(testing::readFile(file())); }

    TempDir m_dir;
};

TEST_F(DefaultsTest, KeysNeverWrittenReadTheirDefaults) {
    Defaults defaults(file());
    EXPECT_TRUE(defaults.showInMenuBar());
    EXPECT_EQ(defaults.openInterval(), 5);
    EXPECT_TRUE(defaults.notifyOnAction());
    EXPECT_TRUE(defaults.notifyAboutSuggestions());
    EXPECT_TRUE(defaults.warnSwapGrowth());
    EXPECT_FALSE(defaults.backupToICloud());
    EXPECT_FALSE(defaults.rulesPaused());
    EXPECT_TRUE(defaults.hiddenSuggestions().empty());
    EXPECT_EQ(defaults.lastSwapWarning(), Defaults::distantPast);
    EXPECT_EQ(defaults.lastSuggestionNotice(), Defaults::distantPast);
    EXPECT_EQ(defaults.activityFilter(), "all");
    EXPECT_EQ(defaults.grouping(), "apps");
    EXPECT_EQ(defaults.historyRange(), 6);
    EXPECT_EQ(defaults.statsPeriod(), "week");
    EXPECT_FALSE(defaults.demo());
    EXPECT_EQ(defaults.renderSnapshots(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file())) << "reading writes nothing";
}

TEST_F(DefaultsTest, EveryWrittenValueReadsBackInANewRun) {
    {
        Defaults defaults(file());
        defaults.setShowInMenuBar(false);
        defaults.setOpenInterval(10);
        defaults.setNotifyOnAction(false);
        defaults.setNotifyAboutSuggestions(false);
        defaults.setWarnSwapGrowth(false);
        defaults.setBackupToICloud(true);
        defaults.setRulesPaused(true);
        defaults.setHiddenSuggestions(
            {{"idle:/usr/share/applications/a.desktop", Date{800000000.5}}, {"b", Date{-3}}});
        defaults.setLastSwapWarning(Date{790000000.25});
        defaults.setLastSuggestionNotice(Date{790000123});
        defaults.setActivityFilter("logOnly");
        defaults.setGrouping("projects");
        defaults.setHistoryRange(24);
        defaults.setStatsPeriod("month");
    }
    Defaults defaults(file());
    EXPECT_FALSE(defaults.showInMenuBar());
    EXPECT_EQ(defaults.openInterval(), 10);
    EXPECT_FALSE(defaults.notifyOnAction());
    EXPECT_FALSE(defaults.notifyAboutSuggestions());
    EXPECT_FALSE(defaults.warnSwapGrowth());
    EXPECT_TRUE(defaults.backupToICloud());
    EXPECT_TRUE(defaults.rulesPaused());
    EXPECT_EQ(defaults.hiddenSuggestions(),
              (std::map<std::string, Date>{{"idle:/usr/share/applications/a.desktop", Date{800000000.5}},
                                           {"b", Date{-3}}}));
    EXPECT_EQ(defaults.lastSwapWarning(), Date{790000000.25});
    EXPECT_EQ(defaults.lastSuggestionNotice(), Date{790000123});
    EXPECT_EQ(defaults.activityFilter(), "logOnly");
    EXPECT_EQ(defaults.grouping(), "projects");
    EXPECT_EQ(defaults.historyRange(), 24);
    EXPECT_EQ(defaults.statsPeriod(), "month");
    // Typed values, not texts: a hand-edited file reads the same way.
    EXPECT_EQ(stored()["rulesPaused"], json::Value(true));
    EXPECT_EQ(stored()["openInterval"], json::Value(10));
}

TEST_F(DefaultsTest, StoredValuesOfAnotherTypeReadAsAbsent) {
    store(R"({"showInMenuBar": "NO", "openInterval": "10", "notifyOnAction": 0, "warnSwapGrowth": null,
              "lastSwapWarning": "yesterday", "lastSuggestionNotice": true, "activityFilter": 3,
              "grouping": ["apps"], "historyRange": 1.5, "statsPeriod": {}, "renderSnapshots": false,
              "hiddenSuggestions": ["a"]})");
    Defaults defaults(file());
    EXPECT_TRUE(defaults.showInMenuBar());
    EXPECT_EQ(defaults.openInterval(), 5);
    EXPECT_TRUE(defaults.notifyOnAction());
    EXPECT_TRUE(defaults.warnSwapGrowth());
    EXPECT_EQ(defaults.lastSwapWarning(), Defaults::distantPast);
    EXPECT_EQ(defaults.lastSuggestionNotice(), Defaults::distantPast);
    EXPECT_EQ(defaults.activityFilter(), "all");
    EXPECT_EQ(defaults.grouping(), "apps");
    EXPECT_EQ(defaults.historyRange(), 6);
    EXPECT_EQ(defaults.statsPeriod(), "week");
    EXPECT_EQ(defaults.renderSnapshots(), std::nullopt);
    EXPECT_TRUE(defaults.hiddenSuggestions().empty());
}

TEST_F(DefaultsTest, WholeNumbersOnlyMakeAnInterval) {
    struct Case {
        const char* stored;
        std::int64_t expected;
    };
    for (auto [stored, expected] : {Case{"2", 2}, Case{"60.0", 60}, Case{"-3", -3}, Case{"7.5", 5},
                                    Case{"18446744073709551615", 5}, Case{"1e300", 5}}) {
        store(std::string(R"({"openInterval": )") + stored + "}");
        EXPECT_EQ(Defaults(file()).openInterval(), expected) << stored;
    }
}

TEST_F(DefaultsTest, PauseAndBackupFlagsReadAnyStoredValueAsAFlag) {
    struct Case {
        const char* stored;
        bool expected;
    };
    for (auto [stored, expected] :
         {Case{"true", true}, Case{"false", false}, Case{"1", true}, Case{"0", false}, Case{"0.25", true},
          Case{R"("YES")", true}, Case{R"("no")", false}, Case{R"("true")", true}, Case{R"(" +007")", true},
          Case{R"("000")", false}, Case{R"("")", false}, Case{"[1]", false}, Case{"{}", false}}) {
        store(std::string(R"({"rulesPaused": )") + stored + R"(, "backupToICloud": )" + stored + "}");
        Defaults defaults(file());
        EXPECT_EQ(defaults.rulesPaused(), expected) << stored;
        EXPECT_EQ(defaults.backupToICloud(), expected) << stored;
    }
}

TEST_F(DefaultsTest, HiddenSuggestionsWithOneValueThatIsNoDateReadAsEmpty) {
    store(R"({"hiddenSuggestions": {"a": 800000000, "b": "tomorrow"}})");
    EXPECT_TRUE(Defaults(file()).hiddenSuggestions().empty());
    store(R"({"hiddenSuggestions": {"a": 800000000, "b": 1.5}})");
    EXPECT_EQ(Defaults(file()).hiddenSuggestions(),
              (std::map<std::string, Date>{{"a", Date{800000000}}, {"b", Date{1.5}}}));
}

TEST_F(DefaultsTest, CommandLineOverridesForTheRunAndIsNeverWritten) {
    store(R"({"rulesPaused": true, "openInterval": 2, "grouping": "all"})");
    Defaults defaults(file(), {"/usr/bin/pelmora", "-demo", "YES", "-renderSnapshots", "/tmp/shots",
                               "-openInterval", "10", "-rulesPaused", "NO", "-historyRange", "many",
                               "-platform", "offscreen", "-grouping"});
    EXPECT_TRUE(defaults.demo());
    EXPECT_EQ(defaults.renderSnapshots(), "/tmp/shots");
    EXPECT_EQ(defaults.openInterval(), 10);
    EXPECT_FALSE(defaults.rulesPaused());
    EXPECT_EQ(defaults.historyRange(), 6) << "a value that is no number is left out";
    EXPECT_EQ(defaults.grouping(), "all") << "a key without a value is left out";

    defaults.setStatsPeriod("day");
    defaults.setOpenInterval(5);
    json::Value expected = json::parse(R"({"rulesPaused": true, "openInterval": 5, "grouping": "all",
                                           "statsPeriod": "day"})");
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(defaults.openInterval(), 10) << "the command line still wins for this run";
    EXPECT_EQ(Defaults(file()).openInterval(), 5);
    EXPECT_FALSE(Defaults(file()).demo());
}

TEST_F(DefaultsTest, OnlyTheCommandLineAsksForSnapshots) {
    store(R"({"renderSnapshots": "/tmp/shots", "demo": true})");
    EXPECT_EQ(Defaults(file()).renderSnapshots(), std::nullopt) << "a saved folder would render every start";
    EXPECT_TRUE(Defaults(file()).demo()) << "unlike demo mode, which a saved value may ask for";
    EXPECT_EQ(Defaults(file(), {"pelmora", "-renderSnapshots", "/tmp/other"}).renderSnapshots(),
              "/tmp/other");
}

TEST_F(DefaultsTest, WritesReplaceTheFileWholeAndKeepOtherWritersKeys) {
    store(R"({"grouping": "all", "futureKey": [1, 2]})");
    int oldFile = ::open(file().c_str(), O_RDONLY);
    ASSERT_GE(oldFile, 0);

    Defaults first(file());
    Defaults second(file());
    first.setRulesPaused(true);
    second.setHistoryRange(1);

    // A reader that opened the file before keeps the old content, whole.
    char buffer[256] = {};
    ssize_t n = ::pread(oldFile, buffer, sizeof buffer - 1, 0);
    ::close(oldFile);
    ASSERT_GT(n, 0);
    EXPECT_EQ(json::parse(buffer), json::parse(R"({"grouping": "all", "futureKey": [1, 2]})"));

    EXPECT_EQ(stored(), json::parse(R"({"grouping": "all", "futureKey": [1, 2], "rulesPaused": true,
                                        "historyRange": 1})"));
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
        EXPECT_EQ(entry.path().filename(), "defaults.json") << "no temporary file is left behind";
}

TEST_F(DefaultsTest, DamagedFileReadsAsEmptyAndIsReplacedAtTheNextWrite) {
    store(R"({"rulesPaused": tru)");
    Defaults defaults(file());
    EXPECT_FALSE(defaults.rulesPaused());
    defaults.setGrouping("all");
    EXPECT_EQ(stored(), json::parse(R"({"grouping": "all"})"));
}

// Writing the file recurses once per level of nesting: a value nested 17,500 deep, read as it stands,
// overflowed the stack at the first change of a setting.
TEST_F(DefaultsTest, ADeeplyNestedValueNeitherCrashesAWriteNorCostsOtherSettings) {
    const std::string deep = std::string(17'500, '[') + std::string(17'500, ']');
    struct Case {
        std::string file;
        json::Value kept;
    };
    const Case cases[] = {
        {"{\"k\":" + deep + "}", json::Value::object()},
        {R"({"showInMenuBar": false, "k": )" + deep + R"(, "statsPeriod": "day"})",
         {{"showInMenuBar", false}, {"statsPeriod", "day"}}},
    };
    for (const auto& c : cases) {
        store(c.file);
        Defaults defaults(file());
        defaults.setHistoryRange(1);
        auto written = stored();
        ASSERT_TRUE(written.contains("k"));
        written.erase("k");
        auto expected = c.kept;
        expected["historyRange"] = 1;
        EXPECT_EQ(written, expected);
        EXPECT_EQ(Defaults(file()).historyRange(), 1);
    }
}

TEST_F(DefaultsTest, AFifoInPlaceOfTheFileReadsAsEmptyAtOnceAndIsReplaced) {
    std::filesystem::create_directories(file().parent_path());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    Defaults defaults(file());
    EXPECT_TRUE(defaults.showInMenuBar());
    defaults.setGrouping("all");
    EXPECT_TRUE(std::filesystem::is_regular_file(file()));
    EXPECT_EQ(stored(), json::parse(R"({"grouping": "all"})"));
}

TEST_F(DefaultsTest, FailedWriteIsDroppedButHoldsForTheRun) {
    m_dir.write("blocked", "a file where the folder should be");
    Defaults defaults(m_dir / "blocked/Pelmora/defaults.json");
    defaults.setRulesPaused(true);
    EXPECT_TRUE(defaults.rulesPaused());
    EXPECT_FALSE(Defaults(m_dir / "blocked/Pelmora/defaults.json").rulesPaused());
}

} // namespace
} // namespace pelmora
