/*
 * Tests Paths. Built for a given home, each folder is a fixed relative path under it. Built from
 * the environment, HOME and absolute XDG base folders are used, while relative or unset ones fall
 * back to the home defaults. The sync folder is the first candidate that exists as a directory.
 * ScopedEnvironment keeps environment changes local to one test.
 */
#include "app/model/storage/Paths.h"
#include "core/platform/linux/Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pelmora {
namespace {

using testing::TempDir;

TEST(PathsTest, EveryFolderLiesUnderTheHomeItIsBuiltOn) {
    TempDir home;
    Paths paths = Paths::forHome(home.path());
    struct Case {
        std::filesystem::path actual;
        const char* expected;
    };
    for (auto [actual, expected] :
         {Case{paths.store(), ".local/share/Pelmora"}, Case{paths.config(), ".config/Pelmora"},
          Case{paths.defaultsFile(), ".config/Pelmora/defaults.json"},
          Case{paths.logs(), ".local/state/Pelmora/logs"}, Case{paths.autostart(), ".config/autostart"}})
        EXPECT_EQ(actual, home / expected);
    EXPECT_EQ(paths.home(), home.path());
    EXPECT_EQ(paths.syncFolderCandidates(),
              (std::vector<std::filesystem::path>{home / "Nextcloud", home / "Dropbox"}));
}

// Sets variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // Records the earlier value, or its absence, before changing it; a null value unsets the
    // variable.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Restores in reverse order, so a name set twice ends at its value from before the first set.
    ~ScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(PathsTest, EnvironmentNamesHomeAndAbsoluteBaseFolders) {
    TempDir home;
    ScopedEnvironment environment;
    environment.set("HOME", home.str().c_str());
    environment.set("XDG_DATA_HOME", "/srv/data");
    environment.set("XDG_CONFIG_HOME", "relative/config");
    // With XDG_STATE_HOME unset, logs fall back to .local/state under the home.
    environment.set("XDG_STATE_HOME", nullptr);

    Paths paths = Paths::fromEnvironment(linux_::environment::home(), linux_::environment::value);
    EXPECT_EQ(paths.home(), home.path());
    EXPECT_EQ(paths.store(), "/srv/data/Pelmora");
    EXPECT_EQ(paths.defaultsFile(), home / ".config/Pelmora/defaults.json") << "a relative folder is ignored";
    EXPECT_EQ(paths.autostart(), home / ".config/autostart");
    EXPECT_EQ(paths.logs(), home / ".local/state/Pelmora/logs");
}

TEST(PathsTest, SyncFolderIsTheFirstCandidateThatIsAFolder) {
    TempDir home;
    Paths paths = Paths::forHome(home.path());
    EXPECT_EQ(paths.syncFolder(), std::nullopt);
    // A plain file named Nextcloud does not count, so the second candidate, Dropbox, is chosen;
    // once Nextcloud becomes a directory it wins as the first candidate.
    home.write("Nextcloud", "a file, not the client's folder");
    home.mkdir("Dropbox");
    EXPECT_EQ(paths.syncFolder(), home / "Dropbox");
    std::filesystem::remove(home / "Nextcloud");
    home.mkdir("Nextcloud");
    EXPECT_EQ(paths.syncFolder(), home / "Nextcloud");
}

} // namespace
} // namespace pelmora
