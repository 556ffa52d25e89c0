#include "app/support/ControlledWorld.h"
#include "app/support/LoggedMessages.h"
#include "app/support/ModelHarness.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"
#include "core/store/LoweredFile.h"
#include "core/store/RuleFile.h"
#include "support/FolderHold.h"
#include "support/Renames.h"
#include "support/WithoutCapabilities.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// What the user was told, as "title: body", in the order told.
std::vector<std::string> noticesOf(const testing::ModelHarness& harness) {
    std::vector<std::string> out;
    for (const auto& n : harness.notifications->posted)
        out.push_back(n.title + ": " + n.body);
    return out;
}

class Saving : public ::testing::Test {
protected:
    void start() { h.start(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>()); }
    AppModel& m() { return *h.model; }
    fs::path store() const { return h.paths.store(); }
    // A file written straight from the store's folder, past anything the model still has to write.
    std::vector<Rule> rulesOnDisk() const { return Store(store()).loadRules(); }
    std::vector<std::string> notices() const { return noticesOf(h); }
    // Puts a file where the store's folder should be, so that nothing can be saved there.
    void blockStore() { h.home.write(".local/share/Pelmora", "a file where the folder should be"); }
    static Rule importedRule() {
        Rule rule = Rule::presets().back();
        rule.name = "Imported";
        rule.id = Uuid::random();
        rule.target = RuleTarget::command({"imported-only"});
        return rule;
    }

    testing::ModelHarness h;
};

// Typing a rule's name changes the rule at every keystroke: the file and its backup in the sync folder
// are written once for the whole burst, by the writing thread, and when the application quits at the
// latest; so is a change made later, when the model goes.
TEST_F(Saving, TypingARuleNameWritesTheRulesAndTheirBackupOnce) {
    h.saveDelay = std::chrono::hours(1);
    auto backupFolder = h.home.mkdir("Nextcloud/Pelmora");
    h.storedDefaults().set(setting::backupToICloud, true);
    start();
    h.settleWrites();
    Rule rule = m().ruleBook().rules().front();
    testing::Renames writes(store(), "rules.json");
    testing::Renames backups(backupFolder, "Rules.pelmorarules");
    auto backedUp = [&] { return RuleFile::decode(testing::readFile(backupFolder / "Rules.pelmorarules")); };
    std::string typed;
    for (char c : std::string("Idle servers at night")) {
        rule.name = typed += c;
        m().ruleBook().updateRule(rule);
    }
    EXPECT_EQ(m().ruleBook().rules().front().name, "Idle servers at night");
    EXPECT_EQ(writes.count(), 0) << "nothing written while the burst goes on";
    EXPECT_EQ(backups.count(), 0) << "nothing backed up while the burst goes on";

    // Quitting, as SIGTERM, SIGINT and SIGHUP do, ends the event loop the ordinary way.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(backups.count(), 1);
    EXPECT_EQ(rulesOnDisk().front().name, "Idle servers at night");
    EXPECT_EQ(backedUp(), rulesOnDisk());

    rule.name = "Renamed once more";
    m().ruleBook().updateRule(rule);
    h.stop();
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(backups.count(), 2);
    EXPECT_EQ(rulesOnDisk().front().name, "Renamed once more");
    EXPECT_EQ(backedUp(), rulesOnDisk());
}

// Nobody has to ask for a save: a change reaches the file within the delay, then the history is pruned
// to a day while the model runs.
TEST_F(Saving, ChangesReachTheFilesByThemselves) {
    Moment aging;
    aging.date = h.clock->now() - 86'400 + 600;
    Store(store()).append(aging);
    start();
    ASSERT_TRUE(h.settle(1));
    auto parked = ParkedProject{};
    parked.root = "/home/me/shop";
    m().projects().setParked({parked});
    EXPECT_TRUE(testing::spinUntil([&] { return Store(store()).loadParked().size() == 1; }));

    ASSERT_EQ(m().machineHistory().moments().size(), 2u);
    Date t0 = h.clock->now();
    while (h.clock->now() - t0 < 3600)
        ASSERT_TRUE(h.tickAfter(60));
    EXPECT_TRUE(testing::spinUntil([&] {
        auto lines = testing::readFile(store() / "history.jsonl");
        return lines.find(json::compact(aging.toJson())) == std::string::npos &&
               std::count(lines.begin(), lines.end(), '\n') == std::ssize(m().machineHistory().moments());
    })) << testing::readFile(store() / "history.jsonl");
}

// A store nothing can be written to: the model says why the rules were not saved, and an import tells
// that its rules were not added and leaves them out.
TEST_F(Saving, AnImportIntoAStoreThatTakesNoWritesSaysItsRulesWereNotAdded) {
    blockStore();
    start();
    Rule rule = m().ruleBook().rules().front();
    rule.name = "Renamed";
    m().ruleBook().updateRule(rule);
    pelmora::Saving::names(m().saving().flush());
    ASSERT_TRUE(testing::spinUntil([&] { return m().saving().saveError().has_value(); }));
    EXPECT_EQ(*m().saving().saveError(), "Your rules could not be saved: Not a directory.");

    auto file = h.home.write("Downloads/more.pelmorarules", RuleFile::encode({importedRule()}));
    auto before = m().ruleBook().rules();
    m().ruleBook().importRules(file);
    EXPECT_EQ(
        m().ruleBook().importMessage(),
        "The rules from more.pelmorarules were not added: Pelmora could not save them (not a directory).");
    EXPECT_EQ(m().ruleBook().rules(), before);

    // Once the folder is there again, the next save clears the error.
    fs::remove(h.home / ".local/share/Pelmora");
    m().ruleBook().importRules(file);
    EXPECT_EQ(m().saving().saveError(), std::nullopt);
    EXPECT_EQ(rulesOnDisk(), m().ruleBook().rules());
    EXPECT_EQ(rulesOnDisk().back().name, "Imported");
}

// A change made while nothing could be written, written by nothing since, reaches its file when the
// application quits once there is room again.
TEST_F(Saving, AChangeThatCouldNotBeSavedIsWrittenAtQuit) {
    blockStore();
    start();
    Rule rule = m().ruleBook().rules().front();
    rule.name = "Renamed";
    m().ruleBook().updateRule(rule);
    EXPECT_EQ(pelmora::Saving::names(m().saving().flush()), std::vector<std::string>{"rules"});
    fs::remove(h.home / ".local/share/Pelmora");

    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_EQ(rulesOnDisk().front().name, "Renamed");
}

// A sync folder that stops answering while the backup is written there: the store's own files, the
// crash-safety list of lowered processes first, are written all the same, and quitting waits the write
// limit, then says what it left unwritten.
TEST_F(Saving, AHungSyncFolderHoldsUpNeitherTheStoreNorQuitting) {
    h.writeLimit = std::chrono::seconds(1);
    auto backupFolder = h.home.mkdir("Nextcloud/Pelmora");
    h.storedDefaults().set(setting::backupToICloud, true);
    auto processes = std::make_shared<fake::FakeProcesses>();
    testing::addUserProcess(*processes, h.clock->now() - 600, 501, "builder", 10 << 20);
    h.priority->threadsOf[501] = {501};
    h.start(processes, std::make_shared<fake::FakeMachine>());
    ASSERT_TRUE(h.settle(1));
    testing::FolderHold hold(backupFolder);
    if (!hold.available())
        GTEST_SKIP() << hold.why();
    testing::LoggedMessages logged;

    Rule rule = m().ruleBook().rules().front();
    rule.name = "Renamed";
    m().ruleBook().updateRule(rule);
    ASSERT_EQ(testing::awaited(m().processControl().lowerPriority({501})), true);
    EXPECT_TRUE(testing::spinUntil([&] {
        return hold.held() > 0 && rulesOnDisk().front().name == "Renamed" &&
               LoweredFile::load(store()).contains(501);
    })) << "held backups: "
        << hold.held();

    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // On a busy machine the store's last write may be slow too: the line may name it as well.
    auto warnings = logged.warnings("pelmora.model");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Pelmora quit without writing ")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("the rules backup in your sync folder.")) << warnings[0];
    EXPECT_EQ(notices(), std::vector<std::string>{"Pelmora could not save: " + warnings[0]});
    EXPECT_TRUE(testing::spinUntil([&] { return LoweredFile::load(store()).empty(); }))
        << "restored at quit, and written so";

    hold.release();
    EXPECT_TRUE(testing::spinUntil([&] {
        return testing::readFile(backupFolder / "Rules.pelmorarules") == RuleFile::encode(rulesOnDisk());
    })) << "written once the folder answered";
}

// An import waits the write limit for a store folder that does not answer, then keeps the rules and says
// they are not saved yet; they are written once the folder answers.
TEST_F(Saving, AnImportIntoAStoreThatHangsKeepsItsRulesAndSaysSo) {
    h.writeLimit = std::chrono::milliseconds(300);
    start();
    ASSERT_TRUE(h.settle(1));
    auto file = h.home.write("Downloads/more.pelmorarules", RuleFile::encode({importedRule()}));
    testing::FolderHold hold(store());
    if (!hold.available())
        GTEST_SKIP() << hold.why();

    m().ruleBook().importRules(file);
    EXPECT_EQ(
        m().ruleBook().importMessage(),
        "Added 1 rule from more.pelmorarules. It starts in Log Only, so it only writes what it would do "
        "to Activity. Pelmora has not saved it yet: its folder did not answer in time, and it keeps "
        "trying.");
    EXPECT_EQ(m().ruleBook().rules().back().name, "Imported");

    hold.release();
    EXPECT_TRUE(testing::spinUntil([&] { return rulesOnDisk() == m().ruleBook().rules(); }));
}

class FullStore : public ::testing::Test, public testing::ControlledWorld {
protected:
    fs::path folder() const { return h.paths.store(); }
    void block() { h.home.write(".local/share/Pelmora", "a file where the folder should be"); }
    std::vector<std::string> notices() const {
        auto out = noticesOf(h);
        std::sort(out.begin(), out.end());
        return out;
    }
    // A rule in Log Only for the builder command, which tells nobody when it acts.
    static Rule logOnly(const std::string& name) {
        Rule rule;
        rule.id = Uuid::random();
        rule.name = name;
        rule.enabled = true;
        rule.dryRun = true;
        rule.target = RuleTarget::command({"builder"});
        rule.memoryMB = 100;
        rule.action = RuleAction::terminate;
        return rule;
    }
};

// A store that takes no writes, as on a full disk: each of its files is told once however many of its
// writes fail, and told again only after one of them succeeded; the documents changed meanwhile are
// written with the next write that can be, without another change of theirs.
TEST_F(FullStore, EachFileIsToldOnceAndWhatFailedIsWrittenOnceThereIsRoom) {
    h.priority->threadsOf[501] = {501};
    block();
    start();
    AppModel& m = *h.model;
    m.ruleBook().setRules({logOnly("one"), logOnly("two")});
    ParkedProject shop;
    shop.root = "/home/me/shop";
    m.projects().setParked({shop});
    ASSERT_EQ(testing::awaited(m.processControl().lowerPriority({501})), true);
    ASSERT_TRUE(h.tickAfter(60));
    ASSERT_EQ(m.activityLog().entries().size(), 2u);
    pelmora::Saving::names(m.saving().flush());
    testing::drainEvents();
    const std::string keptTrying =
        "Pelmora keeps trying, and tries once more when it quits; until it succeeds, "
        "changes last only while it runs.";
    auto told = [](const std::string& what, const std::string& meaning) {
        return "Pelmora could not save: " + what + " could not be saved: Not a directory. " + meaning;
    };
    std::vector<std::string> expected{
        told("Your activity log", "New entries show in Activity until Pelmora quits."),
        told("Your history", "New minutes show in History until Pelmora quits."),
        told("Your parked projects", keptTrying),
        told("Your rules", keptTrying),
        told("The list of processes Pelmora put in the background",
             "Pelmora keeps trying; should it end unexpectedly before it succeeds, its next start cannot "
             "give them their priority back."),
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(notices(), expected);

    m.ruleBook().setRules({logOnly("one")});
    ASSERT_TRUE(h.tickAfter(60));
    pelmora::Saving::names(m.saving().flush());
    testing::drainEvents();
    EXPECT_EQ(notices(), expected) << "told once";

    // Room again: the next minute's line is written, and the documents with it.
    fs::remove(folder());
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_TRUE(testing::spinUntil([&] {
        if (!fs::is_directory(folder()))
            return false;
        Store store(folder());
        return store.loadRules() == m.ruleBook().rules() && store.loadParked() == m.projects().parked() &&
               LoweredFile::load(folder()).contains(501);
    }));

    // Full again after that success: told again. The writes of that tick end before the folder goes.
    pelmora::Saving::names(m.saving().flush());
    fs::remove_all(folder());
    block();
    m.projects().setParked({});
    pelmora::Saving::names(m.saving().flush());
    testing::drainEvents();
    auto again = expected;
    again.push_back(told("Your parked projects", keptTrying));
    std::sort(again.begin(), again.end());
    EXPECT_EQ(notices(), again);
}

// A damaged settings file is kept aside at the first change, and the user told once.
TEST_F(Saving, ADamagedSettingsFileIsKeptAsideAndToldOnce) {
    h.home.write(".config/Pelmora/defaults.json", "{\"rulesPaused\": tr");
    start();
    m().ruleBook().setRulesPaused(true);
    pelmora::Saving::names(m().saving().flush());
    ASSERT_TRUE(testing::spinUntil([&] { return !h.notifications->posted.empty(); }));
    m().settings().setGrouping("all");
    pelmora::Saving::names(m().saving().flush());
    testing::drainEvents();
    auto kept = h.paths.defaultsFile().string() + ".damaged";
    EXPECT_EQ(notices(),
              std::vector<std::string>{"Settings file damaged: Pelmora could not read its settings "
                                       "file and kept it as " +
                                       kept + "; settings not changed since are back to their defaults."});
    EXPECT_EQ(testing::readFile(kept), "{\"rulesPaused\": tr");
    EXPECT_TRUE(h.storedDefaults().get(setting::rulesPaused));
}

// A stored document that does not decode is kept aside at start, when what it held goes missing from the
// lists, and the user told once where; a damage found by a later save is told the same way.
TEST_F(Saving, ADamagedStoredFileIsKeptAsideAndToldOnce) {
    struct Case {
        const char* file;
        const char* title;
        const char* held;
        std::function<void(AppModel&)> change;
    };
    const Case cases[] = {
        {"rules.json", "Rules file damaged", "rules",
         [](AppModel& m) { m.ruleBook().setRules({Rule::presets().front()}); }},
        {"parked.json", "Parked projects file damaged", "parked projects",
         [](AppModel& m) { m.projects().setParked({ParkedProject{}}); }},
    };
    for (const auto& c : cases) {
        testing::ModelHarness fresh;
        auto file = fresh.paths.store() / c.file;
        fresh.home.write(".local/share/Pelmora/" + std::string(c.file), "[{\"damaged");
        testing::LoggedMessages logged;
        fresh.start(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>());
        auto told = [&] { return noticesOf(fresh); };
        auto notice = [&](const std::string& keptAs) {
            return std::string(c.title) + ": Pelmora could not read its " + c.held + " file and kept it as " +
                   keptAs + "; " + c.held + " that were only in that file are not in the list.";
        };
        auto first = file.string() + ".damaged";
        ASSERT_TRUE(testing::spinUntil([&] { return !told().empty(); })) << c.file;
        EXPECT_EQ(testing::readFile(first), "[{\"damaged") << c.file;
        c.change(*fresh.model);
        pelmora::Saving::names(fresh.model->saving().flush());
        testing::drainEvents();
        EXPECT_EQ(told(), std::vector<std::string>{notice(first)}) << c.file;
        EXPECT_EQ(
            logged.warnings("pelmora.model"),
            std::vector<std::string>{"The damaged " + std::string(c.held) + " file was kept as " + first})
            << c.file;

        // Damaged again while the program runs: the next save keeps it beside the first copy.
        fresh.home.write(".local/share/Pelmora/" + std::string(c.file), "{}");
        c.change(*fresh.model);
        pelmora::Saving::names(fresh.model->saving().flush());
        testing::drainEvents();
        auto second = file.string() + ".damaged.2";
        EXPECT_EQ(told(), (std::vector<std::string>{notice(first), notice(second)})) << c.file;
        EXPECT_EQ(testing::readFile(second), "{}") << c.file;
        EXPECT_EQ(fresh.model->saving().saveError(), std::nullopt) << c.file;
    }
}

// A rules file that cannot be read at all is not damaged: the start says why it could not be read and
// leaves it where it is, with the preset rules in the list. The first save of the rules needs its place:
// it is kept aside then, under a name that says it could not be read, and told so.
TEST_F(Saving, AnUnreadableRulesFileIsSaidAsSuchAndLeftWhereItIs) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"no permission", [](const fs::path& file) { fs::permissions(file, fs::perms::none); },
         "permission denied"},
        {"too large", [](const fs::path& file) { fs::resize_file(file, 17 << 20); }, "file too large"},
    };
    // Root reads any file; the model must meet it as a user's program does, on its writer too.
    auto asAUser = testing::withoutReadingAnyFile();
    const Rule mine = importedRule();
    for (const auto& c : cases) {
        testing::ModelHarness fresh;
        Store(fresh.paths.store()).saveRules({mine});
        auto file = fresh.paths.store() / "rules.json";
        c.make(file);
        fresh.start(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>());
        auto told = [&] { return noticesOf(fresh); };
        ASSERT_TRUE(testing::spinUntil([&] { return !told().empty(); })) << c.what;
        EXPECT_EQ(told(), std::vector<std::string>{"Rules file could not be read: Pelmora's rules file " +
                                                   file.string() + " could not be read: " + c.reason +
                                                   ". It is left as it is; rules that are only in that file "
                                                   "are not in the list."})
            << c.what;
        EXPECT_EQ(fresh.model->ruleBook().rules(), Rule::presets()) << c.what;
        EXPECT_TRUE(fs::exists(file)) << c.what;
        EXPECT_FALSE(fs::exists(file.string() + ".damaged")) << c.what;

        fresh.model->ruleBook().setRules({Rule::presets().front()});
        pelmora::Saving::names(fresh.model->saving().flush());
        testing::drainEvents();
        auto kept = file.string() + ".unreadable";
        ASSERT_EQ(told().size(), 2u) << c.what;
        EXPECT_EQ(told().back(), "Rules file could not be read: Pelmora's rules file could not be read (" +
                                     std::string(c.reason) + ") and was kept as " + kept +
                                     "; rules that were only in that file are not in the list.")
            << c.what;
        EXPECT_TRUE(fs::exists(kept)) << c.what;
        EXPECT_EQ(Store(fresh.paths.store()).loadRules(), std::vector{Rule::presets().front()}) << c.what;
        EXPECT_EQ(fresh.model->saving().saveError(), std::nullopt) << c.what;
    }
}

} // namespace
} // namespace pelmora
