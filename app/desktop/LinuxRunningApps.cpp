#include "app/desktop/LinuxRunningApps.h"

#include "app/desktop/X11Display.h"
#include "core/platform/linux/DesktopEntry.h"
#include "core/platform/linux/Environment.h"
#include "core/platform/linux/PinnedSignal.h"
#include "core/platform/linux/Spawn.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace pelmora {

namespace {

// The start time of the live process with that pid; none for one that is gone, a zombie or a kernel
// thread.
std::optional<Date> startOf(const platform::Processes& processes, std::int32_t pid) {
    auto status = processes.status(pid);
    if (!status)
        return std::nullopt;
    return status->startTime;
}

// Sends a signal to the process only while the pid still names that incarnation.
void signalProcess(const platform::Processes& processes, const ProcessTarget& target, int signal) {
    linux_::signalPinned(target.pid, signal, [&] { return startOf(processes, target.pid) == target.start; });
}

} // namespace

LinuxRunningApps::LinuxRunningApps(std::shared_ptr<const platform::Processes> processes, std::string display)
    : m_processes(std::move(processes)), m_display(std::move(display)) {}

void LinuxRunningApps::terminate(const RunningApp& instance) {
    if (isTerminated(instance))
        return;
    std::set<std::int32_t> pids{instance.pid};
    for (const auto& process : instance.processes)
        pids.insert(process.pid);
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
        signalProcess(*m_processes, {instance.pid, instance.startTime}, SIGTERM);
}

void LinuxRunningApps::forceTerminate(const RunningApp& instance) {
    signalProcess(*m_processes, {instance.pid, instance.startTime}, SIGKILL);
    for (const auto& process : instance.processes)
        if (process.pid != instance.pid)
            signalProcess(*m_processes, process, SIGKILL);
}

bool LinuxRunningApps::isTerminated(const RunningApp& instance) {
    return startOf(*m_processes, instance.pid) != instance.startTime;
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

    linux_::SpawnOptions options;
    options.executable = program.toStdString();
    options.arguments = *command;
    options.workingDirectory = entry->path;
    // A startup id whose time is 0 tells the toolkit to map its first window without taking the focus.
    options.environment = linux_::environment::all();
    std::erase_if(*options.environment, [](const std::string& variable) {
        return variable.starts_with("XDG_ACTIVATION_TOKEN=") || variable.starts_with("DESKTOP_STARTUP_ID=");
    });
    options.environment->push_back("DESKTOP_STARTUP_ID=pelmora-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(QDateTime::currentMSecsSinceEpoch()) + "_TIME0");
    options.detach = linux_::SpawnOptions::Detach::orphan;
    std::error_code error;
    if (!linux_::spawn(options, &error))
        return failed("It could not be started: " + error.message() + ".");
    return std::nullopt;
}

} // namespace pelmora
