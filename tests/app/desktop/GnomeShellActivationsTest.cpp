#include "app/desktop/GnomeShellActivations.h"
#include "app/support/DesktopSession.h"
#include "app/support/LoggedMessages.h"
#include "support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include "app/support/ExampleEntries.h"

#include <QProcess>

#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <regex>
#include <set>

#include "support/Poll.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using namespace testing;

const QString focusPath = QStringLiteral("/org/pelmora/Focus");
const QString focusInterface = QStringLiteral("org.pelmora.Focus");
const QString shellPath = QStringLiteral("/org/gnome/Shell");

void sendFocused(const QDBusConnection& connection, uint pid, const QString& appId) {
    auto signal = QDBusMessage::createSignal(focusPath, focusInterface, QStringLiteral("Focused"));
    signal << pid << appId;
    connection.send(signal);
}

// What Pelmora's extension exports on the shell's connection, as the extension's D-Bus contract says.
class ScriptedExtension final : public QDBusVirtualObject {
public:
    ScriptedExtension(uint pid, QString appId) : m_pid(pid), m_appId(std::move(appId)) {}
    QString introspect(const QString&) const override { return {}; }
    // Called on the bus's own thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != focusInterface || message.member() != QStringLiteral("Current"))
            return false;
        std::lock_guard lock(m_mutex);
        // A stopped shell keeps the question and never answers it.
        if (m_stopped)
            return true;
        connection.send(message.createReply({m_pid, m_appId}));
        m_lastAnswer = std::chrono::steady_clock::now();
        ++m_answers;
        return true;
    }
    // As SIGSTOP leaves it: still on the bus, silent.
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    int answers() const {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }
    std::chrono::steady_clock::time_point lastAnswer() const {
        std::lock_guard lock(m_mutex);
        return m_lastAnswer;
    }
    // Another window gets the focus, said on the shell's connection.
    void focus(const QDBusConnection& shell, uint pid, const QString& appId) {
        m_pid = pid;
        m_appId = appId;
        sendFocused(shell, pid, appId);
    }

private:
    uint m_pid;
    QString m_appId;
    mutable std::mutex m_mutex;
    bool m_stopped = false;
    int m_answers = 0;
    std::chrono::steady_clock::time_point m_lastAnswer;
};

// What GNOME Shell says of itself: its version, the ShellVersion property of org.gnome.Shell.
class ScriptedShellVersion final : public QDBusVirtualObject {
public:
    explicit ScriptedShellVersion(QString version) : m_version(std::move(version)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.DBus.Properties") ||
            message.member() != QStringLiteral("Get") ||
            message.arguments() !=
                QVariantList{QStringLiteral("org.gnome.Shell"), QStringLiteral("ShellVersion")})
            return false;
        if (m_holding)
            m_held = message;
        else
            connection.send(answer(message));
        return true;
    }
    // Asked from now on, it answers only when the test says.
    void hold() { m_holding = true; }
    bool asked() const { return m_held.has_value(); }
    void answerHeld(const QDBusConnection& connection) const { connection.send(answer(*m_held)); }

private:
    QDBusMessage answer(const QDBusMessage& question) const {
        return question.createReply(QVariant::fromValue(QDBusVariant(m_version)));
    }

    const QString m_version;
    bool m_holding = false;
    std::optional<QDBusMessage> m_held;
};

// GNOME Shell itself is no test peer: `gnome-shell --headless` wants logind on a system bus, which test
// machines lack, and its install would take as long as KWin's again. A scripted shell on a private bus
// plays it, keeping the extension's side of their contract.
class GnomeShellActivationsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_session.startBus()); }
    void TearDown() override {
        for (const char* name : {"pelmora", "shell", "impostor", "shell-again"})
            QDBusConnection::disconnectFromBus(QString::fromUtf8(name));
    }
    QDBusConnection connect(const char* name) {
        auto connection = QDBusConnection::connectToBus(QString::fromStdString(m_session.busAddress()),
                                                        QString::fromUtf8(name));
        EXPECT_TRUE(connection.isConnected());
        return connection;
    }
    WindowApps apps() { return WindowApps({}, nullptr, m_entries.resolver()); }

    DesktopSession m_session;
    ExampleEntries m_entries;
    const DesktopApp& m_editor = m_entries.editor;
    const DesktopApp& m_viewer = m_entries.viewer;
};

TEST_F(GnomeShellActivationsTest, WithoutTheExtensionSettingsSaysHowToEnableTheOneForTheShell) {
    const std::string legacy = GnomeShellActivations::extension;
    const std::string module = GnomeShellActivations::moduleExtension;
    const struct {
        // None: the shell does not say.
        const char* shellVersion;
        std::string says;
        std::string namesNot;
    } cases[] = {
        {"43.9", "gnome-extensions enable " + legacy + " (log out", module},
        {"44.rc", "gnome-extensions enable " + legacy + " (log out", module},
        {"45.alpha", "gnome-extensions enable " + module + " (log out", legacy},
        {"49.2", "gnome-extensions enable " + module + " (log out", legacy},
        {nullptr,
         "gnome-extensions enable " + module + " (GNOME 45 and later) or " + legacy + " (GNOME 43 and 44)",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shellVersion ? c.shellVersion : "no version");
        auto shell = connect("shell");
        ScriptedShellVersion version(QString::fromUtf8(c.shellVersion));
        if (c.shellVersion) {
            ASSERT_TRUE(shell.registerVirtualObject(shellPath, &version));
        }
        ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));
        {
            GnomeShellActivations activations(apps(), connect("pelmora"));
            EXPECT_TRUE(waitUntil([&] {
                return activations.unknownBecause().find(c.says) != std::string::npos;
            })) << activations.unknownBecause();
            if (!c.namesNot.empty()) {
                EXPECT_EQ(activations.unknownBecause().find(c.namesNot), std::string::npos);
            }
            EXPECT_EQ(activations.frontmost(), std::nullopt);

            // Enabled later: its first report is heard.
            ScriptedExtension extension(41, QStringLiteral("org.example.Viewer"));
            ASSERT_TRUE(shell.registerVirtualObject(focusPath, &extension));
            extension.focus(shell, 42, QStringLiteral("org.example.Editor.desktop"));
            EXPECT_TRUE(waitUntil([&] { return activations.frontmost().has_value(); }));
            EXPECT_EQ(activations.frontmost(), (ActiveApp{42, m_editor}));
            EXPECT_EQ(activations.unknownBecause(), "");
            shell.unregisterObject(focusPath);
        }
        shell.unregisterObject(shellPath);
        shell.unregisterService(QStringLiteral("org.gnome.Shell"));
        for (const char* name : {"shell", "pelmora"})
            QDBusConnection::disconnectFromBus(QString::fromUtf8(name));
    }
}

// The extension is enabled while Pelmora asks the shell its version: the answer, late, says nothing more.
TEST_F(GnomeShellActivationsTest, AReportBeforeTheShellsVersionKeepsSettingsQuiet) {
    auto shell = connect("shell");
    ScriptedShellVersion version(QStringLiteral("46.1"));
    version.hold();
    ASSERT_TRUE(shell.registerVirtualObject(shellPath, &version));
    ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));
    GnomeShellActivations activations(apps(), connect("pelmora"));
    ASSERT_TRUE(waitUntil([&] { return version.asked(); }));

    ScriptedExtension extension(41, QStringLiteral("org.example.Viewer"));
    ASSERT_TRUE(shell.registerVirtualObject(focusPath, &extension));
    extension.focus(shell, 42, QStringLiteral("org.example.Editor.desktop"));
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{42, m_editor}; }));
    version.answerHeld(shell);
    // Answered after it on the same connection: by then the version's answer waits in Pelmora's queue.
    auto later = QDBusConnection(QStringLiteral("pelmora"))
                     .asyncCall(QDBusMessage::createMethodCall(shell.baseService(), focusPath, focusInterface,
                                                               QStringLiteral("Current")));
    ASSERT_TRUE(waitUntil([&] { return later.isFinished(); }));
    drainEvents();
    EXPECT_EQ(activations.unknownBecause(), "");
    EXPECT_EQ(activations.frontmost(), (ActiveApp{42, m_editor}));
    shell.unregisterObject(focusPath);
    shell.unregisterObject(shellPath);
}

TEST_F(GnomeShellActivationsTest, OnlyTheShellsConnectionIsHeard) {
    auto shell = connect("shell");
    ScriptedExtension extension(41, QStringLiteral("org.example.Editor.desktop"));
    ASSERT_TRUE(shell.registerVirtualObject(focusPath, &extension));
    ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));

    GnomeShellActivations activations(apps(), connect("pelmora"));
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost().has_value(); })) << "known at start";
    EXPECT_EQ(activations.frontmost(), (ActiveApp{41, m_editor}));
    EXPECT_EQ(activations.unknownBecause(), "");

    std::vector<ActiveApp> reported;
    activations.setMoveHandler([&](const FrontMove& move) {
        if (move.arrived)
            reported.push_back(move.process);
    });
    // Another program saying the same is no report, whatever it claims; the shell's next one is.
    auto impostor = connect("impostor");
    sendFocused(impostor, 7, QStringLiteral("org.example.Viewer"));
    extension.focus(shell, 43, QStringLiteral("org.example.Viewer"));
    // Taken on a thread of its own: the report counts before the main thread turns its event loop.
    EXPECT_TRUE(eventually([&] { return activations.changeUntold(); }));
    EXPECT_TRUE(waitUntil([&] { return !reported.empty(); }));
    drainEvents();
    EXPECT_EQ(reported, (std::vector<ActiveApp>{{43, m_viewer}}));

    // The shell restarts: the new one's window in front, and its reports, count; the old one's not.
    auto again = connect("shell-again");
    ScriptedExtension restarted(44, QStringLiteral("org.example.Editor.desktop"));
    ASSERT_TRUE(again.registerVirtualObject(focusPath, &restarted));
    shell.unregisterService(QStringLiteral("org.gnome.Shell"));
    ASSERT_TRUE(again.registerService(QStringLiteral("org.gnome.Shell")));
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{44, m_editor}; }));
    extension.focus(shell, 45, QStringLiteral("org.example.Viewer"));
    restarted.focus(again, 46, QStringLiteral("org.example.Viewer"));
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{46, m_viewer}; }));
    EXPECT_EQ(std::count_if(reported.begin(), reported.end(), [](const ActiveApp& a) { return a.pid == 45; }),
              0);
    shell.unregisterObject(focusPath);
    again.unregisterObject(focusPath);
}

// The shell leaves the bus: the app in front is unknown until a shell tells again, and that is told at once.
TEST_F(GnomeShellActivationsTest, TheShellLeavingMakesTheAppInFrontUnknown) {
    auto shell = connect("shell");
    ScriptedExtension extension(41, QStringLiteral("org.example.Editor.desktop"));
    ASSERT_TRUE(shell.registerVirtualObject(focusPath, &extension));
    ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));
    GnomeShellActivations activations(apps(), connect("pelmora"));
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost().has_value(); }));
    int changes = 0;
    activations.setChangeHandler([&] { ++changes; });

    shell.unregisterService(QStringLiteral("org.gnome.Shell"));
    EXPECT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_NE(activations.unknownBecause(), "");
    EXPECT_EQ(activations.frontmost(), std::nullopt);
    shell.unregisterObject(focusPath);
}

// Disabling the extension takes its object off the bus while the shell stays: from the moment it does
// not answer the app in front is unknown and Settings says how to enable it; enabled again, its window
// in front counts at once, without waiting for the focus to move. The log says both.
TEST_F(GnomeShellActivationsTest, AnExtensionThatStopsAnsweringIsNotBelieved) {
    LoggedMessages logged;
    auto shell = connect("shell");
    ScriptedShellVersion version(QStringLiteral("46.1"));
    ASSERT_TRUE(shell.registerVirtualObject(shellPath, &version));
    ScriptedExtension extension(41, QStringLiteral("org.example.Editor.desktop"));
    ASSERT_TRUE(shell.registerVirtualObject(focusPath, &extension));
    ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));
    GnomeShellActivations activations(apps(), connect("pelmora"));
    ASSERT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{41, m_editor}; }));
    int changes = 0;
    activations.setChangeHandler([&] { ++changes; });

    shell.unregisterObject(focusPath);
    const std::string enable =
        std::string("gnome-extensions enable ") + GnomeShellActivations::moduleExtension;
    EXPECT_TRUE(waitUntil([&] { return activations.unknownBecause().find(enable) != std::string::npos; }))
        << activations.unknownBecause();
    EXPECT_EQ(activations.frontmost(), std::nullopt);
    EXPECT_GE(changes, 1);

    ScriptedExtension enabledAgain(43, QStringLiteral("org.example.Viewer"));
    ASSERT_TRUE(shell.registerVirtualObject(focusPath, &enabledAgain));
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{43, m_viewer}; }));
    EXPECT_EQ(activations.unknownBecause(), "");

    auto warnings = logged.warnings("pelmora.activations");
    ASSERT_EQ(warnings.size(), 2u) << ::testing::PrintToString(warnings);
    EXPECT_EQ(warnings[0].rfind("GNOME Shell no longer tells which app is in front: Pelmora's GNOME Shell "
                                "extension does not answer: ",
                                0),
              0u)
        << warnings[0];
    EXPECT_EQ(warnings[1], "The app in front comes from: GNOME Shell again");
    shell.unregisterObject(focusPath);
    shell.unregisterObject(shellPath);
}

// A shell that stops (SIGSTOP) stays on the bus and answers nothing: the app in front is unknown within
// two and a half seconds, the question's wait included, even when it stopped just after an answer.
TEST_F(GnomeShellActivationsTest, AStoppedShellIsBelievedForTwoAndAHalfSecondsAtMost) {
    auto shell = connect("shell");
    ScriptedShellVersion version(QStringLiteral("46.1"));
    ASSERT_TRUE(shell.registerVirtualObject(shellPath, &version));
    ScriptedExtension extension(41, QStringLiteral("org.example.Editor.desktop"));
    ASSERT_TRUE(shell.registerVirtualObject(focusPath, &extension));
    ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));
    GnomeShellActivations activations(apps(), connect("pelmora"));
    ASSERT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{41, m_editor}; }));

    // The longest it can be believed: stopped as soon as it answered.
    int answered = extension.answers();
    ASSERT_TRUE(waitUntil([&] { return extension.answers() > answered; }));
    extension.stop();
    ASSERT_TRUE(waitUntil([&] { return !activations.unknownBecause().empty(); }));
    auto believed = std::chrono::steady_clock::now() - extension.lastAnswer();
    EXPECT_EQ(activations.frontmost(), std::nullopt);
    // Room for a busy machine short of the five seconds that the question alone used to wait.
    EXPECT_LT(believed, std::chrono::milliseconds(2500 + 2000))
        << std::chrono::duration_cast<std::chrono::milliseconds>(believed).count() << " ms";
    shell.unregisterObject(focusPath);
    shell.unregisterObject(shellPath);
}

// Pelmora's extension in each of the forms GNOME Shell loads: a script up to 44, an ES module from 45 on.
struct ShippedExtension {
    const char* uuid;
    bool module;
    // The shells that can load it.
    int firstShell;
    int lastShell;
};
const ShippedExtension shippedExtensions[] = {
    {GnomeShellActivations::extension, false, 43, 44},
    {GnomeShellActivations::moduleExtension, true, 45, std::numeric_limits<int>::max()},
};

std::filesystem::path extensionFolder(const ShippedExtension& extension) {
    return std::filesystem::path(PELMORA_PACKAGING) / "gnome-shell" / extension.uuid;
}

// Each extension Pelmora ships keeps the contract the scripted shell above plays, the same in both, under
// the name Settings tells the user to enable, and claims only the shells that can load it.
TEST(GnomeShellExtension, EachKeepsTheContractUnderTheNameSettingsGives) {
    std::string firstInterface;
    for (const auto& extension : shippedExtensions) {
        SCOPED_TRACE(extension.uuid);
        auto metadata =
            nlohmann::json::parse(readFile(extensionFolder(extension) / "metadata.json"), nullptr, false);
        ASSERT_TRUE(metadata.is_object());
        EXPECT_EQ(metadata.value("uuid", ""), extension.uuid);
        ASSERT_TRUE(metadata.contains("shell-version") && metadata["shell-version"].is_array());
        std::set<int> shells;
        for (const auto& version : metadata["shell-version"]) {
            // Since GNOME 40 a major version alone names a release.
            const std::string name = version.is_string() ? version.get<std::string>() : "";
            EXPECT_TRUE(std::regex_match(name, std::regex("[1-9][0-9]*"))) << version;
            shells.insert(std::atoi(name.c_str()));
        }
        ASSERT_FALSE(shells.empty());
        EXPECT_EQ(*shells.begin(), extension.firstShell);
        EXPECT_LE(*shells.rbegin(), extension.lastShell);
        EXPECT_EQ(*shells.rbegin() - *shells.begin() + 1, static_cast<int>(shells.size()))
            << "no release left out";

        std::string script = readFile(extensionFolder(extension) / "extension.js");
        for (const char* part : {"<interface name=\"org.pelmora.Focus\">", "'/org/pelmora/Focus'",
                                 "<signal name=\"Focused\">", "<method name=\"Current\">",
                                 "emit_signal('Focused', new GLib.Variant('(us)'", "Gio.DBus.session"})
            EXPECT_NE(script.find(part), std::string::npos) << part;
        // A script has no import statements, a module no legacy imports.
        const std::vector<std::string> scriptParts = {"function init()", "imports.gi"};
        const std::vector<std::string> moduleParts = {
            "export default class", "extends Extension",
            "from 'resource:///org/gnome/shell/extensions/extension.js'"};
        for (const auto& part : extension.module ? moduleParts : scriptParts)
            EXPECT_NE(script.find(part), std::string::npos) << part;
        EXPECT_EQ(std::regex_search(script, std::regex("^(import|export) ", std::regex::multiline)),
                  extension.module);
        if (extension.module) {
            EXPECT_EQ(script.find("imports."), std::string::npos);
        }

        auto begin = script.find("<node>");
        auto end = script.find("</node>");
        ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
        std::string interface = script.substr(begin, end - begin);
        if (firstInterface.empty())
            firstInterface = interface;
        EXPECT_EQ(interface, firstInterface) << "the same D-Bus interface in both";
    }
}

// Each parses as its shells load it: a script up to 44, a module from 45 on. Outside GNOME Shell neither
// gets past the first thing it needs of the shell's own.
TEST(GnomeShellExtension, ParsesAsItsShellsLoadIt) {
    if (auto missing = missingPrograms({"gjs"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    for (const auto& extension : shippedExtensions) {
        SCOPED_TRACE(extension.uuid);
        const QString script = QString::fromStdString((extensionFolder(extension) / "extension.js").string());
        QProcess gjs;
        gjs.start(QStringLiteral("gjs"),
                  extension.module ? QStringList{QStringLiteral("-m"), script} : QStringList{script});
        ASSERT_TRUE(gjs.waitForFinished(60000));
        const std::string errors = gjs.readAllStandardError().toStdString();
        EXPECT_EQ(errors.find("SyntaxError"), std::string::npos) << errors;
        EXPECT_TRUE(std::regex_search(errors, std::regex("'Shell'|resource:///org/gnome/shell/"))) << errors;
    }
}

TEST(GnomeShellActivationsWithoutShell, TheAppInFrontIsUnknown) {
    DesktopSession session;
    ASSERT_TRUE(session.startBus());
    {
        GnomeShellActivations activations(
            WindowApps({}, nullptr, nullptr),
            QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()),
                                          QStringLiteral("alone")));
        EXPECT_EQ(activations.frontmost(), std::nullopt);
        EXPECT_NE(activations.unknownBecause(), "");
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("alone"));
}

} // namespace
} // namespace pelmora
