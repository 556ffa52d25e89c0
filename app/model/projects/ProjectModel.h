#pragma once

#include "app/model/desktop/UserDesktop.h"
#include "app/model/platform/Clock.h"
#include "app/model/platform/Reaper.h"
#include "app/model/processes/ProcessControl.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/processes/ProcessWork.h"
#include "app/model/projects/BranchStatus.h"
#include "app/model/storage/Saving.h"
#include "core/model/ProcRow.h"
#include "core/platform/Commands.h"
#include "core/platform/Processes.h"
#include "core/projects/Container.h"
#include "core/projects/ParkedProject.h"
#include "core/projects/ProjectGroup.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pelmora {

// The git projects the processes run in: their containers, branches and listening ports, the processes
// the service manager runs, and the parked projects, with stopping, parking and starting again. Every
// assignment of the parked projects is saved. In demo mode it probes nothing and starts nothing.
class ProjectModel : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<const platform::Processes> processes;
        // The tools asked about projects and the commands of parked projects started again.
        std::shared_ptr<const platform::Commands> commands;
        // Collects the commands started again, which nothing else waits for.
        std::shared_ptr<Reaper> reaper;
        // Where the docker command is looked for, in order.
        std::vector<std::string> docker;
        // The folder of the logs of the commands started again.
        std::filesystem::path logs;
        // The pids of the processes the user's service manager runs, given the rows of the latest sample.
        // It may block and hang, so it runs on a background thread and is given up after a while.
        std::function<std::set<std::int32_t>(const std::vector<ProcRow>&)> launchdPIDs;
    };
    ProjectModel(Services services, ProcessWork work, const ProcessLines& lines, ProcessControl& control,
                 UserDesktop& desktop, Saving& saving, bool demo, QObject* parent = nullptr);

    const std::vector<Container>& containers() const { return m_containers; }
    // Project root to its git state.
    const std::map<std::string, BranchStatus>& branches() const { return m_branches; }
    // Listening TCP ports of project processes.
    const std::map<std::int32_t, std::vector<int>>& ports() const { return m_ports; }
    // The pids the user's service manager runs.
    const std::set<std::int32_t>& launchdPIDs() const { return m_launchdPIDs; }

    const std::vector<ParkedProject>& parked() const { return m_parked; }
    // Assigns the parked projects and saves them.
    void setParked(std::vector<ParkedProject> parked);
    // Assigns parked projects that are saved already, as those read at start.
    void setSavedParked(std::vector<ParkedProject> parked);
    // The demo's made-up projects; nothing of them reaches the machine.
    void showDemo(std::vector<ParkedProject> parked, std::vector<Container> containers,
                  std::map<std::string, BranchStatus> branches,
                  std::map<std::int32_t, std::vector<int>> ports);

    // The probes run on background threads; their results are applied here.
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

    // Reads the service manager's processes again, giving up after a while and keeping the set it had.
    QCoro::Task<> refreshLaunchd(Date now);
    // When the service manager's processes were last asked for.
    Date launchdChecked() const { return m_launchdChecked; }

signals:
    void containersChanged();
    void branchesChanged();
    void portsChanged();
    void launchdPIDsChanged();
    void parkedChanged();

private:
    void setContainers(std::vector<Container> containers);
    void setBranches(std::map<std::string, BranchStatus> branches);
    void setPorts(std::map<std::int32_t, std::vector<int>> ports);
    void setLaunchdPIDs(std::set<std::int32_t> pids);
    void changeParked(std::vector<ParkedProject> parked, bool save);
    // The service manager's reading over the latest snapshot's rows, to run in the background.
    std::function<std::set<std::int32_t>()> launchdReading() const;

    Services m_services;
    ProcessWork m_work;
    const ProcessLines& m_lines;
    ProcessControl& m_control;
    UserDesktop& m_desktop;
    Saving& m_saving;
    bool m_demo;
    std::vector<Container> m_containers;
    std::map<std::string, BranchStatus> m_branches;
    std::map<std::int32_t, std::vector<int>> m_ports;
    std::set<std::int32_t> m_launchdPIDs;
    Date m_launchdChecked = Date::distantPast();
    std::vector<ParkedProject> m_parked;
};

} // namespace pelmora
