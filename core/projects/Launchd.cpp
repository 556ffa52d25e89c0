#include "core/projects/Launchd.h"

#include "core/platform/linux/Cgroup.h"

#include <charconv>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

namespace pelmora::Launchd {

namespace {

std::optional<std::int32_t> pidOf(std::string_view name) {
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace

std::set<std::int32_t> managedPIDs(const std::string& procRoot) {
    std::set<std::int32_t> pids;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(procRoot.c_str()), ::closedir);
    if (!dir)
        return pids;
    while (const dirent* entry = ::readdir(dir.get())) {
        auto pid = pidOf(entry->d_name);
        if (!pid)
            continue;
        std::ifstream in(procRoot + "/" + entry->d_name + "/cgroup", std::ios::binary);
        if (!in)
            continue;
        std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto placement = linux_::parseCgroup(content);
        if (placement && placement->isUserService())
            pids.insert(*pid);
    }
    return pids;
}

} // namespace pelmora::Launchd
