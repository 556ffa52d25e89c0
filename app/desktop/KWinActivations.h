#pragma once

#include "app/desktop/LinuxClock.h"
#include "app/desktop/ReportedActivations.h"
#include "app/desktop/WindowApps.h"
#include "core/io/UniqueFd.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <mutex>

class QDBusServiceWatcher;
class QTimer;

namespace pelmora {

class ActivatedCalls;

// The app in front on KDE Plasma's Wayland session: a small script of Pelmora's, loaded into KWin over
// its scripting interface, calls back at each activation with the window's pid, resource class and
// desktop file name. Only calls from the connection that owns KWin's name count. A KWin that comes back
// takes its name before its scripting interface answers: the script is loaded again once that answers,
// tried with a growing delay, and unloaded when Pelmora quits. Only that last call is waited for, and
// only as the object goes, once the rest of quitting is done: a KWin that does not answer holds the end
// of Pelmora no longer than the call's own five seconds, counted from when quitting began. The script's
// calls are taken on a thread of their own, so that a report counts from when it comes, however busy the
// main thread.
class KWinActivations final : public QObject, public ReportedActivations {
    Q_OBJECT

public:
    // Build it on the main thread: that is where activations are delivered.
    explicit KWinActivations(WindowApps apps, QDBusConnection bus = QDBusConnection::sessionBus(),
                             std::shared_ptr<const Clock> clock = std::make_shared<LinuxClock>());
    ~KWinActivations() override;

    // The name of Pelmora's script among KWin's.
    static constexpr const char* scriptName = "pelmora-activations";
    // Whether KWin runs Pelmora's script.
    bool loaded() const { return m_loaded; }

private:
    friend class ActivatedCalls;

    // On the thread that takes the calls: whether the caller is KWin; its report is handed to the main
    // thread.
    bool take(const QString& caller, int pid, const QString& resourceClass, const QString& desktopFileName);
    // The report of the window in front, on the main thread.
    void activated(const QString& caller, int pid, const QString& appId, Date at);
    void kwinChanged(const QString& owner);
    void setKWin(QString owner);
    // Asks the KWin there is now to load the script and run it.
    void load();
    // Runs the script KWin loaded as `id`, at the first of `paths` that answers.
    void run(int id, QStringList paths);
    void tryAgain(const QString& why);
    void unload();

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    // The unique name of KWin's connection, "" while KWin is not there; the thread that takes the calls
    // reads it too.
    QString m_kwin;
    std::mutex m_kwinMutex;
    // Where the script's calls are taken.
    QThread m_taking;
    ActivatedCalls* m_calls = nullptr;
    QTemporaryDir m_scriptFolder;
    // Held while this runs (ScriptFolders).
    io::UniqueFd m_scriptHeld;
    // The script as KWin reads it, "" when it could not be written.
    QString m_script;
    bool m_loaded = false;
    QTimer* m_retry = nullptr;
    // The unloading of the script, once asked.
    QDBusPendingCall m_unloading = QDBusPendingCall::fromCompletedCall(QDBusMessage());
    int m_retryMilliseconds = 0;
};

} // namespace pelmora
