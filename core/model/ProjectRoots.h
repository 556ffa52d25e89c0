#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace pelmora {

// Finds the git project a working folder lies in: the nearest folder, upwards, strictly inside the
// home folder that holds a ".git" entry. Answers are cached for good; not safe from two threads.
class ProjectRoots {
public:
    using Exists = std::function<bool(const std::string&)>;

    explicit ProjectRoots(std::string home, Exists exists = {});

    std::optional<std::string> root(const std::string& dir);

    const std::string& home() const { return m_home; }

private:
    std::string m_home;
    Exists m_exists;
    std::unordered_map<std::string, std::optional<std::string>> m_cache;
};

} // namespace pelmora
