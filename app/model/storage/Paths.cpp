/*
 * Builds the program's base folders from a home folder, with absolute XDG variables taking the
 * place of the defaults. It finds a sync client's folder by trying each candidate in turn.
 */
#include "app/model/storage/Paths.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace pelmora {

Paths Paths::forHome(const std::filesystem::path& home) {
    Paths paths;
    paths.m_home = home;
    paths.m_dataHome = home / ".local" / "share";
    paths.m_configHome = home / ".config";
    paths.m_stateHome = home / ".local" / "state";
    return paths;
}

Paths Paths::fromEnvironment(const std::filesystem::path& home,
                             const std::function<std::optional<std::string>(const char*)>& variable) {
    auto baseFolder = [&variable](const char* name, const std::filesystem::path& fallback) {
        auto value = variable(name);
        // An unset, empty or relative value keeps the fallback; XDG_CONFIG_HOME=config, for
        // example, leaves home/.config.
        return value && std::filesystem::path(*value).is_absolute() ? std::filesystem::path(*value)
                                                                    : fallback;
    };
    Paths paths = forHome(home);
    paths.m_dataHome = baseFolder("XDG_DATA_HOME", paths.m_dataHome);
    paths.m_configHome = baseFolder("XDG_CONFIG_HOME", paths.m_configHome);
    paths.m_stateHome = baseFolder("XDG_STATE_HOME", paths.m_stateHome);
    return paths;
}

std::vector<std::filesystem::path> Paths::syncFolderCandidates() const {
    return {m_home / "Nextcloud", m_home / "Dropbox"};
}

bool Paths::isSyncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // errno is saved at once, before the later call can overwrite it.
    int why = errno;
    // One that cannot be read is there all the same; writing to it says why it fails.
    std::error_code error;
    // A missing path or a non-folder component counts as absent; any other failure, such as
    // EACCES, still counts when the path is a directory.
    return why != ENOENT && why != ENOTDIR && std::filesystem::is_directory(folder, error);
}

std::optional<std::filesystem::path> Paths::syncFolder() const {
    // Candidates are tried in order, so Nextcloud wins over Dropbox when both exist.
    for (const auto& folder : syncFolderCandidates())
        if (isSyncFolder(folder))
            return folder;
    return std::nullopt;
}

} // namespace pelmora
