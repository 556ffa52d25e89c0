#include "app/ui/shell/FileChooser.h"
#include "app/support/DesktopSession.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/RulesFiles.h"
#include "app/ui/shell/ShellTesting.h"
#include "app/ui/shell/Sidebar.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

#include <mutex>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A file filter as the portal gets it: its name and its (kind, glob) pairs.
using PortalFilters = std::vector<std::pair<QString, std::vector<std::pair<uint, QString>>>>;

PortalFilters filtersIn(const QVariant& value) {
    PortalFilters filters;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name;
        std::vector<std::pair<uint, QString>> globs;
        argument.beginStructure();
        argument >> name;
        argument.beginArray();
        while (!argument.atEnd()) {
            uint kind = 0;
            QString glob;
            argument.beginStructure();
            argument >> kind >> glob;
            argument.endStructure();
            globs.emplace_back(kind, glob);
        }
        argument.endArray();
        argument.endStructure();
        filters.emplace_back(name, globs);
    }
    argument.endArray();
    return filters;
}

// The desktop's file chooser portal as xdg-desktop-portal serves it, on a connection of the test's: it
// tells its version, notes each dialog asked with the request it makes for it, answers through that
// request's Response signal when the test says, and notes the requests closed. Silent, it keeps every
// question unanswered, as a portal that hangs.
class ScriptedPortal final : public QDBusVirtualObject {
public:
    struct Asked {
        QString method;
        QString parent;
        QString title;
        QVariantMap options;
        QString request;
    };

    QString introspect(const QString&) const override { return {}; }
    // Called on the bus's own thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard lock(m_mutex);
        if (m_silent)
            return true;
        const QString member = message.member();
        if (message.interface() == u"org.freedesktop.DBus.Properties" && member == u"Get") {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint{4}))));
        } else if (message.interface() == u"org.freedesktop.portal.FileChooser" &&
                   (member == u"OpenFile" || member == u"SaveFile")) {
            const auto arguments = message.arguments();
            Asked asked{member,
                        arguments.value(0).toString(),
                        arguments.value(1).toString(),
                        qdbus_cast<QVariantMap>(arguments.value(2)),
                        {}};
            QString sender = message.service().mid(1).replace(u'.', u'_');
            asked.request =
                portalPath + QStringLiteral("/request/%1/%2")
                                 .arg(sender, asked.options.value(QStringLiteral("handle_token")).toString());
            m_asked.push_back(asked);
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(asked.request))));
        } else if (message.interface() == u"org.freedesktop.portal.Request" && member == u"Close") {
            m_closed.push_back(message.path());
            connection.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }

    void silence() {
        std::lock_guard lock(m_mutex);
        m_silent = true;
    }
    std::vector<Asked> asked() const {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    std::vector<QString> closed() const {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

private:
    mutable std::mutex m_mutex;
    bool m_silent = false;
    std::vector<Asked> m_asked;
    std::vector<QString> m_closed;
};

// The portal's answer to a request: 0 with the URIs chosen, 1 when the user cancelled.
void respond(const QDBusConnection& portal, const QString& request, uint response, const QStringList& uris) {
    auto signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                             QStringLiteral("Response"));
    signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
    portal.send(signal);
}

QString uriOf(const fs::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
}

// A private session bus, with a connection for Pelmora and one for the portal when the test gives it one.
class FileChooserTest : public PrivateBusTest {
protected:
    // The portal takes its name on the bus.
    QDBusConnection servePortal(ScriptedPortal& portal) {
        auto connection = connect("chooser-portal");
        EXPECT_TRUE(connection.registerVirtualObject(portalPath, &portal, QDBusConnection::SubPath));
        EXPECT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        return connection;
    }

    TempDir home;
};

// With a portal, the desktop's dialog is asked what the rules files ask, and what it answers is used:
// the local files chosen, nothing when the user cancelled; a question withdrawn closes its request.
TEST_F(FileChooserTest, TheDesktopsDialogIsAskedWhereThePortalIsAndItsAnswerUsed) {
    ScriptedPortal portal;
    auto portalBus = servePortal(portal);
    DesktopFileChooser chooser(connect("chooser-pelmora"), {"/bin/false"});
    QSignalSpy answered(&chooser, &FileChooser::answered);
    QSignalSpy failed(&chooser, &FileChooser::failed);

    auto importing = RulesFiles::importing();
    importing.folder = QString::fromStdString(home.str());
    chooser.ask(importing, nullptr);
    ASSERT_TRUE(waitUntil([&] { return portal.asked().size() == 1; }));
    auto asked = portal.asked().back();
    EXPECT_EQ(asked.method, "OpenFile");
    EXPECT_EQ(asked.title, "Import Rules");
    EXPECT_EQ(asked.parent, "") << "no X11 window offscreen";
    EXPECT_EQ(asked.options.value("multiple"), true);
    EXPECT_EQ(asked.options.value("modal"), true);
    EXPECT_EQ(asked.options.value("current_folder").toByteArray(), QByteArray(home.str().c_str()) + '\0');
    EXPECT_EQ(filtersIn(asked.options.value("filters")),
              (PortalFilters{{"Pelmora Rules", {{0u, "*.pelmorarules"}}}}));
    EXPECT_TRUE(chooser.asking());
    respond(portalBus, asked.request, 0,
            {uriOf(home / "one.pelmorarules"), uriOf(home / "a b ä.pelmorarules"), "https://example.org/x"});
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 1; }));
    EXPECT_EQ(answered.takeFirst().at(0).toStringList(),
              (QStringList{QString::fromStdString((home / "one.pelmorarules").string()),
                           QString::fromStdString((home / "a b ä.pelmorarules").string())}));
    EXPECT_FALSE(chooser.asking());

    chooser.ask(RulesFiles::exporting({commandRule("Quiet Slack")}), nullptr);
    ASSERT_TRUE(waitUntil([&] { return portal.asked().size() == 2; }));
    asked = portal.asked().back();
    EXPECT_EQ(asked.method, "SaveFile");
    EXPECT_EQ(asked.title, "Export Rules");
    EXPECT_EQ(asked.options.value("current_name"), "Quiet Slack.pelmorarules");
    respond(portalBus, asked.request, 1, {});
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 1; }));
    EXPECT_EQ(answered.takeFirst().at(0).toStringList(), QStringList());

    chooser.ask(importing, nullptr);
    ASSERT_TRUE(waitUntil([&] { return portal.asked().size() == 3; }));
    chooser.withdraw();
    ASSERT_TRUE(waitUntil([&] { return portal.closed().size() == 1; }));
    EXPECT_EQ(portal.closed().back(), portal.asked().back().request);
    // An answer that comes all the same is not taken.
    respond(portalBus, portal.asked().back().request, 0, {uriOf(home / "late.pelmorarules")});
    drainEvents();
    EXPECT_TRUE(answered.isEmpty());
    EXPECT_TRUE(failed.isEmpty());
    portalBus.unregisterObject(portalPath, QDBusConnection::UnregisterTree);
}

// Without a portal, or with one that does not answer, Qt's dialog runs in the helper process: the helper
// gets the question and what it writes is the answer; a helper that fails or cannot start says so.
TEST_F(FileChooserTest, WithoutAPortalQtsDialogRunsInAProcessApart) {
    auto script = home.write(
        "helper.sh", "printf '%s' \"$1\" > \"$0.asked\"\n"
                     "printf '%s\\0' /home/me/one.pelmorarules '/home/me/two\n lines.pelmorarules'\n");
    struct Case {
        const char* name;
        // The bus the chooser is given: none, a bus without a portal, or a bus whose portal is silent.
        enum class Bus { none, withoutPortal, silentPortal } bus;
        QStringList helper;
        QStringList files;
        std::optional<QString> failure;
    };
    const QStringList answer{"/home/me/one.pelmorarules", "/home/me/two\n lines.pelmorarules"};
    const QString sh = QString::fromStdString(script.string());
    const Case cases[] = {
        {"no bus", Case::Bus::none, {"/bin/sh", sh}, answer, std::nullopt},
        {"a bus without a portal", Case::Bus::withoutPortal, {"/bin/sh", sh}, answer, std::nullopt},
        {"a portal that does not answer", Case::Bus::silentPortal, {"/bin/sh", sh}, answer, std::nullopt},
        {"a helper that fails",
         Case::Bus::none,
         {"/bin/sh", "-c", "exit 3"},
         {},
         "The file dialog ended unexpectedly."},
        {"no helper",
         Case::Bus::none,
         {(home / "missing").c_str()},
         {},
         "The file dialog could not be started: "},
        {"no helper given", Case::Bus::none, {}, {}, "The desktop offers no file dialog."},
    };
    for (const auto& c : cases) {
        fs::remove(script.string() + ".asked");
        ScriptedPortal portal;
        std::optional<QDBusConnection> portalBus;
        if (c.bus == Case::Bus::silentPortal) {
            portal.silence();
            portalBus = servePortal(portal);
        }
        auto bus = c.bus == Case::Bus::none ? QDBusConnection(QStringLiteral("no such bus"))
                                            : connect("chooser-pelmora");
        DesktopFileChooser chooser(bus, c.helper);
        QSignalSpy answered(&chooser, &FileChooser::answered);
        QSignalSpy failed(&chooser, &FileChooser::failed);
        auto question = RulesFiles::exporting({commandRule("a")});
        chooser.ask(question, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty() || !failed.isEmpty(); })) << c.name;
        if (c.failure) {
            ASSERT_EQ(failed.size(), 1) << c.name;
            EXPECT_TRUE(failed.front().at(0).toString().startsWith(*c.failure))
                << c.name << ": " << failed.front().at(0).toString().toStdString();
        } else {
            ASSERT_EQ(answered.size(), 1) << c.name;
            EXPECT_EQ(answered.front().at(0).toStringList(), c.files) << c.name;
            EXPECT_EQ(FileQuestion::decoded(QString::fromStdString(readFile(script.string() + ".asked"))),
                      question)
                << c.name;
        }
        EXPECT_FALSE(chooser.asking()) << c.name;
        if (portalBus)
            portalBus->unregisterObject(portalPath, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("chooser-portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("chooser-pelmora"));
    }
}

// The dialog hangs, as Qt's does while it looks up a path typed into a folder that does not answer: the
// window answers meanwhile, and a dialog no longer asked for is ended.
TEST(FileChooserWindow, TheWindowAnswersWhileItsDialogHangs) {
    TempDir folder;
    auto pidFile = folder / "helper.pid";
    ModelHarness h;
    startQuietModel(h);
    auto* chooser = new DesktopFileChooser(
        QDBusConnection(QStringLiteral("no such bus")),
        {"/bin/sh", "-c",
         QStringLiteral("echo $$ > %1.new && mv %1.new %1 && exec sleep 600").arg(pidFile.c_str())});
    MainWindow window(*h.model, chooser);
    window.show();
    drainEvents();
    h.model->ruleBook().setImporting(true);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(pidFile); }));
    pid_t helper = std::stoi(readFile(pidFile));

    AppSection before = h.model->navigation().section();
    window.sidebar()->setFocus();
    QTest::keyClick(window.sidebar(), Qt::Key_Down);
    EXPECT_NE(h.model->navigation().section(), before) << "the window answers";
    EXPECT_TRUE(h.model->ruleBook().importing());
    EXPECT_TRUE(chooser->asking());

    h.model->ruleBook().setImporting(false);
    drainEvents();
    EXPECT_FALSE(chooser->asking());
    EXPECT_TRUE(waitUntil([&] { return ::kill(helper, 0) != 0; })) << "the dialog was ended";
}

} // namespace
} // namespace pelmora
