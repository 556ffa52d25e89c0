/*
 * These tests check DBusFileManager. show() asks org.freedesktop.FileManager1 on the bus to show a
 * folder (ShowFolders) or a file (ShowItems) by its file URI. When the bus has no such service, or
 * there is no bus, show() opens the folder through xdg-open instead. open() opens a file through
 * xdg-open with the open-file limit Pelmora was started with. RecordingFileManager stands in for
 * the service on a peer connection. RecordingOpener puts a recording xdg-open first on PATH. The
 * fixture's names include a space, "é" and "#" so percent-encoding is exercised.
 */
#include "app/desktop/DBusFileManager.h"
#include "app/support/DesktopSession.h"
#include "core/platform/linux/Spawn.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::spinUntil;

// A file manager of the test's own: it records each call it gets and answers it.
class RecordingFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Calls to other interfaces are left unhandled. A handled call is recorded as its member name
    // followed by each URI from the first argument, and is always answered so the caller does not
    // wait for a timeout. The lock is needed because Qt delivers to virtual objects on its D-Bus
    // thread while the test reads calls() on the main thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.FileManager1"))
            return false;
        std::string call = message.member().toStdString();
        for (const auto& uri : message.arguments().value(0).toStringList())
            call += " " + uri.toStdString();
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
        }
        connection.send(message.createReply());
        return true;
    }
    // Returns a copy taken under the lock, so the caller never reads the vector while the bus
    // thread appends.
    std::vector<std::string> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// An xdg-open first on PATH that writes down its arguments, and the limit of open files it got, for as
// long as the test runs.
class RecordingOpener {
public:
    // The script appends its soft open-file limit (ulimit -Sn) to limits and its arguments to
    // opened. Both files are named in single quotes. PATH gets the script's folder in front and is
    // put back by the destructor.
    RecordingOpener() {
        auto script =
            m_dir.write("bin/xdg-open", "#!/bin/sh\nulimit -Sn >> '" + (m_dir / "limits").string() +
                                            "'\nprintf '%s\\n' \"$*\" >> '" + log().string() + "'\n");
        fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
        const char* path = std::getenv("PATH");
        m_path = path ? path : "";
        ::setenv("PATH", ((m_dir / "bin").string() + ":" + m_path).c_str(), 1);
    }
    ~RecordingOpener() { ::setenv("PATH", m_path.c_str(), 1); }
    fs::path log() const { return m_dir / "opened"; }
    std::string opened() const { return readFile(log()); }
    std::string limits() const { return readFile(m_dir / "limits"); }

private:
    testing::TempDir m_dir;
    std::string m_path;
};

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = m_home.mkdir("My Projects/café");
        m_file = m_home.write("My Projects/café/notes #1.txt", "");
        // Space encodes as %20 and "é" as its UTF-8 bytes %C3%A9; the file later adds "%20%231"
        // for " #1".
        m_folderURI = "file://" + m_home.str() + "/My%20Projects/caf%C3%A9";
    }

    testing::TempDir m_home;
    fs::path m_folder, m_file;
    std::string m_folderURI;
};

TEST_F(FileManagerTest, AskTheFileManagerOnTheBusForAFolderOrAFile) {
    testing::DesktopSession session;
    if (auto missing = testing::missingPrograms({"dbus-daemon"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    ASSERT_TRUE(session.startBus());
    QString address = QString::fromStdString(session.busAddress());
    {
        // Separate connection names make the service's peer and DBusFileManager's client two
        // distinct clients of the bus.
        auto peer = QDBusConnection::connectToBus(address, "file-manager-peer");
        auto client = QDBusConnection::connectToBus(address, "file-manager-client");
        RecordingFileManager service;
        ASSERT_TRUE(peer.registerVirtualObject("/org/freedesktop/FileManager1", &service));
        ASSERT_TRUE(peer.registerService("org.freedesktop.FileManager1"));
        RecordingOpener opener;

        DBusFileManager fileManager(client);
        fileManager.show(m_folder);
        fileManager.show(m_file);
        // spinUntil turns the event loop until both calls have been recorded.
        ASSERT_TRUE(spinUntil([&] { return service.calls().size() == 2; }));
        EXPECT_EQ(service.calls(),
                  (std::vector<std::string>{"ShowFolders " + m_folderURI,
                                            "ShowItems " + m_folderURI + "/notes%20%231.txt"}));
        // Pending events run first, so a fallback to xdg-open would have shown up in the log
        // checked next.
        testing::drainEvents();
        EXPECT_FALSE(fs::exists(opener.log())) << "nothing else is opened";
        // The object is unregistered before service goes out of scope at the block's end, so the
        // bus holds no pointer to it.
        peer.unregisterObject("/org/freedesktop/FileManager1");
    }
    QDBusConnection::disconnectFromBus("file-manager-peer");
    QDBusConnection::disconnectFromBus("file-manager-client");
}

// The folder (a file's own) opens instead, whether the bus has no file manager or there is no bus.
TEST_F(FileManagerTest, WithoutOneTheFolderOpens) {
    testing::DesktopSession session;
    if (auto missing = testing::missingPrograms({"dbus-daemon"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    ASSERT_TRUE(session.startBus());
    {
        auto bus =
            QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()), "no-file-manager");
        ASSERT_TRUE(bus.isConnected());
        // Once with a connected bus where no one owns the name, once with a connection that never
        // connected; isConnected in the messages tells which failed.
        for (auto connection : {bus, QDBusConnection(QStringLiteral("never-connected"))}) {
            RecordingOpener opener;
            DBusFileManager fileManager(connection);
            fileManager.show(m_file);
            ASSERT_TRUE(spinUntil([&] { return !opener.opened().empty(); })) << connection.isConnected();
            // For a file, its parent folder's URI is opened, not the file's.
            EXPECT_EQ(opener.opened(), m_folderURI + "\n") << connection.isConnected();
        }
    }
    QDBusConnection::disconnectFromBus("no-file-manager");
}

// Pelmora raises its own limit of open files; the app a file opens in gets the limit Pelmora was started
// with, as every program Pelmora starts does, whatever Pelmora's own limit is now.
TEST_F(FileManagerTest, AFileOpensInItsAppWithTheLimitsPelmoraWasStartedWith) {
    const rlimit started = linux_::startingOpenFileLimit();
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    rlimit changed = now;
    // The test's limit must differ from the starting one: if they are equal it is halved (e.g.
    // 1024 becomes 512); if not, the current limit already differs.
    changed.rlim_cur = started.rlim_cur == now.rlim_cur ? now.rlim_cur / 2 : now.rlim_cur;
    ASSERT_NE(changed.rlim_cur, started.rlim_cur);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &changed), 0);
    {
        RecordingOpener opener;
        // A never-connected bus; open() does not go through the bus here in any case.
        DBusFileManager fileManager(QDBusConnection(QStringLiteral("never-connected")));
        fileManager.open(m_file);
        ASSERT_TRUE(spinUntil([&] { return !opener.opened().empty(); }));
        EXPECT_EQ(opener.opened(), m_folderURI + "/notes%20%231.txt\n");
        // The child saw the starting limit, not the one just set in this process.
        EXPECT_EQ(opener.limits(), std::to_string(started.rlim_cur) + "\n");
    }
    ::setrlimit(RLIMIT_NOFILE, &now);
}

} // namespace
} // namespace pelmora
