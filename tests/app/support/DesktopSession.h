#pragma once

#include "app/support/Child.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pelmora::testing {

// Writes into `folder` the configuration of a session bus listening there that activates nothing (so
// that no second peer starts behind a test's back) and lets the test's peers own any name; its path.
std::filesystem::path writeBusConfig(const TempDir& folder);

// Desktop peers started for one test and ended with it: an X server on a free display (Xvfb), openbox
// managing it, a private session bus and dunst on that bus. Programs started by the test get them
// through environment().
class DesktopSession {
public:
    ::testing::AssertionResult startX();
    // Needs startX(). With `replace`, in place of the window manager that runs, which ends by itself.
    ::testing::AssertionResult startWindowManager(bool replace = false);
    // In place of the window manager that runs: one that names itself as EWMH asks but keeps no
    // _NET_ACTIVE_WINDOW (the test helper's --window-manager).
    ::testing::AssertionResult startWindowManagerWithoutActiveWindow();
    // Ends the window manager at once, as when it crashes: what it wrote on the root window stays.
    void crashWindowManager();
    // After startX(), the bus gets its display, as a session that starts its bus once its X server runs.
    ::testing::AssertionResult startBus();
    // Needs startX() and startBus(); `config` is the text of dunst's configuration file.
    ::testing::AssertionResult startNotificationServer(const std::string& config);
    // Ends the X server and its window manager, as when the session ends under a running program.
    void stopX() {
        m_windowManager.reset();
        m_x.reset();
    }

    const std::string& display() const { return m_display; }
    const std::string& busAddress() const { return m_busAddress; }
    // DISPLAY and DBUS_SESSION_BUS_ADDRESS of the peers started so far.
    std::vector<std::string> environment() const;
    // environment(), with HOME, the XDG folders and a private runtime folder in `home`.
    std::vector<std::string> environment(const TempDir& home) const;
    const TempDir& folder() const { return m_folder; }
    // The pids of the peers started so far.
    std::vector<pid_t> peers() const;

private:
    // Takes `next` as the window manager once the one it replaced has ended.
    ::testing::AssertionResult replaceWindowManager(std::unique_ptr<Child> next);

    TempDir m_folder;
    std::string m_display;
    std::string m_busAddress;
    // Ended in the reverse order of their start.
    std::unique_ptr<Child> m_x;
    std::unique_ptr<Child> m_windowManager;
    std::unique_ptr<Child> m_bus;
    std::unique_ptr<Child> m_notifications;
};

// A test on a private session bus of its own (skipped where dbus-daemon is missing); the connections it
// opens by name are closed when it ends.
class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = missingPrograms({"dbus-daemon"}); !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(session.startBus());
    }
    void TearDown() override {
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
    }
    QDBusConnection connect(const QString& name) {
        m_connections.insert(name);
        return QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()), name);
    }

    DesktopSession session;

private:
    std::set<QString> m_connections;
};

} // namespace pelmora::testing
