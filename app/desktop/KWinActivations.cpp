#include "app/desktop/KWinActivations.h"

#include "app/desktop/ActivationSource.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>

namespace pelmora {

namespace {

const QString kwinService = QStringLiteral("org.kde.KWin");
const QString objectPath = QStringLiteral("/org/pelmora/Activations");
// KWin 6 names windows "window", KWin 5 "client"; KWin 5 gives the class and file name as bytes.
constexpr const char* script = R"(
function text(value) {
    if (value === undefined || value === null)
        return "";
    if (typeof value === "string")
        return value;
    try {
        return String.fromCharCode.apply(null, new Uint8Array(value));
    } catch (error) {
        return String(value);
    }
}
function report(window) {
    if (!window)
        return;
    callDBus("@SERVICE@", "/org/pelmora/Activations", "org.pelmora.Activations", "Activated",
             window.pid || 0, text(window.resourceClass), text(window.desktopFileName));
}
if (workspace.windowActivated !== undefined) {
    workspace.windowActivated.connect(report);
    report(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(report);
    report(workspace.activeClient);
}
)";

QDBusMessage scripting(const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(kwinService, QStringLiteral("/Scripting"),
                                                  QStringLiteral("org.kde.kwin.Scripting"), method);
    message.setArguments(arguments);
    return message;
}

// Calls on KWin that do not wait long for an answer: a KWin that hangs must not hang Pelmora.
constexpr int answerMilliseconds = 5000;

} // namespace

KWinActivations::KWinActivations(WindowApps apps, QDBusConnection bus)
    : ReportedActivations(ActivationSource::kwin), m_apps(std::move(apps)), m_bus(std::move(bus)) {
    if (!m_bus.isConnected() || !m_bus.interface()) {
        qCWarning(activationsLog) << "No session bus to reach KWin on";
        return;
    }
    m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    m_watcher = new QDBusServiceWatcher(kwinService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { kwinChanged(owner); });
    kwinChanged(m_bus.interface()->serviceOwner(kwinService).value());
    // While the bus is surely still there.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_loaded)
                unload();
        });
}

KWinActivations::~KWinActivations() {
    if (m_loaded && m_bus.isConnected())
        unload();
    if (m_bus.isConnected())
        m_bus.unregisterObject(objectPath);
}

void KWinActivations::kwinChanged(const QString& owner) {
    m_kwin = owner;
    m_loaded = false;
    show(std::nullopt);
    setUnknownBecause(noActivationSource);
    if (owner.isEmpty())
        return;
    if (!load()) {
        qCWarning(activationsLog) << "KWin did not run Pelmora's script";
        return;
    }
    m_loaded = true;
    setUnknownBecause({});
}

bool KWinActivations::load() {
    if (!m_scriptFolder.isValid())
        return false;
    QFile file(m_scriptFolder.filePath(QStringLiteral("activations.js")));
    QByteArray text(script);
    text.replace("@SERVICE@", m_bus.baseService().toUtf8());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    // One left by a Pelmora that did not end cleanly would call a connection long gone.
    m_bus.call(scripting(QStringLiteral("unloadScript"), {QString::fromUtf8(scriptName)}), QDBus::Block,
               answerMilliseconds);
    QDBusReply<int> id =
        m_bus.call(scripting(QStringLiteral("loadScript"), {file.fileName(), QString::fromUtf8(scriptName)}),
                   QDBus::Block, answerMilliseconds);
    if (!id.isValid() || id.value() < 0)
        return false;
    // KWin 6 puts the script at /Scripting/Script<id>, KWin 5 at /<id>.
    for (const auto& path : {QStringLiteral("/Scripting/Script%1"), QStringLiteral("/%1")}) {
        auto run = QDBusMessage::createMethodCall(
            kwinService, path.arg(id.value()), QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
        if (m_bus.call(run, QDBus::Block, answerMilliseconds).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return false;
}

void KWinActivations::unload() {
    m_bus.call(scripting(QStringLiteral("unloadScript"), {QString::fromUtf8(scriptName)}), QDBus::Block,
               answerMilliseconds);
    m_loaded = false;
}

void KWinActivations::Activated(int pid, const QString& resourceClass, const QString& desktopFileName) {
    if (!calledFromDBus())
        return;
    if (m_kwin.isEmpty() || message().service() != m_kwin) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only KWin reports activations"));
        return;
    }
    const QString& appId = desktopFileName.isEmpty() ? resourceClass : desktopFileName;
    m_apps.identify(pid > 0 ? std::optional(pid) : std::nullopt, appId.toStdString(),
                    [this](std::optional<ActiveApp> front) { show(std::move(front)); });
}

} // namespace pelmora
