/*
 * Runs kwin_wayland for one test on a bus started through its own DesktopSession, with an
 * owner-only runtime folder in that session's temporary folder. start() needs the bus first, then
 * launches KWin. restart() drops the running KWin and launches a new one on the same bus and
 * folder. KWin counts as ready only when its D-Bus scripting object answers and its Wayland socket
 * exists. open() starts test windows with environment(), which points them at that socket.
 */
#include "app/support/KWinSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <filesystem>
#include <unistd.h>

namespace pelmora::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* socketName = "wayland-kwin";

} // namespace

::testing::AssertionResult KWinSession::start() {
    // A bus failure is returned unchanged and KWin is not started.
    if (auto bus = m_desktop.startBus(); !bus)
        return bus;
    m_runtime = m_desktop.folder().mkdir("runtime").string();
    fs::permissions(m_runtime, fs::perms::owner_all);
    return startKWin();
}

::testing::AssertionResult KWinSession::restart() {
    // Drops the running KWin child before starting another that reuses the same runtime folder and
    // socket name.
    m_kwin.reset();
    return startKWin();
}

::testing::AssertionResult KWinSession::startKWin() {
    const TempDir& folder = m_desktop.folder();
    // exec lets kwin_wayland take the shell's process, so the Child pid is KWin's own.
    std::string start = std::string("exec kwin_wayland --virtual --no-lockscreen --socket ") + socketName;
    // Under root, set -e stops the script before exec if the copy or the bind mount fails.
    if (::getuid() == 0)
        start = "set -e; real=$(command -v kwin_wayland); cp \"$real\" '" +
                (folder / "kwin_wayland").string() + "'; mount --bind '" +
                (folder / "kwin_wayland").string() + "' \"$real\"; " + start;
    std::vector<std::string> argv{"sh", "-c", start};
    // unshare with private propagation keeps the bind mount inside KWin's own mount namespace.
    if (::getuid() == 0)
        argv.insert(argv.begin(), {"unshare", "--mount", "--propagation", "private"});
    m_kwin = Child::start(argv, {"XDG_RUNTIME_DIR=" + m_runtime, "DBUS_SESSION_BUS_ADDRESS=" + busAddress(),
                                 "HOME=" + folder.str(), "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                 "XDG_DATA_HOME=" + (folder / "data").string(),
                                 "WAYLAND_DISPLAY=", "DISPLAY=", "QT_QPA_PLATFORM="});

    // Ready once its scripting interface answers on the bus.
    auto bus =
        QDBusConnection::connectToBus(QString::fromStdString(busAddress()), QStringLiteral("kwin-check"));
    auto introspect = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // The predicate returns true early when KWin has ended, and the check after it turns that case
    // into not ready. KWin is ready once it owns org.kde.KWin, introspection of /Scripting lists
    // org.kde.kwin.Scripting, and the socket file exists.
    bool ready = waitUntil([&] {
                     if (!m_kwin || m_kwin->wait(0ms))
                         return true;
                     return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")) &&
                            bus.call(introspect)
                                .arguments()
                                .value(0)
                                .toString()
                                .contains(QStringLiteral("org.kde.kwin.Scripting")) &&
                            fs::exists(fs::path(m_runtime) / socketName);
                 }) &&
                 m_kwin && !m_kwin->wait(0ms);
    // Closes the check connection so that restart() can open it again under the same name.
    QDBusConnection::disconnectFromBus(QStringLiteral("kwin-check"));
    if (!ready)
        return ::testing::AssertionFailure()
               << "kwin_wayland did not start (PELMORA_TEST_VERBOSE=1 shows why)";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> KWinSession::environment() const {
    // WAYLAND_DISPLAY is given as an absolute path inside the runtime folder.
    return {"WAYLAND_DISPLAY=" + (fs::path(m_runtime) / socketName).string(), "XDG_RUNTIME_DIR=" + m_runtime,
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress()};
}

std::unique_ptr<Child> KWinSession::open(const std::string& appId) {
    auto window = Child::start({PELMORA_TEST_WAYLAND_WINDOW, appId}, environment(), true);
    // The window helper prints "shown" once KWin shows its window. Anything else within 30 s
    // records a non-fatal failure and returns nullptr.
    if (!window || window->readLine(30s) != "shown") {
        ADD_FAILURE() << "no window for " << appId;
        return nullptr;
    }
    return window;
}

} // namespace pelmora::testing
