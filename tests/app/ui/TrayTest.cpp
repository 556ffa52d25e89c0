// The tray icon for real: the test plays the desktop's tray (a StatusNotifierWatcher on a private
// session bus) and Pelmora's icon, in a program of its own on an X server or under sway, must register
// with it, show itself and answer clicks the way a tray sends them.
//
// Pelmora looks for the tray's watcher when its icon is made, on the session bus, which the other view
// tests run without. Hence a program of its own, started after the watcher is up, with no desktop named,
// so that Qt's own generic theme is used and no GTK theme plugin steps in.
#include "app/support/Child.h"
#include "app/support/DesktopSession.h"
#include "app/support/SwaySession.h"
#include "app/ui/TrayWatcher.h"
#include "app/ui/common/AppIcons.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <chrono>
#include <optional>
#include <sstream>
#include <vector>

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::Child;

using testing::itemInterface;
using testing::itemPath;

// One entry of the item's menu, as the menu's own interface lists it.
struct MenuEntry {
    int id = 0;
    QString label;
    std::vector<MenuEntry> children;
};

MenuEntry readEntry(const QDBusArgument& argument) {
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id;
    QVariantMap properties;
    argument >> properties;
    entry.label = properties.value(QStringLiteral("label")).toString();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.push_back(readEntry(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

// The tray's peers and Pelmora's icon in the probe, on a display the fixture starts.
class TrayPeers : public ::testing::Test {
protected:
    // Starts the bus with the tray's watcher on it, then the probe on it with the display's environment.
    void startProbe(std::vector<std::string> environment) {
        launchProbe(std::move(environment));
        ASSERT_TRUE(m_probe);
        ASSERT_EQ(line(), "ready tray");
        ASSERT_TRUE(spin([&] { return !m_watcher.items().isEmpty(); })) << "the item never registered";
        m_item = m_watcher.items().front();
    }

    // The same, without waiting for the probe. The watcher answers only while the event loop runs.
    void launchProbe(std::vector<std::string> environment) {
        ASSERT_TRUE(m_session.startBus());
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(m_session.busAddress()), QStringLiteral("tray")));
        ASSERT_TRUE(m_bus->isConnected());
        ASSERT_TRUE(m_watcher.serveOn(*m_bus));

        for (const std::string& variable : m_session.environment())
            environment.push_back(variable);
        // Qt's own desktop-neutral theme, whatever the desktop the tests run in.
        for (const char* setting : {"QT_QPA_PLATFORMTHEME=", "XDG_CURRENT_DESKTOP=", "DESKTOP_SESSION=",
                                    "KDE_FULL_SESSION=", "GNOME_DESKTOP_SESSION_ID="})
            environment.emplace_back(setting);
        m_probe = Child::start({PELMORA_TRAY_PROBE}, environment, true);
    }

    void TearDown() override {
        m_probe.reset();
        if (m_bus)
            QDBusConnection::disconnectFromBus(QStringLiteral("tray"));
    }

    // Runs the event loop, so that the watcher answers, until done() holds.
    static bool spin(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
        return testing::spinUntil(done, static_cast<int>(timeout.count()));
    }

    // The probe's next report, served while waiting.
    std::string line(std::chrono::milliseconds timeout = 60s) {
        std::optional<std::string> got;
        spin([&] { return (got = m_probe->readLine(10ms)).has_value(); }, timeout);
        return got.value_or("(nothing)");
    }

    QVariant property(const QString& name) {
        auto call = QDBusMessage::createMethodCall(
            m_item, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << itemInterface << name;
        QDBusMessage reply = m_bus->call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().front().value<QDBusVariant>().variant();
    }

    // The title of the item's tooltip.
    QString toolTip() {
        const auto argument = property(QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString icon, title, text;
        argument.beginStructure();
        argument >> icon;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0, height = 0;
            QByteArray data;
            argument.beginStructure();
            argument >> width >> height >> data;
            argument.endStructure();
        }
        argument.endArray();
        argument >> title >> text;
        argument.endStructure();
        return title;
    }

    // The item's icon at 22 pixels, as the tray draws it.
    QImage icon() {
        const auto argument = property(QStringLiteral("IconPixmap")).value<QDBusArgument>();
        QImage found;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0, height = 0;
            QByteArray data;
            argument.beginStructure();
            argument >> width >> height >> data;
            argument.endStructure();
            if (width != 22 || height != 22 || data.size() != 22 * 22 * 4)
                continue;
            found = QImage(22, 22, QImage::Format_ARGB32);
            // ARGB in network byte order.
            qFromBigEndian<quint32>(data.constData(), 22 * 22, found.bits());
        }
        argument.endArray();
        return found;
    }

    static QImage drawn(bool tight) {
        return AppIcons::tray(tight)
            .pixmap(QSize(22, 22), 1.0)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }

    void call(const QString& service, const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusMessage reply = m_bus->call(message, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
    }

    void setTight(bool tight) {
        call(QStringLiteral("org.pelmora.TrayProbe"), QStringLiteral("/Probe"),
             QStringLiteral("org.pelmora.TrayProbe"), QStringLiteral("SetTight"), {tight});
    }

    void advance(double seconds) {
        call(QStringLiteral("org.pelmora.TrayProbe"), QStringLiteral("/Probe"),
             QStringLiteral("org.pelmora.TrayProbe"), QStringLiteral("Advance"), {seconds});
    }

    void activate() { call(m_item, itemPath, itemInterface, QStringLiteral("Activate"), {0, 0}); }

    // The panel's place from the probe's report that it was shown.
    static std::optional<QRect> panelAt(const std::string& report) {
        std::istringstream in(report);
        std::string word;
        int x = 0, y = 0, width = 0, height = 0;
        if (!(in >> word >> x >> y >> width >> height) || word != "shown")
            return std::nullopt;
        return QRect(x, y, width, height);
    }

    // Clicks the entry of the item's menu with that label.
    void clickMenu(const QString& label) {
        QString path = property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        auto layout = QDBusMessage::createMethodCall(m_item, path, QStringLiteral("com.canonical.dbusmenu"),
                                                     QStringLiteral("GetLayout"));
        layout << 0 << -1 << QStringList();
        QDBusMessage reply = m_bus->call(layout, QDBus::Block, 5000);
        ASSERT_EQ(reply.arguments().size(), 2) << reply.errorMessage().toStdString();
        MenuEntry root = readEntry(reply.arguments().at(1).value<QDBusArgument>());
        const MenuEntry* found = nullptr;
        for (const auto& entry : root.children)
            if (entry.label == label)
                found = &entry;
        ASSERT_TRUE(found) << label.toStdString();
        call(m_item, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
             {found->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    }

    testing::DesktopSession m_session;
    std::unique_ptr<QDBusConnection> m_bus;
    testing::TrayWatcher m_watcher;
    std::unique_ptr<Child> m_probe;
    QString m_item;
};

// On an X server.
class Tray : public TrayPeers {
protected:
    void SetUp() override {
        if (auto missing = testing::missingPrograms({"Xvfb", "dbus-daemon"}); !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(m_session.startX());
        startProbe({"QT_QPA_PLATFORM=xcb"});
    }
};

// On an X server, with the tray's watcher on the bus but not answering while Pelmora starts.
class TrayThatDoesNotAnswer : public TrayPeers {
protected:
    void SetUp() override {
        if (auto missing = testing::missingPrograms({"Xvfb", "dbus-daemon"}); !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(m_session.startX());
    }
};

// Qt asks a tray's watcher without a bound, for 25 s and again for 25 s. A watcher that does not answer
// within a second counts as no tray: the start goes on, and the window stands in.
TEST_F(TrayThatDoesNotAnswer, CountsAsNoTrayRatherThanHoldingTheStart) {
    launchProbe({"QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(m_probe);
    // Read without running the event loop, so that the watcher answers nothing meanwhile.
    EXPECT_EQ(m_probe->readLine(20s).value_or("(nothing)"), "ready no-tray");
}

TEST_F(Tray, RegistersWithTitleTooltipAndIconThatSwapsWhenMemoryIsTight) {
    EXPECT_EQ(property(QStringLiteral("Title")).toString(), "Pelmora");
    EXPECT_EQ(property(QStringLiteral("Status")).toString(), "Active");
    EXPECT_EQ(toolTip(), "Pelmora");
    EXPECT_EQ(icon(), drawn(false));
    ASSERT_NE(drawn(false), drawn(true));
    // By name too, for trays that draw a symbolic icon in their own colours: a tray looks for it in the
    // folder of themes the item names, as in its own.
    QString folder = property(QStringLiteral("IconThemePath")).toString();
    auto found = [&](const QString& name) {
        return name.endsWith("-symbolic") &&
               QFileInfo(folder + "/hicolor/symbolic/apps/" + name + ".svg").isFile();
    };
    QString normal = property(QStringLiteral("IconName")).toString();
    EXPECT_TRUE(found(normal)) << folder.toStdString() << " " << normal.toStdString();

    setTight(true);
    EXPECT_TRUE(spin([&] { return icon() == drawn(true); })) << "the icon did not turn to the tight one";
    EXPECT_EQ(toolTip(), "Pelmora, memory is tight");
    QString tight = property(QStringLiteral("IconName")).toString();
    EXPECT_NE(tight, normal);
    EXPECT_TRUE(found(tight)) << tight.toStdString();

    setTight(false);
    EXPECT_TRUE(spin([&] { return icon() == drawn(false); }));
    EXPECT_EQ(toolTip(), "Pelmora");
    EXPECT_EQ(property(QStringLiteral("IconName")).toString(), normal);
}

TEST_F(Tray, ActivateOpensThePanelAtThePointerAndClosesIt) {
    if (!testing::findProgram("xdotool"))
        GTEST_SKIP() << "needs xdotool";
    auto display = m_session.environment();
    // A tray at the bottom of the 1280 by 1024 screen: it tells no place for its icon, so the panel opens
    // above the pointer that clicked, kept on screen.
    ASSERT_TRUE(testing::run({"xdotool", "mousemove", "1200", "1010"}, display));
    activate();
    auto shown = panelAt(line());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 340);
    EXPECT_EQ(shown->right(), 1280 - 6 - 1);
    EXPECT_EQ(shown->bottom(), 1010 - 6 - 1);
    // Open, it stays open.
    EXPECT_EQ(m_probe->readLine(300ms), std::nullopt);
    activate();
    EXPECT_EQ(line(), "hidden");

    // A tray at the top: under the pointer.
    advance(0.4);
    ASSERT_TRUE(testing::run({"xdotool", "mousemove", "500", "10"}, display));
    activate();
    shown = panelAt(line());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->topLeft(), QPoint(500 - 170, 10 + 1 + 6));
}

TEST_F(Tray, ThePanelClosesOnEscapeAndOnAClickElsewhere) {
    if (!testing::findProgram("xdotool"))
        GTEST_SKIP() << "needs xdotool";
    auto display = m_session.environment();
    activate();
    ASSERT_TRUE(panelAt(line()));
    ASSERT_TRUE(testing::run({"xdotool", "key", "Escape"}, display));
    EXPECT_EQ(line(), "hidden");

    // Past the moment in which a click on the icon only closes the panel.
    advance(0.4);
    activate();
    ASSERT_TRUE(panelAt(line()));
    ASSERT_TRUE(testing::run({"xdotool", "mousemove", "200", "900", "click", "1"}, display));
    EXPECT_EQ(line(), "hidden");
}

// swaybar reads no menu: it asks the icon to show its own where the user clicked.
TEST_F(Tray, ContextMenuShowsTheMenuAtThePointer) {
    if (!testing::findProgram("xdotool"))
        GTEST_SKIP() << "needs xdotool";
    auto display = m_session.environment();
    ASSERT_TRUE(testing::run({"xdotool", "mousemove", "400", "300"}, display));
    call(m_item, itemPath, itemInterface, QStringLiteral("ContextMenu"), {400, 300});
    EXPECT_EQ(line(), "menu 400 300: Open Pelmora, Pause rules, Settings…, Quit Pelmora");
    ASSERT_TRUE(testing::run({"xdotool", "key", "Escape"}, display));
    EXPECT_EQ(line(), "menu hidden");
}

TEST_F(Tray, MenuOpensTheWindowAndQuitsTheOrdinaryWay) {
    clickMenu(QStringLiteral("Open Pelmora"));
    EXPECT_EQ(line(), "main window requested");
    clickMenu(QStringLiteral("Settings…"));
    EXPECT_EQ(line(), "settings requested");
    clickMenu(QStringLiteral("Quit Pelmora"));
    EXPECT_EQ(line(), "quitting");
    EXPECT_EQ(m_probe->wait(), 0);
}

// Under sway: Wayland lets a program put a pop-up only over a window of its own, so the menu that swaybar
// asks the icon for is a window of its own. sway must float it at its own small size rather than tile it
// beside the user's windows, and it goes when the user turns to another window, as a menu does.
class TrayOnSway : public TrayPeers {
protected:
    void SetUp() override {
        if (auto missing = testing::missingPrograms({"sway", "swaymsg", "foot", "dbus-daemon"});
            !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(m_sway.start());
        auto environment = m_sway.environment();
        environment.emplace_back("QT_QPA_PLATFORM=wayland");
        startProbe(environment);
    }

    void TearDown() override {
        TrayPeers::TearDown();
        m_sway.stop();
    }

    // The probe's window in sway's tree: whether it floats, and its size.
    struct Shown {
        bool floating = false;
        QSize size;
    };
    std::optional<Shown> probeWindow() {
        auto tree = testing::run({"swaymsg", "-t", "get_tree"}, m_sway.environment());
        if (!tree)
            return std::nullopt;
        std::optional<Shown> found;
        std::function<void(const QJsonObject&)> visit = [&](const QJsonObject& node) {
            if (node.value("pid").toInt() == m_probe->pid()) {
                QJsonObject rect = node.value("rect").toObject();
                found = Shown{node.value("type").toString() == "floating_con",
                              QSize(rect.value("width").toInt(), rect.value("height").toInt())};
            }
            for (const char* children : {"nodes", "floating_nodes"})
                for (const QJsonValue child : node.value(children).toArray())
                    visit(child.toObject());
        };
        visit(QJsonDocument::fromJson(QByteArray::fromStdString(*tree)).object());
        return found;
    }

    testing::SwaySession m_sway;
};

TEST_F(TrayOnSway, TheMenuFloatsAtItsSizeAndGoesWhenTheFocusDoes) {
    // A window of the user's, which has the whole workspace.
    auto terminal = m_sway.open("work");
    ASSERT_TRUE(terminal);
    call(m_item, itemPath, itemInterface, QStringLiteral("ContextMenu"), {10, 10});
    std::string shown = line();
    EXPECT_TRUE(shown.starts_with("menu ") &&
                shown.ends_with(": Open Pelmora, Pause rules, Settings…, Quit Pelmora"))
        << shown;
    std::optional<Shown> menu;
    ASSERT_TRUE(spin([&] { return (menu = probeWindow()).has_value(); })) << "sway shows no menu";
    EXPECT_TRUE(menu->floating) << "the menu took a tile";
    EXPECT_LE(menu->size.width(), 400);
    EXPECT_LE(menu->size.height(), 300);

    ASSERT_TRUE(m_sway.focus("work"));
    EXPECT_EQ(line(), "menu hidden");
}

} // namespace
} // namespace pelmora
