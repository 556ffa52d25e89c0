#include "core/platform/linux/LinuxProcesses.h"

#include "core/platform/linux/Cgroup.h"
#include "core/platform/linux/Displays.h"
#include "core/platform/linux/Files.h"
#include "core/platform/linux/Spawn.h"
#include "core/platform/linux/StartTime.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <limits>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The first fields of a line separated by blanks, tabs or line ends, as fields() gives them, without
// allocating: a pass splits a stat file per process. Returns how many there are, at most out.size().
template <std::size_t N>
std::size_t firstFields(std::string_view line, std::array<std::string_view, N>& out) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (count < N) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        out[count++] = line.substr(start, i - start);
    }
    return count;
}

std::optional<Stat> parseStat(std::string_view content) {
    // The name may hold anything but NUL, ") " included: the fields start after the last ')'.
    auto open = content.find('(');
    auto close = content.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    // From field 3 (state) to field 49 (end of the arguments).
    std::array<std::string_view, 47> rest;
    auto count = firstFields(content.substr(close + 1), rest);
    // Up to field 28 (start of the stack) at least.
    if (count < 26)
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
    auto argsStart = count > 46 ? parseNumber(rest[45]) : std::nullopt;
    auto argsEnd = count > 46 ? parseNumber(rest[46]) : std::nullopt;
    if (*stackStart != 0 && argsStart && argsEnd)
        for (auto part : {*codeStart, *codeEnd, *stackStart, *argsStart, *argsEnd})
            stat.image = stat.image * 1'000'003 ^ part;
    return stat;
}

// One buffer per thread: a pass reads thousands of small files.
std::vector<char>& readBuffer() {
    thread_local std::vector<char> buffer(16384);
    return buffer;
}

// The whole content of an open file, read from its start, in the thread's buffer until the next read;
// none when the read fails or passes the read limit, errno telling why. A read that does not fill the buffer
// ends it: /proc makes a file afresh for every read from its start and gives all it has at once.
std::optional<std::string_view> readFrom(int fd) {
    auto& buffer = readBuffer();
    std::size_t used = 0;
    for (;;) {
        auto room = buffer.size() - used;
        ssize_t n = ::pread(fd, buffer.data() + used, room, static_cast<off_t>(used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        used += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < room)
            return std::string_view(buffer.data(), used);
        if (buffer.size() >= defaultReadLimit) {
            errno = EFBIG;
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> linkAt(int folder, const char* name) {
    auto& buffer = readBuffer();
    for (;;) {
        ssize_t n = ::readlinkat(folder, name, buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// The effective user id on the "Uid:" line of a status file, the second of its four ids.
std::optional<std::uint64_t> effectiveUid(std::string_view status) {
    auto line = valueOf(status, "Uid");
    if (!line)
        return std::nullopt;
    std::array<std::string_view, 2> ids;
    return firstFields(line->substr(0, line->find('\n')), ids) == 2 ? parseNumber(ids[1]) : std::nullopt;
}

std::optional<platform::ProcessStatus> statusOf(Stat stat, std::string_view status, std::uint64_t boot,
                                                std::int64_t bootMicros, std::uint64_t ticksPerSecond,
                                                std::uint64_t pageSize) {
    auto uid = effectiveUid(status);
    if (!uid)
        return std::nullopt;

    platform::ProcessStatus result;
    result.ppid = stat.ppid;
    result.uid = static_cast<std::uint32_t>(*uid);
    result.name = std::move(stat.name);
    result.boot = boot;
    result.startTicks = stat.startTicks;
    result.startTime = startTime(stat.startTicks, ticksPerSecond, bootMicros);
    result.cpuTicks = stat.cpuTicks;
    result.image = stat.image;
    auto swapped = kilobytes(status, "VmSwap").value_or(0);
    result.footprint = kilobytes(status, "RssAnon").value_or(0) + swapped;
    result.compressed = swapped;
    result.swapIns = stat.majorFaults * pageSize;
    return result;
}

std::optional<platform::ProportionalShare> shareOf(std::string_view rollup) {
    auto anonymous = kilobytes(rollup, "Pss_Anon");
    if (!anonymous)
        return std::nullopt;
    auto swapped = kilobytes(rollup, "SwapPss").value_or(0);
    return platform::ProportionalShare{*anonymous + swapped, swapped};
}

// The stat file in a process's folder.
std::optional<Stat> statOf(int folder) {
    io::UniqueFd file(::openat(folder, "stat", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    auto content = file ? readFrom(file.get()) : std::nullopt;
    return content ? parseStat(*content) : std::nullopt;
}

} // namespace

std::int64_t bootTimeMicros() {
    static const std::int64_t micros = [] {
        auto nanosOf = [](clockid_t clock) {
            timespec time{};
            ::clock_gettime(clock, &time);
            return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
        };
        // The boot clock read between two readings of the wall clock; of a few tries, the closest.
        std::int64_t difference = 0;
        std::int64_t narrowest = std::numeric_limits<std::int64_t>::max();
        for (int i = 0; i < 5; ++i) {
            std::int64_t before = nanosOf(CLOCK_REALTIME);
            std::int64_t boot = nanosOf(CLOCK_BOOTTIME);
            std::int64_t after = nanosOf(CLOCK_REALTIME);
            if (after - before < narrowest) {
                narrowest = after - before;
                difference = before + (after - before) / 2 - boot;
            }
        }
        long perSecond = ::sysconf(_SC_CLK_TCK);
        return bootTimeOf(difference, static_cast<std::uint64_t>(perSecond > 0 ? perSecond : 100));
    }();
    return micros;
}

void raiseOpenFileLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The programs it starts get the limit back.
        rlimit limit = startingOpenFileLimit();
        if (limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

LinuxProcesses::LinuxProcesses(std::string procRoot, std::int64_t bootMicros)
    : m_root(std::move(procRoot)), m_bootMicros(bootMicros), m_ticksPerSecond(::sysconf(_SC_CLK_TCK)),
      m_pageSize(static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE))), m_clocks(m_root == "/proc") {
    if (m_ticksPerSecond <= 0)
        m_ticksPerSecond = 100;
    if (auto id = readFile(m_root + "/sys/kernel/random/boot_id", 64))
        m_boot = bootOf(*id);
    raiseOpenFileLimit();
}

std::string LinuxProcesses::file(std::int32_t pid, const char* name) const {
    return m_root + "/" + std::to_string(pid) + "/" + name;
}

io::UniqueFd LinuxProcesses::folderOf(std::int32_t pid) const {
    auto path = m_root + "/" + std::to_string(pid);
    return io::UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::optional<LinuxProcesses::Listed> LinuxProcesses::examine(std::int32_t pid, std::uint64_t inode) const {
    auto folder = folderOf(pid);
    auto stat = folder ? statOf(folder.get()) : std::nullopt;
    if (!stat)
        return std::nullopt;
    Listed listed;
    // The folder opened may already be another process's than the one listed.
    struct stat opened {};
    listed.inode = ::fstat(folder.get(), &opened) == 0 ? static_cast<std::uint64_t>(opened.st_ino) : inode;
    listed.kernelThread = stat->kernelThread;
    return listed;
}

std::vector<LinuxProcesses::Entry> LinuxProcesses::listRoot() const {
    std::vector<Entry> entries;
    entries.reserve(m_listed.size() + 64);
    if (!m_rootFolder)
        m_rootFolder = io::UniqueFd(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_rootFolder || ::lseek(m_rootFolder.get(), 0, SEEK_SET) != 0)
        return entries;
    alignas(dirent64) char buffer[32768];
    for (;;) {
        auto size = ::getdents64(m_rootFolder.get(), buffer, sizeof buffer);
        if (size <= 0)
            break;
        for (ssize_t at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            // Process folders come after the few named ones; their names are digits only.
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;
            auto number = parseNumber(entry->d_name);
            if (number && *number <= 0x7fffffff)
                entries.push_back(
                    Entry{static_cast<std::int32_t>(*number), static_cast<std::uint64_t>(entry->d_ino)});
        }
    }
    return entries;
}

std::vector<std::int32_t> LinuxProcesses::pids() const {
    std::vector<std::int32_t> pids;
    std::lock_guard lock(m_mutex);
    auto listing = ++m_listings;
    auto entries = listRoot();
    pids.reserve(entries.size());
    for (const auto& entry : entries) {
        auto pid = entry.pid;
        // The folder of a new process under a reused pid is a new inode; the same inode is the same task.
        auto known = m_listed.find(pid);
        if (known == m_listed.end() || known->second.inode != entry.inode) {
            auto examined = examine(pid, entry.inode);
            if (known != m_listed.end())
                m_listed.erase(known);
            if (!examined)
                continue;
            known = m_listed.emplace(pid, *examined).first;
        }
        known->second.seen = listing;
        if (!known->second.kernelThread)
            pids.push_back(pid);
    }
    std::erase_if(m_listed, [&](const auto& entry) { return entry.second.seen != listing; });
    return pids;
}

double LinuxProcesses::nanosPerTick() const {
    return 1e9 / static_cast<double>(m_ticksPerSecond);
}

std::optional<std::uint64_t> LinuxProcesses::runTime(std::int32_t pid) const {
    // The clock of a pid is the kernel's own, which a fixture tree does not have.
    if (!m_clocks || pid < 1)
        return std::nullopt;
    // The process's CPU clock as the kernel encodes it: the pid inverted, shifted past the clock kind
    // (2, the scheduler's nanoseconds). One call and no file: it sums the run time of every thread.
    auto clock = static_cast<clockid_t>((~static_cast<unsigned>(pid) << 3) | 2u);
    timespec time{};
    if (::clock_gettime(clock, &time) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(time.tv_nsec);
}

std::optional<platform::ProcessStatus> LinuxProcesses::status(std::int32_t pid) const {
    // Both files through one folder, so that both are of one process even when its pid is reused.
    auto folder = folderOf(pid);
    auto stat = folder ? statOf(folder.get()) : std::nullopt;
    if (!stat || stat->kernelThread || stat->ended)
        return std::nullopt;
    io::UniqueFd file(::openat(folder.get(), "status", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    auto status = file ? readFrom(file.get()) : std::nullopt;
    if (!status)
        return std::nullopt;
    return statusOf(std::move(*stat), *status, m_boot, m_bootMicros,
                    static_cast<std::uint64_t>(m_ticksPerSecond), m_pageSize);
}

std::optional<std::string> LinuxProcesses::readOf(std::int32_t pid, const char* name) const {
    auto path = file(pid, name);
    io::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    auto content = fd ? readFrom(fd.get()) : std::nullopt;
    return content ? std::optional<std::string>(*content) : std::nullopt;
}

std::string LinuxProcesses::executablePath(std::int32_t pid) const {
    auto path = linkAt(AT_FDCWD, file(pid, "exe").c_str()).value_or("");
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return path;
}

std::optional<std::string> LinuxProcesses::workingDirectory(std::int32_t pid) const {
    return linkAt(AT_FDCWD, file(pid, "cwd").c_str());
}

std::vector<std::string> LinuxProcesses::arguments(std::int32_t pid) const {
    auto area = readOf(pid, "cmdline");
    if (!area)
        return {};
    auto args = nulSeparated(*area);
    // A process that rewrote its title leaves the rest of its argument area as NUL padding.
    while (!args.empty() && args.back().empty())
        args.pop_back();
    return args;
}

std::vector<std::string> LinuxProcesses::environment(std::int32_t pid) const {
    auto area = readOf(pid, "environ");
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

std::optional<platform::ProportionalShare> LinuxProcesses::proportionalShare(std::int32_t pid) const {
    auto rollup = readOf(pid, "smaps_rollup");
    return rollup ? shareOf(*rollup) : std::nullopt;
}

platform::ProcessPlacement LinuxProcesses::placement(std::int32_t pid) const {
    platform::ProcessPlacement result;
    if (auto environment = readOf(pid, "environ")) {
        result.session = displays::fromEnvironment(*environment);
        // What the session bus gives the services it starts.
        for (std::string_view rest = *environment; !rest.empty();) {
            auto end = rest.find('\0');
            if (rest.substr(0, end) == "DBUS_STARTER_BUS_TYPE=session")
                result.busActivated = true;
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    auto content = readOf(pid, "cgroup");
    auto cgroup = content ? parseCgroup(*content) : std::nullopt;
    if (!cgroup)
        return result;
    result.desktopInfrastructure = cgroup->isDesktopInfrastructure();
    result.serviceManager = cgroup->userManagerChild == "init.scope";
    result.userService = cgroup->isUserService();
    result.session.login = cgroup->loginSession();
    // A Flatpak sandbox shows its app the host's X display under a number of its own (":99").
    if (cgroup->unit.starts_with("app-flatpak-"))
        result.session.x11Display.clear();
    return result;
}

} // namespace pelmora::linux_
