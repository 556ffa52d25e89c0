#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// Every folder the program reads or writes, derived from one home folder and the XDG base folders.
// Tests build it on a temporary home, so nothing else ever needs to look at the environment.
class Paths {
public:
    // The XDG defaults under `home`: ~/.local/share, ~/.config, ~/.local/state.
    static Paths forHome(const std::filesystem::path& home);
    // The user's home folder, with the environment's XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_STATE_HOME
    // where they hold absolute paths; relative values are ignored, as the base-directory rules say.
    static Paths fromEnvironment(const std::filesystem::path& home,
                                 const std::function<std::optional<std::string>(const char*)>& variable);

    const std::filesystem::path& home() const { return m_home; }
    // The store of rules, activity, history and parked projects.
    std::filesystem::path store() const { return m_dataHome / "Pelmora"; }
    std::filesystem::path config() const { return m_configHome / "Pelmora"; }
    // The user settings.
    std::filesystem::path defaultsFile() const { return config() / "defaults.json"; }
    // Output of project commands started again, one file per project folder name.
    std::filesystem::path logs() const { return m_stateHome / "Pelmora" / "logs"; }
    // Where the login item's desktop entry goes.
    std::filesystem::path autostart() const { return m_configHome / "autostart"; }

    // Local folders of sync clients, in the order they are preferred.
    std::vector<std::filesystem::path> syncFolderCandidates() const;
    // The first candidate that is a folder; none when the user runs no such client. A folder is opened
    // to be found, so a network folder that stopped answering holds up the caller: never the window's
    // thread.
    std::optional<std::filesystem::path> syncFolder() const;
    static bool isSyncFolder(const std::filesystem::path& folder);

private:
    std::filesystem::path m_home;
    std::filesystem::path m_dataHome;
    std::filesystem::path m_configHome;
    std::filesystem::path m_stateHome;
};

} // namespace pelmora
