#pragma once

#include "core/platform/AppResolver.h"

#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelmora::linux_ {

// Finds a process's app among the desktop entries: by the systemd unit its launcher put it in, by
// the Flatpak sandbox it runs in, else by its executable against the entries' TryExec and Exec.
// A process with a pseudo-terminal as its controlling terminal was started from a terminal and is a
// command. Where several entries run one program, the one the current desktop's menus show wins,
// then the first in file-name order; an entry kept out of menus (NoDisplay) is a handler or the
// desktop's own part, never found by its program. The entries are indexed once and indexed again
// when one of their folders changes. Safe to use from several threads.
class LinuxAppResolver : public AppResolver {
public:
    struct Paths {
        std::string procRoot = "/proc";
        std::string home;
        // $XDG_DATA_HOME, $XDG_DATA_DIRS and $PATH as set, "" when unset.
        std::string dataHome;
        std::string dataDirs;
        std::string searchPath;

        // Those of this process's environment.
        static Paths fromEnvironment();
    };

    // currentDesktop: $XDG_CURRENT_DESKTOP, a colon-separated list, "" when unset.
    LinuxAppResolver(Paths paths, std::string_view currentDesktop);

    void beginPass() override;
    std::optional<std::string> bundlePath(const ProcSample& process) override;
    std::optional<AppInfo> app(const std::string& bundlePath) override;

    // The folders of desktop entries, in their order of precedence.
    const std::vector<std::string>& applicationDirs() const { return m_appDirs; }

private:
    struct Entry {
        std::string path;
        AppInfo info;
        // The current desktop's menus show it.
        bool shownHere = true;
    };
    struct Program {
        std::size_t entry = 0;
        // Must stand among the process's arguments, when not "".
        std::string operand;
    };
    struct Folder {
        std::string path;
        bool exists = false;
        timespec mtime{};
    };

    void ensureIndex();
    void rebuild();
    bool foldersChanged() const;
    void addFolder(const std::string& path);
    std::optional<std::string> resolveProgram(const std::string& program) const;
    const Entry* entryWithId(const std::string& id) const;
    const Entry* entryForExecutable(const ProcSample& process) const;

    std::string m_procRoot;
    std::vector<std::string> m_appDirs;
    std::vector<std::string> m_searchDirs;
    std::vector<std::string> m_desktops;

    std::mutex m_mutex;
    bool m_built = false;
    bool m_checkDue = false;
    std::vector<Entry> m_entries;
    // A hidden entry masks its id in folders of lower precedence: it maps to no entry.
    std::unordered_map<std::string, std::optional<std::size_t>> m_byId;
    std::unordered_map<std::string, std::size_t> m_byPath;
    std::unordered_map<std::string, std::vector<Program>> m_byExecutable;
    std::vector<Folder> m_folders;
};

} // namespace pelmora::linux_
