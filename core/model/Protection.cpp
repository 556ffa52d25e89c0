#include "core/model/Protection.h"

#include <unordered_map>

namespace pelmora {

Shield Protection::shield(std::int32_t pid) const {
    if (pid < 2)
        return Shield::kernel;
    if (pid == selfPID)
        return Shield::self;
    if (session.contains(pid))
        return Shield::session;
    if (otherSession.contains(pid))
        return Shield::otherSession;
    return Shield::none;
}

Shield Protection::shield(const ProcSample& sample) const {
    auto byPid = shield(sample.pid);
    if (byPid != Shield::none && byPid != Shield::otherSession)
        return byPid;
    if (sample.uid != uid)
        return Shield::otherUser;
    if (byPid != Shield::none)
        return byPid;
    if (sample.isSystem())
        return Shield::system;
    return Shield::none;
}

std::string leftAloneBecause(Shield shield) {
    switch (shield) {
    case Shield::none:
        return {};
    case Shield::kernel:
        return "it is the kernel or init";
    case Shield::self:
        return "it is Pelmora itself";
    case Shield::otherUser:
        return "it belongs to another user";
    case Shield::otherSession:
        return "it belongs to another session";
    case Shield::session:
        return "the desktop session depends on it";
    case Shield::system:
        return "it is part of the system";
    }
    return {};
}

namespace {

// Adds each start and every ancestor of it among the rows.
class Ancestry {
public:
    explicit Ancestry(const std::vector<ProcRow>& rows) {
        for (const auto& row : rows)
            m_parents.try_emplace(row.sample.pid, row.sample.ppid);
    }

    void climb(std::int32_t pid, std::set<std::int32_t>& into) const {
        // A pid already in the set has had its ancestors added, which also ends a loop of parent links.
        while (pid >= 2 && into.insert(pid).second) {
            auto parent = m_parents.find(pid);
            if (parent == m_parents.end())
                break;
            pid = parent->second;
        }
    }

private:
    std::unordered_map<std::int32_t, std::int32_t> m_parents;
};

} // namespace

std::set<std::int32_t> sessionProcesses(const std::vector<ProcRow>& rows, std::int32_t selfPID,
                                        const std::vector<std::int32_t>& anchors) {
    Ancestry ancestry(rows);
    std::set<std::int32_t> out;
    ancestry.climb(selfPID, out);
    for (auto anchor : anchors)
        ancestry.climb(anchor, out);
    return out;
}

std::set<std::int32_t>
otherSessionProcesses(const std::vector<ProcRow>& rows, std::uint32_t uid,
                      const platform::ProcessSession& own,
                      const std::vector<platform::DisplayServer>& otherDisplays,
                      const std::function<const platform::ProcessSession*(std::int32_t)>& sessionOf) {
    std::set<std::int32_t> out;
    if (otherDisplays.empty())
        return out;
    Ancestry ancestry(rows);
    std::set<std::string> served;
    for (const auto& server : otherDisplays) {
        ancestry.climb(server.pid, out);
        served.insert(server.display);
    }
    auto ours = [&](const std::string& display) {
        return !display.empty() && (display == own.x11Display || display == own.waylandDisplay);
    };
    enum class Tie { none, ours, other };
    auto tie = [&](const platform::ProcessSession& session) {
        if (ours(session.x11Display) || ours(session.waylandDisplay))
            return Tie::ours;
        if (served.contains(session.x11Display) || served.contains(session.waylandDisplay))
            return Tie::other;
        return Tie::none;
    };

    struct Login {
        bool ours = false;
        bool other = false;
    };
    std::unordered_map<std::string, Login> logins;
    std::vector<std::pair<std::int32_t, const std::string*>> withoutDisplay;
    for (const auto& row : rows) {
        const auto& sample = row.sample;
        if (sample.uid != uid || sample.userService || sample.desktopInfrastructure)
            continue;
        const auto* session = sessionOf(sample.pid);
        if (!session)
            continue;
        auto how = tie(*session);
        if (how == Tie::other)
            out.insert(sample.pid);
        if (session->login.empty())
            continue;
        auto& login = logins[session->login];
        login.ours = login.ours || how == Tie::ours;
        login.other = login.other || how == Tie::other;
        if (how == Tie::none && session->login != own.login)
            withoutDisplay.emplace_back(sample.pid, &session->login);
    }
    for (const auto& [pid, name] : withoutDisplay)
        if (const auto& login = logins[*name]; login.other && !login.ours)
            out.insert(pid);
    return out;
}

} // namespace pelmora
