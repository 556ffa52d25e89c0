/*
 * Tests three things about Settings. A change signal fires only for the key that really changed,
 * and the new value reaches the Defaults file on flush. A key fixed by command-line arguments
 * stays put for the run while the next value is still saved. Kept in memory, settings change
 * without creating any file. SignalCounts attaches a QSignalSpy to every change signal, so each
 * test can compare which keys fired, and how often, with one map.
 */
#include "app/model/settings/Settings.h"
#include "app/support/SettingValues.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace pelmora {
namespace {

// Every change signal of the settings, each counted by the name of its key.
class SignalCounts {
public:
    // Starting at methodOffset skips the signals inherited from QObject. chopped(7) strips
    // "Changed", so "rulesPausedChanged" is counted under "rulesPaused". saveErrorChanged is left
    // out, so only setting keys are counted.
    explicit SignalCounts(Settings& settings) {
        const QMetaObject& meta = Settings::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            QMetaMethod method = meta.method(i);
            QByteArray name = method.name();
            if (method.methodType() == QMetaMethod::Signal && name.endsWith("Changed") &&
                name != "saveErrorChanged")
                m_spies.emplace(name.chopped(7).toStdString(),
                                std::make_unique<QSignalSpy>(&settings, method));
        }
    }
    // Only spies that caught a signal appear, so an empty map means nothing fired.
    std::map<std::string, int> counts() const {
        std::map<std::string, int> counts;
        for (const auto& [name, spy] : m_spies)
            if (spy->count() > 0)
                counts[name] = int(spy->count());
        return counts;
    }

private:
    std::map<std::string, std::unique_ptr<QSignalSpy>> m_spies;
};

TEST(Settings, EachSettingSignalsItsOwnRealChangesOnly) {
    setting::forEachChangeable([](const auto& key) {
        const std::string name(key.name);
        testing::TempDir dir;
        const auto file = dir / "defaults.json";
        auto defaults = std::make_shared<Defaults>(file);
        Settings settings(defaults);
        SignalCounts counted(settings);

        settings.set(key, testing::otherThanFallback(key));
        EXPECT_EQ(counted.counts(), (std::map<std::string, int>{{name, 1}})) << name;
        defaults->flush();
        EXPECT_EQ(Defaults(file).get(key), testing::otherThanFallback(key)) << name << ": written";
        // Setting the same value a second time must not signal again, so the count stays at 1.
        settings.set(key, testing::otherThanFallback(key));
        EXPECT_EQ(counted.counts(), (std::map<std::string, int>{{name, 1}}))
            << name << ": the same value again";
    });
}

TEST(Settings, AKeyTheCommandLineFixesNeverChangesForTheRun) {
    testing::TempDir dir;
    auto defaults =
        std::make_shared<Defaults>(dir / "defaults.json", std::vector<std::string>{"-grouping", "all"});
    Settings settings(defaults);
    SignalCounts counted(settings);
    // The command line fixed grouping to "all", so this set neither changes the value nor emits.
    // Yet after flush the file holds "projects".
    settings.setGrouping("projects");
    EXPECT_EQ(settings.grouping(), "all");
    EXPECT_TRUE(counted.counts().empty());
    defaults->flush();
    EXPECT_EQ(Defaults(dir / "defaults.json").get(setting::grouping), "projects") << "the next run takes it";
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
    // After keepInMemory, not even the nested Pelmora directory gets created.
    EXPECT_FALSE(std::filesystem::exists(dir / "Pelmora"));
}

} // namespace
} // namespace pelmora
