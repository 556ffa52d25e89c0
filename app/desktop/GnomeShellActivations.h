#pragma once

#include "app/desktop/ReportedActivations.h"
#include "app/desktop/WindowApps.h"

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;
class QDBusServiceWatcher;

namespace pelmora {

// The app in front on GNOME's Wayland session, from Pelmora's GNOME Shell extension: its signal
// org.pelmora.Focus.Focused(pid, app id) at each change of focus, and Current() for the window in front
// when Pelmora starts. Only signals from the connection that owns org.gnome.Shell count. Without the
// extension enabled the app in front is unknown, and Settings says how to enable the one for the shell
// that runs.
class GnomeShellActivations final : public QObject, public ReportedActivations {
    Q_OBJECT

public:
    // Build it on the main thread: that is where activations are delivered.
    explicit GnomeShellActivations(WindowApps apps, QDBusConnection bus = QDBusConnection::sessionBus());
    ~GnomeShellActivations() override;

    // The extension comes twice, the same on D-Bus: GNOME Shell 45 and later load only ES modules, which
    // 43 and 44 cannot parse.
    static constexpr const char* extension = "activations@pelmora.org";          // 43 and 44
    static constexpr const char* moduleExtension = "activations-45@pelmora.org"; // 45 and later

private slots:
    void focused(const QDBusMessage& message);

private:
    void shellChanged(const QString& owner);
    void sayHowToEnable(const QString& owner);

    WindowApps m_apps;
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    // The unique name of the shell's connection, "" while no shell is there.
    QString m_shell;
};

} // namespace pelmora
