#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace pelmora {

// One running copy per session: the first to start owns the session-bus name org.pelmora.Pelmora and
// serves org.freedesktop.Application there; a later start hands its files over to it, or asks for its
// main window, and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static const QString serviceName;
    static const QString objectPath;

    enum class Claim {
        // This process is the running copy now.
        first,
        // Another process is.
        running,
        // There is no session bus to tell: this process runs on its own.
        noBus,
    };

    explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();

    // Asks the running copy to open the files (absolute paths), or to show its main window when there
    // are none, and waits for its answer. On failure, false and the reason in `error`.
    static bool handOver(QDBusConnection bus, const QStringList& files, QString* error = nullptr);

signals:
    void activateRequested();
    // Local files, in the order given.
    void openRequested(const QStringList& files);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace pelmora
