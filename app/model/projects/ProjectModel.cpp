/*
 * Keeps, for the project groups found among the sampled processes, the parked projects, their
 * running containers, git branch states, listening ports and the service manager's pids. A refresh
 * first reads those pids within a patience, then groups the world with them and probes docker, git
 * and ports off the main thread. Parking reads the environments of a group's root processes on the
 * stuck lane, records their commands and containers, saves the list through Saving and then stops
 * the group through ProcessControl and docker. Starting again launches the recorded commands,
 * starts the containers and forgets the entry once anything started. Each awaited step checks that
 * the model still exists before it touches any state.
 */
#include "app/model/projects/ProjectModel.h"
#include "app/model/Changed.h"
#include "app/model/jobs/Background.h"
#include "app/model/text/UserLocale.h"
#include "core/projects/Docker.h"
#include "core/projects/GitBranch.h"
#include "core/projects/Projects.h"
#include "core/system/ProcessReader.h"
#include "core/text/LocaleFormat.h"
#include "core/text/Text.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace pelmora {

namespace {

// What one refresh learns off the main thread.
struct Probes {
    // The containers docker reports as running, all projects together.
    std::vector<Container> containers;
    // Keyed by project root; a repeated root keeps the status read last.
    std::map<std::string, BranchStatus> branches;
    // Keyed by pid; for a repeated pid the ports are read again but the first list is kept.
    std::map<std::int32_t, std::vector<int>> ports;
};

// Runs entirely off the main thread: one docker listing, then one git reading per root, then one
// port reading per pid.
Probes probe(const std::vector<std::string>& roots, const std::vector<std::int32_t>& pids,
             const platform::Processes& processes, const platform::Commands& commands,
             const std::vector<std::string>& docker) {
    Probes out;
    out.containers = Docker::running(commands, docker);
    for (const auto& root : roots) {
        BranchStatus status;
        status.state = GitBranch::read(root);
        // git would have nothing to say about a detached head or a branch that is gone.
        if (status.state.branch && !status.state.deleted)
            status.remoteGone = GitBranch::remoteGone(commands, root, *status.state.branch);
        out.branches.insert_or_assign(root, std::move(status));
    }
    for (auto pid : pids)
        out.ports.try_emplace(pid, ProcessReader::listeningPorts(processes, pid));
    return out;
}

// Reading the environments of a project's processes that takes longer than this is given up.
constexpr double environmentPatience = 5;
// A reading of the service manager's processes that takes longer than this is given up.
constexpr double launchdPatience = 10;

// The ids of the containers Docker::containers assigns to that root, in its order.
std::vector<std::string> containerIDs(const std::vector<Container>& all, const std::string& root) {
    std::vector<std::string> ids;
    for (const auto& container : Docker::containers(all, root))
        ids.push_back(container.id);
    return ids;
}

std::string projectName(const std::string& root) {
    return std::string(text::lastPathComponent(root));
}

// Removes every entry with that root, so pushing one afterwards leaves the root parked once.
void forget(std::vector<ParkedProject>& parked, const std::string& root) {
    std::erase_if(parked, [&](const ParkedProject& p) { return p.root == root; });
}

} // namespace

ProjectModel::ProjectModel(Services services, ProcessWork work, const ProcessLines& lines,
                           ProcessControl& control, UserDesktop& desktop, Saving& saving, bool demo,
                           QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_work(std::move(work)), m_lines(lines),
      m_control(control), m_desktop(desktop), m_saving(saving), m_demo(demo) {}

// Asks Saving to write the list; setSavedParked sets it the same way without that.
void ProjectModel::setParked(std::vector<ParkedProject> parked) {
    changeParked(std::move(parked), true);
}

void ProjectModel::setSavedParked(std::vector<ParkedProject> parked) {
    changeParked(std::move(parked), false);
}

// The write is asked even when the list did not change; the lambda captures a copy of the list as
// it now stands.
void ProjectModel::changeParked(std::vector<ParkedProject> parked, bool save) {
    bool changed = replace(m_parked, std::move(parked));
    if (save)
        m_saving.save(Written::parked,
                      [parked = m_parked](const Store& store) { return store.saveParked(parked); });
    if (changed)
        emit parkedChanged();
}

// The parked list goes through setParked, so it is handed to Saving like any other.
void ProjectModel::showDemo(std::vector<ParkedProject> parked, std::vector<Container> containers,
                            std::map<std::string, BranchStatus> branches,
                            std::map<std::int32_t, std::vector<int>> ports) {
    setParked(std::move(parked));
    setContainers(std::move(containers));
    setBranches(std::move(branches));
    setPorts(std::move(ports));
}

// Like the setters below: a signal only when replace reports a change.
void ProjectModel::setContainers(std::vector<Container> value) {
    if (replace(m_containers, std::move(value)))
        emit containersChanged();
}

void ProjectModel::setBranches(std::map<std::string, BranchStatus> value) {
    if (replace(m_branches, std::move(value)))
        emit branchesChanged();
}

void ProjectModel::setPorts(std::map<std::int32_t, std::vector<int>> value) {
    if (replace(m_ports, std::move(value)))
        emit portsChanged();
}

void ProjectModel::setLaunchdPIDs(std::set<std::int32_t> value) {
    if (replace(m_launchdPIDs, std::move(value)))
        emit launchdPIDsChanged();
}

// The service manager's pids are read first because Projects::groups below takes them.
QCoro::Task<> ProjectModel::refreshProjects() {
    if (m_demo)
        co_return;
    QPointer<ProjectModel> self(this);
    // Gives up after a while and keeps the set it had, as the tick does.
    auto reading = refreshLaunchd(m_services.clock->now());
    co_await std::move(reading);
    if (!self)
        co_return;

    std::vector<std::string> roots;
    std::vector<std::int32_t> pids;
    // Every row of every group gives its pid, so one port reading covers all projects.
    for (const auto& group : Projects::groups(m_lines.world(), m_launchdPIDs)) {
        roots.push_back(group.root);
        for (const auto& row : group.rows)
            pids.push_back(row.id());
    }
    // Awaited calls are statements of their own (Polling.h).
    auto probing = inBackground<Probes>(
        [roots, pids, processes = m_services.processes, commands = m_services.commands,
         docker = m_services.docker] { return probe(roots, pids, *processes, *commands, docker); });
    auto delivering = delivered(std::move(probing));
    auto probes = co_await std::move(delivering);
    if (!self)
        co_return;
    // Each setter emits only for what changed, so an unchanged refresh signals nothing.
    setContainers(std::move(probes.containers));
    setBranches(std::move(probes.branches));
    setPorts(std::move(probes.ports));
}

// The processes are those of the group's rows as they were sampled: a pid taken over since is left
// alone.
QCoro::Task<> ProjectModel::stop(ProjectGroup group) {
    // The containers are those of the latest refresh for that root.
    auto ids = containerIDs(m_containers, group.root);
    return stop(std::move(group), std::move(ids));
}

// Processes are named with their sampled start times, so a pid now belonging to another process
// gets no signal.
QCoro::Task<> ProjectModel::stop(ProjectGroup group, std::vector<std::string> ids) {
    QPointer<ProjectModel> self(this);
    std::vector<ProcessTarget> targets;
    for (const auto& row : group.rows)
        targets.push_back({row.id(), row.sample.startTime});
    // Not forced: SIGTERM first, SIGKILL only for those still left after the checks.
    auto ending = m_control.terminate(std::move(targets), false);
    co_await std::move(ending);
    if (!self)
        co_return;
    // Demo mode has no docker to ask: its containers exist nowhere else.
    if (m_demo && !ids.empty())
        m_desktop.refuse("Demo mode stops no container.");
    auto stopping = inBackground<bool>([ids, commands = m_services.commands, docker = m_services.docker] {
        return Docker::perform(*commands, "stop", ids, docker);
    });
    auto delivering = delivered(std::move(stopping));
    co_await std::move(delivering);
    if (!self)
        co_return;
    // The stopped ids are dropped without looking at docker's answer; the next refresh lists what
    // still runs.
    auto containers = m_containers;
    std::erase_if(containers, [&](const Container& c) { return std::ranges::find(ids, c.id) != ids.end(); });
    setContainers(std::move(containers));
}

QCoro::Task<> ProjectModel::park(ProjectGroup group) {
    auto ids = containerIDs(m_containers, group.root);
    return park(std::move(group), std::move(ids));
}

// Read apart from the pool while the processes still run: an environment waits for its process's memory,
// which a stuck process may hold for good. One not read in time is parked empty, as one that cannot be read.
QCoro::Task<> ProjectModel::park(ProjectGroup group, std::vector<std::string> containers) {
    QPointer<ProjectModel> self(this);
    ParkedProject project;
    project.root = group.root;
    project.date = m_services.clock->now();
    // Only the group's root rows are recorded; each gets one slot in environments, empty unless
    // read.
    auto roots = Projects::roots(group.rows, m_lines.world());
    std::vector<std::vector<std::string>> environments(roots.size());
    // The demo world's processes have no environment to read.
    if (!m_demo && !roots.empty()) {
        std::vector<std::int32_t> pids;
        for (const auto& row : roots)
            pids.push_back(row.id());
        using Environment = std::vector<std::string>;
        // The stuck lane, because reading an environment may never return for a stuck process.
        auto reading = m_work.gather<Environment>(
            ProcessWork::Kind::stuck,
            [pids, processes = m_services.processes](QPromise<Environment>& promise) {
                for (auto pid : pids)
                    promise.addResult(ProcessReader::environment(*processes, pid));
            },
            environmentPatience);
        auto read = co_await std::move(reading);
        if (!self)
            co_return;
        // Results come in the order of pids; with three roots and two environments handed over
        // within five seconds, the third is parked with an empty environment.
        for (std::size_t i = 0; i < read.size() && i < environments.size(); ++i)
            environments[i] = std::move(read[i]);
    }
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const auto& row = roots[i];
        ParkedCommand command;
        command.executable = row.sample.path;
        command.args = row.sample.args;
        command.env = std::move(environments[i]);
        // A process whose working folder was not sampled starts again in the project root.
        command.cwd = row.sample.cwd.value_or(group.root);
        project.commands.push_back(std::move(command));
    }
    // Copied, because the ids are handed on to stop below.
    project.containers = containers;

    // Any earlier parking of that root is replaced, and the entry is saved before anything is
    // stopped.
    auto parked = m_parked;
    forget(parked, group.root);
    parked.push_back(std::move(project));
    setParked(std::move(parked));
    auto stopping = stop(std::move(group), std::move(containers));
    co_await std::move(stopping);
}

QCoro::Task<> ProjectModel::startAgain(ParkedProject project) {
    QPointer<ProjectModel> self(this);
    // In demo mode nothing is started, yet the entry is removed as if it had been.
    if (m_demo) {
        m_desktop.refuse("Demo mode starts nothing.");
        auto parked = m_parked;
        forget(parked, project.root);
        setParked(std::move(parked));
        co_return;
    }
    // All of a project's commands write their output to one log file.
    auto log = projectLog(project.root);
    std::vector<std::string> failed;
    for (const auto& command : project.commands) {
        // A started process is handed to the reaper; a failed one is named by its first argument,
        // or by its executable when it has none.
        if (auto pid = m_services.commands->start(command, log))
            m_services.reaper->watch(*pid);
        else
            failed.push_back(command.args.empty() ? command.executable : command.args.front());
    }
    auto starting = inBackground<bool>(
        [ids = project.containers, commands = m_services.commands, docker = m_services.docker] {
            return Docker::perform(*commands, "start", ids, docker);
        });
    auto delivering = delivered(std::move(starting));
    bool dockerStarted = co_await std::move(delivering);
    if (!self)
        co_return;

    // The entry stays parked only when something was to start and nothing did: with two commands
    // that both failed and no containers it stays; with one of two started it goes.
    bool commandStarted = failed.size() < project.commands.size();
    bool containersStarted = !project.containers.empty() && dockerStarted;
    bool nothingToStart = project.commands.empty() && project.containers.empty();
    if (commandStarted || containersStarted || nothingToStart) {
        auto parked = m_parked;
        forget(parked, project.root);
        setParked(std::move(parked));
    }

    std::string title = "Could not start all of " + projectName(project.root);
    // Failed commands are reported in preference; the docker message comes only when every command
    // started.
    if (!failed.empty())
        m_desktop.notify(title,
                         LocaleFormat::list(failed, userLocale()) + " did not start. Output goes to " +
                             log.string() + ".",
                         std::nullopt);
    else if (!dockerStarted)
        m_desktop.notify(title, "Docker did not start its containers.", std::nullopt);
}

// The log's file name is the root's last path component with every slash removed.
std::filesystem::path ProjectModel::projectLog(const std::string& root) const {
    // The root "/" has no name of its own; no slash may lead the file out of the folder.
    auto name = projectName(root);
    std::erase(name, '/');
    return m_services.logs / (name + ".log");
}

QCoro::Task<> ProjectModel::refreshLaunchd(Date now) {
    QPointer<ProjectModel> self(this);
    // Set before the wait, so that a reading given up is asked again only after the interval.
    m_launchdChecked = now;
    auto work = inBackground(launchdReading());
    auto reading = within(std::move(work), m_services.clock, launchdPatience);
    auto pids = co_await std::move(reading);
    // A reading not back within launchdPatience seconds leaves the earlier set in place.
    if (self && pids)
        setLaunchdPIDs(std::move(*pids));
}

std::function<std::set<std::int32_t>()> ProjectModel::launchdReading() const {
    // Captures the reader and a copy of the latest sample's rows, so the reading works on rows as
    // they were when asked.
    return [read = m_services.launchdPIDs, rows = m_lines.snapshot().rows] { return read(rows); };
}

} // namespace pelmora
