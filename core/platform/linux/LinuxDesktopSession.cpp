#include "core/platform/linux/LinuxDesktopSession.h"

#include "core/io/UniqueFd.h"
#include "core/platform/linux/Cgroup.h"
#include "core/platform/linux/Displays.h"
#include "core/platform/linux/Environment.h"
#include "core/platform/linux/Files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <set>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelmora::linux_ {

namespace {

// The start of a live process in clock ticks since boot; none once it has ended, a zombie included.
std::optional<std::uint64_t> startOf(std::int32_t pid) {
    auto content = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The name may hold anything: the fields start after the last ')'.
    auto close = content ? content->rfind(')') : std::string::npos;
    if (close == std::string::npos)
        return std::nullopt;
    auto rest = fields(std::string_view(*content).substr(close + 1));
    // From field 3 (state) on; field 22 is the start.
    if (rest.size() < 20 || rest[0] == "Z" || rest[0] == "X")
        return std::nullopt;
    return parseNumber(rest[19]);
}

// The inodes of the sockets bound to a name, as the socket table of this network namespace shows them.
std::set<std::uint64_t> socketsNamed(const std::string& name, bool abstract) {
    std::set<std::uint64_t> out;
    auto table = readFile("/proc/net/unix");
    if (!table)
        return out;
    std::string wanted = (abstract ? "@" : "") + name;
    for (auto line : split(*table, '\n')) {
        // Num RefCount Protocol Flags Type St Inode Path, the path to the end of the line.
        auto columns = fields(line);
        if (columns.size() < 8 ||
            line.substr(static_cast<std::size_t>(columns[7].data() - line.data())) != wanted)
            continue;
        if (auto inode = parseNumber(columns[6]))
            out.insert(*inode);
    }
    return out;
}

// Whether the process holds one of the sockets. Where that cannot be known (its descriptors are not
// this program's to see, or the table shows no such socket) it may.
bool mayHold(std::int32_t pid, const std::set<std::uint64_t>& sockets) {
    if (sockets.empty())
        return true;
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* readable = ::opendir(folder.c_str()))
        ::closedir(readable);
    else
        return errno != ENOENT;
    for (const auto& fd : folderEntries(folder)) {
        auto target = readLink(folder + "/" + fd.name);
        if (target && target->starts_with("socket:[") && target->ends_with("]"))
            if (auto inode = parseNumber(std::string_view(*target).substr(8, target->size() - 9));
                inode && sockets.contains(*inode))
                return true;
    }
    return false;
}

std::int32_t peerOf(const std::string& name, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::size_t offset = abstract ? 1 : 0;
    if (name.empty() || name.size() + offset >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    // Non-blocking: a server with a full backlog is not waited for.
    io::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return 0;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return 0;
    return credentials.pid;
}

// The unix socket addresses of a D-Bus address list: "unix:path=…" and "unix:abstract=…", with the
// values' %-escapes undone.
std::vector<std::pair<std::string, bool>> busSockets(const std::string& addresses) {
    auto unescape = [](std::string_view value) {
        std::string out;
        for (std::size_t i = 0; i < value.size(); ++i) {
            unsigned byte = 0;
            if (value[i] == '%' && i + 2 < value.size() &&
                std::from_chars(value.data() + i + 1, value.data() + i + 3, byte, 16).ptr ==
                    value.data() + i + 3) {
                out += static_cast<char>(byte);
                i += 2;
            } else {
                out += value[i];
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, bool>> out;
    std::string_view rest = addresses;
    while (!rest.empty()) {
        auto end = rest.find(';');
        std::string_view address = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!address.starts_with("unix:"))
            continue;
        std::string_view keys = address.substr(5);
        while (!keys.empty()) {
            auto comma = keys.find(',');
            std::string_view pair = keys.substr(0, comma);
            keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
            if (pair.starts_with("path="))
                out.emplace_back(unescape(pair.substr(5)), false);
            else if (pair.starts_with("abstract="))
                out.emplace_back(unescape(pair.substr(9)), true);
        }
    }
    return out;
}

} // namespace

LinuxDesktopSession::LinuxDesktopSession(Places places)
    : m_places(std::move(places)),
      m_leader(m_places.sessionLeader > 0 ? m_places.sessionLeader : ::getsid(0)),
      m_leaderStart(m_leader > 0 ? startOf(m_leader) : std::nullopt) {}

LinuxDesktopSession::Places LinuxDesktopSession::environmentPlaces() {
    Places places;
    places.busAddress = environment::value("DBUS_SESSION_BUS_ADDRESS").value_or("");
    places.runtimeDir = environment::value("XDG_RUNTIME_DIR").value_or("");
    places.x11Display = environment::value("DISPLAY").value_or("");
    places.waylandDisplay = environment::value("WAYLAND_DISPLAY").value_or("");
    return places;
}

std::int32_t LinuxDesktopSession::listener(const std::string& name, bool abstract) const {
    std::string key = (abstract ? "@" : "") + name;
    struct stat status {};
    if (!abstract && (::stat(name.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))) {
        m_known.erase(key);
        return 0;
    }
    auto known = m_known.find(key);
    bool sameSocket = known != m_known.end() && known->second.device == status.st_dev &&
                      known->second.inode == status.st_ino;
    if (sameSocket && known->second.start && startOf(known->second.pid) == known->second.start)
        return known->second.pid;
    std::int32_t pid = peerOf(name, abstract);
    if (pid <= 0) {
        m_known.erase(key);
        return 0;
    }
    // What the credentials named once and no longer serves never serves this socket again.
    std::optional<std::uint64_t> start;
    if (!sameSocket || known->second.pid != pid) {
        start = startOf(pid);
        if (start && !mayHold(pid, socketsNamed(name, abstract)))
            start.reset();
    }
    m_known[key] = {status.st_dev, status.st_ino, pid, start};
    return start ? pid : 0;
}

std::vector<platform::DisplayServer> LinuxDesktopSession::displayServers() const {
    std::vector<platform::DisplayServer> out;
    std::error_code error;
    if (!m_places.x11Folder.empty())
        for (const auto& entry : std::filesystem::directory_iterator(m_places.x11Folder, error))
            if (auto display = displays::x11Socket(entry.path().filename().string()); !display.empty())
                if (auto pid = listener(entry.path().string(), false))
                    out.push_back({display, pid});
    if (!m_places.runtimeDir.empty())
        for (const auto& entry : std::filesystem::directory_iterator(m_places.runtimeDir, error)) {
            std::string file = entry.path().filename().string();
            if (file.starts_with("wayland-") && !file.ends_with(".lock"))
                if (auto pid = listener(entry.path().string(), false))
                    out.push_back({displays::wayland(entry.path().string(), {}), pid});
        }
    return out;
}

platform::ProcessSession LinuxDesktopSession::own() const {
    std::lock_guard lock(m_mutex);
    return ownSession();
}

const platform::ProcessSession& LinuxDesktopSession::ownSession() const {
    if (!m_own) {
        m_own.emplace();
        m_own->x11Display = displays::x11(m_places.x11Display);
        m_own->waylandDisplay = displays::wayland(m_places.waylandDisplay, m_places.runtimeDir.string());
        auto content = readFile("/proc/self/cgroup");
        if (auto cgroup = content ? parseCgroup(*content) : std::nullopt)
            m_own->login = cgroup->loginSession();
    }
    return *m_own;
}

std::vector<std::int32_t> LinuxDesktopSession::anchors() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::int32_t> out;
    auto add = [&out](std::int32_t pid) {
        if (pid > 0 && std::find(out.begin(), out.end(), pid) == out.end())
            out.push_back(pid);
    };
    if (m_leaderStart && startOf(m_leader) == m_leaderStart)
        add(m_leader);

    auto bus = busSockets(m_places.busAddress);
    if (m_places.busAddress.empty() && !m_places.runtimeDir.empty())
        bus.emplace_back((m_places.runtimeDir / "bus").string(), false);
    for (const auto& [name, abstract] : bus)
        add(listener(name, abstract));

    const auto& own = ownSession();
    for (const auto& server : displayServers())
        if (server.display == own.x11Display || server.display == own.waylandDisplay)
            add(server.pid);
    return out;
}

std::vector<platform::DisplayServer> LinuxDesktopSession::otherDisplays() const {
    std::lock_guard lock(m_mutex);
    const auto& own = ownSession();
    auto out = displayServers();
    std::erase_if(out, [&](const platform::DisplayServer& server) {
        return server.display == own.x11Display || server.display == own.waylandDisplay;
    });
    return out;
}

} // namespace pelmora::linux_
