#include "core/platform/linux/Cgroup.h"

namespace pelmora::linux_ {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

} // namespace

bool CgroupPlacement::isDesktopInfrastructure() const {
    return userManagerChild == "session.slice" || userManagerChild == "init.scope";
}

bool CgroupPlacement::isUserService() const {
    return underUserManager() && endsWith(unit, ".service") && !unit.starts_with("app-") &&
           !unit.starts_with("user@") && !isDesktopInfrastructure();
}

std::string CgroupPlacement::loginSession() const {
    constexpr std::string_view prefix = "session-";
    constexpr std::string_view suffix = ".scope";
    if (underUserManager() || !unit.starts_with(prefix) || !endsWith(unit, suffix) ||
        unit.size() == prefix.size() + suffix.size())
        return {};
    return unit.substr(prefix.size(), unit.size() - prefix.size() - suffix.size());
}

std::optional<CgroupPlacement> parseCgroup(std::string_view content) {
    while (!content.empty()) {
        auto end = content.find('\n');
        auto line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
        if (!line.starts_with("0::"))
            continue;
        CgroupPlacement placement;
        placement.path = std::string(line.substr(3));
        bool nextIsManagerChild = false;
        std::string_view rest = placement.path;
        while (!rest.empty()) {
            auto slash = rest.find('/');
            auto component = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
            if (component.empty())
                continue;
            if (nextIsManagerChild) {
                placement.userManagerChild = std::string(component);
                nextIsManagerChild = false;
            }
            if (component.starts_with("user@") && endsWith(component, ".service"))
                nextIsManagerChild = true;
            if (endsWith(component, ".scope") || endsWith(component, ".service"))
                placement.unit = std::string(component);
        }
        return placement;
    }
    return std::nullopt;
}

} // namespace pelmora::linux_
