#include "core/platform/linux/LinuxProcesses.h"

#include "core/platform/linux/Cgroup.h"
#include "core/platform/linux/Files.h"
#include "core/platform/linux/StartTime.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_set>

#include <unistd.h>

namespace pelmora::linux_ {

namespace {

// Flag of kernel threads in the flags field of /proc/PID/stat.
constexpr std::uint64_t kernelThreadFlag = 0x00200000;

std::vector<std::string> nulSeparated(std::string_view bytes) {
    auto pieces = split(bytes, '\0');
    return {pieces.begin(), pieces.end()};
}

// The fields of /proc/PID/stat that a pass uses.
struct Stat {
    std::string name;
    bool ended = false;
    bool kernelThread = false;
    std::int32_t ppid = 0;
    std::uint64_t majorFaults = 0;
    std::uint64_t cpuTicks = 0;
    std::uint64_t startTicks = 0;
    std::uint64_t image = 0;
};

std::optional<Stat> parseStat(std::string_view content) {
    // The name may hold anything but NUL, ") " included: the fields start after the last ')'.
    auto open = content.find('(');
    auto close = content.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    auto rest = fields(content.substr(close + 1));
    // From field 3 (state) to field 28 (start of the stack).
    if (rest.size() < 26)
        return std::nullopt;
    auto ppid = parseNumber(rest[1]);
    auto flags = parseNumber(rest[6]);
    auto majorFaults = parseNumber(rest[9]);
    auto userTicks = parseNumber(rest[11]);
    auto systemTicks = parseNumber(rest[12]);
    auto startTicks = parseNumber(rest[19]);
    auto codeStart = parseNumber(rest[23]);
    auto codeEnd = parseNumber(rest[24]);
    auto stackStart = parseNumber(rest[25]);
    if (!ppid || !flags || !majorFaults || !userTicks || !systemTicks || !startTicks || !codeStart ||
        !codeEnd || !stackStart)
        return std::nullopt;
    Stat stat;
    stat.name = std::string(content.substr(open + 1, close - open - 1));
    stat.ended = rest[0] == "Z" || rest[0] == "X" || rest[0] == "x";
    stat.kernelThread = (*flags & kernelThreadFlag) != 0;
    stat.ppid = static_cast<std::int32_t>(*ppid);
    stat.majorFaults = *majorFaults;
    stat.cpuTicks = *userTicks + *systemTicks;
    stat.startTicks = *startTicks;
    // exec lays out code, stack and arguments anew; the arguments come last, so a process caught in the
    // middle of its exec shows another image once it is through. The kernel shows zeros to those who may
    // not trace the process, and older kernels end before the arguments.
    auto argsStart = rest.size() > 46 ? parseNumber(rest[45]) : std::nullopt;
    auto argsEnd = rest.size() > 46 ? parseNumber(rest[46]) : std::nullopt;
    if (*stackStart != 0 && argsStart && argsEnd)
        for (auto part : {*codeStart, *codeEnd, *stackStart, *argsStart, *argsEnd})
            stat.image = stat.image * 1'000'003 ^ part;
    return stat;
}

} // namespace

std::int64_t bootTimeMicros() {
    static const std::int64_t micros = [] {
        timespec real{};
        timespec boot{};
        ::clock_gettime(CLOCK_REALTIME, &real);
        ::clock_gettime(CLOCK_BOOTTIME, &boot);
        auto nanos = (static_cast<std::int64_t>(real.tv_sec) - boot.tv_sec) * 1'000'000'000 +
                     (static_cast<std::int64_t>(real.tv_nsec) - boot.tv_nsec);
        return static_cast<std::int64_t>(std::llround(static_cast<double>(nanos) / 1000.0));
    }();
    return micros;
}

LinuxProcesses::LinuxProcesses(std::string procRoot, std::int64_t bootMicros)
    : m_root(std::move(procRoot)), m_bootMicros(bootMicros), m_ticksPerSecond(::sysconf(_SC_CLK_TCK)),
      m_pageSize(static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE))) {
    if (m_ticksPerSecond <= 0)
        m_ticksPerSecond = 100;
}

std::string LinuxProcesses::file(std::int32_t pid, const char* name) const {
    return m_root + "/" + std::to_string(pid) + "/" + name;
}

std::vector<std::int32_t> LinuxProcesses::pids() const {
    std::vector<std::int32_t> pids;
    std::unordered_map<std::int32_t, Listed> listed;
    std::lock_guard lock(m_listedMutex);
    for (const auto& entry : folderEntries(m_root)) {
        auto number = parseNumber(entry.name);
        if (!number || *number < 1 || *number > 0x7fffffff)
            continue;
        auto pid = static_cast<std::int32_t>(*number);
        // The folder of a new process under a reused pid is a new inode; the same inode is the same task.
        auto known = m_listed.find(pid);
        if (known == m_listed.end() || known->second.inode != entry.inode) {
            auto content = readFile(file(pid, "stat"));
            auto stat = content ? parseStat(*content) : std::nullopt;
            if (!stat)
                continue;
            known = m_listed.insert_or_assign(pid, Listed{entry.inode, stat->kernelThread}).first;
        }
        listed.insert(*known);
        if (!known->second.kernelThread)
            pids.push_back(pid);
    }
    m_listed = std::move(listed);
    return pids;
}

double LinuxProcesses::nanosPerTick() const {
    return 1e9 / static_cast<double>(m_ticksPerSecond);
}

std::optional<platform::ProcessStatus> LinuxProcesses::status(std::int32_t pid) const {
    auto statContent = readFile(file(pid, "stat"));
    auto stat = statContent ? parseStat(*statContent) : std::nullopt;
    if (!stat || stat->kernelThread || stat->ended)
        return std::nullopt;

    auto status = readFile(file(pid, "status"));
    if (!status)
        return std::nullopt;
    auto uidLine = valueOf(*status, "Uid");
    auto uids = uidLine ? fields(*uidLine) : std::vector<std::string_view>{};
    auto effectiveUid = uids.size() >= 2 ? parseNumber(uids[1]) : std::nullopt;
    if (!effectiveUid)
        return std::nullopt;

    platform::ProcessStatus result;
    result.ppid = stat->ppid;
    result.uid = static_cast<std::uint32_t>(*effectiveUid);
    result.name = std::move(stat->name);
    result.startTime =
        startTime(stat->startTicks, static_cast<std::uint64_t>(m_ticksPerSecond), m_bootMicros);
    result.cpuTicks = stat->cpuTicks;
    result.image = stat->image;
    auto swapped = kilobytes(*status, "VmSwap").value_or(0);
    result.footprint = kilobytes(*status, "RssAnon").value_or(0) + swapped;
    result.compressed = swapped;
    result.swapIns = stat->majorFaults * m_pageSize;
    return result;
}

std::string LinuxProcesses::executablePath(std::int32_t pid) const {
    auto path = readLink(file(pid, "exe")).value_or("");
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return path;
}

std::optional<std::string> LinuxProcesses::workingDirectory(std::int32_t pid) const {
    return readLink(file(pid, "cwd"));
}

std::vector<std::string> LinuxProcesses::arguments(std::int32_t pid) const {
    auto area = readFile(file(pid, "cmdline"));
    if (!area)
        return {};
    auto args = nulSeparated(*area);
    // A process that rewrote its title leaves the rest of its argument area as NUL padding.
    while (!args.empty() && args.back().empty())
        args.pop_back();
    return args;
}

std::vector<std::string> LinuxProcesses::environment(std::int32_t pid) const {
    auto area = readFile(file(pid, "environ"));
    if (!area)
        return {};
    auto strings = nulSeparated(*area);
    auto end = std::find(strings.begin(), strings.end(), std::string{});
    strings.erase(end, strings.end());
    return strings;
}

std::vector<int> LinuxProcesses::listeningPorts(std::int32_t pid) const {
    std::unordered_set<std::uint64_t> sockets;
    auto fdFolder = file(pid, "fd");
    for (const auto& fd : folderEntries(fdFolder)) {
        auto target = readLink(fdFolder + "/" + fd.name);
        if (!target || !target->starts_with("socket:[") || !target->ends_with("]"))
            continue;
        if (auto inode = parseNumber(std::string_view(*target).substr(8, target->size() - 9)))
            sockets.insert(*inode);
    }
    std::vector<int> ports;
    if (sockets.empty())
        return ports;
    for (const char* table : {"net/tcp", "net/tcp6"}) {
        auto content = readFile(file(pid, table));
        if (!content)
            continue;
        auto rows = split(*content, '\n');
        // The first line names the columns.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            auto columns = fields(rows[i]);
            // local address, state ("0A" is LISTEN), inode
            if (columns.size() < 10 || columns[3] != "0A")
                continue;
            auto inode = parseNumber(columns[9]);
            if (!inode || !sockets.contains(*inode))
                continue;
            // "0100007F:1F90": the address, then the port in hex.
            auto address = columns[1];
            auto port = parseNumber(address.substr(address.rfind(':') + 1), 16);
            if (port && *port <= 65535)
                ports.push_back(static_cast<int>(*port));
        }
    }
    return ports;
}

platform::ProcessPlacement LinuxProcesses::placement(std::int32_t pid) const {
    platform::ProcessPlacement result;
    auto content = readFile(file(pid, "cgroup"));
    auto cgroup = content ? parseCgroup(*content) : std::nullopt;
    if (!cgroup)
        return result;
    result.desktopInfrastructure = cgroup->isDesktopInfrastructure();
    result.serviceManager = cgroup->userManagerChild == "init.scope";
    return result;
}

} // namespace pelmora::linux_
