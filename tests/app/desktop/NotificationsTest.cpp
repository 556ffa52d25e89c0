#include "app/desktop/DBusNotifications.h"
#include "app/support/DesktopSession.h"
#include "support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

namespace pelmora {
namespace {

using namespace testing;

struct ServerCase {
    const char* name;
    // dunst's configuration; with markup on, it reads bodies as markup.
    const char* config;
    const char* sentBody;
};

void PrintTo(const ServerCase& server, std::ostream* out) {
    *out << server.name;
}

// dunst on a private bus under its own X server; dbus-monitor shows what reached the bus.
class NotificationsTest : public ::testing::TestWithParam<ServerCase> {
protected:
    void SetUp() override {
        if (auto missing = missingPrograms({"Xvfb", "dbus-daemon", "dbus-monitor", "dunst", "dunstctl"});
            !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(m_session.startX());
        ASSERT_TRUE(m_session.startBus());
        ASSERT_TRUE(m_session.startNotificationServer(GetParam().config));
        m_monitor =
            Child::start({"dbus-monitor", "--address", m_session.busAddress(),
                          "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"},
                         {}, true);
        // It announces itself with the name it loses on becoming a monitor.
        for (auto line = m_monitor->readLine(); line; line = m_monitor->readLine())
            if (line->find("NameLost") != std::string::npos)
                break;
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(m_session.busAddress()), "notifications-test"));
        ASSERT_TRUE(m_bus->isConnected());
    }
    void TearDown() override {
        m_bus.reset();
        QDBusConnection::disconnectFromBus("notifications-test");
    }

    // The next Notify call on the bus, its arguments in one line. The event loop runs meanwhile: the
    // call goes out only once the server's capabilities have come back.
    std::string nextNotify() {
        std::string call;
        waitUntil([&] {
            while (auto line = m_monitor->readLine(0ms)) {
                if (line->find("member=Notify") != std::string::npos)
                    call.clear();
                call += *line + " ";
                if (line->find("int32 -1") != std::string::npos)
                    return true;
            }
            return false;
        });
        // One blank between tokens, however dbus-monitor indents them.
        std::istringstream tokens(call);
        std::string folded;
        for (std::string token; tokens >> token;)
            folded += token + " ";
        return folded;
    }

    std::string dunstctl(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"dunstctl"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run(argv, m_session.environment()).value_or("(failed)");
    }

    DesktopSession m_session;
    std::unique_ptr<Child> m_monitor;
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_P(NotificationsTest, PostsAsPelmoraAndClickingOpensTheSection) {
    DBusNotifications notifications(*m_bus);
    std::vector<std::string> opened;
    notifications.setOpenHandler([&](const std::string& section) { opened.push_back(section); });

    notifications.add(NotificationRequest::make("Swap is growing fast", "a < b & \"c\"", "history"));
    std::string call = nextNotify();
    EXPECT_NE(call.find(R"(string "Pelmora" uint32 0 string "" string "Swap is growing fast")"),
              std::string::npos)
        << call;
    EXPECT_NE(call.find(std::string("string \"") + GetParam().sentBody + "\""), std::string::npos) << call;
    EXPECT_NE(call.find(R"(array [ string "default" string "Open" ])"), std::string::npos) << call;
    EXPECT_NE(call.find(R"(dict entry( string "suppress-sound" variant boolean true ))"), std::string::npos)
        << call;

    ASSERT_TRUE(waitUntil([&] { return dunstctl({"count", "displayed"}) == "1\n"; }));
    dunstctl({"action", "0"});
    EXPECT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"history"});
}

TEST_P(NotificationsTest, WithoutSectionThereIsNoActionToInvoke) {
    DBusNotifications notifications(*m_bus);
    std::vector<std::string> opened;
    notifications.setOpenHandler([&](const std::string& section) { opened.push_back(section); });

    notifications.add(NotificationRequest::make("Could not start again", "npm run dev", std::nullopt));
    EXPECT_NE(nextNotify().find("array [ ] array [ dict entry( string \"suppress-sound\""),
              std::string::npos);
    ASSERT_TRUE(waitUntil([&] { return dunstctl({"count", "displayed"}) == "1\n"; }));
    dunstctl({"close-all"});

    // A second one with a section: the only section that ever arrives is its own.
    notifications.add(NotificationRequest::make("Rule acted", "Terminated node", "activity"));
    nextNotify();
    ASSERT_TRUE(waitUntil([&] { return dunstctl({"count", "displayed"}) == "1\n"; }));
    dunstctl({"action", "0"});
    EXPECT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"activity"});
}

// A server that reports the click on a notification before it answers the Notify call: the signal then
// reaches the poster ahead of the id it belongs to, as Qt can deliver them even when the reply came first.
class ClickBeforeReplyServer : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.Notifications"))
            return false;
        if (message.member() == QStringLiteral("Notify")) {
            uint id = ++m_lastID;
            // Someone else's notification clicked meanwhile, then this one.
            for (uint clicked : {id + 100, id}) {
                auto signal = QDBusMessage::createTargetedSignal(
                    message.service(), message.path(), message.interface(), QStringLiteral("ActionInvoked"));
                signal << clicked << QStringLiteral("default");
                connection.send(signal);
            }
            connection.send(message.createReply(QVariant::fromValue(id)));
        } else {
            connection.send(message.createReply(QVariant(QStringList{})));
        }
        return true;
    }

private:
    std::atomic<uint> m_lastID = 0;
};

TEST(NotificationsClick, AClickAheadOfTheReplyOpensItsSectionOnce) {
    DesktopSession session;
    if (auto missing = missingPrograms({"dbus-daemon"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    ASSERT_TRUE(session.startBus());
    QString address = QString::fromStdString(session.busAddress());
    {
        auto peer = QDBusConnection::connectToBus(address, "notification-server");
        auto client = QDBusConnection::connectToBus(address, "notification-client");
        ClickBeforeReplyServer server;
        ASSERT_TRUE(peer.registerVirtualObject("/org/freedesktop/Notifications", &server));
        ASSERT_TRUE(peer.registerService("org.freedesktop.Notifications"));

        DBusNotifications notifications(client);
        std::vector<std::string> opened;
        notifications.setOpenHandler([&](const std::string& section) { opened.push_back(section); });
        notifications.add(NotificationRequest::make("Swap is growing fast", "", "history"));
        notifications.add(NotificationRequest::make("Rule acted", "", "activity"));
        ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; })) << opened.size();
        // The clicks on other ids came before the replies that the two needed, so they were all handled:
        // they opened nothing.
        drainEvents();
        EXPECT_EQ(opened, (std::vector<std::string>{"history", "activity"}));
        peer.unregisterObject("/org/freedesktop/Notifications");
    }
    QDBusConnection::disconnectFromBus("notification-server");
    QDBusConnection::disconnectFromBus("notification-client");
}

INSTANTIATE_TEST_SUITE_P(Servers, NotificationsTest,
                         ::testing::Values(ServerCase{"PlainBodies", "", "a < b & \"c\""},
                                           ServerCase{"MarkupBodies", "[global]\nmarkup = full\n",
                                                      "a &lt; b &amp; &quot;c&quot;"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pelmora
