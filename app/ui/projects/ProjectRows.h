#pragma once

#include "app/model/projects/BranchStatus.h"
#include "app/model/text/UserLocale.h"
#include "core/model/ProcRow.h"
#include "core/projects/Container.h"
#include "core/projects/ParkedProject.h"
#include "core/projects/ProjectGroup.h"
#include "core/store/Date.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the Projects section writes: the figures of running and parked projects, the sections' footers
// and the confirmations' texts, worked out from plain values.
namespace pelmora::ProjectRows {

inline constexpr const char* emptyTitle = "No Projects Running";
inline constexpr const char* emptyDescription =
    "A project shows up here when a process runs in a folder inside a git repository.";
inline constexpr const char* parkTooltip =
    "Stop everything in this project and remember how to start it again";
inline constexpr const char* stopMessage =
    "Unsaved work in these processes will be lost. Park instead remembers how to start them again.";

// The warning under a running project about its git branch.
enum class Badge { none, branchDeleted, remoteGone };

std::string badgeText(Badge badge);

// One running project as its row shows it.
struct Running {
    std::string folder;
    // Known only while a branch is checked out.
    std::optional<std::string> branch;
    std::string details;
    Badge badge = Badge::none;
    std::string memory;
    std::string cpu;
    std::string unused;

    bool operator==(const Running&) const = default;
};

// One parked project as its row shows it.
struct Parked {
    std::string folder;
    // Each command's whole argument list.
    std::vector<std::string> commands;
    // Empty without containers.
    std::string containers;
    std::string parked;

    bool operator==(const Parked&) const = default;
};

// The last component of the project's folder.
std::string folder(const std::string& root);
// "1 process", "3 processes".
std::string processes(std::size_t count);
// "1 container", "2 containers".
std::string containers(std::size_t count);

// The ports the project's processes listen on, each once, ascending.
std::vector<int> ports(const ProjectGroup& group, const std::map<std::int32_t, std::vector<int>>& listening);
// "2 processes, 1 container, ports 3000 and 5173": the containers and ports only when there are some.
std::string details(std::size_t processes, const std::vector<int>& ports, std::size_t containers,
                    const Locale& locale = userLocale());
// None without a branch entry; a deleted branch wins over a gone upstream.
Badge badge(const std::optional<BranchStatus>& branch);
// Busy cores from a tenth of a core on, "Idle" below.
std::string cpu(double percent, const Locale& locale = userLocale());
// When the project was last used: the latest of its processes, `now` without any.
Date lastUsed(const ProjectGroup& group, Date now);

// The row's figures; `now` is the date of the latest sample.
Running running(const ProjectGroup& group, const std::map<std::string, BranchStatus>& branches,
                const std::vector<Container>& containers,
                const std::map<std::int32_t, std::vector<int>>& listening, Date now,
                const Locale& locale = userLocale());

// The footer of the running projects about the processes left out; empty when none is.
std::string leftOut(std::int64_t total);
// The window's subtitle: empty without running projects.
std::string subtitle(std::size_t groups);
// The footer of the parked projects, naming the folder the logs go to (shortened to "~" under home).
std::string parkedFooter(const std::filesystem::path& logs, const std::filesystem::path& home);

std::string stopTitle(const std::string& root);
std::string parkTitle(const std::string& root);
// What parking stops and what Start Again will run: `roots` are the tops of the group's process trees,
// each named by its first three arguments.
std::string parkMessage(const ProjectGroup& group, const std::vector<ProcRow>& roots, std::size_t containers,
                        const Locale& locale = userLocale());

// The row of a parked project, its date as seen from `now`.
Parked parked(const ParkedProject& project, Date now, const Locale& locale = userLocale());

} // namespace pelmora::ProjectRows
