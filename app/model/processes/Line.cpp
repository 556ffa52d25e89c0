#include "app/model/processes/Line.h"

#include "core/text/LocaleFormat.h"
#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace pelmora {

namespace {

struct FriendlyName {
    std::string_view prefix;
    std::string_view name;
};

// The browser engine's helpers carry reverse-DNS file names that mean nothing to a user.
constexpr std::array<FriendlyName, 4> friendlyNames{{
    {"com.apple.WebKit.WebContent", "Web pages (WebKit)"},
    {"com.apple.WebKit.Networking", "Web networking (WebKit)"},
    {"com.apple.WebKit.GPU", "Web graphics (WebKit)"},
    {"com.apple.SafariPlatformSupport", "Safari helpers"},
}};

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

std::optional<std::string> sessionOrProject(const ProcRow& row, const LineContext& context) {
    if (row.claudeSession)
        return row.claudeSession;
    if (row.project)
        return context.homeForm(*row.project);
    return std::nullopt;
}

Line leaf(const ProcRow& row, Grouping grouping, double ratio, std::string title,
          const LineContext& context) {
    const auto& sample = row.sample;
    Line line;
    line.id = "pid:" + std::to_string(sample.pid);
    line.title = std::move(title);
    switch (grouping) {
    case Grouping::apps:
        line.detail = sessionOrProject(row, context);
        break;
    case Grouping::projects:
        break;
    case Grouping::all:
        line.detail = Line::owner(row, context);
        break;
    }
    line.bundlePath = row.appBundlePath;
    line.pids = {sample.pid};
    line.starts = {sample.startTime};
    line.memory = sample.footprint;
    line.inRAM = sample.inRAM(ratio);
    line.compressed = sample.compressed;
    line.swapIns = sample.swapIns;
    line.cpu = row.cpuPercent;
    line.unusedSince = row.unusedSince;
    line.started = sample.startTime;
    return line;
}

struct GroupHead {
    std::string key;
    std::string title;
    std::optional<std::string> detail;
    std::optional<std::string> bundlePath;
};

GroupHead appHead(const std::string& bundlePath, const LineContext& context) {
    GroupHead head;
    head.key = bundlePath;
    head.title = context.appName(bundlePath);
    head.bundlePath = bundlePath;
    return head;
}

GroupHead headOf(const ProcRow& row, Grouping grouping, const std::string& processName,
                 const LineContext& context) {
    GroupHead head;
    if (grouping == Grouping::apps) {
        if (row.appBundlePath)
            return appHead(*row.appBundlePath, context);
        head.key = "cmd:" + processName;
        head.title = processName;
        return head;
    }
    if (row.claudeSession) {
        head.key = "claude:" + *row.claudeSession;
        head.title = *row.claudeSession;
        head.detail = "Claude session";
    } else if (row.project) {
        head.key = "project:" + *row.project;
        head.title = text::lastPathComponent(*row.project);
        head.detail = context.homeForm(*row.project);
    } else if (row.appBundlePath) {
        return appHead(*row.appBundlePath, context);
    } else {
        head.key = "other";
        head.title = "Other processes";
    }
    return head;
}

int sign(std::partial_ordering order) {
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// A share that could not be computed sorts as no share at all; NaN would break the sort's ordering.
double cpuKey(double cpu) {
    return std::isnan(cpu) ? 0 : cpu;
}

int compareBy(LineComparator::Key key, const Line& a, const Line& b, const LineContext& context) {
    switch (key) {
    case LineComparator::Key::title:
        return context.compareTitles(a.title, b.title);
    case LineComparator::Key::memory:
        return sign(a.memory <=> b.memory);
    case LineComparator::Key::inRAM:
        return sign(a.inRAM <=> b.inRAM);
    case LineComparator::Key::compressed:
        return sign(a.compressed <=> b.compressed);
    case LineComparator::Key::cpu:
        return sign(cpuKey(a.cpu) <=> cpuKey(b.cpu));
    case LineComparator::Key::unusedSince:
        return sign(a.unusedSince <=> b.unusedSince);
    case LineComparator::Key::age:
        return sign(a.age() <=> b.age());
    }
    return 0;
}

void sortTree(std::vector<Line>& lines, const std::vector<LineComparator>& order,
              const LineContext& context) {
    if (order.empty())
        return;
    auto before = [&](const Line& a, const Line& b) {
        for (const auto& comparator : order) {
            int result = compareBy(comparator.key, a, b, context);
            if (result != 0)
                return comparator.reverse ? result > 0 : result < 0;
        }
        return false;
    };
    // A line is large: its places are sorted, and the lines then follow them in place, each cycle of
    // places with one line held aside.
    std::vector<std::uint32_t> places(lines.size());
    std::iota(places.begin(), places.end(), 0U);
    std::stable_sort(places.begin(), places.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return before(lines[a], lines[b]); });
    for (std::size_t start = 0; start < places.size(); ++start) {
        if (places[start] == start)
            continue;
        Line held = std::move(lines[start]);
        std::size_t to = start;
        for (std::size_t from = places[to]; from != start; from = places[to]) {
            lines[to] = std::move(lines[from]);
            places[to] = static_cast<std::uint32_t>(to);
            to = from;
        }
        lines[to] = std::move(held);
        places[to] = static_cast<std::uint32_t>(to);
    }
    for (auto& line : lines)
        if (line.children && line.children->size() > 1)
            sortTree(*line.children, order, context);
}

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// -0 equals 0, so it must hash alike.
std::size_t hashOf(double value) {
    return std::hash<double>{}(value == 0 ? 0.0 : value);
}

void combine(std::size_t& seed, const std::optional<std::string>& text) {
    combine(seed, text.has_value());
    if (text)
        combine(seed, std::hash<std::string>{}(*text));
}

} // namespace

Line Line::group(std::string id, std::string title, std::optional<std::string> detail,
                 std::optional<std::string> bundlePath, std::vector<Line> children) {
    Line line;
    line.id = std::move(id);
    line.title = std::move(title);
    line.detail = std::move(detail);
    line.bundlePath = std::move(bundlePath);
    line.unusedSince = Date::distantPast();
    std::size_t pids = 0;
    for (const auto& child : children)
        pids += child.pids.size();
    line.pids.reserve(pids);
    line.starts.reserve(pids);
    for (const auto& child : children) {
        line.pids.insert(line.pids.end(), child.pids.begin(), child.pids.end());
        line.starts.insert(line.starts.end(), child.starts.begin(), child.starts.end());
        line.memory = saturatingAdd(line.memory, child.memory);
        line.inRAM = saturatingAdd(line.inRAM, child.inRAM);
        line.compressed = saturatingAdd(line.compressed, child.compressed);
        line.swapIns = saturatingAdd(line.swapIns, child.swapIns);
        line.cpu += child.cpu;
        line.unusedSince = std::max(line.unusedSince, child.unusedSince);
        if (child.started && (!line.started || *child.started < *line.started))
            line.started = child.started;
    }
    line.children = std::move(children);
    return line;
}

std::vector<ProcessTarget> Line::targets() const {
    std::vector<ProcessTarget> out;
    if (starts.size() != pids.size())
        return out;
    for (std::size_t i = 0; i < pids.size(); ++i)
        out.push_back({pids[i], starts[i]});
    return out;
}

Date Line::age() const {
    return started.value_or(Date::distantFuture());
}

const Line* Line::find(std::string_view wanted) const {
    if (id == wanted)
        return this;
    if (children)
        for (const auto& child : *children)
            if (const Line* found = child.find(wanted))
                return found;
    return nullptr;
}

Line Line::sorted(const std::vector<LineComparator>& order, const LineContext& context) const {
    Line copy = *this;
    if (copy.children)
        sortTree(*copy.children, order, context);
    return copy;
}

std::vector<Line> Line::sorted(std::vector<Line> lines, const std::vector<LineComparator>& order,
                               const LineContext& context) {
    sortTree(lines, order, context);
    return lines;
}

std::vector<Line> Line::build(const std::vector<ProcRow>& rows, Grouping grouping, double ratio,
                              const LineContext& context) {
    std::vector<Line> lines;
    if (grouping == Grouping::all) {
        lines.reserve(rows.size());
        for (const auto& row : rows)
            lines.push_back(leaf(row, grouping, ratio, processName(row.sample), context));
        return lines;
    }

    struct Group {
        GroupHead head;
        std::vector<Line> children;
        std::size_t size = 0;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> byKey;
    // Each row's group is found first, so that every group's children are made in room of their number.
    std::vector<std::size_t> groupOf;
    std::vector<std::string> names;
    groupOf.reserve(rows.size());
    names.reserve(rows.size());
    for (const auto& row : rows) {
        std::string name = processName(row.sample);
        // Most rows join a group that is there already: an app's rows are found by its path alone.
        std::size_t at = groups.size();
        if (grouping == Grouping::apps && row.appBundlePath) {
            if (auto found = byKey.find(*row.appBundlePath); found != byKey.end())
                at = found->second;
        }
        if (at == groups.size()) {
            GroupHead head = headOf(row, grouping, name, context);
            auto [known, added] = byKey.try_emplace(head.key, groups.size());
            // The first row of a key names its group.
            if (added)
                groups.push_back(Group{std::move(head), {}});
            at = known->second;
        }
        ++groups[at].size;
        groupOf.push_back(at);
        names.push_back(std::move(name));
    }
    for (auto& group : groups)
        group.children.reserve(group.size);
    for (std::size_t i = 0; i < rows.size(); ++i)
        groups[groupOf[i]].children.push_back(leaf(rows[i], grouping, ratio, std::move(names[i]), context));

    lines.reserve(groups.size());
    for (auto& [head, children, size] : groups) {
        if (children.size() == 1 && !head.detail) {
            Line only = std::move(children.front());
            if (head.bundlePath) {
                only.title = std::move(head.title);
                only.bundlePath = std::move(head.bundlePath);
            }
            lines.push_back(std::move(only));
            continue;
        }
        auto detail = head.detail ? std::move(head.detail) : std::to_string(children.size()) + " processes";
        lines.push_back(group(std::move(head.key), std::move(head.title), std::move(detail),
                              std::move(head.bundlePath), std::move(children)));
    }
    return lines;
}

std::string Line::processName(const ProcSample& sample) {
    if (sample.path.find("/.local/share/claude/versions/") != std::string::npos)
        return "claude";
    auto file = text::lastPathComponent(sample.path);
    for (const auto& friendly : friendlyNames)
        if (file.starts_with(friendly.prefix))
            return std::string(friendly.name);
    return sample.name;
}

std::optional<std::string> Line::owner(const ProcRow& row, const LineContext& context) {
    if (auto owner = sessionOrProject(row, context))
        return owner;
    if (row.appBundlePath)
        return context.appName(*row.appBundlePath);
    return std::nullopt;
}

std::vector<const Line*> Line::largestFirst(std::vector<const Line*> lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line* a, const Line* b) { return a->memory > b->memory; });
    return lines;
}

std::vector<const Line*> Line::largestFirst(const std::vector<Line>& lines) {
    std::vector<const Line*> out;
    out.reserve(lines.size());
    for (const auto& line : lines)
        out.push_back(&line);
    return largestFirst(std::move(out));
}

std::vector<const Line*> Line::selectedIn(const std::set<std::string>& ids, const std::vector<Line>& lines) {
    // One walk of the tree, depth first as find() goes, so that each id takes its first match.
    std::unordered_map<std::string_view, const Line*> wanted;
    wanted.reserve(ids.size());
    for (const auto& id : ids)
        wanted.emplace(id, nullptr);
    std::size_t found = 0;
    std::vector<const Line*> stack;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        stack.push_back(&*line);
    while (!stack.empty() && found < ids.size()) {
        const Line* line = stack.back();
        stack.pop_back();
        if (auto match = wanted.find(line->id); match != wanted.end() && !match->second) {
            match->second = line;
            ++found;
        }
        if (line->children)
            for (auto child = line->children->rbegin(); child != line->children->rend(); ++child)
                stack.push_back(&*child);
    }
    // In the order of the ids, then largest first.
    std::vector<const Line*> order;
    order.reserve(found);
    for (const auto& id : ids)
        if (const Line* line = wanted.at(id))
            order.push_back(line);
    return largestFirst(std::move(order));
}

std::vector<Line> Line::selected(const std::set<std::string>& ids, const std::vector<Line>& lines) {
    std::vector<Line> out;
    for (const Line* line : selectedIn(ids, lines))
        out.push_back(*line);
    return out;
}

std::string Line::forceQuitQuestion(const std::vector<Line>& lines, const Locale& locale) {
    std::size_t count = lines.size();
    std::size_t named = count < 4 ? count : 2;
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < named; ++i)
        titles.push_back(lines[i].title);
    std::string list = named == count
                           ? LocaleFormat::list(titles, locale)
                           : titles[0] + ", " + titles[1] + " and " + std::to_string(count - 2) + " more";
    return "Force quit " + list + "?";
}

std::size_t Line::hash() const {
    std::size_t seed = std::hash<std::string>{}(id);
    combine(seed, std::hash<std::string>{}(title));
    combine(seed, detail);
    combine(seed, bundlePath);
    combine(seed, pids.size());
    for (auto pid : pids)
        combine(seed, std::hash<std::int32_t>{}(pid));
    combine(seed, starts.size());
    for (auto start : starts)
        combine(seed, hashOf(start.seconds));
    for (auto bytes : {memory, inRAM, compressed, swapIns})
        combine(seed, std::hash<std::uint64_t>{}(bytes));
    combine(seed, hashOf(cpu));
    combine(seed, hashOf(unusedSince.seconds));
    combine(seed, started.has_value());
    if (started)
        combine(seed, hashOf(started->seconds));
    combine(seed, children.has_value());
    if (children) {
        combine(seed, children->size());
        for (const auto& child : *children)
            combine(seed, child.hash());
    }
    return seed;
}

} // namespace pelmora
