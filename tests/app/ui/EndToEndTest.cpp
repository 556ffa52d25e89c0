// The whole program as a user meets it: the built pelmora on an X server with openbox, dunst and a
// private session bus where the test plays the desktop's tray, in a home of its own. The test opens the
// panel from the tray item and the main window from the tray's menu, goes to Rules and adds a rule with
// the keyboard, hands a rules file over through a second pelmora, waits until the rules act on a real
// process, looks at what landed on disk and on screen, and ends Pelmora with SIGTERM.
#include "app/support/Child.h"
#include "app/support/DesktopSession.h"
#include "app/ui/TrayWatcher.h"
#include "core/store/ActivityEntry.h"
#include "core/store/Json.h"
#include "core/store/RuleFile.h"
#include "core/store/Store.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>

#include <xcb/xcb.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::Child;
namespace fs = std::filesystem;

using testing::itemInterface;
using testing::itemPath;

// Runs the event loop, so that the test's watcher answers, until done() holds.
bool spin(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
    return testing::spinUntil(done, static_cast<int>(timeout.count()));
}

// The window's pixels as the X server holds them.
QImage grabWindow(const std::string& display, unsigned long window) {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    QImage out;
    if (!xcb_connection_has_error(connection)) {
        auto id = static_cast<xcb_window_t>(window);
        if (auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr)) {
            auto* image = xcb_get_image_reply(connection,
                                              xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0,
                                                            geometry->width, geometry->height, ~0u),
                                              nullptr);
            if (image && image->depth == 24 &&
                xcb_get_image_data_length(image) >= geometry->width * geometry->height * 4)
                out =
                    QImage(xcb_get_image_data(image), geometry->width, geometry->height, QImage::Format_RGB32)
                        .copy();
            std::free(image);
            std::free(geometry);
        }
    }
    xcb_disconnect(connection);
    return out;
}

std::set<QRgb> colours(const QImage& image) {
    std::set<QRgb> found;
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            found.insert(image.pixel(x, y));
    return found;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The activity file's entries, oldest first.
std::vector<ActivityEntry> activityIn(const fs::path& file) {
    std::vector<ActivityEntry> entries;
    std::istringstream lines(readAll(file));
    for (std::string line; std::getline(lines, line);) {
        try {
            entries.push_back(ActivityEntry::fromJson(json::parse(line), "entry"));
        } catch (const std::exception&) {
        }
    }
    return entries;
}

// Whether an ordinary restore may take a process out of idle scheduling here.
bool restoreAllowed() {
    rlimit limit{};
    return ::geteuid() == 0 || (::getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur >= 20);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef PELMORA_EXECUTABLE
        GTEST_SKIP() << "the program is not built";
#endif
        if (auto missing = testing::missingPrograms({"Xvfb", "openbox", "dbus-daemon", "dunst", "xdotool"});
            !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(m_session.startX());
        ASSERT_TRUE(m_session.startWindowManager());
        ASSERT_TRUE(m_session.startBus());
        ASSERT_TRUE(m_session.startNotificationServer(""));
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(m_session.busAddress()), "end-to-end"));
        ASSERT_TRUE(m_bus->isConnected());
        // The desktop's tray, up before Pelmora looks for it.
        ASSERT_TRUE(m_watcher.serveOn(*m_bus));

        m_environment = m_session.environment(m_home);
        for (const std::string& variable :
             {// The plain X11 platform with Qt's own desktop-neutral theme, which offers the tray over D-Bus.
              std::string("QT_QPA_PLATFORM=xcb"), std::string("QT_QPA_PLATFORMTHEME="),
              std::string("XDG_CURRENT_DESKTOP="), std::string("DESKTOP_SESSION="),
              std::string("KDE_FULL_SESSION="), std::string("GNOME_DESKTOP_SESSION_ID=")})
            m_environment.push_back(variable);
    }

    void TearDown() override {
        m_pelmora.reset();
        m_bus.reset();
        QDBusConnection::disconnectFromBus("end-to-end");
    }

#ifdef PELMORA_EXECUTABLE
    std::unique_ptr<Child> startPelmora(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{PELMORA_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Child::start(argv, m_environment);
    }
#endif

    std::string xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return testing::run(arguments, m_environment).value_or("");
    }

    // Pelmora's windows on screen, each with its width.
    std::vector<std::pair<unsigned long, int>> windows() {
        std::vector<std::pair<unsigned long, int>> found;
        std::istringstream ids(
            xdotool({"search", "--onlyvisible", "--pid", std::to_string(m_pelmora->pid())}));
        for (std::string id; std::getline(ids, id);) {
            std::string geometry = xdotool({"getwindowgeometry", "--shell", id});
            auto at = geometry.find("WIDTH=");
            if (at != std::string::npos)
                found.emplace_back(std::stoul(id), std::atoi(geometry.c_str() + at + 6));
        }
        return found;
    }

    std::optional<unsigned long> windowOfWidth(int width) {
        for (auto [id, w] : windows())
            if (w == width)
                return id;
        return std::nullopt;
    }

    // The widest: the main window.
    std::optional<unsigned long> mainWindow() {
        auto all = windows();
        auto widest = std::max_element(all.begin(), all.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        if (widest == all.end() || widest->second <= 540)
            return std::nullopt;
        return widest->first;
    }

    QVariant itemProperty(const QString& item, const QString& name) {
        auto call = QDBusMessage::createMethodCall(
            item, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << itemInterface << name;
        QDBusMessage reply = m_bus->call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().front().value<QDBusVariant>().variant();
    }

    bool call(const QString& service, const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return m_bus->call(message, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

    // Clicks the entry of the tray item's menu with that label.
    bool clickMenu(const QString& item, const QString& label) {
        QString path = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        auto layout = QDBusMessage::createMethodCall(item, path, QStringLiteral("com.canonical.dbusmenu"),
                                                     QStringLiteral("GetLayout"));
        layout << 0 << -1 << QStringList();
        QDBusMessage reply = m_bus->call(layout, QDBus::Block, 5000);
        if (reply.arguments().size() != 2)
            return false;
        const auto root = reply.arguments().at(1).value<QDBusArgument>();
        int found = -1;
        root.beginStructure();
        int rootId = 0;
        QVariantMap rootProperties;
        root >> rootId >> rootProperties;
        root.beginArray();
        while (!root.atEnd()) {
            QDBusVariant child;
            root >> child;
            const auto entry = child.variant().value<QDBusArgument>();
            int id = 0;
            QVariantMap properties;
            entry.beginStructure();
            entry >> id >> properties;
            entry.beginArray();
            while (!entry.atEnd()) {
                QDBusVariant ignored;
                entry >> ignored;
            }
            entry.endArray();
            entry.endStructure();
            if (properties.value(QStringLiteral("label")).toString() == label)
                found = id;
        }
        root.endArray();
        root.endStructure();
        return found >= 0 &&
               call(item, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
                    {found, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    }

    fs::path store() const {
        return m_home / ".local/share/Pelmora";
    }

    testing::DesktopSession m_session;
    testing::TempDir m_home;
    std::vector<std::string> m_environment;
    std::unique_ptr<QDBusConnection> m_bus;
    testing::TrayWatcher m_watcher;
    std::unique_ptr<Child> m_pelmora;
};

TEST_F(EndToEnd, AUserAddsAndImportsRulesThatActOnARealProcessThenPelmoraEndsCleanly) {
#ifdef PELMORA_EXECUTABLE
    // A process of the user's under a name of this run only, holding 16 MiB.
    std::string worker = "e2e-" + std::to_string(::getpid());
    fs::path program = m_home / worker;
    fs::create_symlink(PELMORA_TEST_CHILD, program);
    auto child = Child::start({program.string(), "--hold", "16"}, {}, true);
    ASSERT_TRUE(child);
    ASSERT_EQ(child->readLine(), "ready");
    ASSERT_EQ(::sched_getscheduler(child->pid()), SCHED_OTHER);

    // A rule the user switched on long ago: the worker goes to the background when it holds over 4 MiB.
    Rule lower;
    lower.id = Uuid::random();
    lower.name = "Background the worker";
    lower.enabled = true;
    lower.dryRun = false;
    lower.target = RuleTarget::command({worker});
    lower.memoryMB = 4;
    lower.action = RuleAction::lowerPriority;
    Store(store()).saveRules({lower});

    m_pelmora = startPelmora({"-openInterval", "2"});
    ASSERT_TRUE(m_pelmora);

    // The tray item comes up with its title; a click on it opens the panel, 340 wide.
    ASSERT_TRUE(spin([&] { return !m_watcher.items().isEmpty(); }, 60s)) << "the tray item never registered";
    QString item = m_watcher.items().front();
    EXPECT_EQ(itemProperty(item, QStringLiteral("Title")).toString(), "Pelmora");
    // Its icon by a name a tray finds in the folder of themes it is told, the program's own, which runs
    // from the build folder here.
    QString iconName = itemProperty(item, QStringLiteral("IconName")).toString();
    QString iconFolder = itemProperty(item, QStringLiteral("IconThemePath")).toString();
    EXPECT_TRUE(iconName.endsWith("-symbolic")) << iconName.toStdString();
    EXPECT_TRUE(QFileInfo(iconFolder + "/hicolor/symbolic/apps/" + iconName + ".svg").isFile())
        << iconFolder.toStdString() << " " << iconName.toStdString();
    ASSERT_TRUE(call(item, itemPath, itemInterface, QStringLiteral("Activate"), {0, 0}));
    EXPECT_TRUE(spin([&] { return windowOfWidth(340).has_value(); })) << "the panel did not open";
    // A second click closes it; open, it would keep the keyboard.
    ASSERT_TRUE(call(item, itemPath, itemInterface, QStringLiteral("Activate"), {0, 0}));
    EXPECT_TRUE(spin([&] { return !windowOfWidth(340).has_value(); })) << "the panel did not close";

    // The main window from the tray's menu.
    ASSERT_TRUE(clickMenu(item, QStringLiteral("Open Pelmora")));
    std::optional<unsigned long> window;
    ASSERT_TRUE(spin([&] { return (window = mainWindow()).has_value(); })) << "no main window";
    xdotool({"windowactivate", "--sync", std::to_string(*window)});

    // Rules, found by typing its name into the sidebar, which has the focus in a window just opened.
    xdotool({"type", "--delay", "60", "Rules"});
    // Past the sidebar and the section's Share Rules to its Add Rule.
    xdotool({"key", "--delay", "80", "Tab", "Tab", "space"});
    std::optional<unsigned long> sheet;
    ASSERT_TRUE(spin([&] { return (sheet = windowOfWidth(540)).has_value(); })) << "no New Rule sheet";
    xdotool({"windowactivate", "--sync", std::to_string(*sheet)});
    // The sheet is a fixed 540×480: a click on Command, then on the text field under the list, where a
    // user would click (keys sent to the freshly opened sheet before a click get lost). Return adds it.
    std::string sheetId = std::to_string(*sheet);
    QImage beforeCommand = grabWindow(m_session.display(), *sheet);
    xdotool({"mousemove", "--window", sheetId, "140", "58", "click", "1"});
    ASSERT_TRUE(spin([&] { return grabWindow(m_session.display(), *sheet) != beforeCommand; }))
        << "the click on Command changed nothing in the sheet";
    xdotool({"mousemove", "--window", sheetId, "270", "362", "click", "1"});
    xdotool({"type", "--delay", "40", worker});
    xdotool({"key", "Return"});
    auto addedFromTheSheet = [&](const std::vector<Rule>& rules) {
        return std::find_if(rules.begin(), rules.end(), [&](const Rule& r) {
            const auto* command = r.target.as<RuleTarget::Command>();
            return r.id != lower.id && command && command->patterns == std::vector<std::string>{worker};
        });
    };
    ASSERT_TRUE(spin([&] {
        auto rules = Store(store()).loadRules();
        return addedFromTheSheet(rules) != rules.end();
    })) << "the rule typed into the sheet is not in rules.json:\n"
        << readAll(store() / "rules.json");
    // The rule is saved before the sheet closes.
    EXPECT_TRUE(spin([&] { return !windowOfWidth(540).has_value(); })) << "the sheet stayed open";

    // A rules file handed over by a second copy: imported in Log Only, it would terminate the worker.
    Rule shared = lower;
    shared.id = Uuid::random();
    shared.name = "Stop the worker";
    shared.action = RuleAction::terminate;
    auto file = m_home.write("Downloads/Worker.pelmorarules", RuleFile::encode({shared}));
    auto second = startPelmora({file.string()});
    EXPECT_EQ(second->wait(60s), 0);

    // rules.json: the old rule on, the one from the sheet and the imported one in Log Only.
    std::vector<Rule> rules;
    ASSERT_TRUE(spin([&] {
        rules = Store(store()).loadRules();
        return rules.size() == 3;
    })) << readAll(store() / "rules.json");
    EXPECT_EQ(rules[0].id, lower.id);
    EXPECT_TRUE(rules[0].enabled && !rules[0].dryRun);
    auto added = addedFromTheSheet(rules);
    ASSERT_NE(added, rules.end());
    EXPECT_TRUE(added->enabled && added->dryRun) << "a new rule starts in Log Only";
    EXPECT_EQ(rules[2].name, shared.name);
    EXPECT_TRUE(rules[2].enabled && rules[2].dryRun) << "an imported rule starts in Log Only";

    // activity.jsonl: the worker went to the background for real, and would have been stopped.
    auto find = [&](const std::vector<ActivityEntry>& entries, const std::string& rule) {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const ActivityEntry& e) { return e.ruleName == rule; });
    };
    std::vector<ActivityEntry> entries;
    ASSERT_TRUE(spin(
        [&] {
            entries = activityIn(store() / "activity.jsonl");
            return find(entries, lower.name) != entries.end() && find(entries, shared.name) != entries.end();
        },
        60s))
        << readAll(store() / "activity.jsonl");
    auto lowered = find(entries, lower.name);
    EXPECT_EQ(lowered->outcome, "Lowered priority");
    EXPECT_FALSE(lowered->dryRun);
    EXPECT_EQ(lowered->subject, worker);
    auto wouldStop = find(entries, shared.name);
    EXPECT_EQ(wouldStop->outcome, "Would terminate");
    EXPECT_TRUE(wouldStop->dryRun);
    EXPECT_EQ(::sched_getscheduler(child->pid()), SCHED_IDLE);
    EXPECT_EQ(::kill(child->pid(), 0), 0) << "Log Only stopped nothing";

    // The window on screen: drawn, at its size.
    QImage grab = grabWindow(m_session.display(), *window);
    ASSERT_FALSE(grab.isNull());
    EXPECT_GT(grab.width(), 540);
    EXPECT_GT(colours(grab).size(), 8u) << "the window is not drawn";

    // SIGTERM is an ordinary quit: status 0, the priority put back where the system lets it.
    ASSERT_EQ(::kill(m_pelmora->pid(), SIGTERM), 0);
    EXPECT_EQ(m_pelmora->wait(), 0);
    EXPECT_EQ(::sched_getscheduler(child->pid()), restoreAllowed() ? SCHED_OTHER : SCHED_IDLE);
#endif
}

} // namespace
} // namespace pelmora
