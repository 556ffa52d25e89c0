#pragma once

#include "app/desktop/LinuxClock.h"
#include "app/desktop/ReportedActivations.h"
#include "app/desktop/WindowApps.h"

#include <QDBusConnection>
#include <QObject>
#include <QThread>

#include <mutex>

class QDBusMessage;
class QDBusServiceWatcher;
class QTimer;

namespace pelmora {

class FocusSignals;

// The app in front on GNOME's Wayland session, from Pelmora's GNOME Shell extension: its signal
// org.pelmora.Focus.Focused(pid, app id) at each change of focus, and Current() for the window in front,
// asked when Pelmora starts and every few seconds after, since a disabled extension only leaves the bus
// silent. Only the connection that owns org.gnome.Shell is heard. Without the extension enabled, or
// from the moment it does not answer, the app in front is unknown, and Settings says how to enable the
// one for the shell that runs. The signals are taken on a thread of their own, so that a report counts
// from when it comes, however busy the main thread.
class GnomeShellActivations final : public QObject, public ReportedActivations {
    Q_OBJECT

public:
    // Build it on the main thread: that is where activations are delivered.
    explicit GnomeShellActivations(WindowApps apps, QDBusConnection bus = QDBusConnection::sessionBus(),
                                   std::shared_ptr<const Clock> clock = std::make_shared<LinuxClock>());
    ~GnomeShellActivations() override;

    // The extension comes twice, the same on D-Bus: GNOME Shell 45 and later load only ES modules, which
    // 43 and 44 cannot parse.
    static constexpr const char* extension = "activations@pelmora.org";          // 43 and 44
    static constexpr const char* moduleExtension = "activations-45@pelmora.org"; // 45 and later

private:
    friend class FocusSignals;

    // On the thread that takes the signals: hands the shell's report to the main thread.
    void take(const QDBusMessage& message);
    // The window in front as the shell's message tells it, on the main thread.
    void focused(const QDBusMessage& message, Date at);
    void shellChanged(const QString& owner);
    // Asks the extension for the window in front.
    void ask();
    void sayHowToEnable(const QString& owner);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    // The unique name of the shell's connection, "" while no shell is there; the thread that takes the
    // signals reads it too.
    QString m_shell;
    std::mutex m_shellMutex;
    // Where the signals are taken.
    QThread m_taking;
    FocusSignals* m_signals = nullptr;
    QTimer* m_asking = nullptr;
    // Whether a question to the extension waits for its answer.
    bool m_asked = false;
    // Whether the log and Settings were told that the extension does not answer.
    bool m_silenceSaid = false;
};

} // namespace pelmora
