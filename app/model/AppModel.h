#pragma once

#include "app/model/AppModelServices.h"
#include "app/model/AppSection.h"
#include "app/model/ApplicationID.h"
#include "app/model/Navigation.h"
#include "app/model/activity/ActivityLog.h"
#include "app/model/backup/RulesBackup.h"
#include "app/model/desktop/UserDesktop.h"
#include "app/model/front/FrontWatch.h"
#include "app/model/history/MachineHistory.h"
#include "app/model/processes/ProcessControl.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/processes/ProcessWork.h"
#include "app/model/projects/ProjectModel.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/rules/RuleRunner.h"
#include "app/model/sampling/HeapTrim.h"
#include "app/model/sampling/Sampler.h"
#include "app/model/sampling/Snapshot.h"
#include "app/model/settings/Settings.h"
#include "app/model/storage/Saving.h"
#include "app/model/suggestions/Suggestions.h"
#include "core/suggestions/Advisor.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <stop_token>

namespace pelmora {

// The application's model, as the parts the views are given (each with its state, its change signals
// and its operations) and what makes them: this object builds the parts, wires them to one another,
// loads the store and runs the tick that feeds them. Only the shell holds it; each view holds the parts
// it shows. It lives on the main thread; every property has a change signal that fires only when an
// assignment changes its value, while the persisting ones (rules, parked, rulesPaused, backupToICloud,
// hiddenSuggestions) save after every assignment, on a thread of their own, within a second and always
// before the application quits.
// In demo mode nothing reaches the machine or the user's files: the model is given services that
// refuse every action (Demo::services), and it neither opens the store nor probes the projects.
//
// The program's threads, and what each may touch:
// - main: this model, the views, D-Bus and the desktop services. It waits on no file that may hang: it
//   loads the store once at start, before the writers have anything to do, then reads only the files
//   the user imports, and waits for the store's writer only when it saves imported rules, whose
//   message tells whether they were kept, and when the program quits, each time for the write limit at
//   most, and when quitting for no longer than quitting may wait (Quitting). After start it opens
//   nothing under /proc: what it knows of processes and apps comes from the latest sample, and it
//   hands every signal, check, priority change and request to an app to the process workers. Right before a
//   rule acts on an app it makes the last look at the app in front, the source's untold changes included
//   (AppActivations::changeUntold), and hands the request over with nothing between.
// - sampler (Sampler): a job kind of its own, one sample at a time, apart from the pool; its reader,
//   usage tracker, project roots and per-core counters, which only the sample under way touches; reads
//   /proc and /sys (and under sway asks its IPC for the windows) and hands each Snapshot to the main
//   thread.
// - process workers (ProcessWork): a lane for signals, checks and priority changes, which no process
//   can hold up; one for the desktop's apps (quitting them through the X server, reading their entries,
//   opening them); one for reads that a stuck process may hold up (the environments of a project to
//   park, the measurement after a relaunch). Each works on copies and answers the main thread, which
//   gives up waiting after a while.
// - writers (Saving): after start the only ones to touch the store folder (rules.json, parked.json,
//   history.jsonl, activity.jsonl, lowered.json) and, apart, the rules backup in the sync folder; see
//   Saving. Defaults has a writer of the same kind for defaults.json alone. The store's writer also
//   reads the whole activity log, in line with its appends, where the statistics or the history need
//   more of it than the model keeps (ActivityLog).
// - watchers (X11 and wlroots activations, the threads that take KWin's and GNOME Shell's reports,
//   memory pressure): each its own connection or file, reporting to the main thread. The X11 and
//   wlroots watchers also answer the main thread's question whether the window in front is still the
//   one they reported, within a few milliseconds; the X11 one also keeps the session's windows, which
//   the sampler reads.
// - namers (WindowApps): a job kind of their own names the apps of the windows brought to the front,
//   so that no other work waits in their way; each answers the main thread, in the order asked.
// - pool (QThreadPool, Background.h): project probes, the service manager's list and listening ports;
//   each works on copies and answers the main thread through a future.
// - lanes (Lane.h), for work that may hang, one job at a time of each kind and apart from the pool: the
//   sync folder and the backup in it (RulesBackup), the login item (UserDesktop), a rules file the
//   user exports to (the main window's); the same copies and futures.
//   The sampler's, the process workers' (on lanes), the pool's, the lanes', the namers' and the writers'
//   work are jobs of named kinds (app/model/jobs), each kind bounding how many of its jobs run at once and
//   wait; a job that throws is logged and told.
// - signal handler (QuitSignals): writes a byte to a pipe; on a second signal it restores lowered
//   priorities from its own table and ends the program, touching nothing else.
class AppModel : public QObject {
    Q_OBJECT

public:
    // Loads the stored state, installs the observers and starts the loop. In demo mode the made-up
    // world replaces the stored one in memory, nothing is ever saved to the store, and no loop runs.
    AppModel(AppModelServices services, bool demo, QObject* parent = nullptr);
    ~AppModel() override;

    bool demo() const { return m_demo; }

    // The user settings, shared with the views; the model reads them there too.
    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    // The parts the views are given, each with what it shows and the operations on it.
    ProcessLines& processLines() { return m_lines; }
    const ProcessLines& processLines() const { return m_lines; }
    MachineHistory& machineHistory() { return m_machine; }
    const MachineHistory& machineHistory() const { return m_machine; }
    Navigation& navigation() { return m_navigation; }
    RuleBook& ruleBook() { return m_ruleBook; }
    const RuleBook& ruleBook() const { return m_ruleBook; }
    Suggestions& suggestions() { return m_suggestions; }
    const Suggestions& suggestions() const { return m_suggestions; }
    ActivityLog& activityLog() { return m_activityLog; }
    const ActivityLog& activityLog() const { return m_activityLog; }
    UserDesktop& desktop() { return m_desktop; }
    ProjectModel& projects() { return m_projects; }
    const ProjectModel& projects() const { return m_projects; }
    ProcessControl& processControl() { return m_control; }
    const ProcessControl& processControl() const { return m_control; }
    // The writers of the store's files and of the backup.
    Saving& saving() { return m_saving; }
    const Saving& saving() const { return m_saving; }
    RulesBackup& rulesBackup() { return m_backup; }
    const RulesBackup& rulesBackup() const { return m_backup; }
    // The app in front as the model follows it.
    FrontWatch& appInFront() { return *m_front; }
    const FrontWatch& appInFront() const { return *m_front; }

public slots:
    // Whether one of the application's own windows is visible (the menu-bar panel does not count).
    // A window that becomes visible ticks at once and from then on the loop sleeps the short period.
    void updateVisibility(bool anyWindowVisible);

private:
    // Start-up.
    void loadDemoWorld();
    void observe();

    // The loop: one tick, then a sleep; restarted by start-up, pressure events and a window that
    // became visible. Restarting ends the loop's sleep; during a tick, it has the next tick come as soon
    // as that one ends, so that two ticks never run side by side.
    void restartLoop();
    static QCoro::Task<> runLoop(QPointer<AppModel> model, std::shared_ptr<Clock> clock,
                                 std::stop_token stop);

    // Seconds to sleep after a tick.
    double sleepPeriod() const;
    QCoro::Task<> tick();
    void warnAboutSwap(const Snapshot& snapshot);
    void noticeSuggestions(Date now, Pressure pressure);

    AppModelServices m_services;
    bool m_demo;
    Settings m_settings;
    // The store's writes and the backup's; the destructor waits for them, the write limit at most,
    // before anything else goes. Its store is the only one: none in demo mode, which neither reads nor
    // writes it.
    Saving m_saving;
    // Signals, checks, priority changes, requests to the desktop's apps and reads of /proc that a stuck
    // process may hold up, off the main thread.
    ProcessWork m_work;
    UserDesktop m_desktop;
    ProcessLines m_lines;
    ProcessControl m_control;
    std::unique_ptr<Sampler> m_sampler;
    MachineHistory m_machine;
    Navigation m_navigation;
    RuleBook m_ruleBook;
    Suggestions m_suggestions;
    ActivityLog m_activityLog;
    ProjectModel m_projects;
    RulesBackup m_backup;
    Advisor m_advisor;
    HeapTrim m_heapTrim;
    // Since when memory pressure has been above normal without a break.
    std::optional<Date> m_pressureSince;

    std::unique_ptr<FrontWatch> m_front;
    // Made once the app in front is followed.
    std::unique_ptr<RuleRunner> m_ruleRunner;
    bool m_windowVisible = false;
    // Stops the loop's sleep.
    std::optional<std::stop_source> m_loop;
    bool m_ticking = false;
    bool m_tickAgain = false;
};

} // namespace pelmora
