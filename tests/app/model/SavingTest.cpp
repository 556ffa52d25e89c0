#include "app/support/LoggedMessages.h"
#include "app/support/ModelHarness.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"
#include "core/store/RuleFile.h"
#include "support/Renames.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

class Saving : public ::testing::Test {
protected:
    void start() { h.start(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>()); }
    AppModel& m() { return *h.model; }
    fs::path store() const { return h.paths.store(); }
    // A file written straight from the store's folder, past anything the model still has to write.
    std::vector<Rule> rulesOnDisk() const { return Store(store()).loadRules(); }
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (const auto& n : h.notifications->posted)
            out.push_back(n.title + ": " + n.body);
        return out;
    }
    // Puts a file where the store's folder should be, so that nothing can be saved there.
    void blockStore() { h.home.write(".local/share/Pelmora", "a file where the folder should be"); }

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
    Rule rule = m().rules().front();
    testing::Renames writes(store(), "rules.json");
    testing::Renames backups(backupFolder, "Rules.pelmorarules");
    auto backedUp = [&] { return RuleFile::decode(testing::readFile(backupFolder / "Rules.pelmorarules")); };
    std::string typed;
    for (char c : std::string("Idle servers at night")) {
        rule.name = typed += c;
        m().updateRule(rule);
    }
    EXPECT_EQ(m().rules().front().name, "Idle servers at night");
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
    m().updateRule(rule);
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
    m().setParked({parked});
    EXPECT_TRUE(testing::spinUntil([&] { return Store(store()).loadParked().size() == 1; }));

    ASSERT_EQ(m().moments().size(), 2u);
    Date t0 = h.clock->now();
    while (h.clock->now() - t0 < 3600)
        ASSERT_TRUE(h.tickAfter(60));
    EXPECT_TRUE(testing::spinUntil([&] {
        auto lines = testing::readFile(store() / "history.jsonl");
        return lines.find(json::compact(aging.toJson())) == std::string::npos &&
               std::count(lines.begin(), lines.end(), '\n') == std::ssize(m().moments());
    })) << testing::readFile(store() / "history.jsonl");
}

// A store nothing can be written to: the user hears of it once, the model says so, and an import tells
// that its rules were not added and leaves them out.
TEST_F(Saving, FailedSavesAreToldOnceAndImportsSayWhatWasKept) {
    blockStore();
    start();
    auto rules = m().rules();
    Rule rule = rules.front();
    rule.name = "Renamed";
    m().updateRule(rule);
    m().flushSaves();
    ASSERT_TRUE(testing::spinUntil([&] { return m().saveError().has_value(); }));
    EXPECT_EQ(*m().saveError(), "Your rules could not be saved: Not a directory.");
    m().setParked({ParkedProject{}});
    m().flushSaves();
    testing::drainEvents();
    EXPECT_EQ(notices(),
              std::vector<std::string>{"Pelmora could not save: Your rules could not be saved: Not a "
                                       "directory. Changes made now last only until Pelmora quits."});

    Rule imported = rules.back();
    imported.name = "Imported";
    imported.id = Uuid::random();
    imported.target = RuleTarget::command({"imported-only"});
    auto file = h.home.write("Downloads/more.pelmorarules", RuleFile::encode({imported}));
    auto before = m().rules();
    m().importRules(file);
    EXPECT_EQ(
        m().importMessage(),
        "The rules from more.pelmorarules were not added: Pelmora could not save them (not a directory).");
    EXPECT_EQ(m().rules(), before);

    // Once the folder is there again, the next save clears the error.
    fs::remove(h.home / ".local/share/Pelmora");
    m().importRules(file);
    EXPECT_EQ(m().saveError(), std::nullopt);
    EXPECT_EQ(rulesOnDisk(), m().rules());
    EXPECT_EQ(rulesOnDisk().back().name, "Imported");
}

// A damaged settings file is kept aside at the first change, and the user told once.
TEST_F(Saving, ADamagedSettingsFileIsKeptAsideAndToldOnce) {
    h.home.write(".config/Pelmora/defaults.json", "{\"rulesPaused\": tr");
    start();
    m().setRulesPaused(true);
    m().flushSaves();
    ASSERT_TRUE(testing::spinUntil([&] { return !h.notifications->posted.empty(); }));
    m().settings().setGrouping("all");
    m().flushSaves();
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
         [](AppModel& m) { m.setRules({Rule::presets().front()}); }},
        {"parked.json", "Parked projects file damaged", "parked projects",
         [](AppModel& m) { m.setParked({ParkedProject{}}); }},
    };
    for (const auto& c : cases) {
        testing::ModelHarness fresh;
        auto file = fresh.paths.store() / c.file;
        fresh.home.write(".local/share/Pelmora/" + std::string(c.file), "[{\"damaged");
        testing::LoggedMessages logged;
        fresh.start(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>());
        auto told = [&] {
            std::vector<std::string> out;
            for (const auto& n : fresh.notifications->posted)
                out.push_back(n.title + ": " + n.body);
            return out;
        };
        auto notice = [&](const std::string& keptAs) {
            return std::string(c.title) + ": Pelmora could not read its " + c.held + " file and kept it as " +
                   keptAs + "; " + c.held + " that were only in that file are not in the list.";
        };
        auto first = file.string() + ".damaged";
        ASSERT_TRUE(testing::spinUntil([&] { return !told().empty(); })) << c.file;
        EXPECT_EQ(testing::readFile(first), "[{\"damaged") << c.file;
        c.change(*fresh.model);
        fresh.model->flushSaves();
        testing::drainEvents();
        EXPECT_EQ(told(), std::vector<std::string>{notice(first)}) << c.file;
        EXPECT_EQ(
            logged.warnings("pelmora.model"),
            std::vector<std::string>{"The damaged " + std::string(c.held) + " file was kept as " + first})
            << c.file;

        // Damaged again while the program runs: the next save keeps it beside the first copy.
        fresh.home.write(".local/share/Pelmora/" + std::string(c.file), "{}");
        c.change(*fresh.model);
        fresh.model->flushSaves();
        testing::drainEvents();
        auto second = file.string() + ".damaged.2";
        EXPECT_EQ(told(), (std::vector<std::string>{notice(first), notice(second)})) << c.file;
        EXPECT_EQ(testing::readFile(second), "{}") << c.file;
        EXPECT_EQ(fresh.model->saveError(), std::nullopt) << c.file;
    }
}

} // namespace
} // namespace pelmora
