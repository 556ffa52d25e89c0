#pragma once

#include "app/model/ActivityAround.h"
#include "app/model/ActivityLog.h"
#include "app/model/AppModelServices.h"
#include "app/model/AppSection.h"
#include "app/model/BranchStatus.h"
#include "app/model/FrontWatch.h"
#include "app/model/HeapTrim.h"
#include "app/model/Histories.h"
#include "app/model/Lane.h"
#include "app/model/Line.h"
#include "app/model/ProcessWork.h"
#include "app/model/Sampler.h"
#include "app/model/Saving.h"
#include "app/model/Settings.h"
#include "app/model/Snapshot.h"
#include "app/model/WriteBehind.h"
#include "core/history/Moment.h"
#include "core/model/ProcessTarget.h"
#include "core/projects/Container.h"
#include "core/projects/ParkedProject.h"
#include "core/projects/ProjectGroup.h"
#include "core/rules/Decision.h"
#include "core/rules/Rule.h"
#include "core/rules/World.h"
#include "core/store/ActivityEntry.h"
#include "core/store/ActivityTotals.h"
#include "core/store/Store.h"
#include "core/suggestions/Advisor.h"
#include "core/suggestions/Suggestion.h"
#include "core/system/CPULoad.h"
#include "core/system/Lowered.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace pelmora {

// The desktop file id of the application itself.
inline constexpr std::string_view applicationID = "org.pelmora.Pelmora";

// How the user lets the application give lowered processes their priority back.
inline constexpr std::string_view allowRestoreAdvice =
    "To allow it, add the line \"* - nice 0\" to /etc/security/limits.conf and log in again.";

// What came of a relaunch: whether the app was opened again, and the short text the user reads of it.
struct RelaunchOutcome {
    bool reopened = false;
    std::string text;
};

// The application's one model: all the state the views show, the machinery that produces it (the
// sampler, the sampling loop, the store) and the operations the views call. It lives on the main
// thread; every property has a change signal that fires only when an assignment changes its value,
// while the persisting ones (rules, parked, rulesPaused, backupToICloud, hiddenSuggestions) save after
// every assignment, on a thread of their own, within a second and always before the application quits.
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
//   hands every signal, check, priority change and request to an app to the process workers. Right before a rule acts on an app it makes the last look at the app in front,
//   the source's untold changes included (AppActivations::changeUntold), and hands the request over
//   with nothing between.
// - sampler (Sampler): its reader, usage tracker, project roots and per-core counters; reads /proc and
//   /sys (and under sway asks its IPC for the windows) and hands each Snapshot to the main thread.
// - process workers (ProcessWork): a thread for signals, checks and priority changes, which no process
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
// - namers (WindowApps): a pool of their own names the apps of the windows brought to the front, so
//   that no other work waits in their way; each answers the main thread, in the order asked.
// - pool (QThreadPool, Background.h): project probes, the service manager's list and listening ports;
//   each works on copies and answers the main thread through a future.
// - lanes (Lane.h), for work that may hang, one job at a time of each kind and apart from the pool: the
//   sync folder and the backup in it (m_syncFolders), the login item (m_loginItem), a rules file the
//   user exports to (the main window's); the same copies and futures.
//   The pool's work, the lanes' and the writers' are jobs of named kinds (app/model/jobs), each kind
//   bounding how many of its jobs run at once and wait; a job that throws is logged and told.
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
    // The injected clock's wall time: what "now" is for the views that do not measure to the latest
    // sample.
    Date now() const;
    // The injected clock, on which the views measure their own waits.
    const std::shared_ptr<Clock>& clock() const { return m_services.clock; }
    const std::filesystem::path& home() const { return m_services.paths.home(); }
    // What the apps of the lines are, for the views that show their icons.
    const std::shared_ptr<AppResolver>& apps() const { return m_services.apps; }
    const CoreLayout& coreLayout() const { return m_layout; }

    // The latest sample; until the first tick, the empty snapshot of start-up.
    const Snapshot& snapshot() const { return m_snapshot; }
    // The lines of the latest sample in that grouping (Line::build with its compression ratio), then in
    // that order when one is given (Line::sorted): each made once per sample and shared by every view
    // that asks.
    std::shared_ptr<const std::vector<Line>> lines(Grouping grouping,
                                                   const std::vector<LineComparator>& order = {}) const;
    // What this model's lines are named and ordered by: its app resolver and home folder.
    const LineContext& lineContext() const { return m_lineContext; }
    // Short memory and CPU series of the processes worth watching.
    const Histories::Series& history() const { return m_history; }
    // The last hour of CPU load per kind of core.
    const std::vector<LoadPoint>& loadHistory() const { return m_loadHistory; }
    // The per-minute history of the machine, oldest first.
    const std::vector<Moment>& moments() const { return m_moments; }
    // Bytes swap grew by, and bytes read back from it, over the look-back window.
    std::optional<std::int64_t> swapGrowth() const { return m_swapGrowth; }
    std::optional<std::uint64_t> readBack() const { return m_readBack; }
    bool memoryTight() const { return m_memoryTight; }
    // The processes this application put in the background band.
    const std::map<std::int32_t, Lowered>& lowered() const { return m_lowered; }
    // The lowered processes whose latest restore the system refused: they still run in the background.
    // Changes with loweredChanged.
    const std::set<std::int32_t>& restoreRefused() const { return m_restoreRefused; }
    const std::vector<Container>& containers() const { return m_containers; }
    // Project root to its git state.
    const std::map<std::string, BranchStatus>& branches() const { return m_branches; }
    // Listening TCP ports of project processes.
    const std::map<std::int32_t, std::vector<int>>& ports() const { return m_ports; }
    // The pids the user's service manager runs.
    const std::set<std::int32_t>& launchdPIDs() const { return m_launchdPIDs; }
    const std::optional<std::string>& backupError() const { return m_backupError; }
    // Why the rules or the parked projects could not be saved the last time; none once a save
    // succeeded. What the model holds beyond the files then lasts only for this run.
    const std::optional<std::string>& saveError() const { return m_saving.saveError(); }
    // The advisor's latest suggestions, in its order.
    const std::vector<Suggestion>& suggestions() const { return m_suggestions; }
    // Those not hidden at the latest sample's date.
    std::vector<Suggestion> visibleSuggestions() const;
    // Raised by one for each request to bring the main window forward.
    std::int64_t windowRequest() const { return m_windowRequest; }
    // How many results of its work on processes and apps, handed off the main thread, the model still
    // waits for: a test lets them come before it moves virtual time on.
    int pendingWork() const { return m_work.waiting(); }

    // The user's rules, in the user's order.
    const std::vector<Rule>& rules() const { return m_rules; }
    void setRules(std::vector<Rule> rules);
    // The activity log, newest first: the newest activityLimit entries (the file keeps every one).
    const std::vector<ActivityEntry>& activity() const { return m_activityLog.entries(); }
    static constexpr std::size_t activityLimit = ActivityLog::limit;
    // Sets the whole log, as far as the model knows it: the list and what its statistics count.
    void setActivity(std::vector<ActivityEntry> activity);
    // Rises by one with each entry put at the front of activity(), and by the new list's length when the
    // list is set as a whole: the entry at index i is the run's number activityTop() - 1 - i, so that a
    // view can tell the entries it has not shown yet and those gone from the end of the list.
    std::uint64_t activityTop() const { return m_activityLog.top(); }
    // What the statistics count over the whole log, the entries the list no longer holds included; none
    // while the file is still being counted, which begins with the first sample when the list does not
    // hold all of it. Changes with activityChanged.
    const ActivityTotals* activityTotals() const { return m_activityLog.totals(); }
    // Has the whole log counted again by the days of that calendar, unless it is counted in its zone.
    void countActivityIn(const Calendar& calendar);
    // The rule actions around a moment of the history, from the whole log; none while they are read from
    // the file, activityAroundChanged tells when they have been. The list answers at once when it reaches
    // back far enough. Follows each new entry.
    std::optional<ActivityAround> activityAround(Date at);
    const std::vector<ParkedProject>& parked() const { return m_parked; }
    void setParked(std::vector<ParkedProject> parked);
    // These three are settings: the same values as settings() has, saved on every assignment.
    bool rulesPaused() const { return m_settings.rulesPaused(); }
    void setRulesPaused(bool paused);
    bool backupToICloud() const { return m_settings.backupToICloud(); }
    // Backs the rules up without waiting out the save delay, also when the value is unchanged.
    void setBackupToICloud(bool on);
    // Suggestion id to the date until which it is hidden.
    std::map<std::string, Date> hiddenSuggestions() const { return m_settings.hiddenSuggestions(); }
    void setHiddenSuggestions(std::map<std::string, Date> hidden);

    AppSection section() const { return m_section; }
    void setSection(AppSection section);
    const std::optional<Uuid>& selectedRule() const { return m_selectedRule; }
    void setSelectedRule(std::optional<Uuid> rule);
    // Ids of the selected lines of the process table.
    const std::set<std::string>& selectedLines() const { return m_selectedLines; }
    void setSelectedLines(std::set<std::string> lines);
    // The rules-file importer is shown.
    bool importing() const { return m_importing; }
    void setImporting(bool importing);
    // Rules waiting to be exported; a value shows the exporter.
    const std::optional<std::vector<Rule>>& exporting() const { return m_exporting; }
    void setExporting(std::optional<std::vector<Rule>> rules);
    // The result of the last rules import, until it was shown.
    const std::optional<std::string>& importMessage() const { return m_importMessage; }
    void setImportMessage(std::optional<std::string> message);

    // What the rule engine and the advisor look at, taken afresh from the latest sample.
    World world() const;
    // Why the app in front cannot be known in this session and what to do about it; "" while it can.
    std::string appInFrontUnknown() const;
    // The series of one process, or the series of several added up at each date.
    std::vector<HistoryPoint> history(const std::vector<std::int32_t>& pids) const;

    // Puts the processes of the latest sample with those pids in the background band, off the main
    // thread; true when at least one was. Each stays there until it is used again or restored.
    QCoro::Task<bool> lowerPriority(std::vector<std::int32_t> pids);
    // Takes them out of the band, off the main thread; pids that were not lowered are left alone. A
    // restore the system refuses leaves the process lowered, in restoreRefused, and tells the user once
    // how to allow it.
    QCoro::Task<> restorePriority(std::vector<std::int32_t> pids);
    // Restores every lowered process, as quitting does, waiting for it a little while at most; the line
    // that tells of those the system refused, none when every one got its priority back.
    std::optional<std::string> restoreAll();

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
    // Force quits the processes the lines were built from: the apps of app lines at once, the other
    // processes in a task of their own. Returns before they are gone.
    void forceQuit(const std::vector<Line>& lines);

    // Hides the suggestion until that date; hidings that have run out are dropped.
    void hide(const Suggestion& suggestion, Date until);
    // Takes the suggestion out of the list at once, then carries out the action, the suggestion's own
    // when none is given, on its processes. Nothing is recorded.
    QCoro::Task<> act(Suggestion suggestion, std::optional<RuleAction> action = std::nullopt);

    // Shows a section of the main window and asks for the window to come forward.
    void open(AppSection section);
    // Tells the user at once; a click on the notification opens `opening`, when given.
    void notify(const std::string& title, const std::string& body, std::optional<AppSection> opening);
    // Asks for permission to notify where the desktop has one; waits for no answer.
    void requestNotificationPermission();
    // Shows a folder's contents, or a file selected in its folder, in the file manager.
    void showInFileManager(const std::filesystem::path& path);
    // Opens a file in the app the desktop opens it with.
    void openFile(const std::filesystem::path& path);
    // The desktop starts the program when the user logs in: read on the thread pool, as the entry lies
    // in the home folder, which may not answer.
    QCoro::Task<bool> opensAtLogin() const;
    // What came of asking the desktop to start the program at login, or no longer: what it will do now,
    // and the reason, for the user, when it failed.
    struct LoginChange {
        bool opens = false;
        std::optional<std::string> error;
    };
    // Asks that on the thread pool.
    QCoro::Task<LoginChange> setOpensAtLogin(bool on);

    // Empties the activity log and its file.
    void clearActivity();
    // Writes every change still waiting, the settings' too, and tries the failed saves once more;
    // returns once they are written or the services' write limit has passed. What has not been written
    // then, by name ("rules", "rules backup", "settings", ...): under way, waiting or failed.
    std::vector<std::string> flushSaves();

    // Projects. The probes run on background threads; their results are applied here.
    // Reads the service manager's processes, then the containers, branches and ports of the projects.
    QCoro::Task<> refreshProjects();
    // Terminates the group's processes, then stops its containers that the last refresh saw.
    QCoro::Task<> stop(ProjectGroup group);
    // The same with the containers given by id, such as those the user was asked about: a refresh
    // since then changes nothing.
    QCoro::Task<> stop(ProjectGroup group, std::vector<std::string> containers);
    // Remembers how to start the group again, saved before anything is stopped, then stops it.
    QCoro::Task<> park(ProjectGroup group);
    QCoro::Task<> park(ProjectGroup group, std::vector<std::string> containers);
    // Starts the commands and containers again and tells the user what did not start. The entry is
    // forgotten unless nothing at all started, so that its commands are not lost.
    QCoro::Task<> startAgain(ParkedProject project);
    // The file that collects the output of the commands started again, shared by the projects whose
    // folders have the same name. Touches no file.
    std::filesystem::path projectLog(const std::string& root) const;

    // The rule list as a whole; every change is saved and backed up.
    // Appends the rule, selects it and shows the Rules section.
    void addRule(Rule rule);
    void deleteRules(const std::set<Uuid>& ids);
    // Replaces the rule with the same id where it stands, saved at once; an unknown id changes nothing.
    void updateRule(const Rule& rule);
    // Adds the new rules of a rules file in Log Only and leaves the result in importMessage.
    void importRules(const std::filesystem::path& file);
    // A sync folder may hang: what lies there is looked at on the thread pool, and given up after a while.
    // Replaces the rules with the backup's; a failure lands in backupError, a sync folder that did not
    // answer in time too. Without a sync folder it does nothing.
    QCoro::Task<> restoreFromICloud();
    // The backup file in the user's sync folder; none while there is no sync folder or it did not answer
    // in time. Creates nothing.
    QCoro::Task<std::optional<std::filesystem::path>> iCloudBackupURL() const;
    // Where the backup goes, as Settings tells it: the file in the user's sync folder; none without a
    // sync folder; or the sync folder that did not answer in time, which is said to hang rather than
    // to be missing.
    struct BackupPlace {
        std::optional<std::filesystem::path> file;
        std::optional<std::filesystem::path> hung;
    };
    QCoro::Task<BackupPlace> backupPlace() const;
    // Something other than a backup of exactly the current rules is where the backup goes, so that
    // switching the backup on would write over it. None when the sync folder did not answer in time,
    // which backupError then says.
    QCoro::Task<std::optional<bool>> backupHoldsOtherRules();

public slots:
    // Whether one of the application's own windows is visible (the menu-bar panel does not count).
    // A window that becomes visible ticks at once and from then on the loop sleeps the short period.
    void updateVisibility(bool anyWindowVisible);

signals:
    void snapshotChanged();
    void historyChanged();
    void loadHistoryChanged();
    void momentsChanged();
    void swapGrowthChanged();
    void readBackChanged();
    void memoryTightChanged();
    void loweredChanged();
    void containersChanged();
    void branchesChanged();
    void portsChanged();
    void launchdPIDsChanged();
    void backupErrorChanged();
    void saveErrorChanged();
    void suggestionsChanged();
    void windowRequestChanged();
    void rulesChanged();
    void activityChanged();
    // What activityAround() read from the file for the moment last asked about.
    void activityAroundChanged();
    void parkedChanged();
    void rulesPausedChanged();
    void backupToICloudChanged();
    void hiddenSuggestionsChanged();
    void sectionChanged();
    void selectedRuleChanged();
    void selectedLinesChanged();
    void importingChanged();
    void exportingChanged();
    void importMessageChanged();
    // appInFrontUnknown() changed.
    void appInFrontUnknownChanged();
    // The services refused an action, as demo mode's refuse every one: a sentence for the user, told
    // once for each request however many refusals of that kind it met, after the call that asked.
    void refused(const std::string& message);

private:
    void setSnapshot(Snapshot snapshot);
    void setHistory(Histories::Series history);
    void setLoadHistory(std::vector<LoadPoint> points);
    void setMoments(std::vector<Moment> moments);
    void setSwapGrowth(std::optional<std::int64_t> growth);
    void setReadBack(std::optional<std::uint64_t> readBack);
    void setMemoryTight(bool tight);
    void setLowered(std::map<std::int32_t, Lowered> lowered);
    void saveLowered();
    void setContainers(std::vector<Container> containers);
    void setBranches(std::map<std::string, BranchStatus> branches);
    void setPorts(std::map<std::int32_t, std::vector<int>> ports);
    void setLaunchdPIDs(std::set<std::int32_t> pids);
    void setBackupError(std::optional<std::string> error);
    void setSuggestions(std::vector<Suggestion> suggestions);

    // Start-up.
    void loadDemoWorld();
    void observe();
    // Gives the processes lowered by an earlier run that did not end cleanly their priority back.
    void restoreEarlierRun();

    // The loop: one tick, then a sleep; restarted by start-up, pressure events and a window that
    // became visible. Restarting ends the loop's sleep; during a tick, it has the next tick come as soon
    // as that one ends, so that two ticks never run side by side.
    void restartLoop();
    static QCoro::Task<> runLoop(QPointer<AppModel> model, std::shared_ptr<Clock> clock,
                                 std::stop_token stop);
    // Collects a refusal on the main thread; those of one request are told together, each once.
    void collectRefusal(const std::string& message);
    void tellRefusals();
    // Demo mode's own refusals, of what the model does not ask a service for.
    void refuse(const std::string& message);

    // Seconds to sleep after a tick.
    double sleepPeriod() const;
    QCoro::Task<> tick();
    QCoro::Task<> refreshLaunchd(Date now);
    // The service manager's reading over the latest snapshot's rows, to run in the background.
    std::function<std::set<std::int32_t>()> launchdReading() const;
    void warnAboutSwap(const Snapshot& snapshot);
    void noticeSuggestions(Date now, Pressure pressure);
    void runRules(Date now);
    // Whether an app of the decision's processes may have been in use since the latest sample: in front,
    // brought there or left since, or any while a window is being named or one in front names no app;
    // or, for an app rule, the app in front is not known.
    bool inUseSinceSample(const Decision& decision) const;
    // The last look before a rule acts: the same, or, where apps are concerned, the source of the app
    // in front has seen a change that has not reached this thread yet.
    bool inUseNow(const Decision& decision) const;

    void recordHistory(const Snapshot& snapshot);
    void recordMoment(const Snapshot& snapshot);

    QCoro::Task<> carryOut(Decision decision);
    // Takes out of a decision to terminate the processes that the session started again after a rule
    // ended their program; true when none is left to act on.
    bool leaveRestartedAlone(Decision& decision);

    // The first row of the latest sample with that pid.
    const ProcRow* rowOf(std::int32_t pid) const;
    // Why the process with that pid may not be acted on, judged by the latest sample.
    Shield shield(std::int32_t pid) const;
    // The targets that may be acted on; the others are left out, and the system log says why.
    std::vector<ProcessTarget> actionable(std::vector<ProcessTarget> targets) const;
    // The rows of the latest sample that are those processes, pid and start time alike.
    std::vector<const ProcRow*> rowsOf(const std::vector<ProcessTarget>& targets) const;
    // Those processes as the latest sample has them, by pid alone.
    std::vector<ProcessTarget> targetsOf(const std::vector<std::int32_t>& pids) const;
    // lowerPriority() and relaunch() for processes named with their start times.
    QCoro::Task<bool> lowerProcesses(std::vector<ProcessTarget> targets);
    QCoro::Task<RelaunchOutcome> relaunchApps(std::vector<ProcessTarget> targets);
    // The running instances of the apps of those rows in the latest sample, but those nothing may act
    // on.
    std::vector<RunningApp> instancesOf(const std::vector<const ProcRow*>& rows) const;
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
    // Backs up the rules as they are now, within the save delay or, when `soon`, without waiting it out.
    void backUpRules(bool soon = false);
    // The backup, read on the thread pool: none when the sync folder did not answer in time, which
    // backupError then says.
    struct BackupRead {
        // None without a sync folder.
        std::optional<std::filesystem::path> file;
        bool missing = false;
        // The rules, or why they could not be read.
        std::optional<std::vector<Rule>> rules;
        std::string error;
    };
    QCoro::Task<std::optional<BackupRead>> readBackup();
    // Assigns the rules and backs them up; saves them unless they were saved already.
    void changeRules(std::vector<Rule> rules, bool save);

    AppModelServices m_services;
    LineContext m_lineContext;
    bool m_demo;
    Settings m_settings;
    // None in demo mode, which neither reads nor writes the store.
    std::optional<Store> m_store;
    CoreLayout m_layout;
    std::unique_ptr<Sampler> m_sampler;

    Snapshot m_snapshot;
    struct MadeLines {
        Grouping grouping;
        std::vector<LineComparator> order;
        std::shared_ptr<const std::vector<Line>> lines;
    };
    // What lines() made of m_snapshot.
    mutable std::vector<MadeLines> m_lines;
    // Bound of the three: see Histories (the watched processes of the latest sample, 360 points each;
    // an hour of samples, 1,801 at the shortest period; a day of moments, one every 55 s at most).
    Histories::Series m_history;
    std::vector<LoadPoint> m_loadHistory;
    std::vector<Moment> m_moments;
    std::optional<std::int64_t> m_swapGrowth;
    std::optional<std::uint64_t> m_readBack;
    bool m_memoryTight = false;
    std::map<std::int32_t, Lowered> m_lowered;
    std::set<std::int32_t> m_restoreRefused;
    std::vector<Container> m_containers;
    std::map<std::string, BranchStatus> m_branches;
    std::map<std::int32_t, std::vector<int>> m_ports;
    std::set<std::int32_t> m_launchdPIDs;
    Date m_launchdChecked = Date::distantPast();
    std::optional<std::string> m_backupError;
    // When the history file was last pruned to a day.
    Date m_historyPruned = Date::distantPast();
    std::vector<Suggestion> m_suggestions;
    Advisor m_advisor;
    HeapTrim m_heapTrim;
    // Since when memory pressure has been above normal without a break.
    std::optional<Date> m_pressureSince;
    std::int64_t m_windowRequest = 0;
    std::vector<Rule> m_rules;
    std::vector<ParkedProject> m_parked;
    AppSection m_section = AppSection::processes;
    std::optional<Uuid> m_selectedRule;
    std::set<std::string> m_selectedLines;
    bool m_importing = false;
    std::optional<std::vector<Rule>> m_exporting;
    std::optional<std::string> m_importMessage;
    // Refusals not told yet.
    std::vector<std::string> m_refusals;

    // Cooldown key to when the rule last acted on that subject; bound: the firings of the last
    // RuleEngine::dryRunCooldown, those on processes only while they run (RuleEngine::forgetCooledDown).
    std::unordered_map<std::string, Date> m_lastFired;
    // The programs, by executable, that the session started and a rule terminated during this run: the
    // session starting one again is no cue to end it again, lest the two take turns for good. Those the
    // log told of are noted too.
    std::set<std::string> m_sessionEnded;
    std::set<std::string> m_sessionRestartsTold;
    std::unique_ptr<FrontWatch> m_front;
    bool m_windowVisible = false;
    // Stops the loop's sleep.
    std::optional<std::stop_source> m_loop;
    bool m_ticking = false;
    bool m_tickAgain = false;
    // Signals, checks, priority changes, requests to the desktop's apps and reads of /proc that a stuck
    // process may hold up, off the main thread.
    ProcessWork m_work;
    // Work that may hang, each kind apart from the others and from the shared pool (Lane): looks into the
    // sync folder, the login item.
    mutable Lane m_syncFolders;
    mutable Lane m_loginItem;
    // The sync folder's look under way or done last, with the folder it is at.
    struct SyncLook {
        struct Looking {
            std::mutex mutex;
            std::filesystem::path folder;
        };
        QFuture<std::optional<std::filesystem::path>> found;
        std::shared_ptr<Looking> looking;
    };
    mutable std::optional<SyncLook> m_syncLook;
    // The store's writes and the backup's; the destructor waits for them, the write limit at most,
    // before anything else goes.
    Saving m_saving;
    ActivityLog m_activityLog;
};

} // namespace pelmora
