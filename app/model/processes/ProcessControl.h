#pragma once

#include "app/model/desktop/UserDesktop.h"
#include "app/model/platform/RunningApps.h"
#include "app/model/platform/SystemLog.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/processes/ProcessWork.h"
#include "app/model/storage/Saving.h"
#include "core/model/ProcessTarget.h"
#include "core/platform/AppResolver.h"
#include "core/platform/PriorityControl.h"
#include "core/platform/ProcessSignals.h"
#include "core/platform/Processes.h"
#include "core/system/Lowered.h"
#include "core/system/Priority.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// How the user lets the application give lowered processes their priority back.
inline constexpr std::string_view allowRestoreAdvice =
    "To allow it, add the line \"* - nice 0\" to /etc/security/limits.conf and log in again.";

// What came of a relaunch: whether the app was opened again, and the short text the user reads of it.
struct RelaunchOutcome {
    bool reopened = false;
    std::string text;
};

// What the user and the rules do to processes and apps: end them, quit them, relaunch them, put them in
// the background band and take them out again. Every request is judged by the latest sample and made
// off the main thread by the process workers; the processes put in the band are kept in lowered.json.
class ProcessControl : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<const platform::Processes> processes;
        std::shared_ptr<AppResolver> apps;
        std::shared_ptr<PriorityControl> priority;
        std::shared_ptr<platform::ProcessSignals> processSignals;
        std::shared_ptr<RunningApps> runningApps;
        std::shared_ptr<SystemLog> log;
    };
    // In demo mode every request is refused; `demoPorts` answers listeningPorts() there.
    ProcessControl(Services services, ProcessWork work, const ProcessLines& lines, UserDesktop& desktop,
                   Saving& saving, bool demo, QObject* parent = nullptr);

    // The processes this application put in the background band.
    const std::map<std::int32_t, Lowered>& lowered() const { return m_lowered; }
    // The lowered processes whose latest restore the system refused: they still run in the background.
    // Changes with loweredChanged.
    const std::set<std::int32_t>& restoreRefused() const { return m_restoreRefused; }
    // How many results of its work, handed off the main thread, it still waits for: a test lets them
    // come before it moves virtual time on.
    int pendingWork() const { return m_work.waiting(); }

    // Puts the processes of the latest sample with those pids in the background band, off the main
    // thread; true when at least one was. Each stays there until it is used again or restored.
    QCoro::Task<bool> lowerPriority(std::vector<std::int32_t> pids);
    // The same for processes named with their start times.
    QCoro::Task<bool> lowerProcesses(std::vector<ProcessTarget> targets);
    // Takes them out of the band, off the main thread; pids that were not lowered are left alone. A
    // restore the system refuses leaves the process lowered, in restoreRefused, and tells the user once
    // how to allow it.
    QCoro::Task<> restorePriority(std::vector<std::int32_t> pids);
    // Restores every lowered process, as quitting does, waiting for it a little while at most; the line
    // that tells of those the system refused, none when every one got its priority back.
    std::optional<std::string> restoreAll();
    // Gives the processes lowered by an earlier run that did not end cleanly their priority back.
    void restoreEarlierRun();
    // Follows a new sample: the lowered processes in use again get their priority back, those gone are
    // forgotten.
    void review(const Snapshot& latest);

    // Every running instance of the apps that the processes of the latest sample with those pids belong
    // to, instances whose pids were not given included, as that sample has them.
    std::vector<RunningApp> runningApps(const std::vector<std::int32_t>& pids) const;
    // The desktop file id of the line's app; none for a line that is no app's (its entry cannot be read
    // or names no application).
    std::optional<std::string> bundleID(const Line& line) const;
    bool isApp(const Line& line) const { return bundleID(line).has_value(); }
    // Asks every running instance of the apps of those processes to quit, off the main thread, and
    // returns at once. A process counts only while the latest sample has it with that start time.
    void quit(const std::vector<ProcessTarget>& targets);
    // The processes the line was built from.
    void quit(const Line& line) { quit(line.targets()); }
    // The TCP ports the process listens on, ascending, read on a worker thread and answered on the
    // main thread; empty when it has ended or its pid now belongs to another process.
    QCoro::Task<std::vector<int>> listeningPorts(ProcessTarget target) const;
    void setDemoPorts(std::function<std::vector<int>(std::int32_t)> ports) { m_demoPorts = std::move(ports); }
    // Ends the processes of the latest sample with those pids: SIGTERM, up to 20 checks half a second
    // apart, then SIGKILL for those left and a last check 0.3 s later; true when none is left. With
    // force, SIGKILL and true once it went out. Signals and checks are made off the main thread. A process
    // whose pid now belongs to another one counts as gone and that other one gets no signal.
    QCoro::Task<bool> terminate(std::vector<std::int32_t> pids, bool force);
    // The same for processes named with their start times, as when the user chose them.
    QCoro::Task<bool> terminate(std::vector<ProcessTarget> targets, bool force);
    // Quits every instance of the processes' apps, waits up to 30 s for them to end and opens the app
    // again in the background. The outcome's text: "Relaunched" when it was opened again, else "Not
    // running", "Did not quit, it may have unsaved changes" or "Quit, relaunch failed: " and the reason.
    QCoro::Task<RelaunchOutcome> relaunch(std::vector<std::int32_t> pids);
    QCoro::Task<RelaunchOutcome> relaunchApps(std::vector<ProcessTarget> targets);
    // Force quits the processes the lines were built from: the apps of app lines at once, the other
    // processes in a task of their own. Returns before they are gone.
    void forceQuit(const std::vector<Line>& lines);

    // The first row of the latest sample with that pid.
    const ProcRow* rowOf(std::int32_t pid) const;
    // The targets that may be acted on; the others are left out, and the system log says why.
    std::vector<ProcessTarget> actionable(std::vector<ProcessTarget> targets) const;

signals:
    void loweredChanged();

private:
    // Why the process with that pid may not be acted on, judged by the latest sample.
    Shield shield(std::int32_t pid) const;
    // The rows of the latest sample that are those processes, pid and start time alike.
    std::vector<const ProcRow*> rowsOf(const std::vector<ProcessTarget>& targets) const;
    // Those processes as the latest sample has them, by pid alone.
    std::vector<ProcessTarget> targetsOf(const std::vector<std::int32_t>& pids) const;
    // The running instances of the apps of those rows in the latest sample, but those nothing may act
    // on.
    std::vector<RunningApp> instancesOf(const std::vector<const ProcRow*>& rows) const;
    void setLowered(std::map<std::int32_t, Lowered> lowered);
    void saveLowered();
    // A lowered process to give its priority back to, and what came of it: given back, or gone, unless
    // the system refused while it still runs, then named for the user.
    struct Restoring {
        ProcessTarget target;
        ThreadPriority original;
        bool refused = false;
        std::string name;
    };
    // The lowered processes among those pids.
    std::vector<Restoring> restoring(const std::vector<std::int32_t>& pids) const;
    // Off the main thread.
    static std::vector<Restoring> restoreEach(const platform::Processes& processes, PriorityControl& priority,
                                              std::vector<Restoring> asked);
    // Takes in what came of it.
    void restored(const std::vector<Restoring>& answer);

    Services m_services;
    ProcessWork m_work;
    const ProcessLines& m_lines;
    UserDesktop& m_desktop;
    Saving& m_saving;
    bool m_demo;
    std::function<std::vector<int>(std::int32_t)> m_demoPorts;
    std::map<std::int32_t, Lowered> m_lowered;
    std::set<std::int32_t> m_restoreRefused;
};

} // namespace pelmora
