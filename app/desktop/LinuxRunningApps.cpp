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
#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace pelmora {

namespace {

constexpr std::uint64_t kernelThread = 0x00200000; // PF_KTHREAD

struct ProcStat {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::uint64_t startTicks = 0;
};

// A live process from /proc/PID/stat; none for one that is gone, a zombie or a kernel thread.
std::optional<ProcStat> readStat(std::int32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // The name may hold blanks and parentheses: the fields start after the last ')'.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    std::uint64_t value = 0;
    ProcStat stat;
    stat.pid = pid;
    fields >> state >> stat.ppid;
    std::uint64_t flags = 0;
    // Fields 5 to 22: the flags are the 9th field, the start time the 22nd.
    for (int field = 5; field <= 22 && fields >> value; ++field) {
        if (field == 9)
            flags = value;
        if (field == 22)
            stat.startTicks = value;
    }
    if (!fields || state == "Z" || state == "X" || (flags & kernelThread))
        return std::nullopt;
    return stat;
}

std::vector<ProcStat> listProcesses() {
    std::vector<ProcStat> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        std::int32_t pid = 0;
        auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parsed != std::errc() || end != name.data() + name.size())
            continue;
        if (auto stat = readStat(pid))
            out.push_back(*stat);
    }
    return out;
}

// Sends a signal to the process only while the pid still names that incarnation.
void signalProcess(std::int32_t pid, std::uint64_t startTicks, int signal) {
    linux_::signalPinned(pid, signal, [&] {
        auto stat = readStat(pid);
        return stat && stat->startTicks == startTicks;
    });
}

// The instance's main process and every descendant that belongs to the same app, while the main one
// lives. A terminal's shells descend from the terminal but are commands, not the app.
std::vector<ProcStat> processesOf(const RunningApp& instance, const AppLookup& lookup) {
    auto all = listProcesses();
    auto main =
        std::find_if(all.begin(), all.end(), [&](const ProcStat& p) { return p.pid == instance.pid; });
    if (main == all.end() || main->startTicks != instance.startTicks)
        return {};
    std::multimap<std::int32_t, const ProcStat*> children;
    for (const auto& process : all)
        children.emplace(process.ppid, &process);
    std::vector<ProcStat> out{*main};
    std::vector<std::int32_t> pending{instance.pid};
    while (!pending.empty()) {
        std::int32_t parent = pending.back();
        pending.pop_back();
        auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            const ProcStat& child = *it->second;
            pending.push_back(child.pid);
            if (auto app = lookup(child.pid); app && app->bundleID == instance.app.bundleID)
                out.push_back(child);
        }
    }
    return out;
}

} // namespace

LinuxRunningApps::LinuxRunningApps(AppLookup lookup, std::string display)
    : m_lookup(std::move(lookup)), m_display(std::move(display)) {}

std::vector<RunningApp> LinuxRunningApps::running(const std::string& bundleID) {
    std::map<std::int32_t, std::pair<ProcStat, DesktopApp>> members;
    for (const auto& process : listProcesses()) {
        if (auto app = m_lookup(process.pid); app && app->bundleID == bundleID)
            members.emplace(process.pid, std::pair{process, *app});
    }
    std::vector<RunningApp> out;
    for (const auto& [pid, member] : members) {
        if (members.contains(member.first.ppid))
            continue;
        RunningApp instance;
        instance.pid = pid;
        instance.startTicks = member.first.startTicks;
        instance.app = member.second;
        out.push_back(instance);
    }
    return out;
}

void LinuxRunningApps::terminate(const RunningApp& instance) {
    auto members = processesOf(instance, m_lookup);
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
        signalProcess(instance.pid, instance.startTicks, SIGTERM);
}

void LinuxRunningApps::forceTerminate(const RunningApp& instance) {
    for (const auto& member : processesOf(instance, m_lookup))
        signalProcess(member.pid, member.startTicks, SIGKILL);
}

bool LinuxRunningApps::isTerminated(const RunningApp& instance) {
    auto stat = readStat(instance.pid);
    return !stat || stat->startTicks != instance.startTicks;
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

std::optional<std::string> LinuxRunningApps::bundleIdentifier(const std::string& bundlePath) {
    auto entry = linux_::loadDesktopEntry(bundlePath);
    if (!entry || !entry->isApplication())
        return std::nullopt;
    return linux_::desktopFileId(bundlePath);
}

} // namespace pelmora
