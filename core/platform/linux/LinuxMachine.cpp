#include "core/platform/linux/LinuxMachine.h"

#include "core/platform/linux/Files.h"

#include <algorithm>
#include <charconv>

#include <unistd.h>

namespace pelmora::linux_ {

namespace {

// The avg10 figure of the line "some ..." or "full ..." of a PSI file.
std::optional<double> avg10(std::string_view psi, std::string_view kind) {
    for (auto line : split(psi, '\n')) {
        auto columns = fields(line);
        if (columns.empty() || columns[0] != kind)
            continue;
        for (auto column : columns) {
            if (!column.starts_with("avg10="))
                continue;
            column.remove_prefix(6);
            double value = 0;
            auto [end, error] = std::from_chars(column.data(), column.data() + column.size(), value);
            if (error == std::errc{} && end == column.data() + column.size())
                return value;
        }
    }
    return std::nullopt;
}

// The four counters of a "cpu" line of /proc/stat, folded the way the load arithmetic expects and
// truncated to 32 bits so that they wrap like the counters it was made for.
std::optional<CPUTicks> ticksOf(const std::vector<std::string_view>& columns) {
    std::uint64_t value[7] = {};
    for (std::size_t i = 0; i < 7 && i + 1 < columns.size(); ++i) {
        auto number = parseNumber(columns[i + 1]);
        if (!number)
            return std::nullopt;
        value[i] = *number;
    }
    if (columns.size() < 5)
        return std::nullopt;
    // user nice system idle iowait irq softirq
    CPUTicks ticks;
    ticks.user = static_cast<std::uint32_t>(value[0]);
    ticks.nice = static_cast<std::uint32_t>(value[1]);
    ticks.system = static_cast<std::uint32_t>(value[2] + value[5] + value[6]);
    ticks.idle = static_cast<std::uint32_t>(value[3] + value[4]);
    return ticks;
}

std::optional<std::uint64_t> numberIn(const std::optional<std::string>& content, std::size_t index) {
    if (!content)
        return std::nullopt;
    auto columns = fields(*content);
    return index < columns.size() ? parseNumber(columns[index]) : std::nullopt;
}

} // namespace

std::optional<int> pressureLevel(std::optional<std::string_view> psi, std::optional<std::uint64_t> available,
                                 std::optional<std::uint64_t> total) {
    auto some = psi ? avg10(*psi, "some") : std::nullopt;
    auto full = psi ? avg10(*psi, "full") : std::nullopt;
    bool memoryKnown = available && total && *total > 0;
    if (!some && !full && !memoryKnown)
        return std::nullopt;
    auto availableBelow = [&](std::uint64_t percent) {
        return memoryKnown && *available * 100 < *total * percent;
    };
    if ((full && *full >= 10) || availableBelow(5))
        return 4;
    if ((some && *some >= 10) || availableBelow(10))
        return 2;
    return 1;
}

LinuxMachine::LinuxMachine(std::string procRoot, std::string sysRoot)
    : m_proc(std::move(procRoot)), m_sys(std::move(sysRoot)) {
    const std::string cpuFolder = m_sys + "/devices/system/cpu/";
    if (auto online = readFile(cpuFolder + "online"))
        m_online = parseCpuList(*online);
    if (m_online.empty())
        for (long cpu = 0; cpu < ::sysconf(_SC_NPROCESSORS_ONLN); ++cpu)
            m_online.push_back(static_cast<int>(cpu));

    // Intel's hybrid parts name their efficiency CPUs; elsewhere they are the CPUs of lower capacity.
    if (auto atoms = readFile(m_sys + "/devices/cpu_atom/cpus")) {
        auto listed = parseCpuList(*atoms);
        for (int cpu : m_online)
            if (std::find(listed.begin(), listed.end(), cpu) != listed.end())
                m_efficiency.push_back(cpu);
        m_kindsKnown = true;
        return;
    }
    std::vector<std::uint64_t> capacities;
    for (int cpu : m_online) {
        auto capacity = numberIn(readFile(cpuFolder + "cpu" + std::to_string(cpu) + "/cpu_capacity"), 0);
        if (!capacity)
            return;
        capacities.push_back(*capacity);
    }
    if (capacities.empty())
        return;
    auto largest = *std::max_element(capacities.begin(), capacities.end());
    for (std::size_t i = 0; i < m_online.size(); ++i)
        if (capacities[i] < largest)
            m_efficiency.push_back(m_online[i]);
    m_kindsKnown = true;
}

platform::MemoryReading LinuxMachine::memory() const {
    platform::MemoryReading reading;
    auto meminfo = readFile(m_proc + "/meminfo");
    std::optional<std::uint64_t> available;
    if (meminfo) {
        reading.total = kilobytes(*meminfo, "MemTotal");
        available = kilobytes(*meminfo, "MemAvailable");
        auto kb = [&](std::string_view key) { return kilobytes(*meminfo, key).value_or(0); };
        platform::MemoryCounters counters;
        counters.app = kb("AnonPages") + kb("Shmem");
        counters.wired =
            kb("Unevictable") + kb("KernelStack") + kb("PageTables") + kb("SUnreclaim") + kb("Percpu");
        counters.compressorBytes = kb("Zswap");
        counters.compressedData = kb("Zswapped");
        // zram devices are the compressed store here, not swap.
        std::uint64_t readFromZram = 0;
        for (const auto& device : folderEntries(m_sys + "/block")) {
            if (!device.name.starts_with("zram"))
                continue;
            auto folder = m_sys + "/block/" + device.name + "/";
            auto mmStat = readFile(folder + "mm_stat");
            counters.compressedData += numberIn(mmStat, 0).value_or(0);
            counters.compressorBytes += numberIn(mmStat, 2).value_or(0);
            readFromZram += numberIn(readFile(folder + "stat"), 2).value_or(0) * 512;
        }
        auto vmstat = readFile(m_proc + "/vmstat");
        auto swappedIn = (vmstat ? counter(*vmstat, "pswpin").value_or(0) : 0) *
                         static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        counters.swapIns = swappedIn > readFromZram ? swappedIn - readFromZram : 0;
        reading.counters = counters;
    }

    auto psi = readFile(m_proc + "/pressure/memory");
    reading.pressureLevel =
        pressureLevel(psi ? std::optional<std::string_view>(*psi) : std::nullopt, available, reading.total);

    if (auto swaps = readFile(m_proc + "/swaps")) {
        platform::SwapUsage swap;
        auto all = split(*swaps, '\n');
        // Filename Type Size Used Priority, sizes in kB; the first line names the columns.
        for (std::size_t i = 1; i < all.size(); ++i) {
            auto columns = fields(all[i]);
            if (columns.size() < 4 || columns[0].starts_with("/dev/zram"))
                continue;
            swap.total += parseNumber(columns[2]).value_or(0) * 1024;
            swap.used += parseNumber(columns[3]).value_or(0) * 1024;
        }
        reading.swap = swap;
    }
    return reading;
}

std::optional<std::vector<CPUTicks>> LinuxMachine::perCoreTicks() const {
    auto stat = readFile(m_proc + "/stat");
    if (!stat)
        return std::nullopt;
    std::vector<CPUTicks> efficiency;
    std::vector<CPUTicks> performance;
    for (auto line : split(*stat, '\n')) {
        if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        auto columns = fields(line);
        auto cpu = parseNumber(columns[0].substr(3));
        auto ticks = ticksOf(columns);
        if (!cpu || !ticks)
            return std::nullopt;
        bool isEfficient =
            std::find(m_efficiency.begin(), m_efficiency.end(), static_cast<int>(*cpu)) != m_efficiency.end();
        (isEfficient ? efficiency : performance).push_back(*ticks);
    }
    efficiency.insert(efficiency.end(), performance.begin(), performance.end());
    return efficiency;
}

std::optional<CPUTicks> LinuxMachine::hostTicks() const {
    auto stat = readFile(m_proc + "/stat");
    if (!stat)
        return std::nullopt;
    for (auto line : split(*stat, '\n'))
        if (line.starts_with("cpu "))
            return ticksOf(fields(line));
    return std::nullopt;
}

int LinuxMachine::activeProcessors() const {
    return static_cast<int>(m_online.size());
}

std::optional<int> LinuxMachine::efficiencyProcessors() const {
    if (!m_kindsKnown)
        return std::nullopt;
    return static_cast<int>(m_efficiency.size());
}

} // namespace pelmora::linux_
