#include "app/model/Paths.h"

#include "core/platform/linux/Environment.h"

namespace pelmora {

namespace {

namespace environment = linux_::environment;

std::filesystem::path baseFolder(const char* variable, const std::filesystem::path& fallback) {
    auto value = environment::value(variable);
    if (value && std::filesystem::path(*value).is_absolute())
        return *value;
    return fallback;
}

} // namespace

Paths Paths::forHome(const std::filesystem::path& home) {
    Paths paths;
    paths.m_home = home;
    paths.m_dataHome = home / ".local" / "share";
    paths.m_configHome = home / ".config";
    paths.m_stateHome = home / ".local" / "state";
    return paths;
}

Paths Paths::fromEnvironment() {
    Paths paths = forHome(environment::home());
    paths.m_dataHome = baseFolder("XDG_DATA_HOME", paths.m_dataHome);
    paths.m_configHome = baseFolder("XDG_CONFIG_HOME", paths.m_configHome);
    paths.m_stateHome = baseFolder("XDG_STATE_HOME", paths.m_stateHome);
    return paths;
}

std::vector<std::filesystem::path> Paths::syncFolderCandidates() const {
    return {m_home / "Nextcloud", m_home / "Dropbox"};
}

std::optional<std::filesystem::path> Paths::syncFolder() const {
    for (const auto& folder : syncFolderCandidates()) {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error))
            return folder;
    }
    return std::nullopt;
}

} // namespace pelmora
