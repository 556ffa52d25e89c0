#include "app/desktop/KWinActivations.h"

#include "app/desktop/ActivationSource.h"
#include "app/desktop/BusNames.h"
#include "app/desktop/ScriptFolders.h"
#include "app/model/Quitting.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QTimer>

#include <algorithm>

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
function tell(pid, resourceClass, desktopFileName) {
    callDBus("@SERVICE@", "/org/pelmora/Activations", "org.pelmora.Activations", "Activated",
             pid, resourceClass, desktopFileName);
}
function report(window) {
    if (window)
        tell(window.pid || 0, text(window.resourceClass), text(window.desktopFileName));
}
// As it starts, no window in front is told too, so that Pelmora knows that nothing is.
function start(window) {
    if (window)
        report(window);
    else
        tell(0, "", "");
}
if (workspace.windowActivated !== undefined) {
    workspace.windowActivated.connect(report);
    start(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(report);
    start(workspace.activeClient);
}
)";

QDBusMessage scripting(const QString& kwin, const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"),
                                                  QStringLiteral("org.kde.kwin.Scripting"), method);
    message.setArguments(arguments);
    return message;
}

// Calls on KWin that do not wait long for an answer: a KWin that hangs must not hang Pelmora.
constexpr int answerMilliseconds = 5000;
// The delays between tries to load the script, from the first to the longest.
constexpr int firstRetryMilliseconds = 100;
constexpr int lastRetryMilliseconds = 30000;

} // namespace

// The object the script calls; it lives on the thread that takes the calls.
class ActivatedCalls : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pelmora.Activations")

public:
    explicit ActivatedCalls(KWinActivations& source) : m_source(source) {}

public slots:
    Q_SCRIPTABLE void Activated(int pid, const QString& resourceClass, const QString& desktopFileName) {
        if (calledFromDBus() && !m_source.take(message().service(), pid, resourceClass, desktopFileName))
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only KWin reports activations"));
    }

private:
    KWinActivations& m_source;
};

KWinActivations::KWinActivations(WindowApps apps, QDBusConnection bus, std::shared_ptr<const Clock> clock)
    : ReportedActivations(ActivationSource::kwin, std::move(apps), std::move(clock)), m_bus(std::move(bus)) {
    const QString scriptFile = QStringLiteral("activations.js");
    if (m_scriptFolder.isValid()) {
        if (int removed = ScriptFolders::removeLeft(m_scriptFolder.path(), scriptFile))
            qCInfo(activationsLog) << "Removed" << removed << "script folders left by runs that ended";
        // Before it is written, so that no other run takes it for one left behind.
        m_scriptHeld = ScriptFolders::hold(m_scriptFolder.filePath(scriptFile));
    }
    if (!m_bus.isConnected() || !m_bus.interface()) {
        qCWarning(activationsLog) << "No session bus to reach KWin on";
        return;
    }
    QFile file(m_scriptFolder.filePath(scriptFile));
    QByteArray text(script);
    text.replace("@SERVICE@", m_bus.baseService().toUtf8());
    if (m_scriptFolder.isValid() && file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
        file.flush())
        m_script = file.fileName();
    else
        qCWarning(activationsLog).noquote() << "Could not write KWin's script:" << file.errorString();
    // Registered before it moves, as an object of this thread.
    m_calls = new ActivatedCalls(*this);
    m_bus.registerObject(objectPath, m_calls, QDBusConnection::ExportScriptableSlots);
    m_calls->moveToThread(&m_taking);
    m_taking.start();
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &KWinActivations::load);
    m_watcher = new QDBusServiceWatcher(kwinService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { kwinChanged(owner); });
    askNameOwner(m_bus, kwinService, this, [this](const QString& owner) {
        if (owner != m_kwin)
            kwinChanged(owner);
    });
    // While the bus is surely still there.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &KWinActivations::unload);
}

KWinActivations::~KWinActivations() {
    if (m_bus.isConnected()) {
        unload();
        // The call must reach KWin before the connection closes: its answer is waited for, at most until
        // the call's own time is up or quitting may wait no longer.
        Quitting::waitUntil([this] { return m_unloading.isFinished(); });
        m_bus.unregisterObject(objectPath);
    }
    // No call is taken from here on.
    m_taking.quit();
    m_taking.wait();
    delete m_calls;
}

void KWinActivations::setKWin(QString owner) {
    std::lock_guard lock(m_kwinMutex);
    m_kwin = std::move(owner);
}

void KWinActivations::kwinChanged(const QString& owner) {
    setKWin(owner);
    m_loaded = false;
    m_retry->stop();
    m_retryMilliseconds = firstRetryMilliseconds;
    lose("KWin left the session bus", noActivationSource);
    if (!owner.isEmpty() && !m_script.isEmpty())
        load();
}

void KWinActivations::load() {
    const QString kwin = m_kwin;
    if (kwin.isEmpty())
        return;
    const QString name = QString::fromUtf8(scriptName);
    // One left by a Pelmora that did not end cleanly would call a connection long gone. KWin takes the
    // calls of one connection in order, so this one goes first without being waited for.
    m_bus.asyncCall(scripting(kwin, QStringLiteral("unloadScript"), {name}), answerMilliseconds);
    auto* answer = new QDBusPendingCallWatcher(
        m_bus.asyncCall(scripting(kwin, QStringLiteral("loadScript"), {m_script, name}), answerMilliseconds),
        this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer, kwin] {
        answer->deleteLater();
        if (kwin != m_kwin)
            return;
        QDBusPendingReply<int> id = *answer;
        if (id.isError())
            tryAgain(id.error().message());
        else if (id.value() < 0)
            tryAgain(QStringLiteral("it refused the script"));
        else
            // KWin 6 puts the script at /Scripting/Script<id>, KWin 5 at /<id>.
            run(id.value(), {QStringLiteral("/Scripting/Script%1"), QStringLiteral("/%1")});
    });
}

void KWinActivations::run(int id, QStringList paths) {
    const QString kwin = m_kwin;
    auto call = QDBusMessage::createMethodCall(kwin, paths.takeFirst().arg(id),
                                               QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
    auto* answer = new QDBusPendingCallWatcher(m_bus.asyncCall(call, answerMilliseconds), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer, kwin, id, paths] {
        answer->deleteLater();
        if (kwin != m_kwin)
            return;
        // It tells once it names the first window it reports.
        if (!answer->isError()) {
            m_loaded = true;
        } else if (!paths.isEmpty()) {
            run(id, paths);
        } else {
            tryAgain(answer->error().message());
        }
    });
}

void KWinActivations::tryAgain(const QString& why) {
    const int next = std::min(m_retryMilliseconds * 2, lastRetryMilliseconds);
    // Short while KWin starts, which is no news: a warning once it has lasted.
    if (m_retryMilliseconds < lastRetryMilliseconds && next == lastRetryMilliseconds)
        qCWarning(activationsLog).noquote()
            << "KWin does not run Pelmora's script:" << why
            << QStringLiteral("(trying again every %1 s)").arg(lastRetryMilliseconds / 1000);
    else
        qCInfo(activationsLog).noquote()
            << "KWin did not run Pelmora's script:" << why
            << QStringLiteral("(trying again in %1 ms)").arg(m_retryMilliseconds);
    m_retry->start(m_retryMilliseconds);
    m_retryMilliseconds = next;
}

void KWinActivations::unload() {
    if (m_kwin.isEmpty())
        return;
    // Not waited for here: quitting goes on meanwhile, writing what it still has to write.
    m_unloading =
        m_bus.asyncCall(scripting(m_kwin, QStringLiteral("unloadScript"), {QString::fromUtf8(scriptName)}),
                        answerMilliseconds);
    // What KWin still has to answer, or would call, comes too late.
    setKWin({});
    m_loaded = false;
    m_retry->stop();
}

bool KWinActivations::take(const QString& caller, int pid, const QString& resourceClass,
                           const QString& desktopFileName) {
    {
        std::lock_guard lock(m_kwinMutex);
        if (m_kwin.isEmpty() || caller != m_kwin)
            return false;
    }
    const QString appId = desktopFileName.isEmpty() ? resourceClass : desktopFileName;
    // Dated here: the main thread may be busy.
    hand(this, [this, caller, pid, appId, at = now()] { activated(caller, pid, appId, at); });
    return true;
}

void KWinActivations::activated(const QString& caller, int pid, const QString& appId, Date at) {
    // From a KWin that has gone since.
    if (caller != m_kwin)
        return;
    // The script reports the window in front as it starts, which can come before KWin answers that it
    // runs it: this KWin running it is answer enough.
    m_loaded = true;
    // Neither pid nor names: no window is in front.
    if (pid <= 0 && appId.isEmpty())
        seen(std::nullopt, at);
    else
        seen(Window{pid > 0 ? std::optional(pid) : std::nullopt, appId.toStdString()}, at);
}

#include "KWinActivations.moc"

} // namespace pelmora
