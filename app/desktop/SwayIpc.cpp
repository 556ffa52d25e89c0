#include "app/desktop/SwayIpc.h"

#include "core/io/UniqueFd.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelmora {

namespace {

constexpr std::string_view magic = "i3-ipc";
constexpr std::uint32_t getTree = 4;
// Far above any real tree; a larger answer is not one.
constexpr std::uint32_t answerLimit = 64 * 1024 * 1024;

bool exchange(int fd, void* data, std::size_t size, bool sending) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t done = sending ? ::send(fd, bytes, size, MSG_NOSIGNAL) : ::recv(fd, bytes, size, 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

std::optional<nlohmann::json> askTree(const std::string& socketPath) {
    sockaddr_un address{};
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    io::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return std::nullopt;
    // A sway that stopped answering must not hold the watcher for long.
    timeval timeout{2, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return std::nullopt;

    // A message: the magic string, the payload's length and the message type, both in host order.
    std::array<char, magic.size() + 8> header{};
    std::memcpy(header.data(), magic.data(), magic.size());
    std::uint32_t fields[2] = {0, getTree};
    std::memcpy(header.data() + magic.size(), fields, sizeof(fields));
    if (!exchange(fd.get(), header.data(), header.size(), true) ||
        !exchange(fd.get(), header.data(), header.size(), false) ||
        std::string_view(header.data(), magic.size()) != magic)
        return std::nullopt;
    std::memcpy(fields, header.data() + magic.size(), sizeof(fields));
    if (fields[1] != getTree || fields[0] > answerLimit)
        return std::nullopt;
    std::string payload(fields[0], '\0');
    if (!exchange(fd.get(), payload.data(), payload.size(), false))
        return std::nullopt;
    auto tree = nlohmann::json::parse(payload, nullptr, false);
    if (tree.is_discarded())
        return std::nullopt;
    return tree;
}

const nlohmann::json* focusedNode(const nlohmann::json& node) {
    if (!node.is_object())
        return nullptr;
    if (node.value("focused", false))
        return &node;
    for (const char* children : {"nodes", "floating_nodes"}) {
        auto it = node.find(children);
        if (it == node.end() || !it->is_array())
            continue;
        for (const auto& child : *it)
            if (const auto* found = focusedNode(child))
                return found;
    }
    return nullptr;
}

bool isString(const nlohmann::json& node, const char* key, const std::string& value) {
    auto it = node.find(key);
    return it != node.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

std::optional<std::int32_t> pidOf(const nlohmann::json& node) {
    auto pid = node.find("pid");
    if (pid == node.end() || !pid->is_number_integer())
        return std::nullopt;
    auto value = pid->get<std::int64_t>();
    if (value <= 0 || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void addString(const nlohmann::json& node, const char* key, std::vector<std::string>& to) {
    auto it = node.find(key);
    if (it != node.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
        to.push_back(it->get<std::string>());
}

// The windows of a node and of the nodes inside it. Only windows carry a pid.
void collectWindows(const nlohmann::json& node, std::vector<platform::ShownWindow>& windows, int depth) {
    // Far deeper than any real tree of outputs, workspaces and containers.
    constexpr int deepest = 64;
    if (!node.is_object() || depth > deepest)
        return;
    if (auto pid = pidOf(node)) {
        platform::ShownWindow window;
        window.pid = *pid;
        addString(node, "app_id", window.appIds);
        if (auto x11 = node.find("window_properties"); x11 != node.end() && x11->is_object()) {
            addString(*x11, "class", window.appIds);
            addString(*x11, "instance", window.appIds);
        }
        windows.push_back(std::move(window));
    }
    for (const char* children : {"nodes", "floating_nodes"})
        if (auto it = node.find(children); it != node.end() && it->is_array())
            for (const auto& child : *it)
                collectWindows(child, windows, depth + 1);
}

} // namespace

std::optional<std::int32_t> swayFocusedPid(const std::string& socketPath, const std::string& appId) {
    auto tree = askTree(socketPath);
    const nlohmann::json* node = tree ? focusedNode(*tree) : nullptr;
    if (!node)
        return std::nullopt;
    auto x11 = node->find("window_properties");
    bool same = isString(*node, "app_id", appId) ||
                (x11 != node->end() && x11->is_object() &&
                 (isString(*x11, "class", appId) || isString(*x11, "instance", appId)));
    if (!same)
        return std::nullopt;
    return pidOf(*node);
}

std::optional<std::vector<platform::ShownWindow>> swayWindows(const std::string& socketPath) {
    auto tree = askTree(socketPath);
    if (!tree)
        return std::nullopt;
    std::vector<platform::ShownWindow> windows;
    collectWindows(*tree, windows, 0);
    return windows;
}

std::shared_ptr<const std::vector<platform::ShownWindow>> SwayWindows::windows() const {
    auto windows = swayWindows(m_socketPath);
    if (!windows)
        return nullptr;
    return std::make_shared<const std::vector<platform::ShownWindow>>(std::move(*windows));
}

} // namespace pelmora
