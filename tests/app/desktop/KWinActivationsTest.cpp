#include "app/desktop/KWinActivations.h"
#include "app/support/KWinSession.h"
#include "app/support/LoggedMessages.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QThread>

#include "app/support/ExampleEntries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <unistd.h>

namespace pelmora {
namespace {

using namespace testing;

// Real foot windows in kwin_wayland on a virtual output; KWin brings each new window to the front and
// the previous one back when it closes.
class KWinActivationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = missingPrograms({"kwin_wayland", "dbus-daemon", "unshare"}); !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(m_kwin.start());
        m_bus = QDBusConnection::connectToBus(QString::fromStdString(m_kwin.busAddress()),
                                              QStringLiteral("pelmora"));
        ASSERT_TRUE(m_bus.isConnected());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("pelmora")); }

    WindowApps apps() {
        AppLookup lookup = [this](std::int32_t pid) -> std::optional<DesktopApp> {
            auto it = m_owners.find(pid);
            return it == m_owners.end() ? std::nullopt : std::optional(it->second);
        };
        return WindowApps(lookup, nullptr, m_entries.resolver());
    }
    bool scriptLoaded() {
        auto call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
            QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("isScriptLoaded"));
        call << QString::fromUtf8(KWinActivations::scriptName);
        QDBusReply<bool> loaded = m_bus.call(call);
        EXPECT_TRUE(loaded.isValid()) << loaded.error().message().toStdString();
        return loaded.value();
    }

    KWinSession m_kwin;
    QDBusConnection m_bus{QString()};
    ExampleEntries m_entries;
    const DesktopApp& m_editor = m_entries.editor;
    const DesktopApp& m_viewer = m_entries.viewer;
    std::map<std::int32_t, DesktopApp> m_owners;
};

std::string everything(const LoggedMessages& logged) {
    std::string text;
    for (const auto& message : logged.all())
        text += message.category + ": " + message.text + "\n";
    return text;
}

TEST_F(KWinActivationsTest, KWinsScriptReportsEachActivationAndGoesWithPelmora) {
    LoggedMessages logged;
    auto editor = m_kwin.open("org.example.Editor");
    ASSERT_TRUE(editor);
    m_owners[editor->pid()] = m_editor;
    auto activations = std::make_unique<KWinActivations>(apps(), m_bus);
    ASSERT_TRUE(waitUntil([&] { return activations->loaded(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return activations->frontmost().has_value(); }, 30s))
        << "the editor in front; log:\n"
        << everything(logged);
    EXPECT_EQ(activations->unknownBecause(), "");
    EXPECT_EQ(activations->frontmost(), (ActiveApp{editor->pid(), m_editor}));

    std::vector<ActiveApp> reported;
    activations->setMoveHandler([&](const FrontMove& move) {
        if (move.arrived)
            reported.push_back(move.process);
    });
    // No app by its process (started from a terminal): its desktop file name says which it is.
    auto viewer = m_kwin.open("org.example.Viewer");
    ASSERT_TRUE(viewer);
    const std::int32_t viewerPid = viewer->pid();
    EXPECT_TRUE(waitUntil([&] { return !reported.empty(); }, 30s));
    // Closing it brings the editor back.
    viewer.reset();
    EXPECT_TRUE(waitUntil([&] { return reported.size() >= 2; }, 30s));
    EXPECT_EQ(reported, (std::vector<ActiveApp>{{viewerPid, m_viewer}, {editor->pid(), m_editor}}));

    // Anyone else on the bus is refused.
    auto forged = QDBusMessage::createMethodCall(
        m_bus.baseService(), QStringLiteral("/org/pelmora/Activations"),
        QStringLiteral("org.pelmora.Activations"), QStringLiteral("Activated"));
    forged << 1 << QStringLiteral("org.example.Viewer") << QStringLiteral("org.example.Viewer");
    auto impostor = QDBusConnection::connectToBus(QString::fromStdString(m_kwin.busAddress()),
                                                  QStringLiteral("impostor"));
    QDBusMessage answer = impostor.call(forged, QDBus::BlockWithGui);
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    drainEvents();
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(activations->frontmost(), (ActiveApp{editor->pid(), m_editor}));

    EXPECT_TRUE(scriptLoaded());
    activations.reset();
    EXPECT_FALSE(scriptLoaded()) << "unloaded when Pelmora goes";
}

// KWin restarts and takes its name on the bus before its scripting interface answers: the script is
// loaded again once that answers and reports the new KWin's windows. The log says when the app in front
// stopped being known and when it was known again.
TEST_F(KWinActivationsTest, TheScriptIsLoadedAgainWhenKWinRestarts) {
    LoggedMessages logged;
    auto activations = std::make_unique<KWinActivations>(apps(), m_bus);
    // Its first report, taken on a thread of its own, may reach the main thread after KWin's answer that
    // the script runs: only once it has, KWin tells, and a restart is a loss.
    ASSERT_TRUE(
        waitUntil([&] { return activations->loaded() && activations->unknownBecause().empty(); }, 30s));

    ASSERT_TRUE(m_kwin.restart());
    auto editor = m_kwin.open("org.example.Editor");
    ASSERT_TRUE(editor);
    m_owners[editor->pid()] = m_editor;
    // The script may report the window in front before KWin answers that it runs it.
    EXPECT_TRUE(waitUntil(
        [&] {
            return activations->loaded() && activations->frontmost() == ActiveApp{editor->pid(), m_editor};
        },
        30s))
        << "loaded " << activations->loaded()
        << ", in front: " << (activations->frontmost() ? activations->frontmost()->pid : 0) << ", editor "
        << editor->pid() << ", log:\n"
        << everything(logged);
    EXPECT_EQ(activations->unknownBecause(), "");
    EXPECT_TRUE(scriptLoaded());
    EXPECT_EQ(
        logged.warnings("pelmora.activations"),
        (std::vector<std::string>{"KWin no longer tells which app is in front: KWin left the session bus",
                                  "The app in front comes from: KWin again"}));
}

// KWin's scripting as far as Pelmora's script goes, run as a real KWin may: the script reports the
// window in front, and Pelmora has named that window before KWin answers that the script runs. It
// answers on a thread of its own, as KWin would from its own process, while Pelmora waits for it.
class ScriptingThatReportsFirst : public QDBusVirtualObject {
public:
    explicit ScriptingThatReportsFirst(std::int32_t pid) : m_pid(pid) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("loadScript"))
            return connection.send(message.createReply(0));
        if (message.member() == QStringLiteral("unloadScript"))
            return connection.send(message.createReply(true));
        if (message.member() != QStringLiteral("run"))
            return false;
        auto report = QDBusMessage::createMethodCall(
            message.service(), QStringLiteral("/org/pelmora/Activations"),
            QStringLiteral("org.pelmora.Activations"), QStringLiteral("Activated"));
        report << m_pid << QStringLiteral("org.example.Editor") << QStringLiteral("org.example.Editor");
        connection.send(report);
        m_ran = message.createReply();
        m_connection = connection;
        return true;
    }
    // From any thread: KWin answers that the script runs.
    void answerRun() {
        QMetaObject::invokeMethod(this, [this] { m_connection.send(m_ran); });
    }

private:
    std::int32_t m_pid;
    QDBusMessage m_ran;
    QDBusConnection m_connection{QString()};
};

TEST(KWinActivationsOnAFakeKWin, AReportThatComesBeforeKWinAnswersThatTheScriptRunsIsTaken) {
    DesktopSession session;
    ASSERT_TRUE(session.startBus());
    const QString address = QString::fromStdString(session.busAddress());
    ExampleEntries entries;
    const std::int32_t pid = ::getpid();
    QThread kwinThread;
    kwinThread.start();
    auto* scripting = new ScriptingThatReportsFirst(pid);
    QObject::connect(&kwinThread, &QThread::finished, scripting, &QObject::deleteLater);
    auto stopKWin = std::shared_ptr<void>(nullptr, [&](void*) {
        kwinThread.quit();
        kwinThread.wait();
    });
    {
        auto kwin = QDBusConnection::connectToBus(address, QStringLiteral("fake-kwin"));
        // Registered before it moves: registering gives it a child, which moves with it.
        ASSERT_TRUE(
            kwin.registerVirtualObject(QStringLiteral("/Scripting"), scripting, QDBusConnection::SubPath));
        scripting->moveToThread(&kwinThread);
        ASSERT_TRUE(kwin.registerService(QStringLiteral("org.kde.KWin")));
        auto bus = QDBusConnection::connectToBus(address, QStringLiteral("pelmora-on-fake-kwin"));
        std::atomic<bool> named = false;
        AppLookup lookup = [&](std::int32_t asked) {
            named = true;
            return asked == pid ? std::optional(entries.editor) : std::nullopt;
        };
        KWinActivations activations(WindowApps(lookup, nullptr, entries.resolver()), bus);
        ASSERT_TRUE(waitUntil([&] { return named.load(); }, 30s)) << "the script's report reached Pelmora";
        scripting->answerRun();
        EXPECT_TRUE(waitUntil([&] { return activations.loaded() && activations.frontmost(); }, 30s));
        EXPECT_EQ(activations.frontmost(), (ActiveApp{pid, entries.editor}));
        EXPECT_EQ(activations.unknownBecause(), "");
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("pelmora-on-fake-kwin"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-kwin"));
}

// KWin's scripting that runs the script at once and holds back its answer to the unloading until told,
// as a KWin that hangs would; it answers on a thread of its own, as KWin would from its own process.
class ScriptingThatHoldsTheUnloading : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("loadScript"))
            return connection.send(message.createReply(0));
        if (message.member() == QStringLiteral("run"))
            return connection.send(message.createReply());
        if (message.member() != QStringLiteral("unloadScript"))
            return false;
        // The unloading a load begins with is answered; the one of quitting is held.
        if (!m_holding) {
            return connection.send(message.createReply(true));
        }
        m_held = message.createReply(true);
        m_connection = connection;
        asked = true;
        return true;
    }
    // From any thread: the unloading asked from now on is held.
    void hold() {
        QMetaObject::invokeMethod(
            this, [this] { m_holding = true; }, Qt::BlockingQueuedConnection);
    }
    // From any thread: KWin answers the unloading at last.
    void answer() {
        QMetaObject::invokeMethod(this, [this] { m_connection.send(m_held); });
    }

    std::atomic<bool> asked = false;

private:
    bool m_holding = false;
    QDBusMessage m_held;
    QDBusConnection m_connection{QString()};
};

// Quitting does not wait on KWin: the unloading of the script is asked and quitting goes on, writing
// what it has to write; only as the source goes, after that, is KWin's answer waited for, within the
// same bound counted from the start of quitting. A KWin that never answers held the window's thread for
// five seconds before the writers began their own five.
TEST(KWinActivationsOnAFakeKWin, QuittingAsksKWinToUnloadTheScriptWithoutWaitingForItsAnswer) {
    DesktopSession session;
    ASSERT_TRUE(session.startBus());
    const QString address = QString::fromStdString(session.busAddress());
    QThread kwinThread;
    kwinThread.start();
    auto* scripting = new ScriptingThatHoldsTheUnloading;
    QObject::connect(&kwinThread, &QThread::finished, scripting, &QObject::deleteLater);
    auto stopKWin = std::shared_ptr<void>(nullptr, [&](void*) {
        kwinThread.quit();
        kwinThread.wait();
    });
    {
        auto kwin = QDBusConnection::connectToBus(address, QStringLiteral("holding-kwin"));
        ASSERT_TRUE(
            kwin.registerVirtualObject(QStringLiteral("/Scripting"), scripting, QDBusConnection::SubPath));
        scripting->moveToThread(&kwinThread);
        ASSERT_TRUE(kwin.registerService(QStringLiteral("org.kde.KWin")));
        auto bus = QDBusConnection::connectToBus(address, QStringLiteral("pelmora-quitting"));
        auto activations = std::make_unique<KWinActivations>(WindowApps({}, nullptr, nullptr), bus);
        ASSERT_TRUE(waitUntil([&] { return activations->loaded(); }, 30s));
        scripting->hold();

        auto began = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
        auto quitting = std::chrono::steady_clock::now() - began;
        // The call waited for KWin until its five seconds were up.
        EXPECT_LT(quitting, 2500ms) << "quitting waited for KWin";
        EXPECT_TRUE(waitUntil([&] { return scripting->asked.load(); }, 30s)) << "KWin was asked to unload";

        // Once it answers, the source goes at once.
        scripting->answer();
        activations.reset();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("pelmora-quitting"));
    QDBusConnection::disconnectFromBus(QStringLiteral("holding-kwin"));
}

TEST(KWinActivationsWithoutKWin, TheAppInFrontIsUnknownAndSettingsSaysSo) {
    DesktopSession session;
    ASSERT_TRUE(session.startBus());
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()),
                                             QStringLiteral("no-kwin"));
    {
        KWinActivations activations(WindowApps({}, nullptr, nullptr), bus);
        EXPECT_FALSE(activations.loaded());
        EXPECT_EQ(activations.frontmost(), std::nullopt);
        EXPECT_NE(activations.unknownBecause(), "");
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-kwin"));
}

} // namespace
} // namespace pelmora
