#include "core/platform/linux/LinuxDesktopSession.h"

#include "core/io/UniqueFd.h"
#include "core/platform/linux/Environment.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelmora::linux_ {

namespace {

bool running(std::int32_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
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

LinuxDesktopSession::LinuxDesktopSession(Places places) : m_places(std::move(places)) {}

LinuxDesktopSession::Places LinuxDesktopSession::environmentPlaces() {
    Places places;
    places.busAddress = environment::value("DBUS_SESSION_BUS_ADDRESS").value_or("");
    places.runtimeDir = environment::value("XDG_RUNTIME_DIR").value_or("");
    return places;
}

std::int32_t LinuxDesktopSession::listener(const std::string& name, bool abstract) const {
    struct stat status {};
    if (!abstract && (::stat(name.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)))
        return 0;
    std::string key = (abstract ? "@" : "") + name;
    auto known = m_known.find(key);
    if (known != m_known.end() && known->second.device == status.st_dev &&
        known->second.inode == status.st_ino && running(known->second.pid))
        return known->second.pid;
    std::int32_t pid = peerOf(name, abstract);
    if (pid > 0)
        m_known[key] = {status.st_dev, status.st_ino, pid};
    else
        m_known.erase(key);
    return pid;
}

std::vector<std::int32_t> LinuxDesktopSession::anchors() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::int32_t> out;
    auto add = [&out](std::int32_t pid) {
        if (pid > 0 && std::find(out.begin(), out.end(), pid) == out.end())
            out.push_back(pid);
    };
    add(::getsid(0));

    auto bus = busSockets(m_places.busAddress);
    if (m_places.busAddress.empty() && !m_places.runtimeDir.empty())
        bus.emplace_back((m_places.runtimeDir / "bus").string(), false);
    for (const auto& [name, abstract] : bus)
        add(listener(name, abstract));

    std::error_code error;
    auto sockets = [&](const std::filesystem::path& folder, std::string_view prefix) {
        if (folder.empty())
            return;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::string file = entry.path().filename().string();
            if (file.starts_with(prefix) && !file.ends_with(".lock"))
                add(listener(entry.path().string(), false));
        }
    };
    sockets(m_places.x11Folder, "X");
    sockets(m_places.runtimeDir, "wayland-");
    return out;
}

} // namespace pelmora::linux_
