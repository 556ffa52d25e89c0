#include "core/system/ProcessReader.h"

#include "core/model/ProcessTree.h"

#include "core/text/Utf8.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace pelmora {

namespace {

// Valid text is kept as it is, without a copy: a pass sanitizes a name and a folder per process.
std::string sanitized(std::string text) {
    return utf8::isValid(text) ? std::move(text) : utf8::sanitize(text);
}

std::vector<std::string> sanitized(std::vector<std::string> texts) {
    for (auto& text : texts)
        text = sanitized(std::move(text));
    return texts;
}

// Bytes of a name the Linux kernel keeps, and how much of a longer one a sample shows.
constexpr std::size_t cutNameLength = 15;
constexpr std::size_t longNameLength = 32;

std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// At most that many bytes, not cutting a character in two.
std::string prefix(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

std::uint64_t nanos(double nanosPerTick, std::uint64_t ticks) {
    double product = nanosPerTick * static_cast<double>(ticks);
    // 2^64 itself is out of range of the conversion.
    if (!(product < 18446744073709551616.0))
        return std::numeric_limits<std::uint64_t>::max();
    return product > 0 ? static_cast<std::uint64_t>(product) : 0;
}

} // namespace

ProcessReader::ProcessReader(const platform::Processes& processes)
    : m_processes(&processes), m_nanosPerTick(processes.nanosPerTick()) {}

std::vector<ProcSample> ProcessReader::readAll() {
    std::vector<ProcSample> samples;
    for (auto pid : m_processes->pids())
        if (auto s = sample(pid))
            samples.push_back(std::move(*s));

    std::unordered_set<std::int32_t> live;
    live.reserve(samples.size());
    for (const auto& s : samples)
        live.insert(s.pid);
    std::erase_if(m_incarnations, [&](const auto& entry) { return !live.contains(entry.first); });

    // Parents are resolved once the whole table is fresh: a parent may be listed after its child.
    for (auto& s : samples)
        s.ppid = reportedParent(s.ppid);
    return samples;
}

std::optional<ProcSample> ProcessReader::read(std::int32_t pid) {
    auto s = sample(pid);
    if (s)
        s->ppid = reportedParent(s->ppid);
    return s;
}

std::optional<ProcSample> ProcessReader::sample(std::int32_t pid) {
    if (pid < 1)
        return std::nullopt;
    auto status = m_processes->status(pid);
    if (!status)
        return std::nullopt;
    auto& known = incarnation(pid, *status);
    known.peakFootprint = std::max(known.peakFootprint, status->footprint);

    ProcSample s;
    s.pid = pid;
    s.ppid = status->ppid;
    s.uid = status->uid;
    s.name = sanitized(std::move(status->name));
    auto fileName = lastComponent(known.path);
    // The kernel keeps the first bytes of a name; the executable's file name tells the rest.
    if (s.name.empty())
        s.name = fileName;
    else if (s.name.size() == cutNameLength && fileName.starts_with(s.name))
        s.name = prefix(fileName, longNameLength);
    s.path = known.path;
    s.args = known.args;
    if (auto cwd = m_processes->workingDirectory(pid); cwd && !cwd->empty())
        s.cwd = sanitized(std::move(*cwd));
    s.startTime = status->startTime;
    s.footprint = status->footprint;
    s.compressed = status->compressed;
    s.cpuTimeNanos = nanos(m_nanosPerTick, status->cpuTicks);
    // Linux does not tell per process how much of its time ran on which kind of core.
    s.perfTimeNanos = s.cpuTimeNanos;
    s.peakFootprint = known.peakFootprint;
    s.swapIns = status->swapIns;
    s.desktopInfrastructure = known.placement.desktopInfrastructure;
    s.userService = known.placement.userService;
    return s;
}

ProcessReader::Incarnation& ProcessReader::incarnation(std::int32_t pid,
                                                       const platform::ProcessStatus& status) {
    auto [it, added] = m_incarnations.try_emplace(pid);
    auto& known = it->second;
    bool fresh = added || known.startTime != status.startTime;
    bool execed = !fresh && status.image != 0 && status.image != known.image;
    if (fresh) {
        known = Incarnation{};
        known.startTime = status.startTime;
    }
    // Without an image to compare, a changed path is the only sign of an exec.
    if (!fresh && !execed && status.image != 0)
        return known;
    auto path = sanitized(m_processes->executablePath(pid));
    if (fresh || execed || path != known.path) {
        known.args = sanitized(m_processes->arguments(pid));
        known.placement = m_processes->placement(pid);
    }
    known.image = status.image;
    known.path = std::move(path);
    return known;
}

std::int32_t ProcessReader::reportedParent(std::int32_t ppid) const {
    if (ppid <= 1)
        return ppid;
    auto it = m_incarnations.find(ppid);
    auto placement = it != m_incarnations.end() ? it->second.placement : m_processes->placement(ppid);
    // Orphans of the session land on the user's service manager; they count as orphans all the same.
    return placement.serviceManager ? 1 : ppid;
}

std::vector<std::string> ProcessReader::environment(const platform::Processes& processes, std::int32_t pid) {
    return sanitized(processes.environment(pid));
}

std::vector<int> ProcessReader::listeningPorts(const platform::Processes& processes, std::int32_t pid) {
    auto ports = processes.listeningPorts(pid);
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

std::vector<std::int32_t> ProcessReader::descendants(std::int32_t of, std::span<const ProcRow> in) {
    return ProcessTree(in).descendants(of);
}

std::pair<std::vector<std::string>, std::vector<std::string>> procStrings(std::string_view area) {
    const std::size_t length = area.size();
    if (length < 5)
        return {};
    std::uint32_t rawArgc = 0;
    for (int byte = 3; byte >= 0; --byte)
        rawArgc = (rawArgc << 8) | static_cast<unsigned char>(area[static_cast<std::size_t>(byte)]);
    const auto argc = static_cast<std::int32_t>(rawArgc);

    std::size_t i = 4;
    while (i < length && area[i] != '\0')
        ++i;
    if (i >= length)
        return {};
    while (i < length && area[i] == '\0')
        ++i;
    if (i >= length)
        return {};

    auto next = [&] {
        auto end = std::min(area.find('\0', i), length);
        auto text = area.substr(i, end - i);
        i = end + 1;
        return text;
    };
    std::pair<std::vector<std::string>, std::vector<std::string>> strings;
    for (std::int32_t n = 0; n < argc && i < length; ++n)
        strings.first.push_back(utf8::sanitize(next()));
    while (i < length) {
        auto text = next();
        if (text.empty())
            break;
        strings.second.push_back(utf8::sanitize(text));
    }
    return strings;
}

std::vector<std::string> parseProcArgs(std::string_view area) {
    return procStrings(area).first;
}

std::vector<std::string> parseProcEnv(std::string_view area) {
    return procStrings(area).second;
}

} // namespace pelmora
