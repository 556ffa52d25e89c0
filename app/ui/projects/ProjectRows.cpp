#include "app/ui/projects/ProjectRows.h"

#include "app/model/text/Format.h"
#include "core/projects/Docker.h"
#include "core/suggestions/Cores.h"
#include "core/text/LocaleFormat.h"
#include "core/text/Text.h"

#include <algorithm>

namespace pelmora::ProjectRows {

namespace {

std::string counted(std::size_t count, const std::string& one, const std::string& many) {
    return count == 1 ? "1 " + one : std::to_string(count) + " " + many;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty())
            out += ' ';
        out += word;
    }
    return out;
}

} // namespace

std::string badgeText(Badge badge) {
    switch (badge) {
    case Badge::none:
        return {};
    case Badge::branchDeleted:
        return "Branch deleted, safe to stop";
    case Badge::remoteGone:
        return "Remote branch gone, probably merged";
    }
    return {};
}

std::string folder(const std::string& root) {
    return std::string(text::lastPathComponent(root));
}

std::string processes(std::size_t count) {
    return counted(count, "process", "processes");
}

std::string containers(std::size_t count) {
    return counted(count, "container", "containers");
}

std::vector<int> ports(const ProjectGroup& group, const std::map<std::int32_t, std::vector<int>>& listening) {
    std::vector<int> out;
    for (const auto& row : group.rows)
        if (auto found = listening.find(row.id()); found != listening.end())
            out.insert(out.end(), found->second.begin(), found->second.end());
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string details(std::size_t processCount, const std::vector<int>& ports, std::size_t containerCount,
                    const Locale& locale) {
    std::string out = processes(processCount);
    if (containerCount > 0)
        out += ", " + containers(containerCount);
    if (!ports.empty()) {
        std::vector<std::string> numbers;
        for (int port : ports)
            numbers.push_back(std::to_string(port));
        out += std::string(", ") + (ports.size() == 1 ? "port " : "ports ") +
               LocaleFormat::list(numbers, locale);
    }
    return out;
}

Badge badge(const std::optional<BranchStatus>& branch) {
    if (!branch)
        return Badge::none;
    if (branch->state.deleted)
        return Badge::branchDeleted;
    if (branch->remoteGone)
        return Badge::remoteGone;
    return Badge::none;
}

std::string cpu(double percent, const Locale& locale) {
    return percent >= 10 ? cores(percent, std::nullopt, locale) : "Idle";
}

Date lastUsed(const ProjectGroup& group, Date now) {
    if (group.rows.empty())
        return now;
    Date latest = group.rows.front().unusedSince;
    for (const auto& row : group.rows)
        latest = std::max(latest, row.unusedSince);
    return latest;
}

Running running(const ProjectGroup& group, const std::map<std::string, BranchStatus>& branches,
                const std::vector<Container>& allContainers,
                const std::map<std::int32_t, std::vector<int>>& listening, Date now, const Locale& locale) {
    Running out;
    out.folder = folder(group.root);
    std::optional<BranchStatus> branch;
    if (auto found = branches.find(group.root); found != branches.end())
        branch = found->second;
    if (branch)
        out.branch = branch->state.branch;
    out.details = details(group.rows.size(), ports(group, listening),
                          Docker::containers(allContainers, group.root).size(), locale);
    out.badge = badge(branch);
    std::uint64_t memory = 0;
    double percent = 0;
    for (const auto& row : group.rows) {
        memory += row.sample.footprint;
        percent += row.cpuPercent;
    }
    out.memory = Format::bytes(memory, locale);
    out.cpu = cpu(percent, locale);
    out.unused = Format::duration(lastUsed(group, now), now, locale);
    return out;
}

std::string leftOut(std::int64_t total) {
    if (total < 1)
        return {};
    // Linux has no launchd: what is left alone runs under the user's service manager.
    return (total == 1 ? std::string("1 process") : std::to_string(total) + " processes") +
           " from AI agents, Claude sessions or user services " + (total == 1 ? "is" : "are") +
           " left out, so Stop and Park never touch them.";
}

std::string subtitle(std::size_t groups) {
    if (groups == 0)
        return {};
    return (groups == 1 ? std::string("1 project") : std::to_string(groups) + " projects") + " running";
}

std::string parkedFooter(const std::filesystem::path& logs, const std::filesystem::path& home) {
    std::string shown = logs.lexically_normal().string();
    auto relative = logs.lexically_normal().lexically_relative(home.lexically_normal());
    if (!relative.empty() && *relative.begin() != "..")
        shown = relative == "." ? "~" : "~/" + relative.string();
    return "Start Again runs each command with the folder and environment it had, and writes its output to " +
           shown + ".";
}

std::string stopTitle(const std::string& root) {
    return "Stop everything in " + folder(root) + "?";
}

std::string parkTitle(const std::string& root) {
    return "Park " + folder(root) + "?";
}

std::string parkMessage(const ProjectGroup& group, const std::vector<ProcRow>& roots,
                        std::size_t containerCount, const Locale& locale) {
    std::string containerPart;
    if (containerCount > 0)
        containerPart = " and " + containers(containerCount);
    std::vector<std::string> commands;
    for (const auto& row : roots) {
        const auto& args = row.sample.args;
        commands.push_back(joined({args.begin(), args.begin() + std::min<std::size_t>(args.size(), 3)}));
    }
    return "Stops " + processes(group.rows.size()) + containerPart + ". Start Again runs " +
           LocaleFormat::list(commands, locale) + " in the same folder with the same environment.";
}

Parked parked(const ParkedProject& project, Date now, const Locale& locale) {
    Parked out;
    out.folder = folder(project.root);
    for (const auto& command : project.commands)
        out.commands.push_back(joined(command.args));
    if (!project.containers.empty())
        out.containers = containers(project.containers.size());
    out.parked = "Parked " + Format::relative(project.date, now, locale);
    return out;
}

} // namespace pelmora::ProjectRows
