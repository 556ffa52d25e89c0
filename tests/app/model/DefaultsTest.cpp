#include "app/model/Defaults.h"
#include "support/EventLoop.h"
#include "support/Renames.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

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
    defaults.flush();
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
    first.flush();
    second.flush();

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
    defaults.flush();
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
        defaults.flush();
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
    defaults.flush();
    EXPECT_TRUE(std::filesystem::is_regular_file(file()));
    EXPECT_EQ(stored(), json::parse(R"({"grouping": "all"})"));
}

TEST_F(DefaultsTest, FailedWriteIsDroppedButHoldsForTheRun) {
    m_dir.write("blocked", "a file where the folder should be");
    Defaults defaults(m_dir / "blocked/Pelmora/defaults.json");
    defaults.setRulesPaused(true);
    defaults.flush();
    EXPECT_TRUE(defaults.rulesPaused());
    EXPECT_FALSE(Defaults(m_dir / "blocked/Pelmora/defaults.json").rulesPaused());
}

// What a failed write leaves: the reason, told once per write, and the values for this run; the next
// change writes them all once the folder can be written.
TEST_F(DefaultsTest, AFailedWriteSaysWhyAndIsTriedAgainWithTheNextChange) {
    m_dir.write("config", "a file where the folder should be");
    Defaults defaults(file());
    std::vector<Defaults::Saved> saves;
    defaults.onSaved([&](const Defaults::Saved& saved) { saves.push_back(saved); });
    defaults.setRulesPaused(true);
    defaults.flush();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].error, std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_TRUE(defaults.rulesPaused());

    std::filesystem::remove(m_dir / "config");
    defaults.setGrouping("all");
    defaults.flush();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].error, std::nullopt);
    EXPECT_EQ(stored(), json::parse(R"({"rulesPaused": true, "grouping": "all"})"));
}

// A settings file that cannot be read whole (not UTF-8, cut short, too large, a folder, a FIFO) is kept
// aside before the first write replaces it, and that write says where; the values this run knows are
// written, the next write keeps nothing aside.
TEST_F(DefaultsTest, ADamagedFileIsKeptAsideBeforeTheFirstWrite) {
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"not UTF-8", [&] { store("{\"showInMenuBar\": false, \"grouping\": \"\xff\"}"); }},
        {"cut short", [&] { store(R"({"showInMenuBar": false, "gro)"); }},
        {"too large", [&] { store(R"({"grouping": ")" + std::string(17 << 20, 'a') + R"("})"); }},
        {"a FIFO",
         [&] {
             std::filesystem::create_directories(file().parent_path());
             ::mkfifo(file().c_str(), 0600);
         }},
        // Last, so that what it kept is still there after the loop.
        {"a folder", [&] { m_dir.write("config/Pelmora/defaults.json/inside", "x"); }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(m_dir / "config");
        c.damage();
        auto before = std::filesystem::symlink_status(file()).type();
        Defaults defaults(file());
        std::vector<Defaults::Saved> saves;
        defaults.onSaved([&](const Defaults::Saved& saved) { saves.push_back(saved); });
        EXPECT_TRUE(defaults.showInMenuBar()) << c.name;
        defaults.setRulesPaused(true);
        defaults.flush();
        defaults.setHistoryRange(2);
        defaults.flush();

        auto kept = m_dir / "config/Pelmora/defaults.json.damaged";
        ASSERT_EQ(saves.size(), 2u) << c.name;
        EXPECT_EQ(saves[0].keptAside, kept) << c.name;
        EXPECT_EQ(saves[0].error, std::nullopt) << c.name;
        EXPECT_EQ(saves[1].keptAside, std::nullopt) << c.name;
        EXPECT_EQ(std::filesystem::symlink_status(kept).type(), before) << c.name;
        EXPECT_EQ(stored(), json::parse(R"({"rulesPaused": true, "historyRange": 2})")) << c.name;
    }
    EXPECT_EQ(testing::readFile(m_dir / "config/Pelmora/defaults.json.damaged/inside"), "x");
}

// A burst of changes, as typing gives, is one write on the writing thread: none before the delay, then
// the last values.
TEST_F(DefaultsTest, ABurstOfChangesIsWrittenOnce) {
    std::filesystem::create_directories(file().parent_path());
    testing::Renames writes(file().parent_path(), "defaults.json");
    {
        Defaults defaults(file(), {}, std::chrono::hours(1));
        std::string typed;
        for (char c : std::string("a filter typed by hand"))
            defaults.setActivityFilter(typed += c);
        defaults.setRulesPaused(true);
        EXPECT_FALSE(std::filesystem::exists(file())) << "nothing written while the burst goes on";
        EXPECT_EQ(writes.count(), 0);
    }
    EXPECT_EQ(writes.count(), 1) << "written once, when it went";
    EXPECT_EQ(stored(), json::parse(R"({"activityFilter": "a filter typed by hand", "rulesPaused": true})"));

    // Nobody has to ask: the next change reaches the file by itself.
    Defaults defaults(file(), {}, std::chrono::milliseconds(50));
    defaults.setGrouping("all");
    EXPECT_TRUE(testing::spinUntil([&] { return writes.count() == 2; }));
    EXPECT_EQ(Defaults(file()).grouping(), "all");
}

// A dotfiles setup: the link stays and its target gets the settings, written beside the target.
TEST_F(DefaultsTest, ALinkedFileIsWrittenThroughAndLeftoversOfAKilledWriteGo) {
    auto dotfiles = m_dir.write("dotfiles/pelmora.json", R"({"grouping": "all"})");
    std::filesystem::create_directories(file().parent_path());
    std::filesystem::create_symlink("../../dotfiles/pelmora.json", file());
    auto leftover = m_dir.write("config/Pelmora/.defaults.json.k3Jd92Lq", "{");
    std::filesystem::last_write_time(leftover,
                                     std::filesystem::last_write_time(leftover) - std::chrono::hours(1));

    Defaults defaults(file());
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(defaults.grouping(), "all");
    defaults.setHistoryRange(3);
    defaults.flush();
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(json::parse(testing::readFile(dotfiles)),
              json::parse(R"({"grouping": "all", "historyRange": 3})"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles.parent_path()), {}), 1);
}

} // namespace
} // namespace pelmora
