#include "core/system/ProcessReader.h"

#include "core/model/ProcessTree.h"

#include "core/text/Utf8.h"

#include <algorithm>
#include <limits>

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

// The kernel keeps the first bytes of a name, perhaps cutting a character: the executable's file name or
// the name the program was started by tells the rest. A name the process gave itself stays.
std::string processName(std::string kernelName, const std::string& path,
                        const std::vector<std::string>& args) {
    auto fileName = lastComponent(path);
    if (kernelName.empty())
        return fileName;
    if (kernelName.size() == cutNameLength)
        for (const auto& longer : {fileName, args.empty() ? std::string() : lastComponent(args.front())})
            if (longer.size() > cutNameLength && longer.starts_with(kernelName))
                return prefix(longer, longNameLength);
    return sanitized(std::move(kernelName));
}

std::uint64_t nanos(double nanosPerTick, std::uint64_t ticks) {
    double product = nanosPerTick * static_cast<double>(ticks);
    // 2^64 itself is out of range of the conversion.
    if (!(product < 18446744073709551616.0))
        return std::numeric_limits<std::uint64_t>::max();
    return product > 0 ? static_cast<std::uint64_t>(product) : 0;
}

// A status figure that was `then` when the share was read and is `now`: what it gained is the process's
// own, what it lost was shared and private in the share's proportion. Never above the figure itself.
std::uint64_t moved(std::uint64_t share, std::uint64_t then, std::uint64_t now) {
    if (now >= then)
        return std::min(now, share > std::numeric_limits<std::uint64_t>::max() - (now - then)
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : share + (now - then));
    return std::min(now, static_cast<std::uint64_t>(static_cast<double>(share) * static_cast<double>(now) /
                                                    static_cast<double>(then)));
}

} // namespace

ProcessReader::ProcessReader(const platform::Processes& processes)
    : m_processes(&processes), m_nanosPerTick(processes.nanosPerTick()) {}

std::vector<ProcSample> ProcessReader::readAll(std::optional<Date> now) {
    auto pids = m_processes->pids();
    auto listing = ++m_listings;
    for (auto pid : pids)
        if (auto it = m_incarnations.find(pid); it != m_incarnations.end())
            it->second.listed = listing;
    std::vector<ProcSample> samples;
    samples.reserve(pids.size());
    // Samples given again from the last full read.
    std::vector<std::size_t> again;
    for (auto pid : pids) {
        if (pid < 1)
            continue;
        // Asked before the files are read: whatever the process does after shows as a run in the next pass.
        auto runTime = m_processes->runTime(pid);
        auto it = m_incarnations.find(pid);
        if (now && it != m_incarnations.end() && unchanged(it->second, runTime, *now)) {
            again.push_back(samples.size());
            samples.push_back(it->second.sample);
        } else if (auto s = fullRead(pid, runTime, now)) {
            samples.push_back(std::move(*s));
        }
    }
    // A parent that ended leaves its children to another, and a child is never older than its parent.
    // Checked once the pass has read every parent that ran, wherever it is listed.
    for (auto i : again) {
        auto& s = samples[i];
        if (parentStands(s))
            continue;
        auto fresh = fullRead(s.pid, m_processes->runTime(s.pid), now);
        s = fresh ? std::move(*fresh) : ProcSample{};
    }
    std::erase_if(samples, [](const ProcSample& s) { return s.pid == 0; });
    std::erase_if(m_incarnations, [&](const auto& entry) { return entry.second.listed != listing; });

    std::vector<Incarnation*> known;
    known.reserve(samples.size());
    for (const auto& s : samples) {
        auto it = m_incarnations.find(s.pid);
        known.push_back(it == m_incarnations.end() ? nullptr : &it->second);
    }
    divideShared(known, now);
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (known[i])
            give(samples[i], *known[i]);

    // Parents are resolved once the whole table is fresh: a parent may be listed after its child.
    for (auto& s : samples)
        s.ppid = reportedParent(s.ppid);
    return samples;
}

std::optional<ProcSample> ProcessReader::read(std::int32_t pid) {
    if (pid < 1)
        return std::nullopt;
    auto s = fullRead(pid, m_processes->runTime(pid), std::nullopt);
    if (!s)
        return s;
    give(*s, m_incarnations.at(pid));
    s->ppid = reportedParent(s->ppid);
    return s;
}

const platform::ProcessPlacement* ProcessReader::placement(std::int32_t pid) const {
    auto it = m_incarnations.find(pid);
    return it == m_incarnations.end() ? nullptr : &it->second.placement;
}

bool ProcessReader::unchanged(const Incarnation& known, const std::optional<std::uint64_t>& runTime,
                              Date now) const {
    return runTime && known.runTime == runTime && known.readAt && now >= *known.readAt &&
           now - *known.readAt < refreshSeconds;
}

bool ProcessReader::parentStands(const ProcSample& s) const {
    if (s.ppid <= 1)
        return true;
    auto parent = m_incarnations.find(s.ppid);
    return parent != m_incarnations.end() && parent->second.listed == m_listings &&
           parent->second.sample.startTime <= s.startTime;
}

std::optional<ProcSample> ProcessReader::fullRead(std::int32_t pid, std::optional<std::uint64_t> runTime,
                                                  std::optional<Date> now) {
    auto status = m_processes->status(pid);
    auto it = m_incarnations.find(pid);
    if (!status) {
        if (it != m_incarnations.end())
            m_incarnations.erase(it);
        return std::nullopt;
    }
    bool first = it == m_incarnations.end() || it->second.sample.startTime != status->startTime;
    auto& known = incarnation(pid, *status);
    // Only a process that ran can have changed its working folder.
    bool stood = !first && runTime && known.runTime == runTime;
    known.listed = m_listings;
    known.runTime = runTime;
    // The first reads of the processes a pass finds spread over the minute that follows.
    known.readAt = now ? std::optional(*now - (first ? static_cast<double>(pid % 60) : 0)) : std::nullopt;

    auto& s = known.sample;
    s.pid = pid;
    s.ppid = status->ppid;
    s.uid = status->uid;
    s.name = processName(std::move(status->name), s.path, s.args);
    if (!stood) {
        auto cwd = m_processes->workingDirectory(pid);
        s.cwd = cwd && !cwd->empty() ? std::optional(sanitized(std::move(*cwd))) : std::nullopt;
    }
    s.boot = status->boot;
    s.startTicks = status->startTicks;
    s.startTime = status->startTime;
    s.footprint = status->footprint;
    s.compressed = status->compressed;
    s.cpuTimeExact = runTime.has_value();
    s.cpuTimeNanos = runTime ? *runTime : nanos(m_nanosPerTick, status->cpuTicks);
    // Linux does not tell per process how much of its time ran on which kind of core.
    s.perfTimeNanos = s.cpuTimeNanos;
    s.swapIns = status->swapIns;
    s.desktopInfrastructure = known.placement.desktopInfrastructure;
    s.userService = known.placement.userService;
    s.busActivated = known.placement.busActivated;
    return s;
}

ProcessReader::Incarnation& ProcessReader::incarnation(std::int32_t pid,
                                                       const platform::ProcessStatus& status) {
    auto [it, added] = m_incarnations.try_emplace(pid);
    auto& known = it->second;
    bool fresh = added || known.sample.startTime != status.startTime;
    bool execed = !fresh && status.image != 0 && status.image != known.image;
    if (fresh) {
        known = Incarnation{};
        known.sample.startTime = status.startTime;
    }
    // Without an image to compare, a changed path is the only sign of an exec.
    if (!fresh && !execed && status.image != 0)
        return known;
    auto path = sanitized(m_processes->executablePath(pid));
    if (fresh || execed || path != known.sample.path) {
        known.sample.args = sanitized(m_processes->arguments(pid));
        known.placement = m_processes->placement(pid);
        known.share.reset();
    }
    known.image = status.image;
    known.sample.path = std::move(path);
    return known;
}

void ProcessReader::divideShared(const std::vector<Incarnation*>& known, std::optional<Date> now) {
    // Between fork and exec a child shows its parent's image for a moment: only a process that has
    // been running for a while counts, so that a program starting others is not walked for each.
    auto settled = [&](const Incarnation& k) {
        return k.image != 0 &&
               (!now || *now < k.sample.startTime || *now - k.sample.startTime >= forkSeconds);
    };
    m_images.clear();
    for (const auto* k : known)
        if (k && settled(*k))
            ++m_images[k->image];
    std::uint64_t walked = 0;
    std::vector<Incarnation*> due;
    for (auto* k : known) {
        if (!k)
            continue;
        auto shown = settled(*k) ? m_images.find(k->image) : m_images.end();
        if (shown == m_images.end() || shown->second < 2) {
            k->share.reset();
            continue;
        }
        const auto& share = k->share;
        if (!now || !share || !share->readAt) {
            readShare(k->sample.pid, *k, now, !share);
            walked += k->sample.footprint;
        } else if (*now < *share->readAt || *now - *share->readAt >= shareSeconds) {
            due.push_back(k);
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const Incarnation* a, const Incarnation* b) {
        return *a->share->readAt < *b->share->readAt;
    });
    for (auto* k : due) {
        if (walked >= shareBytesPerPass)
            break;
        readShare(k->sample.pid, *k, now, false);
        walked += k->sample.footprint;
    }
}

void ProcessReader::readShare(std::int32_t pid, Incarnation& known, std::optional<Date> now, bool first) {
    Incarnation::Share share;
    share.share = m_processes->proportionalShare(pid);
    share.footprint = known.sample.footprint;
    share.compressed = known.sample.compressed;
    // The first reads of a family spread over the minute that follows, as full reads do.
    if (now)
        share.readAt =
            *now - (first ? static_cast<double>(pid % static_cast<std::int32_t>(shareSeconds)) : 0);
    known.share = share;
}

void ProcessReader::give(ProcSample& s, Incarnation& known) {
    const auto& raw = known.sample;
    if (known.share && known.share->share) {
        const auto& at = *known.share;
        s.footprint = moved(at.share->footprint, at.footprint, raw.footprint);
        s.compressed = std::min(moved(at.share->compressed, at.compressed, raw.compressed), s.footprint);
    }
    known.sample.peakFootprint = std::max(known.sample.peakFootprint, s.footprint);
    s.peakFootprint = known.sample.peakFootprint;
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
