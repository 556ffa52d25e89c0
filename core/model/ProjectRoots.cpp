#include "core/model/ProjectRoots.h"

#include <sys/stat.h>

namespace pelmora {

namespace {

bool fileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string deletingLastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return "";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

ProjectRoots::ProjectRoots(std::string home, Exists exists)
    : m_home(std::move(home)), m_exists(exists ? std::move(exists) : Exists(fileExists)) {}

std::optional<std::string> ProjectRoots::root(const std::string& dir) {
    if (auto hit = m_cache.find(dir); hit != m_cache.end())
        return hit->second;
    if (auto kept = m_previous.extract(dir))
        return m_cache.insert(std::move(kept)).position->second;
    if (!dir.starts_with(m_home + "/"))
        return std::nullopt;
    std::optional<std::string> answer;
    for (std::string d = dir; !(d == "/" || d == m_home || d.empty()); d = deletingLastComponent(d)) {
        if (m_exists(d + "/.git")) {
            answer = d;
            break;
        }
    }
    m_cache.emplace(dir, answer);
    return answer;
}

void ProjectRoots::beginPass() {
    m_previous = std::move(m_cache);
    m_cache.clear();
}

} // namespace pelmora
