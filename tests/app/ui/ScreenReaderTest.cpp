// Pelmora as a screen reader meets it: the built pelmora in demo mode on an X server with a private session
// bus, the accessibility bus and its registry, read over AT-SPI as Orca reads it. The test opens every
// section from the sidebar's own actions, the tray's panel from the tray item and Settings from the panel,
// and reads what a user can reach: every control and every container a user lands in has a name, charts
// and the memory gauge say what they show, group headers are headings, segmented choices are radio buttons
// of a named group, descriptions are words and not markup, a rule is read with its mode and what it does,
// the Stats chart takes the focus, Settings' picker and New Rule's list of apps are read with their labels,
// the tray panel's rows say what their figures are, and no decoration is read.
#include "app/support/Child.h"
#include "app/support/DesktopSession.h"
#include "app/ui/TrayWatcher.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRegularExpression>

#include <signal.h>

#include <filesystem>
#include <functional>

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::Child;

constexpr const char* launcherPath = "/usr/libexec/at-spi-bus-launcher";
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// The states of AT-SPI's state set that the test reads (AtspiStateType).
enum State { checked = 4, focusable = 11, selectable = 22, selected = 23, showing = 25 };

// One object of the tree as AT-SPI gives it, with the children that are showing.
struct Node {
    QString path;
    QString role;
    QString name;
    QString description;
    quint64 states = 0;
    QStringList actions;
    QStringList interfaces;
    std::vector<Node> children;

    bool has(State state) const { return states & (quint64{1} << state); }
};

// Every node of the tree, parents before their children, each with its parent.
void eachNode(const Node& node, const std::function<void(const Node&, const Node*)>& visit,
              const Node* parent = nullptr) {
    visit(node, parent);
    for (const Node& child : node.children)
        eachNode(child, visit, &node);
}

const Node* findNode(const Node& root, const std::function<bool(const Node&)>& wanted) {
    const Node* found = nullptr;
    eachNode(root, [&](const Node& node, const Node*) {
        if (!found && wanted(node))
            found = &node;
    });
    return found;
}

// Roles whose objects are controls a user works or containers a user lands in: each needs a name. Table
// cells are content and may be blank; labels are their own text; a frame inside a window is Qt's word
// for a box, which the window's own name covers.
bool needsName(const Node& node, bool window) {
    static const QStringList roles{
        "push button", "check box", "radio button",  "combo box", "text",         "list",
        "list item",   "tree",      "table",         "tool bar",  "chart",        "progress bar",
        "graphic",     "page tab",  "page tab list", "heading",   "frame",        "dialog",
        "menu item",   "slider",    "spin box",      "link",      "column header"};
    // A scroll bar is a part of its scroll area and says what it is by its role and value.
    if (node.role == "cell" || node.role == "tree item" || node.role == "label" ||
        node.role == "scroll bar" || (node.role == "frame" && !window))
        return false;
    return roles.contains(node.role) || node.has(focusable) || !node.actions.isEmpty();
}

QString describe(const Node& node) {
    return node.role + " " + node.path + (node.name.isEmpty() ? QString() : " \"" + node.name + "\"") +
           (node.actions.isEmpty() ? QString() : " [" + node.actions.join(", ") + "]") +
           (node.children.empty()
                ? QString()
                : " holding " + node.children.front().role + " \"" + node.children.front().name + "\"");
}

class ScreenReader : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef PELMORA_EXECUTABLE
        GTEST_SKIP() << "the program is not built";
#endif
        if (auto missing = testing::missingPrograms({"Xvfb", "dbus-daemon"}); !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        if (!std::filesystem::exists(launcherPath))
            GTEST_SKIP() << "needs at-spi2-core";
        ASSERT_TRUE(m_session.startX());
        ASSERT_TRUE(m_session.startBus());
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(m_session.busAddress()), "screen-reader"));
        ASSERT_TRUE(m_bus->isConnected());
        // The desktop's tray, up before Pelmora looks for it.
        ASSERT_TRUE(m_watcher.serveOn(*m_bus));
        std::vector<std::string> environment = m_session.environment(m_home);

        // The accessibility bus as a desktop session starts it; its registry, which needs the display,
        // starts on the first call.
        m_launcher = Child::start({launcherPath, "--launch-immediately"}, environment);
        ASSERT_TRUE(m_launcher);
        QString address;
        ASSERT_TRUE(spin([&] {
            auto call =
                QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
            QDBusMessage reply = m_bus->call(call, QDBus::Block, 5000);
            address = reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                                 : QString();
            return !address.isEmpty();
        })) << "the accessibility bus did not come up";
        m_a11y =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "screen-reader-a11y"));
        ASSERT_TRUE(m_a11y->isConnected());

        for (const std::string& variable :
             {std::string("QT_QPA_PLATFORM=xcb"), std::string("QT_QPA_PLATFORMTHEME="),
              std::string("XDG_CURRENT_DESKTOP="), std::string("DESKTOP_SESSION="),
              std::string("KDE_FULL_SESSION="), std::string("GNOME_DESKTOP_SESSION_ID="),
              // As with a screen reader running: Qt's bridge to AT-SPI is on from the start.
              std::string("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")})
            environment.push_back(variable);
#ifdef PELMORA_EXECUTABLE
        m_pelmora = Child::start({PELMORA_EXECUTABLE, "-demo", "YES"}, environment);
#endif
        ASSERT_TRUE(m_pelmora);
    }

    void TearDown() override {
        if (m_pelmora && !m_pelmora->wait(0ms)) {
            ::kill(m_pelmora->pid(), SIGTERM);
            EXPECT_EQ(m_pelmora->wait(), 0);
        }
        m_pelmora.reset();
        m_a11y.reset();
        QDBusConnection::disconnectFromBus("screen-reader-a11y");
        m_launcher.reset();
        m_bus.reset();
        QDBusConnection::disconnectFromBus("screen-reader");
    }

    // Runs the event loop meanwhile, so that the test's tray answers Pelmora.
    static bool spin(const std::function<bool()>& done, int timeoutMs = 60000) {
        return testing::spinUntil(done, timeoutMs);
    }

    QDBusMessage ask(const QString& service, const QString& path, const QString& interface,
                     const QString& method, const QVariantList& arguments = {}) {
        auto call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        return m_a11y->call(call, QDBus::Block, 10000);
    }

    QVariant property(const QString& service, const QString& path, const QString& interface,
                      const QString& name) {
        QDBusMessage reply = ask(service, path, "org.freedesktop.DBus.Properties", "Get", {interface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Where each child answers.
    std::vector<std::pair<QString, QString>> children(const QString& service, const QString& path) {
        std::vector<std::pair<QString, QString>> out;
        QDBusMessage reply = ask(service, path, accessibleInterface, "GetChildren");
        if (reply.type() != QDBusMessage::ReplyMessage)
            return out;
        const auto list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString owner;
            QDBusObjectPath at;
            list.beginStructure();
            list >> owner >> at;
            list.endStructure();
            out.emplace_back(owner, at.path());
        }
        list.endArray();
        return out;
    }

    // The bus name Pelmora's objects answer on, once it registered with the accessibility registry.
    QString application() {
        for (const auto& [owner, path] : children("org.a11y.atspi.Registry", rootPath))
            if (property(owner, path, accessibleInterface, "Name").toString() == "Pelmora")
                return owner;
        return {};
    }

    Node read(const QString& path, int depth = 0) {
        Node node;
        node.path = path;
        node.role = ask(m_app, path, accessibleInterface, "GetRoleName").arguments().value(0).toString();
        node.name = property(m_app, path, accessibleInterface, "Name").toString();
        node.description = property(m_app, path, accessibleInterface, "Description").toString();
        auto bits =
            qdbus_cast<QList<uint>>(ask(m_app, path, accessibleInterface, "GetState").arguments().value(0));
        if (bits.size() == 2)
            node.states = bits[0] | (quint64{bits[1]} << 32);
        node.interfaces =
            ask(m_app, path, accessibleInterface, "GetInterfaces").arguments().value(0).toStringList();
        if (node.interfaces.contains(actionInterface)) {
            const auto list =
                ask(m_app, path, actionInterface, "GetActions").arguments().value(0).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString name, description, keys;
                list.beginStructure();
                list >> name >> description >> keys;
                list.endStructure();
                node.actions << name;
            }
            list.endArray();
        }
        if (depth < 40)
            for (const auto& [owner, at] : children(m_app, path)) {
                if (owner != m_app || at == "/org/a11y/atspi/null")
                    continue;
                Node child = read(at, depth + 1);
                if (child.has(showing))
                    node.children.push_back(std::move(child));
            }
        return node;
    }

    // The application's windows that are showing, each read whole.
    std::vector<Node> windows() {
        std::vector<Node> out;
        for (const auto& [owner, path] : children(m_app, rootPath)) {
            Node window = read(path);
            if (window.has(showing))
                out.push_back(std::move(window));
        }
        return out;
    }

    std::optional<Node> window(const std::function<bool(const Node&)>& wanted) {
        for (Node& each : windows())
            if (wanted(each))
                return std::move(each);
        return std::nullopt;
    }

    bool doAction(const Node& node, const QString& action) {
        int index = static_cast<int>(node.actions.indexOf(action));
        return index >= 0 &&
               ask(m_app, node.path, actionInterface, "DoAction", {index}).arguments().value(0).toBool();
    }

    // What a user can reach without a name, said the way the test reports it.
    static QStringList unnamed(const Node& root, const QString& where) {
        QStringList out;
        eachNode(root, [&](const Node& node, const Node* parent) {
            if (node.name.trimmed().isEmpty() && needsName(node, !parent))
                out << where + ": " + describe(node);
        });
        return out;
    }

    // The names of what labels the node, as its relations say (ATSPI_RELATION_LABELLED_BY).
    QStringList labelsOf(const Node& node) {
        constexpr uint labelledBy = 2;
        QStringList out;
        QDBusMessage reply = ask(m_app, node.path, accessibleInterface, "GetRelationSet");
        if (reply.type() != QDBusMessage::ReplyMessage)
            return out;
        const auto relations = reply.arguments().value(0).value<QDBusArgument>();
        relations.beginArray();
        while (!relations.atEnd()) {
            uint type = 0;
            relations.beginStructure();
            relations >> type;
            relations.beginArray();
            while (!relations.atEnd()) {
                QString owner;
                QDBusObjectPath at;
                relations.beginStructure();
                relations >> owner >> at;
                relations.endStructure();
                if (type == labelledBy)
                    out << property(owner, at.path(), accessibleInterface, "Name").toString();
            }
            relations.endArray();
            relations.endStructure();
        }
        relations.endArray();
        return out;
    }

    bool call(const QString& service, const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return m_bus->call(message, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
    }

    testing::DesktopSession m_session;
    testing::TempDir m_home;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<QDBusConnection> m_a11y;
    testing::TrayWatcher m_watcher;
    std::unique_ptr<Child> m_launcher;
    std::unique_ptr<Child> m_pelmora;
    QString m_app;
};

TEST_F(ScreenReader, ReachesEverySectionAndThePanelByName) {
    ASSERT_TRUE(spin([&] { return !(m_app = application()).isEmpty(); })) << "Pelmora never registered";
    ASSERT_TRUE(spin([&] { return !m_watcher.items().isEmpty(); })) << "the tray item never registered";

    // The main window, as the desktop opens a running program's window.
    ASSERT_TRUE(call("org.pelmora.Pelmora", "/org/pelmora/Pelmora", "org.freedesktop.Application", "Activate",
                     {QVariantMap()}));
    auto isMain = [](const Node& node) {
        return findNode(node, [](const Node& n) { return n.role == "list" && n.name == "Sections"; });
    };
    std::optional<Node> main;
    ASSERT_TRUE(spin([&] { return (main = window(isMain)).has_value(); })) << "no main window";

    QStringList problems;
    const Node* sidebar = isMain(*main);
    QStringList headings;
    for (const Node& row : sidebar->children)
        if (row.role == "heading")
            headings << row.name;
    EXPECT_EQ(headings, (QStringList{"Now", "Over Time", "Automation"}));

    // What is wrong in a window of the section: what cannot be read by name, what is read as what it is
    // not, and what the section must show but does not yet.
    auto problemsIn = [](const Node& window, const QString& section) {
        QStringList out = unnamed(window, section);
        eachNode(window, [&](const Node& node, const Node* parent) {
            if (node.role == "radio button" && (!parent || parent->name.isEmpty()))
                out << section + ": a radio button outside a named group: " + describe(node);
            if (node.role == "graphic")
                out << section + ": a decoration is read: " + describe(node);
            if (node.role == "chart" && node.description.isEmpty())
                out << section + ": a chart without a value: " + describe(node);
            if (node.description.contains(QRegularExpression("<[a-z]+[ >/]")))
                out << section + ": a description in markup: " + describe(node) + " " + node.description;
        });
        auto any = [&](const std::function<bool(const Node&)>& wanted) { return findNode(window, wanted); };
        if (section == "Processes" &&
            !any([](const Node& n) { return n.name.contains(QRegularExpression(", \\d+ processes$")); }))
            out << section + ": no group is read with its count of processes";
        // The look-back, the period and the filter: segments, one of them chosen.
        if (QStringList{"History", "Stats", "Activity"}.contains(section) &&
            !any([](const Node& n) { return n.role == "radio button" && n.has(checked); }))
            out << section + ": no segment is read as the chosen one";
        if ((section == "History" || section == "Stats") &&
            !any([](const Node& n) { return n.role == "chart"; }))
            out << section + ": no chart";
        // Its days are reached from the keyboard: it takes the focus.
        if (section == "Stats" && !any([](const Node& n) {
                return n.role == "chart" && n.name == "Memory freed each day" && n.has(focusable);
            }))
            out << section + ": the daily chart takes no focus";
        // A rule as the list shows it: its name, its mode, what it does.
        if (section == "Rules" && !any([](const Node& n) {
                return n.role == "list item" &&
                       n.name.contains(QRegularExpression("^.+, (On|Off|Log Only), .+"));
            }))
            out << section + ": no rule is read with its mode and what it does";
        return out;
    };

    for (const QString& section :
         QStringList{"Processes", "Projects", "Suggestions", "History", "Stats", "Rules", "Activity"}) {
        auto rowOf = [&](const Node& window) {
            return findNode(window, [&](const Node& n) {
                return n.role == "list item" && (n.name == section || n.name.startsWith(section + ","));
            });
        };
        const Node* row = rowOf(*main);
        ASSERT_TRUE(row) << section.toStdString();
        EXPECT_TRUE(row->has(selectable));
        ASSERT_TRUE(doAction(*row, "Press"))
            << section.toStdString() << ": " << row->actions.join(", ").toStdString();
        QStringList found;
        // Until the section is chosen and its page has been filled in.
        spin(
            [&] {
                main = window(isMain);
                const Node* chosen = main ? rowOf(*main) : nullptr;
                found = !chosen || !chosen->has(selected) ? QStringList{section + " was not chosen"}
                                                          : problemsIn(*main, section);
                return found.isEmpty();
            },
            60000);
        problems << found;
        // A row chosen with its list's own action fills the pane beside it: the inspector with the charts
        // of the group, the editor with the rule's mode.
        const Node* chosen = nullptr;
        std::function<bool(const Node&)> filled;
        if (section == "Processes") {
            chosen = findNode(*main, [](const Node& n) {
                return n.role == "tree item" && n.name.contains(QRegularExpression(", \\d+ processes$"));
            });
            QString chart =
                "Memory of " + (chosen ? chosen->name.section(", ", 0, 0) : QString()) + " over the last";
            filled = [chart](const Node& n) { return n.role == "chart" && n.name.startsWith(chart); };
        } else if (section == "Rules") {
            chosen =
                findNode(*main, [](const Node& n) { return n.role == "list item" && n.name != "Rules"; });
            filled = [](const Node& n) { return n.role == "radio button" && n.has(checked); };
        }
        if (!filled)
            continue;
        ASSERT_TRUE(chosen && !chosen->actions.isEmpty()) << section.toStdString();
        ASSERT_TRUE(doAction(*chosen, chosen->actions.front()));
        QString pane = section + ", " + chosen->name;
        spin(
            [&] {
                main = window(isMain);
                found = problemsIn(*main, pane);
                if (!findNode(*main, filled))
                    found << pane + ": its pane is not filled in";
                return found.isEmpty();
            },
            60000);
        problems << found;
        if (section != "Rules")
            continue;

        // New Rule, from the section's tool bar: its list of apps is read by the line over it, which
        // labels it.
        const Node* add =
            findNode(*main, [](const Node& n) { return n.role == "push button" && n.name == "Add Rule"; });
        ASSERT_TRUE(add);
        ASSERT_TRUE(doAction(*add, "Press")) << add->actions.join(", ").toStdString();
        auto isSheet = [](const Node& n) { return n.name == "New Rule"; };
        std::optional<Node> sheet;
        ASSERT_TRUE(spin([&] { return (sheet = window(isSheet)).has_value(); })) << "New Rule did not open";
        spin(
            [&] {
                sheet = window(isSheet);
                found = sheet ? problemsIn(*sheet, "New Rule") : QStringList{"New Rule closed"};
                if (sheet && !findNode(*sheet, [](const Node& n) { return n.role == "list item"; }))
                    found << "New Rule: no app is listed";
                return found.isEmpty();
            },
            60000);
        problems << found;
        ASSERT_TRUE(sheet);
        const Node* apps = findNode(*sheet, [](const Node& n) { return n.role == "list"; });
        ASSERT_TRUE(apps);
        EXPECT_EQ(apps->name, "Apps running now");
        EXPECT_EQ(labelsOf(*apps), QStringList{"Apps running now"});
        const Node* cancel =
            findNode(*sheet, [](const Node& n) { return n.role == "push button" && n.name == "Cancel"; });
        ASSERT_TRUE(cancel && doAction(*cancel, "Press"));
        EXPECT_TRUE(spin([&] { return !window(isSheet); })) << "New Rule did not close";
    }

    // The tray's panel: a window of the application while it is open, its gauge and chart with values.
    QString item = m_watcher.items().front();
    ASSERT_TRUE(call(item, testing::itemPath, testing::itemInterface, "Activate", {0, 0}));
    auto isPanel = [](const Node& node) {
        return node.role == "frame" && findNode(node, [](const Node& n) {
                   return n.role == "list" && n.name == "Largest right now";
               });
    };
    std::optional<Node> panel;
    ASSERT_TRUE(spin([&] { return (panel = window(isPanel)).has_value(); }))
        << "the panel is not in the tree";
    // Named apart from the main window.
    EXPECT_EQ(panel->name, "Pelmora Tray Panel");
    problems << problemsIn(*panel, "panel");
    const Node* gauge = findNode(*panel, [](const Node& n) { return n.role == "progress bar"; });
    ASSERT_TRUE(gauge);
    EXPECT_EQ(gauge->name, "Memory used");
    EXPECT_TRUE(gauge->description.contains(" of ") && gauge->description.contains(", pressure "))
        << gauge->description.toStdString();
    EXPECT_GT(property(m_app, gauge->path, "org.a11y.atspi.Value", "CurrentValue").toDouble(), 0);
    const Node* chart = findNode(*panel, [](const Node& n) { return n.role == "chart"; });
    ASSERT_TRUE(chart);
    EXPECT_TRUE(chart->name.startsWith("CPU load over the last hour")) << chart->name.toStdString();
    EXPECT_TRUE(chart->description.endsWith(" busy now")) << chart->description.toStdString();
    const Node* largest = findNode(*panel, [](const Node& n) { return n.name == "Largest right now"; });
    ASSERT_FALSE(largest->children.empty());
    for (const Node& row : largest->children) {
        if (row.role == "list item") {
            EXPECT_TRUE(row.has(focusable) && row.children.empty()) << describe(row).toStdString();
            // Each figure with what it is.
            EXPECT_TRUE(row.name.contains(QRegularExpression("^.+, unused for [a-z0-9 ,]+, memory \\d.*$")))
                << row.name.toStdString();
        }
    }

    // Settings, from the panel's button: every control named, the interval picker read with its label.
    const Node* settingsButton =
        findNode(*panel, [](const Node& n) { return n.role == "push button" && n.name == "Settings"; });
    ASSERT_TRUE(settingsButton);
    ASSERT_TRUE(doAction(*settingsButton, "Press")) << settingsButton->actions.join(", ").toStdString();
    std::optional<Node> settings;
    ASSERT_TRUE(spin([&] {
        return (settings = window([](const Node& n) { return n.name == "Pelmora Settings"; })).has_value();
    })) << "Settings did not open";
    problems << problemsIn(*settings, "Settings");
    const Node* interval = findNode(*settings, [](const Node& n) { return n.role == "combo box"; });
    ASSERT_TRUE(interval);
    EXPECT_EQ(labelsOf(*interval), QStringList{"Refresh while a window is open"});

    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

} // namespace
} // namespace pelmora
