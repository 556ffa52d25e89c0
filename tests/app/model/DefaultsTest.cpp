/*
 * Checks how Defaults reads, writes and overrides settings kept as JSON in a fresh temporary
 * folder. Each test builds one or more Defaults on that path, sometimes with command-line
 * arguments or a write delay, then calls get, set and flush. It then checks the result on disk,
 * either through stored() or through a new Defaults, which knows only what reached the file. So a
 * Defaults must be flushed or destroyed before a later one is built to read its changes. The tests
 * cover fallbacks, the exact stored format, values of the wrong type, command-line overrides and
 * the problems they report, whole-file replacement, damaged or unusual files, failed writes and
 * their retries, delayed writes and linked files.
 */
#include "app/model/settings/Defaults.h"
#include "app/support/SettingValues.h"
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

// Every test gets its own TempDir, so no file is left over from another test.
class DefaultsTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return m_dir / "config/Pelmora/defaults.json"; }
    // Writes the text exactly as given, without checking that it is JSON, so tests can set up
    // broken files.
    void store(const std::string& json) const { m_dir.write("config/Pelmora/defaults.json", json); }
    // Reads the disk directly rather than through Defaults and compares parsed values, unlike the
    // exact-text check in TheStoredFormatStaysAsItWas.
    json::Value stored() const { return json::parse(testing::readFile(file())); }

    TempDir m_dir;
};

TEST_F(DefaultsTest, EveryKeyReadsItsFallbackUntilWrittenAndWhatIsWrittenInANewRun) {
    setting::forEach([&](const auto& key) {
        // Keys whose type has no fallback member are skipped at compile time; the two read right
        // after the loop are checked directly.
        if constexpr (requires { key.fallback; }) {
            EXPECT_EQ(Defaults(file()).get(key), key.fallback) << key.name;
        }
    });
    EXPECT_EQ(Defaults(file()).get(setting::hiddenSuggestions), (std::map<std::string, Date>{}));
    EXPECT_EQ(Defaults(file()).get(setting::renderSnapshots), std::nullopt);
    // Every Defaults above was a temporary that has already been destroyed, so neither get nor
    // destruction with no change may create the file.
    EXPECT_FALSE(std::filesystem::exists(file())) << "reading writes nothing";

    {
        // The scope destroys this instance before the next one is built, so whatever its
        // destruction writes is on disk when the second reads.
        Defaults defaults(file());
        setting::forEachChangeable(
            [&](const auto& key) { defaults.set(key, testing::otherThanFallback(key)); });
    }
    // A new instance knows only the file, so each changeable key must have kept its non-fallback
    // value across the run.
    Defaults defaults(file());
    setting::forEachChangeable(
        [&](const auto& key) { EXPECT_EQ(defaults.get(key), testing::otherThanFallback(key)) << key.name; });
}

// The file as this and earlier versions write it: every key, and each value in its format, stays so that
// what users saved still loads.
TEST_F(DefaultsTest, TheStoredFormatStaysAsItWas) {
    // Compared byte for byte at the end, so the spacing, the " : " separators, the key order, the
    // ".0" on whole dates and the escaped slash in the hidden key all belong to the format.
    const std::string written = R"({
  "activityFilter" : "logOnly",
  "backupToICloud" : true,
  "grouping" : "projects",
  "hiddenSuggestions" : {
    "b" : -3.0,
    "idle:\/usr\/share\/applications\/a.desktop" : 800000000.5
  },
  "historyRange" : 24,
  "lastSuggestionNotice" : 790000123.0,
  "lastSwapWarning" : 790000000.25,
  "notifyAboutSuggestions" : false,
  "notifyOnAction" : false,
  "openInterval" : 10,
  "rulesPaused" : true,
  "showInMenuBar" : false,
  "statsPeriod" : "month",
  "warnSwapGrowth" : false
})";
    store(written);
    {
        Defaults defaults(file());
        EXPECT_FALSE(defaults.get(setting::showInMenuBar));
        EXPECT_EQ(defaults.get(setting::openInterval), 10);
        EXPECT_FALSE(defaults.get(setting::notifyOnAction));
        EXPECT_FALSE(defaults.get(setting::notifyAboutSuggestions));
        EXPECT_FALSE(defaults.get(setting::warnSwapGrowth));
        EXPECT_TRUE(defaults.get(setting::backupToICloud));
        EXPECT_TRUE(defaults.get(setting::rulesPaused));
        // The escaped "\/" in the stored key reads back as a plain slash, and the -3.0 date reads
        // as Date{-3}.
        EXPECT_EQ(defaults.get(setting::hiddenSuggestions),
                  (std::map<std::string, Date>{{"idle:/usr/share/applications/a.desktop", Date{800000000.5}},
                                               {"b", Date{-3}}}));
        EXPECT_EQ(defaults.get(setting::lastSwapWarning), Date{790000000.25});
        EXPECT_EQ(defaults.get(setting::lastSuggestionNotice), Date{790000123});
        EXPECT_EQ(defaults.get(setting::activityFilter), "logOnly");
        EXPECT_EQ(defaults.get(setting::grouping), "projects");
        EXPECT_EQ(defaults.get(setting::historyRange), 24);
        EXPECT_EQ(defaults.get(setting::statsPeriod), "month");
    }
    // Removed so the next write starts from nothing and cannot simply keep the old text.
    std::filesystem::remove(file());
    {
        // Each value written back as read gives the same file again.
        m_dir.write("elsewhere.json", written);
        // A copy elsewhere gives the values to write back without reading the file that is about
        // to be written.
        Defaults read(m_dir / "elsewhere.json");
        Defaults defaults(file());
        // The write happens when defaults leaves the scope, so the comparison below sees the full
        // file.
        setting::forEachChangeable([&](const auto& key) { defaults.set(key, read.get(key)); });
    }
    EXPECT_EQ(testing::readFile(file()), written);
}

// Each key holds a type other than the one it takes, so each get returns the fallback; for
// example, openInterval "10" is a string and reads as 5, not 10.
TEST_F(DefaultsTest, StoredValuesOfAnotherTypeReadAsAbsent) {
    store(R"({"showInMenuBar": "NO", "openInterval": "10", "notifyOnAction": 0, "warnSwapGrowth": null,
              "lastSwapWarning": "yesterday", "lastSuggestionNotice": true, "activityFilter": 3,
              "grouping": ["apps"], "historyRange": 1.5, "statsPeriod": {}, "renderSnapshots": false,
              "hiddenSuggestions": ["a"]})");
    Defaults defaults(file());
    EXPECT_TRUE(defaults.get(setting::showInMenuBar));
    EXPECT_EQ(defaults.get(setting::openInterval), 5);
    EXPECT_TRUE(defaults.get(setting::notifyOnAction));
    EXPECT_TRUE(defaults.get(setting::warnSwapGrowth));
    // A string is not taken as a date, so the fallback distantPast is returned.
    EXPECT_EQ(defaults.get(setting::lastSwapWarning), Date::distantPast());
    EXPECT_EQ(defaults.get(setting::lastSuggestionNotice), Date::distantPast());
    EXPECT_EQ(defaults.get(setting::activityFilter), "all");
    EXPECT_EQ(defaults.get(setting::grouping), "apps");
    EXPECT_EQ(defaults.get(setting::historyRange), 6);
    EXPECT_EQ(defaults.get(setting::statsPeriod), "week");
    // The stored false is ignored, and the file is never a source of snapshots anyway.
    EXPECT_EQ(defaults.get(setting::renderSnapshots), std::nullopt);
    EXPECT_TRUE(defaults.get(setting::hiddenSuggestions).empty());
}

// An interval is taken only from a whole number that fits. "60.0" reads as 60, while 7.5, 2^64−1
// and 1e300 fall back to 5. A negative -3 is kept; limits apply where the value is used.
TEST_F(DefaultsTest, WholeNumbersOnlyMakeAnInterval) {
    struct Case {
        const char* stored;
        std::int64_t expected;
    };
    for (auto [stored, expected] : {Case{"2", 2}, Case{"60.0", 60}, Case{"-3", -3}, Case{"7.5", 5},
                                    Case{"18446744073709551615", 5}, Case{"1e300", 5}}) {
        store(std::string(R"({"openInterval": )") + stored + "}");
        EXPECT_EQ(Defaults(file()).get(setting::openInterval), expected) << stored;
    }
}

// Any stored scalar becomes a flag. Numbers count as true when nonzero, so 0.25 is true. Strings
// follow the cases listed: " +007" is true, while "000" and "" are false. Arrays and objects are
// false.
TEST_F(DefaultsTest, PauseAndBackupFlagsReadAnyStoredValueAsAFlag) {
    struct Case {
        const char* stored;
        bool expected;
    };
    for (auto [stored, expected] :
         {Case{"true", true}, Case{"false", false}, Case{"1", true}, Case{"0", false}, Case{"0.25", true},
          Case{R"("YES")", true}, Case{R"("no")", false}, Case{R"("true")", true}, Case{R"(" +007")", true},
          Case{R"("000")", false}, Case{R"("")", false}, Case{"[1]", false}, Case{"{}", false}}) {
        // Both keys get the same text, so the two must read it the same way.
        store(std::string(R"({"rulesPaused": )") + stored + R"(, "backupToICloud": )" + stored + "}");
        Defaults defaults(file());
        EXPECT_EQ(defaults.get(setting::rulesPaused), expected) << stored;
        EXPECT_EQ(defaults.get(setting::backupToICloud), expected) << stored;
    }
}

// One value that is not a number empties the whole map rather than dropping only that entry, while
// 1.5 is a valid date.
TEST_F(DefaultsTest, HiddenSuggestionsWithOneValueThatIsNoDateReadAsEmpty) {
    store(R"({"hiddenSuggestions": {"a": 800000000, "b": "tomorrow"}})");
    EXPECT_TRUE(Defaults(file()).get(setting::hiddenSuggestions).empty());
    store(R"({"hiddenSuggestions": {"a": 800000000, "b": 1.5}})");
    EXPECT_EQ(Defaults(file()).get(setting::hiddenSuggestions),
              (std::map<std::string, Date>{{"a", Date{800000000}}, {"b", Date{1.5}}}));
}

TEST_F(DefaultsTest, CommandLineOverridesForTheRunAndIsNeverWritten) {
    store(R"({"rulesPaused": true, "openInterval": 2, "grouping": "all"})");
    // The first argument is the program and is skipped; the rest are "-key value" pairs. The
    // trailing -grouping has no value.
    Defaults defaults(file(), {"/usr/bin/pelmora", "-demo", "YES", "-renderSnapshots", "/tmp/shots",
                               "-openInterval", "10", "-rulesPaused", "NO", "-historyRange", "many",
                               "-platform", "offscreen", "-grouping"});
    // demo comes only from the command line, and YES reads as true.
    EXPECT_TRUE(defaults.get(setting::demo));
    EXPECT_EQ(defaults.get(setting::renderSnapshots), "/tmp/shots");
    EXPECT_EQ(defaults.get(setting::openInterval), 10);
    EXPECT_FALSE(defaults.get(setting::rulesPaused));
    EXPECT_EQ(defaults.get(setting::historyRange), 6) << "a value that is no number is left out";
    EXPECT_EQ(defaults.get(setting::grouping), "all") << "a key without a value is left out";

    // Both set calls reach the file, but the command-line values do not: the file keeps
    // rulesPaused true, and demo is never added.
    defaults.set(setting::statsPeriod, "day");
    defaults.set(setting::openInterval, 5);
    defaults.flush();
    json::Value expected = json::parse(R"({"rulesPaused": true, "openInterval": 5, "grouping": "all",
                                           "statsPeriod": "day"})");
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(defaults.get(setting::openInterval), 10) << "the command line still wins for this run";
    EXPECT_EQ(Defaults(file()).get(setting::openInterval), 5);
    EXPECT_FALSE(Defaults(file()).get(setting::demo));
}

// What the command line gives that is not taken as it stands is said, with why; the rest still holds.
TEST_F(DefaultsTest, EachArgumentNotTakenAsGivenIsSaidWithWhy) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> problems;
    };
    // The first case gives no problems: every pair is valid, and a trailing word without a dash is
    // not reported. The -5 case is kept but warns with the limit it will be held to. An unknown
    // key does not stop later pairs. "maybe" is read as NO. A key at the very end has no value.
    const Case cases[] = {
        {{"pelmora", "-openInterval", "10", "-demo", "YES", "-rulesPaused", "0", "-backupToICloud", "no",
          "-grouping", "all", "rules.pelmorarules"},
         {}},
        {{"pelmora", "-openInterval", "-5"},
         {"-openInterval -5 is outside 2 to 60, so openInterval is 2 for this run."}},
        {{"pelmora", "-openInterval", "often"},
         {"-openInterval often was not taken: openInterval takes a whole number."}},
        {{"pelmora", "-noSuchKey", "1", "-demo", "YES"},
         {"-noSuchKey 1 was not taken: Pelmora has no setting noSuchKey."}},
        {{"pelmora", "-demo", "maybe"}, {"-demo maybe was read as NO: demo takes YES or NO."}},
        {{"pelmora", "-lastSwapWarning", "yesterday", "-historyRange"},
         {"-lastSwapWarning yesterday was not taken: lastSwapWarning takes a number of seconds.",
          "-historyRange was not taken: it has no value."}},
    };
    for (const auto& c : cases) {
        Defaults defaults(file(), c.arguments);
        // Problems are compared in order; the first option names the failing case.
        EXPECT_EQ(defaults.argumentProblems(), c.problems) << c.arguments.at(1);
    }
    EXPECT_TRUE(Defaults(file(), {"pelmora", "-noSuchKey", "1", "-demo", "YES"}).get(setting::demo));
    // The value stays -5 even though its warning says 2; the limit is applied where the interval
    // is used.
    EXPECT_EQ(Defaults(file(), {"pelmora", "-openInterval", "-5"}).get(setting::openInterval), -5)
        << "kept as given, within its limits where it is used";
}

TEST_F(DefaultsTest, OnlyTheCommandLineAsksForSnapshots) {
    // Only renderSnapshots is ignored in the file; demo read from the same file still counts.
    store(R"({"renderSnapshots": "/tmp/shots", "demo": true})");
    EXPECT_EQ(Defaults(file()).get(setting::renderSnapshots), std::nullopt)
        << "a saved folder would render every start";
    EXPECT_TRUE(Defaults(file()).get(setting::demo)) << "unlike demo mode, which a saved value may ask for";
    EXPECT_EQ(Defaults(file(), {"pelmora", "-renderSnapshots", "/tmp/other"}).get(setting::renderSnapshots),
              "/tmp/other");
}

TEST_F(DefaultsTest, WritesReplaceTheFileWholeAndKeepOtherWritersKeys) {
    store(R"({"grouping": "all", "futureKey": [1, 2]})");
    // Opened before any write; if writes replace the file rather than change it in place, this
    // descriptor still sees the old content.
    int oldFile = ::open(file().c_str(), O_RDONLY);
    ASSERT_GE(oldFile, 0);

    Defaults first(file());
    Defaults second(file());
    first.set(setting::rulesPaused, true);
    // second was built before first wrote, yet the result holds both changes, so each write merges
    // with what is on disk at that moment.
    second.set(setting::historyRange, 1);
    first.flush();
    second.flush();

    // A reader that opened the file before keeps the old content, whole.
    char buffer[256] = {};
    // Reads at most 255 bytes into the zeroed buffer, so the text stays terminated for
    // json::parse.
    ssize_t n = ::pread(oldFile, buffer, sizeof buffer - 1, 0);
    ::close(oldFile);
    ASSERT_GT(n, 0);
    EXPECT_EQ(json::parse(buffer), json::parse(R"({"grouping": "all", "futureKey": [1, 2]})"));

    // futureKey is no setting, yet it survives both writes.
    EXPECT_EQ(stored(), json::parse(R"({"grouping": "all", "futureKey": [1, 2], "rulesPaused": true,
                                        "historyRange": 1})"));
    // Only defaults.json remains in the folder after the writes.
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
        EXPECT_EQ(entry.path().filename(), "defaults.json") << "no temporary file is left behind";
}

TEST_F(DefaultsTest, DamagedFileReadsAsEmptyAndIsReplacedAtTheNextWrite) {
    // Broken JSON reads as an empty file, so rulesPaused falls back to false and the next write
    // holds only grouping.
    store(R"({"rulesPaused": tru)");
    Defaults defaults(file());
    EXPECT_FALSE(defaults.get(setting::rulesPaused));
    defaults.set(setting::grouping, "all");
    defaults.flush();
    EXPECT_EQ(stored(), json::parse(R"({"grouping": "all"})"));
}

// Writing the file recurses once per level of nesting: a value nested 17,500 deep, read as it stands,
// overflowed the stack at the first change of a setting.
TEST_F(DefaultsTest, ADeeplyNestedValueNeitherCrashesAWriteNorCostsOtherSettings) {
    // 17,500 nested arrays, first alone and then between two real settings.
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
        defaults.set(setting::historyRange, 1);
        defaults.flush();
        auto written = stored();
        // The deep value is still written, so only its presence is checked before it is erased and
        // the rest compared.
        ASSERT_TRUE(written.contains("k"));
        written.erase("k");
        auto expected = c.kept;
        expected["historyRange"] = 1;
        EXPECT_EQ(written, expected);
        // A new read still finds historyRange, even though the deep value sits in the same file.
        EXPECT_EQ(Defaults(file()).get(setting::historyRange), 1);
    }
}

TEST_F(DefaultsTest, AFifoInPlaceOfTheFileReadsAsEmptyAtOnceAndIsReplaced) {
    std::filesystem::create_directories(file().parent_path());
    // A FIFO with no writer must not block construction; the file reads as empty, so showInMenuBar
    // gives its fallback, true.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    Defaults defaults(file());
    EXPECT_TRUE(defaults.get(setting::showInMenuBar));
    defaults.set(setting::grouping, "all");
    defaults.flush();
    // The write puts a regular file where the FIFO was.
    EXPECT_TRUE(std::filesystem::is_regular_file(file()));
    EXPECT_EQ(stored(), json::parse(R"({"grouping": "all"})"));
}

TEST_F(DefaultsTest, FailedWriteIsDroppedButHoldsForTheRun) {
    // A regular file named blocked stops the folder from being made, so each write fails.
    m_dir.write("blocked", "a file where the folder should be");
    Defaults defaults(m_dir / "blocked/Pelmora/defaults.json");
    defaults.set(setting::rulesPaused, true);
    defaults.flush();
    // The failed value still holds in memory for this instance, but a new one reads the fallback.
    EXPECT_TRUE(defaults.get(setting::rulesPaused));
    EXPECT_FALSE(Defaults(m_dir / "blocked/Pelmora/defaults.json").get(setting::rulesPaused));
}

// What a failed write leaves: the reason, told once per write, and the values for this run; the next
// change writes them all once the folder can be written.
TEST_F(DefaultsTest, AFailedWriteSaysWhyAndIsTriedAgainWithTheNextChange) {
    // config is a file, so the write fails with the not-a-directory error, whose message is what
    // onSaved reports.
    m_dir.write("config", "a file where the folder should be");
    Defaults defaults(file());
    std::vector<Defaults::Saved> saves;
    defaults.onSaved([&](const Defaults::Saved& saved) { saves.push_back(saved); });
    defaults.set(setting::rulesPaused, true);
    defaults.flush();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].error, std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_TRUE(defaults.get(setting::rulesPaused));

    // With the blocker gone, the next write carries both the earlier rulesPaused and the new
    // grouping.
    std::filesystem::remove(m_dir / "config");
    defaults.set(setting::grouping, "all");
    defaults.flush();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].error, std::nullopt);
    EXPECT_EQ(stored(), json::parse(R"({"rulesPaused": true, "grouping": "all"})"));
}

// A change made while the folder could not be written is not lost once it can: the failed write is tried
// again at the next flush and when the settings go, without another change.
TEST_F(DefaultsTest, AFailedWriteIsTriedAgainAtTheNextFlushAndAtTheEnd) {
    // Run twice: once the retry comes from a flush with no new change, once from destruction at
    // the end of the scope.
    for (bool atTheEnd : {false, true}) {
        m_dir.write("config", "a file where the folder should be");
        {
            Defaults defaults(file());
            defaults.set(setting::rulesPaused, true);
            EXPECT_TRUE(defaults.flush());
            // After the failure, unwritten names "settings" as still to be written.
            EXPECT_EQ(defaults.unwritten(), std::vector<std::string>{"settings"}) << atTheEnd;
            std::filesystem::remove(m_dir / "config");
            if (!atTheEnd) {
                EXPECT_TRUE(defaults.flush());
                EXPECT_TRUE(defaults.unwritten().empty());
            }
        }
        EXPECT_EQ(stored(), json::parse(R"({"rulesPaused": true})")) << atTheEnd;
        // Clears what was written so the next round can again put a file named config in the way.
        std::filesystem::remove_all(m_dir / "config");
    }
}

// A settings file that cannot be read whole (not UTF-8, cut short, too large, a folder, a FIFO) is kept
// aside before the first write replaces it, and that write says where; the values this run knows are
// written, the next write keeps nothing aside.
TEST_F(DefaultsTest, ADamagedFileIsKeptAsideBeforeTheFirstWrite) {
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    // "too large" writes 17 << 20 = 17,825,792 bytes of 'a' inside a string; the FIFO and folder
    // cases cannot be read as a file at all.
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
        // Each case starts from no config folder, so the earlier case's kept-aside file is gone.
        std::filesystem::remove_all(m_dir / "config");
        c.damage();
        // The original's kind is recorded so the kept-aside entry must be that same kind: a FIFO
        // or folder is kept as itself.
        auto before = std::filesystem::symlink_status(file()).type();
        Defaults defaults(file());
        std::vector<Defaults::Saved> saves;
        defaults.onSaved([&](const Defaults::Saved& saved) { saves.push_back(saved); });
        // True means nothing of the damaged file was used, even the showInMenuBar false placed
        // before the damage.
        EXPECT_TRUE(defaults.get(setting::showInMenuBar)) << c.name;
        defaults.set(setting::rulesPaused, true);
        defaults.flush();
        defaults.set(setting::historyRange, 2);
        defaults.flush();

        auto kept = m_dir / "config/Pelmora/defaults.json.damaged";
        ASSERT_EQ(saves.size(), 2u) << c.name;
        // Only the first save reports the kept-aside path, and it reports no error; the second
        // keeps nothing aside.
        EXPECT_EQ(saves[0].keptAside, kept) << c.name;
        EXPECT_EQ(saves[0].error, std::nullopt) << c.name;
        EXPECT_EQ(saves[1].keptAside, std::nullopt) << c.name;
        EXPECT_EQ(std::filesystem::symlink_status(kept).type(), before) << c.name;
        // Only the values set this run are written.
        EXPECT_EQ(stored(), json::parse(R"({"rulesPaused": true, "historyRange": 2})")) << c.name;
    }
    // The folder case ran last, so what it kept aside is checked here, contents and all.
    EXPECT_EQ(testing::readFile(m_dir / "config/Pelmora/defaults.json.damaged/inside"), "x");
}

// A burst of changes, as typing gives, is one write on the writing thread: none before the delay, then
// the last values.
TEST_F(DefaultsTest, ABurstOfChangesIsWrittenOnce) {
    std::filesystem::create_directories(file().parent_path());
    // writes.count() is taken as the number of writes that reached defaults.json.
    testing::Renames writes(file().parent_path(), "defaults.json");
    {
        // A one-hour delay means no write can happen before the scope ends.
        Defaults defaults(file(), {}, std::chrono::hours(1));
        std::string typed;
        // 22 set calls, one per character, each giving a longer filter.
        for (char c : std::string("a filter typed by hand"))
            defaults.set(setting::activityFilter, typed += c);
        defaults.set(setting::rulesPaused, true);
        EXPECT_FALSE(std::filesystem::exists(file())) << "nothing written while the burst goes on";
        EXPECT_EQ(writes.count(), 0);
    }
    // Destruction writes once, with only the last filter value.
    EXPECT_EQ(writes.count(), 1) << "written once, when it went";
    EXPECT_EQ(stored(), json::parse(R"({"activityFilter": "a filter typed by hand", "rulesPaused": true})"));

    // Nobody has to ask: the next change reaches the file by itself.
    Defaults defaults(file(), {}, std::chrono::milliseconds(50));
    defaults.set(setting::grouping, "all");
    EXPECT_TRUE(testing::spinUntil([&] { return writes.count() == 2; }));
    EXPECT_EQ(Defaults(file()).get(setting::grouping), "all");
}

// A dotfiles setup: the link stays and its target gets the settings, written beside the target.
TEST_F(DefaultsTest, ALinkedFileIsWrittenThroughAndLeftoversOfAKilledWriteGo) {
    // The link is relative to config/Pelmora and points at this file.
    auto dotfiles = m_dir.write("dotfiles/pelmora.json", R"({"grouping": "all"})");
    std::filesystem::create_directories(file().parent_path());
    std::filesystem::create_symlink("../../dotfiles/pelmora.json", file());
    // A temporary-looking file aged one hour, so construction counts it as left over from an
    // interrupted write.
    auto leftover = m_dir.write("config/Pelmora/.defaults.json.k3Jd92Lq", "{");
    std::filesystem::last_write_time(leftover,
                                     std::filesystem::last_write_time(leftover) - std::chrono::hours(1));

    Defaults defaults(file());
    // Removed at construction, before any write happens.
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(defaults.get(setting::grouping), "all");
    defaults.set(setting::historyRange, 3);
    defaults.flush();
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(json::parse(testing::readFile(dotfiles)),
              json::parse(R"({"grouping": "all", "historyRange": 3})"));
    // Only the target remains beside itself, so the write left nothing else in dotfiles.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles.parent_path()), {}), 1);
}

} // namespace
} // namespace pelmora
