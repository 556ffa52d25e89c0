// A peer of the desktop on the session bus, as far as Pelmora calls it, for the tests that run the program:
// "kwin" (KWin's scripting), "gnome-shell" (GNOME Shell with Pelmora's extension), "watcher" (the tray's
// StatusNotifierWatcher) or "file-manager" (org.freedesktop.FileManager1). It says "ready" on standard
// output once it owns its name, then a line for each call it answers: "loaded" for a script loaded,
// "unloaded", "asked" for the app in front asked, "registered" for a tray item, "shown" for files shown.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <cstdio>
#include <map>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// One role: its name on the bus, its object and the answers it gives, by method.
struct Answer {
    QVariantList values;
    // What the peer says when it answers; none to say nothing.
    const char* said = nullptr;
};

class Peer final : public QDBusVirtualObject {
public:
    explicit Peer(std::map<QString, Answer> answers) : m_answers(std::move(answers)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        auto found = m_answers.find(message.member());
        if (found == m_answers.end())
            return false;
        connection.send(message.createReply(found->second.values));
        if (found->second.said)
            say(found->second.said);
        return true;
    }

private:
    std::map<QString, Answer> m_answers;
};

QVariant variant(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString role = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QString service;
    std::map<QString, std::map<QString, Answer>> objects;
    if (role == u"kwin") {
        service = QStringLiteral("org.kde.KWin");
        objects[QStringLiteral("/Scripting")] = {
            {QStringLiteral("loadScript"), {{0}, "loaded"}},
            {QStringLiteral("unloadScript"), {{true}, "unloaded"}},
            {QStringLiteral("run"), {{}, nullptr}},
        };
    } else if (role == u"gnome-shell") {
        service = QStringLiteral("org.gnome.Shell");
        objects[QStringLiteral("/org/gnome/Shell")] = {
            {QStringLiteral("Get"), {{variant(QStringLiteral("46.1"))}}}};
        objects[QStringLiteral("/org/pelmora/Focus")] = {
            {QStringLiteral("Current"), {{0u, QString()}, "asked"}}};
    } else if (role == u"watcher") {
        service = QStringLiteral("org.kde.StatusNotifierWatcher");
        objects[QStringLiteral("/StatusNotifierWatcher")] = {
            {QStringLiteral("Get"), {{variant(true)}}},
            {QStringLiteral("RegisterStatusNotifierItem"), {{}, "registered"}},
        };
    } else if (role == u"file-manager") {
        service = QStringLiteral("org.freedesktop.FileManager1");
        objects[QStringLiteral("/org/freedesktop/FileManager1")] = {
            {QStringLiteral("ShowItems"), {{}, "shown"}},
            {QStringLiteral("ShowFolders"), {{}, "shown"}},
        };
    } else {
        std::fprintf(stderr, "usage: %s kwin|gnome-shell|watcher|file-manager\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    std::vector<std::unique_ptr<Peer>> peers;
    for (auto& [path, answers] : objects) {
        peers.push_back(std::make_unique<Peer>(std::move(answers)));
        if (!bus.registerVirtualObject(path, peers.back().get(), QDBusConnection::SubPath))
            return 1;
    }
    if (!bus.registerService(service))
        return 1;
    say("ready");
    return QCoreApplication::exec();
}
