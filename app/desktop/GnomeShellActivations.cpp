#include "app/desktop/GnomeShellActivations.h"

#include "app/desktop/ActivationSource.h"
#include "app/desktop/BusNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace pelmora {

namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString focusPath = QStringLiteral("/org/pelmora/Focus");
const QString focusInterface = QStringLiteral("org.pelmora.Focus");
constexpr int answerMilliseconds = 5000;
// How often the extension is asked whether it still answers.
constexpr int askMilliseconds = 2000;
// How long its answer may take: the wait comes on top of the interval, and a shell that stopped is
// believed no longer than both together, under two and a half seconds.
constexpr int currentMilliseconds = 400;

// `shellVersion` is GNOME Shell's own, e.g. "45.2" or "47.rc"; "" names the extension of either kind.
std::string enableLine(const QString& shellVersion) {
    bool known = false;
    const int major = shellVersion.section(QLatin1Char('.'), 0, 0).toInt(&known);
    // Appended in place: g++ 12 at -O2 misreads a chain of + on std::string as writing out of bounds.
    std::string line = "To let Pelmora see the app in front, run: gnome-extensions enable ";
    if (!known)
        line.append(GnomeShellActivations::moduleExtension)
            .append(" (GNOME 45 and later) or ")
            .append(GnomeShellActivations::extension)
            .append(" (GNOME 43 and 44)");
    else
        line.append(major >= 45 ? GnomeShellActivations::moduleExtension : GnomeShellActivations::extension);
    line += " (log out and back in first if it is not found).";
    return line;
}

} // namespace

// Receives the extension's signal; it lives on the thread that takes them.
class FocusSignals : public QObject {
    Q_OBJECT

public:
    explicit FocusSignals(GnomeShellActivations& source) : m_source(source) {}

public slots:
    void focused(const QDBusMessage& message) { m_source.take(message); }

private:
    GnomeShellActivations& m_source;
};

GnomeShellActivations::GnomeShellActivations(WindowApps apps, QDBusConnection bus,
                                             std::shared_ptr<const Clock> clock)
    : ReportedActivations(ActivationSource::gnomeShell, std::move(apps), std::move(clock)),
      m_bus(std::move(bus)) {
    if (!m_bus.isConnected() || !m_bus.interface()) {
        qCWarning(activationsLog) << "No session bus to reach GNOME Shell on";
        return;
    }
    // Any sender here: the slot keeps the shell's alone, so that a shell that restarts is heard.
    m_signals = new FocusSignals(*this);
    m_signals->moveToThread(&m_taking);
    m_taking.start();
    m_bus.connect(QString(), focusPath, focusInterface, QStringLiteral("Focused"), m_signals,
                  SLOT(focused(QDBusMessage)));
    m_asking = new QTimer(this);
    m_asking->setInterval(askMilliseconds);
    // A coarse timer may ask a tenth of the interval late.
    m_asking->setTimerType(Qt::PreciseTimer);
    connect(m_asking, &QTimer::timeout, this, &GnomeShellActivations::ask);
    m_watcher = new QDBusServiceWatcher(shellService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { shellChanged(owner); });
    askNameOwner(m_bus, shellService, this, [this](const QString& owner) {
        if (owner != m_shell)
            shellChanged(owner);
    });
}

GnomeShellActivations::~GnomeShellActivations() {
    if (m_bus.isConnected() && m_signals)
        m_bus.disconnect(QString(), focusPath, focusInterface, QStringLiteral("Focused"), m_signals,
                         SLOT(focused(QDBusMessage)));
    // No signal is taken from here on.
    m_taking.quit();
    m_taking.wait();
    delete m_signals;
}

void GnomeShellActivations::shellChanged(const QString& owner) {
    {
        std::lock_guard lock(m_shellMutex);
        m_shell = owner;
    }
    m_asked = false;
    m_silenceSaid = false;
    lose("GNOME Shell left the session bus", noActivationSource);
    if (owner.isEmpty()) {
        m_asking->stop();
        return;
    }
    ask();
    m_asking->start();
}

void GnomeShellActivations::ask() {
    if (m_asked)
        return;
    m_asked = true;
    // Asked of the very connection, so that the answer is the shell's; not waited for, as the shell
    // may be busy.
    const QString owner = m_shell;
    auto call = QDBusMessage::createMethodCall(owner, focusPath, focusInterface, QStringLiteral("Current"));
    auto* answer = new QDBusPendingCallWatcher(m_bus.asyncCall(call, currentMilliseconds), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer, owner] {
        answer->deleteLater();
        if (owner != m_shell)
            return;
        m_asked = false;
        if (!answer->isError()) {
            focused(answer->reply(), now());
            return;
        }
        // Said once until it answers again.
        if (m_silenceSaid)
            return;
        m_silenceSaid = true;
        const QString why = QStringLiteral("Pelmora's GNOME Shell extension does not answer: %1")
                                .arg(answer->error().message());
        if (unknownBecause().empty())
            lose(why.toStdString(), noActivationSource);
        else
            qCWarning(activationsLog).noquote() << why;
        sayHowToEnable(owner);
    });
}

void GnomeShellActivations::sayHowToEnable(const QString& owner) {
    auto call = QDBusMessage::createMethodCall(owner, QStringLiteral("/org/gnome/Shell"),
                                               QStringLiteral("org.freedesktop.DBus.Properties"),
                                               QStringLiteral("Get"));
    call << shellService << QStringLiteral("ShellVersion");
    auto* answer = new QDBusPendingCallWatcher(m_bus.asyncCall(call, answerMilliseconds), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer, owner] {
        answer->deleteLater();
        // The extension may have spoken up meanwhile.
        if (owner != m_shell || unknownBecause() != noActivationSource)
            return;
        const QVariant version = answer->isError() ? QVariant() : answer->reply().arguments().value(0);
        sayUnknown(enableLine(qvariant_cast<QDBusVariant>(version).variant().toString()));
    });
}

void GnomeShellActivations::take(const QDBusMessage& message) {
    {
        std::lock_guard lock(m_shellMutex);
        if (m_shell.isEmpty() || message.service() != m_shell)
            return;
    }
    // Dated here: the main thread may be busy.
    hand(this, [this, message, at = now()] { focused(message, at); });
}

void GnomeShellActivations::focused(const QDBusMessage& message, Date at) {
    // From a shell that has gone since.
    if (m_shell.isEmpty() || message.service() != m_shell)
        return;
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 2 || arguments[0].metaType() != QMetaType::fromType<uint>() ||
        arguments[1].metaType() != QMetaType::fromType<QString>())
        return;
    // The extension was enabled after Pelmora started, or again. The answer to each ask tells the same
    // window again, which is no switch.
    m_silenceSaid = false;
    auto pid = arguments[0].toUInt();
    seen(Window{pid > 0 && pid <= INT32_MAX ? std::optional(static_cast<std::int32_t>(pid)) : std::nullopt,
                arguments[1].toString().toStdString()},
         at);
}

#include "GnomeShellActivations.moc"

} // namespace pelmora
