#include "app/desktop/GnomeShellActivations.h"
#include "app/support/DesktopSession.h"
#include "support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include "app/support/ExampleEntries.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using namespace testing;

const QString focusPath = QStringLiteral("/org/pelmora/Focus");
const QString focusInterface = QStringLiteral("org.pelmora.Focus");

// What Pelmora's extension exports on the shell's connection, as the extension's D-Bus contract says.
class ScriptedExtension final : public QDBusVirtualObject {
public:
    ScriptedExtension(uint pid, QString appId) : m_pid(pid), m_appId(std::move(appId)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != focusInterface || message.member() != QStringLiteral("Current"))
            return false;
        connection.send(message.createReply({m_pid, m_appId}));
        return true;
    }

private:
    uint m_pid;
    QString m_appId;
};

void sendFocused(const QDBusConnection& connection, uint pid, const QString& appId) {
    auto signal = QDBusMessage::createSignal(focusPath, focusInterface, QStringLiteral("Focused"));
    signal << pid << appId;
    connection.send(signal);
}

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
    WindowApps apps() { return WindowApps({}, nullptr, {m_entries.dir()}); }

    DesktopSession m_session;
    ExampleEntries m_entries;
    const DesktopApp& m_editor = m_entries.editor;
    const DesktopApp& m_viewer = m_entries.viewer;
};

TEST_F(GnomeShellActivationsTest, WithoutTheExtensionSettingsSaysHowToEnableIt) {
    auto shell = connect("shell");
    ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));
    GnomeShellActivations activations(apps(), connect("pelmora"));
    EXPECT_TRUE(waitUntil([&] {
        return activations.unknownBecause().find("gnome-extensions enable "
                                                 "activations@pelmora.org") != std::string::npos;
    })) << activations.unknownBecause();
    EXPECT_EQ(activations.frontmost(), std::nullopt);

    // Enabled later: its first report is heard.
    ScriptedExtension extension(41, QStringLiteral("org.example.Viewer"));
    ASSERT_TRUE(shell.registerVirtualObject(focusPath, &extension));
    sendFocused(shell, 42, QStringLiteral("org.example.Editor.desktop"));
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost().has_value(); }));
    EXPECT_EQ(activations.frontmost(), (ActiveApp{42, m_editor}));
    EXPECT_EQ(activations.unknownBecause(), "");
    shell.unregisterObject(focusPath);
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
    activations.setActivationHandler([&](const ActiveApp& app) { reported.push_back(app); });
    // Another program saying the same is no report, whatever it claims; the shell's next one is.
    auto impostor = connect("impostor");
    sendFocused(impostor, 7, QStringLiteral("org.example.Viewer"));
    sendFocused(shell, 43, QStringLiteral("org.example.Viewer"));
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
    sendFocused(shell, 45, QStringLiteral("org.example.Viewer"));
    sendFocused(again, 46, QStringLiteral("org.example.Viewer"));
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{46, m_viewer}; }));
    EXPECT_EQ(std::count_if(reported.begin(), reported.end(), [](const ActiveApp& a) { return a.pid == 45; }),
              0);
    shell.unregisterObject(focusPath);
    again.unregisterObject(focusPath);
}

// The extension Pelmora ships keeps the contract the scripted shell above plays, under the name Settings
// tells the user to enable.
TEST(GnomeShellExtension, KeepsTheContractUnderTheNameSettingsGives) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(PELMORA_PACKAGING) / "gnome-shell" / GnomeShellActivations::extension;
    auto metadata = nlohmann::json::parse(readFile(folder / "metadata.json"), nullptr, false);
    ASSERT_TRUE(metadata.is_object());
    EXPECT_EQ(metadata.value("uuid", ""), GnomeShellActivations::extension);
    EXPECT_TRUE(metadata.contains("shell-version") && metadata["shell-version"].is_array() &&
                !metadata["shell-version"].empty());
    std::string script = readFile(folder / "extension.js");
    for (const char* part :
         {"<interface name=\"org.pelmora.Focus\">", "'/org/pelmora/Focus'", "<signal name=\"Focused\">",
          "<method name=\"Current\">", "emit_signal('Focused', new GLib.Variant('(us)'", "Gio.DBus.session"})
        EXPECT_NE(script.find(part), std::string::npos) << part;
}

TEST(GnomeShellActivationsWithoutShell, TheAppInFrontIsUnknown) {
    DesktopSession session;
    ASSERT_TRUE(session.startBus());
    {
        GnomeShellActivations activations(
            WindowApps({}, nullptr, {}),
            QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()),
                                          QStringLiteral("alone")));
        EXPECT_EQ(activations.frontmost(), std::nullopt);
        EXPECT_NE(activations.unknownBecause(), "");
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("alone"));
}

} // namespace
} // namespace pelmora
