/*
 * Tests the model's rule list: adding, deleting and importing rules, and keeping a backup copy in
 * a sync folder inside the fake home. Most tests first seed the store through the harness and then
 * start the model on fake processes and a fake machine. They then drive the rule book, the backup
 * and the navigation, and check the model's state, the store file and the backup file. The
 * fixture's helpers wait on the model's queued saves and pending events before reading the backup,
 * so a check does not race a write. Tests that compare several home layouts build a fresh harness
 * for each case, so the folders made by one case stay out of the next.
 */
#include "app/support/ModelHarness.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"
#include "core/store/RuleFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

// Terminate processes with the pattern in their command line once over 500 MB, switched on.
Rule rule(const std::string& pattern) {
    Rule r;
    // A new random id on each call means two rules built from the same pattern are equal in
    // everything but their id.
    r.id = Uuid::random();
    r.name = pattern;
    r.enabled = true;
    r.dryRun = false;
    r.target = RuleTarget::command({pattern});
    r.memoryMB = 500;
    r.action = RuleAction::terminate;
    return r;
}

// The same rule as an import adds it.
Rule logOnly(Rule r) {
    // Both flags are forced whatever they were, since enabled together with dryRun is the Log Only
    // mode that imported rules start in.
    r.enabled = true;
    r.dryRun = true;
    return r;
}

// Tests seed the store before calling start, so the model reads those rules when it starts; m() is
// used only after start.
class RuleList : public ::testing::Test {
protected:
    // The demo flag passes straight to the harness, and only InDemoModeNoBackupIsWritten sets it.
    void start(bool demo = false) {
        h.start(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>(), demo);
    }
    AppModel& m() { return *h.model; }
    // The store's own rules file. The deletion and import tests remove it before each case to show
    // that the model writes it again even when nothing changed.
    fs::path rulesFile() const { return h.paths.store() / "rules.json"; }
    fs::path rulesFile(const std::string& name, const std::vector<Rule>& rules) const {
        // Writes the encoded rules into the fake home's Downloads folder under the given name and
        // returns that path, ready to hand to importRules.
        return h.home.write("Downloads/" + name, RuleFile::encode(rules));
    }
    fs::path backup(const char* folder = "Nextcloud") const {
        // The backup's place inside the given sync folder of the fake home; the default is the
        // folder most tests create.
        return h.home / folder / "Pelmora/Rules.pelmorarules";
    }
    // The backup once the writes asked for so far are done.
    std::vector<Rule> backedUp() {
        Saving::names(m().saving().flush());
        // Decodes the file read back from disk rather than the model's list, so a write that never
        // happened shows up as a stale or missing backup.
        return RuleFile::decode(readFile(backup()));
    }
    // The backup's error once the writes asked for so far reported back.
    std::optional<std::string> backupError() {
        Saving::names(m().saving().flush());
        // The error is reported through the event loop after the write, so pending events are
        // drained before it is read.
        testing::drainEvents();
        return m().rulesBackup().backupError();
    }

    testing::ModelHarness h;
    // Built from different patterns, so each rule has its own name, target and id; tests compare
    // whole rule lists by value against these.
    const Rule a = rule("alpha"), b = rule("beta"), c = rule("gamma"), d = rule("delta"), e = rule("epsilon");
};

TEST_F(RuleList, AnAddedRuleIsSelectedAndShown) {
    h.store().saveRules({a});
    start();
    // The added rule keeps its own flags, unlike an import, which forces Log Only.
    m().ruleBook().addRule(b);
    EXPECT_EQ(m().ruleBook().rules(), (std::vector{a, b})) << "added as it is";
    EXPECT_EQ(m().ruleBook().selectedRule(), b.id);
    EXPECT_EQ(m().navigation().section(), AppSection::rules);
    // The store already holds the new list right after addRule, with no flush in between.
    EXPECT_EQ(h.store().loadRules(), m().ruleBook().rules());
}

TEST_F(RuleList, DeletingTheSelectedRuleClearsTheSelection) {
    h.store().saveRules({a, b, c});
    start();
    m().ruleBook().setSelectedRule(b.id);
    struct Case {
        const char* name;
        std::set<Uuid> ids;
        std::vector<Rule> left;
        std::optional<Uuid> selected;
    };
    // The cases run in order on one list. Deleting a leaves b and c, and an unknown id deletes
    // nothing while b stays selected. Deleting c and b together then empties the list and clears
    // the selection.
    const Case cases[] = {
        {"another rule", {a.id}, {b, c}, b.id},
        {"no rule of the list", {Uuid::random()}, {b, c}, b.id},
        {"the selected rule among others", {c.id, b.id}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Removed first, so the check below proves that each delete writes the store, even the one
        // that removed nothing.
        fs::remove(rulesFile());
        m().ruleBook().deleteRules(c.ids);
        EXPECT_EQ(m().ruleBook().rules(), c.left) << c.name;
        EXPECT_EQ(m().ruleBook().selectedRule(), c.selected) << c.name;
        EXPECT_EQ(h.store().loadRules(), c.left) << c.name;
        EXPECT_TRUE(fs::exists(rulesFile())) << c.name << ": saved also when nothing changed";
    }
}

TEST_F(RuleList, AnImportAddsTheNewRulesInLogOnlyAndSaysHowMany) {
    h.store().saveRules({a});
    start();
    // These share patterns with a and zeta but have new ids, so the again and twice cases show
    // that an import matches rules by content, not by id.
    const Rule sameAsA = rule("alpha"), zeta = rule("zeta"), sameAsZeta = rule("zeta");
    struct Case {
        const char* file;
        std::vector<Rule> rules;
        std::vector<Rule> added;
        const char* message;
    };
    // The cases accumulate on one model. In the third case b is already present in Log Only from
    // the first case, and it still counts as present although its flags in the file differ. The
    // fourth case shows that a duplicate inside one file is added only once.
    const Case cases[] = {
        {"one.pelmorarules",
         {b},
         {logOnly(b)},
         "Added 1 rule from one.pelmorarules. It starts in Log Only, so it only writes what it would do to "
         "Activity."},
        {"three.pelmorarules",
         {c, d, e},
         {logOnly(c), logOnly(d), logOnly(e)},
         "Added 3 rules from three.pelmorarules. They start in Log Only, so they only write what they would "
         "do "
         "to Activity."},
        {"again.pelmorarules", {sameAsA, b}, {}, "Every rule in again.pelmorarules is already in Pelmora."},
        {"twice",
         {zeta, sameAsZeta},
         {logOnly(zeta)},
         "Added 1 rule from twice. It starts in Log Only, so it only writes what it would do to Activity."},
    };
    // The running expectation, grown by each case's added rules, since all cases share one model.
    auto expected = m().ruleBook().rules();
    for (const auto& c : cases) {
        // Selection moves to the last rule added; when nothing is added, it stays whatever it was
        // before the import.
        auto selected = c.added.empty() ? m().ruleBook().selectedRule() : std::optional(c.added.back().id);
        // Set away from rules each time, so the check below proves that the import itself moved
        // navigation back to rules.
        m().navigation().setSection(AppSection::processes);
        // Removed so the store check proves a save happens even when the import added nothing.
        fs::remove(rulesFile());
        m().ruleBook().importRules(rulesFile(c.file, c.rules));

        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(m().ruleBook().rules(), expected) << c.file;
        EXPECT_EQ(m().ruleBook().importMessage(), c.message);
        EXPECT_EQ(m().navigation().section(), AppSection::rules) << c.file;
        EXPECT_EQ(m().ruleBook().selectedRule(), selected) << c.file;
        EXPECT_EQ(h.store().loadRules(), expected) << c.file << ": saved also when nothing was added";
    }
}

TEST_F(RuleList, OnlyARegularRulesFileOfAtMostOneMebibyteIsRead) {
    h.store().saveRules({a});
    start();
    const std::string oneRule = RuleFile::encode({b});
    struct Case {
        const char* file;
        // Writes the file at that path, or leaves it missing.
        std::function<void(const fs::path&)> make;
        bool read;
        // Why it could not be read; none for a file read that holds no rules.
        const char* unread = nullptr;
    };
    auto text = [](std::string content) {
        return [content](const fs::path& path) { std::ofstream(path, std::ios::binary) << content; };
    };
    // Pads the one-rule file with trailing spaces to exactly size bytes. For example, 1 << 20
    // gives 1048576 bytes, which is read, and one byte more is refused; size must be at least
    // oneRule's length.
    auto padded = [&](std::size_t size) { return text(oneRule + std::string(size - oneRule.size(), ' ')); };
    // The first four cases are readable but are not rules files of the right kind. The next four
    // fail before reading and quote their error. Only the file of exactly one mebibyte is
    // imported.
    const Case cases[] = {
        {"other.pelmorarules", text(R"({"format": "other-rules", "version": 1, "rules": []})"), false},
        {"rules.json", text(R"({"version": 1, "rules": []})"), false},
        {"notes.txt", text("just notes"), false},
        {"empty.pelmorarules", text(""), false},
        {"missing.pelmorarules", [](const fs::path&) {}, false, "no such file or directory"},
        {"folder.pelmorarules", [](const fs::path& path) { fs::create_directory(path); }, false,
         "is a directory"},
        {"pipe.pelmorarules", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }, false,
         "not a regular file"},
        {"huge.pelmorarules", padded(2 << 20), false, "file too large"},
        {"just-over.pelmorarules", padded((1 << 20) + 1), false, "file too large"},
        {"limit.pelmorarules", padded(1 << 20), true},
    };
    for (const auto& c : cases) {
        // Each case has its own file name in Downloads, so files left by earlier cases do not
        // interfere.
        auto path = h.home.mkdir("Downloads") / c.file;
        c.make(path);
        m().ruleBook().importRules(path);
        // The only case that is read comes last, so every failure case is checked while the list
        // still holds just a.
        if (c.read) {
            EXPECT_EQ(m().ruleBook().rules(), (std::vector{a, logOnly(b)})) << c.file;
            continue;
        }
        EXPECT_EQ(m().ruleBook().importMessage(),
                  std::string(c.file) + (c.unread ? std::string(" could not be read: ") + c.unread + "."
                                                  : std::string(" is not a Pelmora rules file.")));
        EXPECT_EQ(m().ruleBook().rules(), std::vector{a}) << c.file;
        // Nothing in this test sets the section, so it is still where start left it; a refused
        // import does not move it.
        EXPECT_EQ(m().navigation().section(), AppSection::processes) << c.file;
        EXPECT_EQ(m().ruleBook().selectedRule(), std::nullopt) << c.file;
    }
}

// A file of a later version may hold what this version would misread; a negative condition fits no
// rule. Nothing of such a file is added or stored, and the message says why, naming the rule.
TEST_F(RuleList, AnImportOfALaterVersionOrOfANegativeConditionIsRefusedSayingWhy) {
    h.store().saveRules({a});
    start();
    // Encodes the valid b followed by a rule with the given conditions, so the refusal shows that
    // even b is not added when another rule in the same file is bad.
    auto withCondition = [&](std::optional<std::int64_t> minutes, std::optional<std::int64_t> memoryMB) {
        Rule builds = rule("builds");
        builds.unusedMinutes = minutes;
        builds.memoryMB = memoryMB;
        return RuleFile::encode({b, builds});
    };
    auto later = RuleFile::encode({b});
    // Makes the file claim a later version by editing its text, which ties this line to the exact
    // spacing the encoder writes around the colon.
    later.replace(later.find("\"version\" : 1"), 14, "\"version\" : 99");
    struct Case {
        const char* file;
        std::string content;
        const char* message;
    };
    const Case cases[] = {
        {"later.pelmorarules", later,
         "The rules from later.pelmorarules were not added: it was written by a newer Pelmora."},
        {"minutes.pelmorarules", withCondition(-30, 500),
         "The rules from minutes.pelmorarules were not added: the rule \"builds\" has a negative unused time "
         "(-30 minutes)."},
        {"memory.pelmorarules", withCondition(30, -512),
         "The rules from memory.pelmorarules were not added: the rule \"builds\" has a negative memory limit "
         "(-512 MB)."},
    };
    for (const auto& c : cases) {
        m().ruleBook().importRules(h.home.write("Downloads/" + std::string(c.file), c.content));
        EXPECT_EQ(m().ruleBook().importMessage(), c.message) << c.content;
        EXPECT_EQ(m().ruleBook().rules(), std::vector{a}) << c.file;
        // The store still holds only a, so a refused import saves nothing.
        EXPECT_EQ(h.store().loadRules(), std::vector{a}) << c.file;
    }
}

TEST_F(RuleList, TheBackupFollowsEveryChangeWhileItIsOn) {
    // A one-hour delay keeps the delayed writes from landing on their own, so each later backup
    // check flushes first; turning the backup on still writes a first copy without that wait.
    h.saveDelay = std::chrono::hours(1);
    h.home.mkdir("Nextcloud");
    h.store().saveRules({a});
    start();
    m().ruleBook().addRule(b);
    EXPECT_EQ(h.store().loadRules(), (std::vector{a, b}));
    EXPECT_FALSE(fs::exists(h.home / "Nextcloud/Pelmora")) << "the backup is off";

    m().rulesBackup().setBackupToICloud(true);
    // The first copy appears asynchronously, so the test polls until the file holds exactly a and
    // b.
    EXPECT_TRUE(testing::spinUntil([&] {
        return readFile(backup()) == RuleFile::encode({a, b});
    })) << "a first copy at once";
    EXPECT_TRUE(h.storedDefaults().get(setting::backupToICloud));
    m().ruleBook().addRule(c);
    EXPECT_EQ(backedUp(), (std::vector{a, b, c}));
    // Deleting every rule still writes a backup, one that holds an empty list rather than no file
    // at all.
    m().ruleBook().deleteRules({a.id, b.id, c.id});
    EXPECT_TRUE(backedUp().empty());
    // The raw JSON is checked too, so an empty list must appear as an empty array, not as a
    // missing or null field.
    EXPECT_EQ(json::parse(readFile(backup()))["rules"], json::Value::array());
    EXPECT_EQ(backupError(), std::nullopt);

    m().rulesBackup().setBackupToICloud(false);
    m().ruleBook().addRule(d);
    EXPECT_TRUE(backedUp().empty()) << "the last copy stays as it was";
}

// The Settings window turns it on through the settings, not through the model.
TEST_F(RuleList, TurnedOnInTheSettingsTheBackupIsWrittenAtOnce) {
    h.home.mkdir("Nextcloud");
    h.store().saveRules({a});
    start();
    int changes = 0;
    // Counts the backup object's change signals to show that the settings path reaches it exactly
    // once.
    QObject::connect(&m().rulesBackup(), &RulesBackup::backupToICloudChanged, [&] { ++changes; });
    m().settings().setBackupToICloud(true);
    EXPECT_TRUE(m().rulesBackup().backupToICloud());
    EXPECT_EQ(backedUp(), std::vector{a});
    EXPECT_EQ(changes, 1);
}

TEST_F(RuleList, TheBackupGoesToTheFirstSyncFolderThatExists) {
    struct Case {
        const char* name;
        std::vector<const char*> folders;
        std::vector<const char*> files;
        std::optional<const char*> written;
    };
    // A plain file that has a sync folder's name does not count as that folder. With another
    // folder present it is passed over for that folder, and on its own it leaves no backup.
    const Case cases[] = {
        {"no sync folder", {}, {}, std::nullopt},
        {"Dropbox", {"Dropbox"}, {}, "Dropbox"},
        {"both", {"Dropbox", "Nextcloud"}, {}, "Nextcloud"},
        {"a file named Nextcloud", {"Dropbox"}, {"Nextcloud"}, "Dropbox"},
        {"a file named Dropbox alone", {}, {"Dropbox"}, std::nullopt},
    };
    for (const auto& c : cases) {
        testing::ModelHarness fresh;
        for (auto folder : c.folders)
            fresh.home.mkdir(folder);
        for (auto file : c.files)
            fresh.home.write(file, "");
        // The backup is turned on in the stored defaults before start, not through
        // setBackupToICloud.
        fresh.storedDefaults().set(setting::backupToICloud, true);
        fresh.start(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>());
        // waitFor runs the coroutine to its result, which is the backup file's path or nullopt
        // when no sync folder qualifies.
        auto url = QCoro::waitFor(fresh.model->rulesBackup().iCloudBackupURL());
        fresh.model->ruleBook().addRule(a);
        // Flushed and drained by hand, since the fixture's helpers work on h, not on this harness.
        Saving::names(fresh.model->saving().flush());
        testing::drainEvents();
        if (!c.written) {
            EXPECT_EQ(url, std::nullopt) << c.name;
            EXPECT_FALSE(fs::exists(fresh.home / "Nextcloud/Pelmora") ||
                         fs::exists(fresh.home / "Dropbox/Pelmora"))
                << c.name;
        } else {
            auto file = fresh.home / *c.written / "Pelmora/Rules.pelmorarules";
            EXPECT_EQ(url, file) << c.name;
            EXPECT_EQ(RuleFile::decode(readFile(file)), fresh.model->ruleBook().rules()) << c.name;
        }
        // Neither having no folder nor a successful write leaves an error.
        EXPECT_EQ(fresh.model->rulesBackup().backupError(), std::nullopt) << c.name;
    }
}

TEST_F(RuleList, AFailedBackupIsReportedUntilOneSucceeds) {
    // A file where the backup's folder should be.
    h.home.write("Nextcloud/Pelmora", "");
    start();
    m().rulesBackup().setBackupToICloud(true);
    ASSERT_TRUE(backupError());
    // The file in the folder's place makes the system report not a directory, and that message is
    // what the model keeps.
    EXPECT_EQ(*backupError(), std::make_error_code(std::errc::not_a_directory).message());
    m().rulesBackup().setBackupToICloud(false);
    EXPECT_TRUE(backupError()) << "switching off keeps the error";

    // A folder where the file should be.
    fs::remove(h.home / "Nextcloud/Pelmora");
    // A file inside turns the backup's path into a folder that is not empty, and turning the
    // backup on then reports an error.
    h.home.write("Nextcloud/Pelmora/Rules.pelmorarules/kept", "");
    m().rulesBackup().setBackupToICloud(true);
    EXPECT_TRUE(backupError());

    // Clearing the path lets the next change, an added rule, write the backup and clear the error.
    fs::remove_all(backup());
    m().ruleBook().addRule(a);
    EXPECT_EQ(backupError(), std::nullopt);
    EXPECT_EQ(backedUp(), m().ruleBook().rules());
}

TEST_F(RuleList, WhatIsWhereTheBackupGoesIsTakenForOtherRulesUnlessItHoldsTheseRules) {
    struct Case {
        const char* name;
        bool syncFolder;
        std::optional<std::string> there;
        bool other;
    };
    // The backup counts as these rules only when its content equals the stored list in the same
    // order. Reordered, different, empty or unparsable content all count as other rules.
    const Case cases[] = {
        {"no sync folder", false, std::nullopt, false},
        {"no backup yet", true, std::nullopt, false},
        {"a backup of these rules", true, RuleFile::encode({a, b}), false},
        {"the same rules in another order", true, RuleFile::encode({b, a}), true},
        {"a backup of other rules", true, RuleFile::encode({c}), true},
        {"an empty backup", true, RuleFile::encode({}), true},
        {"a damaged backup", true, "{\"format\": \"pelmora-rules\"", true},
    };
    for (const auto& c : cases) {
        testing::ModelHarness fresh;
        if (c.syncFolder)
            fresh.home.mkdir("Nextcloud");
        if (c.there)
            fresh.home.write("Nextcloud/Pelmora/Rules.pelmorarules", *c.there);
        // Saved after the backup file is written and before start, so the model starts with a and
        // b whatever the folder holds.
        fresh.store().saveRules({a, b});
        fresh.start(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>());
        EXPECT_EQ(QCoro::waitFor(fresh.model->rulesBackup().backupHoldsOtherRules()), c.other) << c.name;
    }

    // Something that is no file at all is not written over unasked either.
    h.home.mkdir("Nextcloud/Pelmora/Rules.pelmorarules");
    start();
    EXPECT_EQ(QCoro::waitFor(m().rulesBackup().backupHoldsOtherRules()), true);
}

TEST_F(RuleList, InDemoModeNoBackupIsWritten) {
    h.home.mkdir("Nextcloud");
    // The backup is turned on both through the stored defaults and by a direct call, and still no
    // folder appears.
    h.storedDefaults().set(setting::backupToICloud, true);
    start(true);
    m().ruleBook().addRule(a);
    m().rulesBackup().setBackupToICloud(true);
    EXPECT_FALSE(fs::exists(h.home / "Nextcloud/Pelmora"));
}

TEST_F(RuleList, ARestoreReplacesTheRulesWithTheBackup) {
    h.store().saveRules({a, b});
    start();
    m().ruleBook().setSelectedRule(a.id);
    QCoro::waitFor(m().rulesBackup().restoreFromICloud());
    EXPECT_EQ(m().rulesBackup().backupError(), std::nullopt) << "without a sync folder nothing happens";

    h.home.mkdir("Nextcloud");
    struct Case {
        const char* name;
        std::optional<std::string> backup;
        std::optional<std::string> error;
    };
    // The cases run in order, each writing over the backup file except the first. Every failure
    // leaves the rules and the selection untouched, and the damaged and foreign-format cases share
    // one message.
    const Case cases[] = {
        {"no backup yet", std::nullopt, "Could not restore: No such file or directory"},
        {"a damaged backup", "{\"format\": \"pelmora-rules\"",
         "Could not restore: The data couldn\u2019t be read because it isn\u2019t in the correct format."},
        {"a backup of another program", R"({"format": "other", "version": 1, "rules": []})",
         "Could not restore: The data couldn\u2019t be read because it isn\u2019t in the correct format."},
        {"a backup of a newer Pelmora", R"({"format": "pelmora-rules", "version": 99, "rules": []})",
         "Could not restore: The backup was written by a newer Pelmora."},
    };
    for (const auto& c : cases) {
        if (c.backup)
            h.home.write("Nextcloud/Pelmora/Rules.pelmorarules", *c.backup);
        QCoro::waitFor(m().rulesBackup().restoreFromICloud());
        EXPECT_EQ(m().rulesBackup().backupError(), c.error) << c.name;
        EXPECT_EQ(m().ruleBook().rules(), (std::vector{a, b})) << c.name;
        EXPECT_EQ(m().ruleBook().selectedRule(), a.id) << c.name;
    }

    // Replaced whole, as they were backed up, and written back to the backup.
    h.home.write("Nextcloud/Pelmora/Rules.pelmorarules", RuleFile::encode({c, d}));
    // Turning the backup on writes the current a and b over the c and d file written just before,
    // so that file is written again before restoring.
    m().rulesBackup().setBackupToICloud(true);
    EXPECT_EQ(backedUp(), (std::vector{a, b}));
    h.home.write("Nextcloud/Pelmora/Rules.pelmorarules", RuleFile::encode({c, d}));
    QCoro::waitFor(m().rulesBackup().restoreFromICloud());
    EXPECT_EQ(m().ruleBook().rules(), (std::vector{c, d}));
    EXPECT_EQ(m().ruleBook().selectedRule(), std::nullopt);
    EXPECT_EQ(m().rulesBackup().backupError(), std::nullopt);
    EXPECT_EQ(h.store().loadRules(), (std::vector{c, d}));
    // The restored rules are also written back to the backup.
    EXPECT_EQ(backedUp(), (std::vector{c, d}));
}

} // namespace
} // namespace pelmora
