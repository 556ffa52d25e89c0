#include "app/support/SwaySession.h"

#include <filesystem>
#include <thread>
#include <unistd.h>

namespace pelmora::testing {

namespace fs = std::filesystem;

namespace {

// nobody's, by the convention of Debian and most others.
constexpr uid_t nobody = 65534;

} // namespace

::testing::AssertionResult SwaySession::start() {
    bool root = ::getuid() == 0;
    fs::permissions(m_folder.path(), fs::perms::owner_all | fs::perms::others_exec);
    auto runtime = m_folder.mkdir("runtime");
    auto config = m_folder.write("runtime/config", "output HEADLESS-1 resolution 1280x800\n");
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    if (root && ::chown(runtime.c_str(), nobody, nobody) != 0)
        return ::testing::AssertionFailure() << "cannot give " << runtime << " to nobody";
    m_runtime = runtime.string();

    std::vector<std::string> argv{"sway", "--config", config.string()};
    if (root)
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    // sway takes $SWAYSOCK for its IPC socket's path when nothing is there yet.
    auto ipc = runtime / "sway-ipc.sock";
    m_sway = Child::start(argv, {"XDG_RUNTIME_DIR=" + m_runtime, "WLR_BACKENDS=headless",
                                 "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                                 "WAYLAND_DISPLAY=", "DISPLAY=", "SWAYSOCK=" + ipc.string()});
    // sway makes its Wayland socket first and its IPC socket once it is ready for commands.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (m_sway && (m_display.empty() || m_ipcSocket.empty())) {
        if (m_sway->wait(0ms) || std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "sway did not start (PELMORA_TEST_VERBOSE=1 shows why)";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(runtime, error)) {
            std::string name = entry.path().filename().string();
            if (name.starts_with("wayland-") && !name.ends_with(".lock"))
                m_display = entry.path().string();
            else if (entry.path() == ipc)
                m_ipcSocket = entry.path().string();
        }
        std::this_thread::sleep_for(10ms);
    }
    if (!m_sway)
        return ::testing::AssertionFailure() << "sway could not be run";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> SwaySession::environment() const {
    return {"WAYLAND_DISPLAY=" + m_display, "XDG_RUNTIME_DIR=" + m_runtime, "SWAYSOCK=" + m_ipcSocket,
            "DISPLAY="};
}

std::unique_ptr<Child> SwaySession::open(const std::string& appId) {
    // Counted, since another window of the same app may be there already.
    auto windows = [&] {
        auto tree = run({"swaymsg", "-t", "get_tree"}, environment());
        std::string key = "\"app_id\": \"" + appId + "\"";
        std::size_t count = 0;
        for (auto at = tree ? tree->find(key) : std::string::npos; at != std::string::npos;
             at = tree->find(key, at + key.size()))
            ++count;
        return count;
    };
    std::size_t before = windows();
    auto terminal = Child::start({"foot", "--app-id=" + appId, "sleep", "600"}, environment());
    auto deadline = std::chrono::steady_clock::now() + 60s;
    // A window is in the tree only once it is mapped.
    while (terminal && std::chrono::steady_clock::now() < deadline) {
        if (windows() > before)
            return terminal;
        if (terminal->wait(0ms))
            break;
        std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "foot did not show a window for " << appId;
    return nullptr;
}

bool SwaySession::command(const std::string& text) {
    auto answer = run({"swaymsg", text}, environment());
    return answer && answer->find("\"success\": true") != std::string::npos;
}

bool SwaySession::focus(const std::string& appId) {
    return command("[app_id=\"" + appId + "\"] focus");
}

bool SwaySession::focusNothing() {
    return command("workspace empty");
}

} // namespace pelmora::testing
