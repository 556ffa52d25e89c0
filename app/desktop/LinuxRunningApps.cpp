#include "app/desktop/LinuxRunningApps.h"

#include "app/desktop/X11Display.h"
#include "core/platform/linux/DesktopEntry.h"
#include "core/platform/linux/PinnedSignal.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

namespace pelmora {

namespace {

struct Process {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    Date startTime;
};

// A live process; none for one that is gone, a zombie or a kernel thread.
std::optional<Process> processOf(const platform::Processes& processes, std::int32_t pid) {
    auto status = processes.status(pid);
    if (!status)
        return std::nullopt;
    return Process{pid, status->ppid, status->startTime};
}

std::vector<Process> listProcesses(const platform::Processes& processes) {
    std::vector<Process> out;
    for (auto pid : processes.pids())
        if (auto process = processOf(processes, pid))
            out.push_back(*process);
    return out;
}

// Sends a signal to the process only while the pid still names that incarnation.
void signalProcess(const platform::Processes& processes, const Process& target, int signal) {
    linux_::signalPinned(target.pid, signal, [&] {
        auto process = processOf(processes, target.pid);
        return process && process->startTime == target.startTime;
    });
}

// The instance's main process and every descendant that belongs to the same app, while the main one
// lives. A terminal's shells descend from the terminal but are commands, not the app.
std::vector<Process> processesOf(const RunningApp& instance, const platform::Processes& processes,
                                 const AppLookup& lookup) {
    auto all = listProcesses(processes);
    auto main = std::find_if(all.begin(), all.end(), [&](const Process& p) { return p.pid == instance.pid; });
    if (main == all.end() || main->startTime != instance.startTime)
        return {};
    std::multimap<std::int32_t, const Process*> children;
    for (const auto& process : all)
        children.emplace(process.ppid, &process);
    std::vector<Process> out{*main};
    std::vector<std::int32_t> pending{instance.pid};
    while (!pending.empty()) {
        std::int32_t parent = pending.back();
        pending.pop_back();
        auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            const Process& child = *it->second;
            pending.push_back(child.pid);
            if (auto app = lookup(child.pid); app && app->bundleID == instance.app.bundleID)
                out.push_back(child);
        }
    }
    return out;
}

} // namespace

LinuxRunningApps::LinuxRunningApps(std::shared_ptr<const platform::Processes> processes, AppLookup lookup,
                                   std::string display)
    : m_processes(std::move(processes)), m_lookup(std::move(lookup)), m_display(std::move(display)) {}

std::vector<RunningApp> LinuxRunningApps::running(const std::string& bundleID) {
    std::map<std::int32_t, std::pair<Process, DesktopApp>> members;
    for (const auto& process : listProcesses(*m_processes)) {
        if (auto app = m_lookup(process.pid); app && app->bundleID == bundleID)
            members.emplace(process.pid, std::pair{process, *app});
    }
    std::vector<RunningApp> out;
    for (const auto& [pid, member] : members) {
        if (members.contains(member.first.ppid))
            continue;
        RunningApp instance;
        instance.pid = pid;
        instance.startTime = member.first.startTime;
        instance.app = member.second;
        out.push_back(instance);
    }
    return out;
}

void LinuxRunningApps::terminate(const RunningApp& instance) {
    auto members = processesOf(instance, *m_processes, m_lookup);
    if (members.empty())
        return;
    std::set<std::int32_t> pids;
    for (const auto& member : members)
        pids.insert(member.pid);
    bool closed = false;
    if (auto display = X11Display::connect(m_display)) {
        for (xcb_window_t window : display->clientList()) {
            if (auto pid = display->windowPid(window); pid && pids.contains(*pid)) {
                display->closeWindow(window);
                closed = true;
            }
        }
    }
    if (!closed)
        signalProcess(*m_processes, members.front(), SIGTERM);
}

void LinuxRunningApps::forceTerminate(const RunningApp& instance) {
    for (const auto& member : processesOf(instance, *m_processes, m_lookup))
        signalProcess(*m_processes, member, SIGKILL);
}

bool LinuxRunningApps::isTerminated(const RunningApp& instance) {
    auto process = processOf(*m_processes, instance.pid);
    return !process || process->startTime != instance.startTime;
}

std::optional<std::string> LinuxRunningApps::open(const std::string& bundlePath) {
    auto entry = linux_::loadDesktopEntry(bundlePath);
    std::string name =
        entry && !entry->name.empty() ? entry->name : std::filesystem::path(bundlePath).stem().string();
    auto failed = [&](const std::string& reason) {
        return "The application “" + name + "” could not be opened. " + reason;
    };
    if (!entry)
        return failed("Its desktop entry cannot be read.");
    if (!entry->isApplication())
        return failed("Its desktop entry does not describe an application that can be started.");
    auto command = linux_::execArguments(entry->exec);
    if (!command)
        return failed("The command of its desktop entry is malformed.");

    QString program = QString::fromStdString(command->front());
    if (!program.contains(u'/'))
        program = QStandardPaths::findExecutable(program);
    else if (program.startsWith(u'/') && !(QFileInfo(program).isFile() && QFileInfo(program).isExecutable()))
        program.clear();
    if (program.isEmpty())
        return failed("Its program “" + command->front() + "” cannot be found.");

    QProcess process;
    process.setProgram(program);
    QStringList arguments;
    for (auto it = command->begin() + 1; it != command->end(); ++it)
        arguments << QString::fromStdString(*it);
    process.setArguments(arguments);
    if (!entry->path.empty())
        process.setWorkingDirectory(QString::fromStdString(entry->path));
    // A startup id whose time is 0 tells the toolkit to map its first window without taking the focus.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    environment.insert(
        QStringLiteral("DESKTOP_STARTUP_ID"),
        QStringLiteral("pelmora-%1-%2_TIME0").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch()));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        return failed(process.errorString().toStdString());
    return std::nullopt;
}

std::optional<std::string> LinuxRunningApps::bundleIdentifier(const std::string& bundlePath) {
    auto entry = linux_::loadDesktopEntry(bundlePath);
    if (!entry || !entry->isApplication())
        return std::nullopt;
    return linux_::desktopFileId(bundlePath);
}

} // namespace pelmora
