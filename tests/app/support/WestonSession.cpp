#include "app/support/WestonSession.h"

#include <filesystem>
#include <thread>

namespace pelmora::testing {

namespace fs = std::filesystem;

::testing::AssertionResult WestonSession::start() {
    auto runtime = m_folder.mkdir("runtime");
    fs::permissions(runtime, fs::perms::owner_all);
    auto socket = runtime / "wayland-weston";
    m_weston = Child::start({"weston", "--backend=headless-backend.so", "--shell=kiosk-shell.so",
                             "--no-config", "--idle-time=0", "--socket=wayland-weston"},
                            {"XDG_RUNTIME_DIR=" + runtime.string(), "WAYLAND_DISPLAY=", "DISPLAY="});
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (m_weston && !fs::exists(socket)) {
        if (m_weston->wait(0ms) || std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "weston did not start (PELMORA_TEST_VERBOSE=1 shows why)";
        std::this_thread::sleep_for(10ms);
    }
    if (!m_weston)
        return ::testing::AssertionFailure() << "weston could not be run";
    m_display = socket.string();
    return ::testing::AssertionSuccess();
}

} // namespace pelmora::testing
