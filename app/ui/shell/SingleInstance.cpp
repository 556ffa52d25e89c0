#include "app/ui/shell/SingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>
#include <QVariantMap>

namespace pelmora {

const QString SingleInstance::serviceName = QStringLiteral("org.pelmora.Pelmora");
const QString SingleInstance::objectPath = QStringLiteral("/org/pelmora/Pelmora");

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

// A second start waits this long for the running copy before it gives up.
constexpr int handOverTimeoutMs = 20'000;

} // namespace

// The freedesktop application interface, as launchers and a second start call it.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(SingleInstance* instance)
        : QDBusAbstractAdaptor(instance), m_instance(instance) {}

public slots:
    void Activate(const QVariantMap&) { emit m_instance->activateRequested(); }
    void Open(const QStringList& uris, const QVariantMap&) {
        QStringList files;
        for (const QString& uri : uris) {
            QUrl url(uri);
            if (url.isLocalFile())
                files << url.toLocalFile();
        }
        if (!files.isEmpty())
            emit m_instance->openRequested(files);
        else
            emit m_instance->activateRequested();
    }
    // The program has no actions; being asked for one still brings it forward.
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
        emit m_instance->activateRequested();
    }

private:
    SingleInstance* m_instance;
};

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance() {
    if (!m_registered)
        return;
    // Not waited for, as quitting must not wait on a bus that hangs: the bus takes the name back when
    // the connection closes in any case.
    m_bus.send(QDBusMessage::createMethodCall(
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"))
               << serviceName);
    m_bus.unregisterObject(objectPath);
}

SingleInstance::Claim SingleInstance::claim() {
    if (!m_bus.isConnected())
        return Claim::noBus;
    // The object is there before the name, so that a caller who sees the name finds the object.
    if (!m_bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return Claim::noBus;
    auto reply = m_bus.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                                    QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registered = true;
        return Claim::first;
    }
    m_bus.unregisterObject(objectPath);
    return reply.isValid() ? Claim::running : Claim::noBus;
}

bool SingleInstance::handOver(QDBusConnection bus, const QStringList& files, QString* error) {
    QDBusMessage message;
    if (files.isEmpty()) {
        message = QDBusMessage::createMethodCall(serviceName, objectPath, applicationInterface,
                                                 QStringLiteral("Activate"));
        message << QVariantMap();
    } else {
        QStringList uris;
        for (const QString& file : files)
            uris << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        message = QDBusMessage::createMethodCall(serviceName, objectPath, applicationInterface,
                                                 QStringLiteral("Open"));
        message << uris << QVariantMap();
    }
    QDBusMessage reply = bus.call(message, QDBus::Block, handOverTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = reply.errorMessage();
        return false;
    }
    return true;
}

} // namespace pelmora

#include "SingleInstance.moc"
