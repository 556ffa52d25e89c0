// The tray icon for real: the test plays the desktop's tray (a StatusNotifierWatcher on a private
// session bus) and Pelmora's icon, in a program of its own on an X server or under sway, must register
// with it, show itself and answer clicks the way a tray sends them.
//
// Pelmora looks for the tray's watcher when its icon is made, on the session bus, which the other view
// tests run without. Hence a program of its own, started after the watcher is up (or before it, for a
// tray that comes later), with no desktop named, so that Qt's own generic theme is used and no GTK theme
// plugin steps in.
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
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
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

// How the probe starts.
struct Launch {
    // The tray's watcher is on the bus before the probe starts.
    bool watcher = true;
    // The whole shell rather than the icon alone.
    bool application = false;
};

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
    void launchProbe(std::vector<std::string> environment, Launch launch = {}) {
        ASSERT_TRUE(m_session.startBus());
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(m_session.busAddress()), QStringLiteral("tray")));
        ASSERT_TRUE(m_bus->isConnected());
        if (launch.watcher) {
            ASSERT_TRUE(m_watcher.serveOn(*m_bus));
        }

        for (const std::string& variable : m_session.environment())
            environment.push_back(variable);
        // Qt's own desktop-neutral theme, whatever the desktop the tests run in.
        for (const char* setting : {"QT_QPA_PLATFORMTHEME=", "XDG_CURRENT_DESKTOP=", "DESKTOP_SESSION=",
                                    "KDE_FULL_SESSION=", "GNOME_DESKTOP_SESSION_ID="})
            environment.emplace_back(setting);
        std::vector<std::string> argv{PELMORA_TRAY_PROBE};
        if (launch.application)
            argv.emplace_back("--application");
        m_probe = Child::start(argv, environment, true);
    }

    // The tray's item once it registered with the watcher, the event loop run meanwhile.
    std::optional<QString> registeredItem() {
        if (!spin([&] { return !m_watcher.items().isEmpty(); }))
            return std::nullopt;
        return m_watcher.items().front();
    }

    // Asks the shell in the probe, the event loop run meanwhile.
    QVariant askShell(const QString& method) {
        auto message =
            QDBusMessage::createMethodCall(QStringLiteral("org.pelmora.TrayProbe"), QStringLiteral("/Probe"),
                                           QStringLiteral("org.pelmora.TrayProbe"), method);
        QDBusPendingCall pending = m_bus->asyncCall(message, 60000);
        spin([&] { return pending.isFinished(); });
        EXPECT_FALSE(pending.isError())
            << method.toStdString() << ": " << pending.error().message().toStdString();
        return pending.reply().arguments().value(0);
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

    // As a user pauses between closing the panel and opening it again: the model's clock moves past the
    // closing click, and Qt has taken the closed pop-up's focus from the application. On X11 it does that a
    // moment after the close, and a panel opened within that moment would be closed with it.
    void pauseAfterClosing() {
        advance(0.4);
        EXPECT_TRUE(spin([&] {
            auto message = QDBusMessage::createMethodCall(
                QStringLiteral("org.pelmora.TrayProbe"), QStringLiteral("/Probe"),
                QStringLiteral("org.pelmora.TrayProbe"), QStringLiteral("Active"));
            QDBusMessage reply = m_bus->call(message, QDBus::Block, 5000);
            return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toBool();
        })) << "the closed panel kept the focus";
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
// within a second counts as no tray: the start goes on, and the window stands in. Once the watcher
// answers, the icon goes to its tray all the same.
TEST_F(TrayThatDoesNotAnswer, CountsAsNoTrayRatherThanHoldingTheStartThenTakesTheIcon) {
    launchProbe({"QT_QPA_PLATFORM=xcb"}, {.application = true});
    ASSERT_TRUE(m_probe);
    // Read without running the event loop, so that the watcher answers nothing meanwhile.
    EXPECT_EQ(m_probe->readLine(20s).value_or("(nothing)"), "ready no-tray");
    EXPECT_TRUE(registeredItem()) << "the item never registered";
    EXPECT_TRUE(askShell(QStringLiteral("TrayShown")).toBool());
    EXPECT_TRUE(askShell(QStringLiteral("CloseWindows")).toBool()) << "closing the window ended the program";
}

// An X11 system tray as a panel's takes its place: it owns the screen's tray selection, tells every
// client so on the root window, and hears the icons that ask to dock.
class X11SystemTray {
public:
    X11SystemTray() = default;
    X11SystemTray(const X11SystemTray&) = delete;
    X11SystemTray& operator=(const X11SystemTray&) = delete;
    ~X11SystemTray() {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    ::testing::AssertionResult start(const std::string& display) {
        int number = 0;
        m_connection = xcb_connect(display.c_str(), &number);
        if (xcb_connection_has_error(m_connection))
            return ::testing::AssertionFailure() << "no X connection to " << display;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < number; ++i)
            xcb_screen_next(&screens);
        xcb_window_t root = screens.data->root;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + std::to_string(number));
        m_opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_set_selection_owner(m_connection, m_window, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = m_window;
        xcb_send_event(m_connection, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
        xcb_flush(m_connection);
        return ::testing::AssertionSuccess();
    }

    // Whether an icon asked to dock in it, so far.
    bool docked() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // SYSTEM_TRAY_REQUEST_DOCK.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == m_opcode &&
                message->data.data32[1] == 0)
                m_docked = true;
            free(event);
        }
        return m_docked;
    }

private:
    xcb_atom_t atom(const std::string& name) {
        auto cookie = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        xcb_atom_t out = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return out;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_opcode = XCB_ATOM_NONE;
    bool m_docked = false;
};

// On an X server whose panel, and with it the tray, starts after Pelmora, as at login.
class TrayThatComesLater : public TrayPeers {
protected:
    void SetUp() override {
        if (auto missing = testing::missingPrograms({"Xvfb", "dbus-daemon"}); !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(m_session.startX());
        launchProbe({"QT_QPA_PLATFORM=xcb"}, {.watcher = false, .application = true});
        ASSERT_TRUE(m_probe);
        ASSERT_EQ(line(), "ready no-tray");
        // Till then the window stands in, and Settings says why.
        ASSERT_FALSE(askShell(QStringLiteral("TrayShown")).toBool());
        ASSERT_EQ(askShell(QStringLiteral("TrayNote")).toString(), noTray);
    }

    // Pelmora lives in the tray: its icon shown, Settings quiet about a missing tray, and closing its
    // windows leaves it running.
    void expectInTheTray() {
        EXPECT_TRUE(askShell(QStringLiteral("TrayShown")).toBool());
        EXPECT_EQ(askShell(QStringLiteral("TrayNote")).toString(), "");
        EXPECT_TRUE(askShell(QStringLiteral("CloseWindows")).toBool())
            << "closing the windows ended the program";
    }

    const QString noTray = QStringLiteral(
        "The desktop has no tray yet. The icon appears once one starts; until then, closing Pelmora's window "
        "quits it.");
};

TEST_F(TrayThatComesLater, TheItemRegistersWhenTheWatcherComesAndAgainWhenItStartsAgain) {
    ASSERT_TRUE(m_watcher.serveOn(*m_bus));
    auto item = registeredItem();
    ASSERT_TRUE(item) << "the item never registered";
    m_item = *item;
    EXPECT_EQ(property(QStringLiteral("Title")).toString(), "Pelmora");
    EXPECT_EQ(icon(), drawn(false));
    expectInTheTray();

    // The panel starts again: its new watcher knows no item until the item registers anew.
    m_watcher.stopServing(*m_bus);
    ASSERT_TRUE(m_watcher.serveOn(*m_bus));
    EXPECT_EQ(registeredItem().value_or(QString()), m_item);
    EXPECT_EQ(property(QStringLiteral("Title")).toString(), "Pelmora");
    EXPECT_TRUE(askShell(QStringLiteral("TrayShown")).toBool());
}

// Where the tray is an X11 system tray, Qt's icon docks in it; a StatusNotifierWatcher that comes after
// it takes the icon as an item.
TEST_F(TrayThatComesLater, AnX11TrayTakesTheIconAndAWatcherAfterItTheItem) {
    X11SystemTray tray;
    ASSERT_TRUE(tray.start(m_session.display()));
    EXPECT_TRUE(spin([&] { return tray.docked(); })) << "no icon asked to dock";
    expectInTheTray();

    ASSERT_TRUE(m_watcher.serveOn(*m_bus));
    auto item = registeredItem();
    ASSERT_TRUE(item) << "the item never registered";
    m_item = *item;
    EXPECT_EQ(icon(), drawn(false));
    EXPECT_TRUE(askShell(QStringLiteral("TrayShown")).toBool());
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
    std::string report = line();
    auto shown = panelAt(report);
    ASSERT_TRUE(shown) << report;
    EXPECT_EQ(shown->width(), 340);
    EXPECT_EQ(shown->right(), 1280 - 6 - 1);
    EXPECT_EQ(shown->bottom(), 1010 - 6 - 1);
    // Open, it stays open.
    EXPECT_EQ(m_probe->readLine(300ms), std::nullopt);
    activate();
    EXPECT_EQ(line(), "hidden");

    // A tray at the top: under the pointer.
    pauseAfterClosing();
    ASSERT_TRUE(testing::run({"xdotool", "mousemove", "500", "10"}, display));
    activate();
    report = line();
    shown = panelAt(report);
    ASSERT_TRUE(shown) << report;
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
    pauseAfterClosing();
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
