/*
 * Starts the desktop peers of one test as child processes and keeps each as a Child that ends with
 * the session. Xvfb comes first, because its display number goes into environment(). Every later
 * peer starts with environment(), so the order of the calls decides what each peer sees: a bus
 * started after startX() gets DISPLAY. Each start reads a ready signal from its child or polls for
 * one, within 60 s. It reports failure as a gtest AssertionResult rather than throwing.
 */
#include "app/support/DesktopSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

namespace pelmora::testing {

namespace {

constexpr const char* busConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

std::filesystem::path writeBusConfig(const TempDir& folder) {
    std::string config = busConfig;
    // The 5 is the length of the @DIR@ placeholder, which appears once in busConfig, so the bus
    // listens in the session's own temporary folder.
    config.replace(config.find("@DIR@"), 5, folder.str());
    return folder.write("bus.conf", config);
}

::testing::AssertionResult DesktopSession::startX() {
    // With -displayfd 1, Xvfb picks a free display and prints its number once it accepts clients.
    // The first line read is that number: "99" becomes ":99".
    m_x = Child::start({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
                       true);
    // A child that did not start yields no line, and that counts as the same failure as an empty
    // one.
    auto number = m_x ? m_x->readLine(60s) : std::nullopt;
    if (!number || number->empty())
        return ::testing::AssertionFailure() << "Xvfb did not start";
    m_display = ":" + *number;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DesktopSession::startWindowManager(bool replace) {
    // openbox names itself on the root window before it handles map requests: a window mapped then
    // may never be managed. Its startup command runs once it is ready.
    auto ready = m_folder / "window-manager-ready";
    // Removes the marker first so that one left by an earlier openbox is not taken as readiness.
    std::filesystem::remove(ready);
    std::vector<std::string> argv{"openbox", "--sm-disable", "--startup", "touch '" + ready.string() + "'"};
    if (replace)
        argv.push_back("--replace");
    auto windowManager = Child::start(argv, environment());
    auto deadline = std::chrono::steady_clock::now() + 60s;
    // Polls every 10 ms. It fails if openbox exits first (wait(0ms) succeeds) or if 60 s pass
    // without the marker.
    while (windowManager && !std::filesystem::exists(ready)) {
        if (windowManager->wait(0ms) || std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "openbox did not start on " << m_display;
        std::this_thread::sleep_for(10ms);
    }
    if (!windowManager)
        return ::testing::AssertionFailure() << "openbox did not start";
    // With `replace`, the old manager ends by itself once openbox takes over. Waiting for that end
    // keeps two managers from being held at once.
    return replaceWindowManager(std::move(windowManager));
}

::testing::AssertionResult DesktopSession::startWindowManagerWithoutActiveWindow() {
    // The helper prints a line once it has named itself, and that line serves as the ready signal.
    auto windowManager = Child::start({PELMORA_TEST_WINDOW, "--window-manager"}, environment(), true);
    auto window = windowManager ? windowManager->readLine(60s) : std::nullopt;
    if (!window || window->empty())
        return ::testing::AssertionFailure() << "the stand-in window manager did not start";
    return replaceWindowManager(std::move(windowManager));
}

::testing::AssertionResult DesktopSession::replaceWindowManager(std::unique_ptr<Child> next) {
    // Gives the outgoing manager up to 60 s to exit. On failure m_windowManager stays as it was.
    if (m_windowManager && !m_windowManager->wait(60s))
        return ::testing::AssertionFailure() << "the window manager replaced did not end";
    m_windowManager = std::move(next);
    return ::testing::AssertionSuccess();
}

void DesktopSession::crashWindowManager() {
    if (!m_windowManager)
        return;
    ::kill(m_windowManager->pid(), SIGKILL);
    m_windowManager->wait();
    m_windowManager.reset();
}

::testing::AssertionResult DesktopSession::startBus() {
    auto file = writeBusConfig(m_folder);
    // --print-address=1 prints the bus address on standard output once the daemon listens. The
    // environment carries DISPLAY only if startX() ran before.
    m_bus = Child::start({"dbus-daemon", "--config-file=" + file.string(), "--nofork", "--print-address=1"},
                         environment(), true);
    auto address = m_bus ? m_bus->readLine(60s) : std::nullopt;
    if (!address || address->empty())
        return ::testing::AssertionFailure() << "dbus-daemon did not start";
    m_busAddress = *address;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DesktopSession::startNotificationServer(const std::string& config) {
    auto file = m_folder.write("dunstrc", config);
    m_notifications = Child::start({"dunst", "-config", file.string()}, environment());
    if (!m_notifications)
        return ::testing::AssertionFailure() << "dunst did not start";
    // Opens a separate connection named "session-check" on the private bus. It polls every 20 ms
    // until dunst owns the notification name, dunst exits or 60 s pass.
    auto bus =
        QDBusConnection::connectToBus(QString::fromStdString(m_busAddress), QStringLiteral("session-check"));
    bool owned = false;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!owned && std::chrono::steady_clock::now() < deadline && !m_notifications->wait(0ms)) {
        owned = bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
        if (!owned)
            std::this_thread::sleep_for(20ms);
    }
    // Closes the named connection so that a later call can open one under the same name.
    QDBusConnection::disconnectFromBus(QStringLiteral("session-check"));
    if (!owned)
        return ::testing::AssertionFailure() << "dunst did not take the notification service";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> DesktopSession::environment(const TempDir& home) const {
    auto runtime = home.mkdir("runtime");
    ::chmod(runtime.c_str(), 0700);
    // Appends the home variables after DISPLAY and the bus address.
    std::vector<std::string> out = environment();
    for (const std::string& variable :
         {"HOME=" + home.str(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
          "XDG_DATA_HOME=" + (home / ".local/share").string(),
          "XDG_STATE_HOME=" + (home / ".local/state").string(),
          "XDG_CACHE_HOME=" + (home / ".cache").string(), "XDG_RUNTIME_DIR=" + runtime.string()})
        out.push_back(variable);
    return out;
}

std::vector<std::string> DesktopSession::environment() const {
    std::vector<std::string> out;
    // Leaves out a peer not started yet, so before startX() and startBus() the list is empty.
    if (!m_display.empty())
        out.push_back("DISPLAY=" + m_display);
    if (!m_busAddress.empty())
        out.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress);
    return out;
}

std::vector<pid_t> DesktopSession::peers() const {
    std::vector<pid_t> out;
    // Only peers that are currently held contribute a pid; a crashed or stopped window manager is
    // left out.
    for (const auto* peer : {&m_x, &m_windowManager, &m_bus, &m_notifications})
        if (*peer)
            out.push_back((*peer)->pid());
    return out;
}

} // namespace pelmora::testing
