#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace pelmora {

// Finds the git project a working folder lies in: the nearest folder, upwards, strictly inside the
// home folder that holds a ".git" entry. Answers are cached while processes keep working in the folder;
// not safe from two threads.
class ProjectRoots {
public:
    using Exists = std::function<bool(const std::string&)>;

    explicit ProjectRoots(std::string home, Exists exists = {});

    std::optional<std::string> root(const std::string& dir);
    // A sampling pass begins: folders that no call of root() asked for during the previous pass are
    // forgotten, so that the folders of processes that ended do not pile up.
    void beginPass();

    // How many folders' answers are kept.
    std::size_t cachedFolders() const { return m_cache.size() + m_previous.size(); }

    const std::string& home() const { return m_home; }

private:
    std::string m_home;
    Exists m_exists;
    // Bound: the folders asked for during this pass and the previous one, at most two per process.
    std::unordered_map<std::string, std::optional<std::string>> m_cache;
    std::unordered_map<std::string, std::optional<std::string>> m_previous;
};

} // namespace pelmora
