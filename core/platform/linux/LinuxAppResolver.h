#pragma once

#include "core/platform/linux/Backend.h"

#include "core/platform/AppResolver.h"
#include "core/text/Locale.h"

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelmora::linux_ {

// Finds a process's app among the desktop entries: by the systemd unit its launcher put it in, by
// the Flatpak sandbox it runs in, by its executable against the entries' TryExec and Exec, else by the
// app's own install folder its executable lies in (a helper beside the app's program; shared folders
// such as /usr/bin or /opt belong to no app). A process with a pseudo-terminal as its controlling
// terminal was started from a terminal and is a command.
// Where several entries run one program, an entry whose Exec adds options the others lack (a settings
// dialog, a server mode) takes only the processes started with them. The app is an entry that adds
// none, the one the current desktop's menus show, then the first in file-name order; where every entry
// adds some, the one whose id or window class names the program. An entry kept out of menus
// (NoDisplay) is a handler or the desktop's own part, never found by its program. The entries are
// indexed once and indexed again when one of their folders changes. Safe to use from several threads.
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

    // currentDesktop: $XDG_CURRENT_DESKTOP, a colon-separated list, "" when unset. Apps are named in the
    // locale's language where their entries have a name in it.
    LinuxAppResolver(Paths paths, std::string_view currentDesktop, Locale locale = {});

    void beginPass() override;
    std::optional<std::string> bundlePath(const ProcSample& process) override;
    std::optional<AppInfo> app(const std::string& bundlePath) override;
    std::uint64_t generation() const override { return m_generation; }

    // The app whose windows carry this Wayland app id or X11 window class, matched as desktops match
    // them, letters in any case: by the entry's id, else by its StartupWMClass, else by the last part
    // of a reverse domain name id (org.xfce.mousepad for "mousepad"), else by the name of the program
    // its Exec runs, as for a process, only among entries a program makes an app. Where several match
    // at one step, the app is chosen as among the entries of one program. None when nothing matches.
    std::optional<std::string> bundlePathForAppId(std::string_view appId);

    // The folders of desktop entries, in their order of precedence.
    const std::vector<std::string>& applicationDirs() const { return m_appDirs; }

private:
    struct Entry {
        std::string path;
        AppInfo info;
        // The current desktop's menus show it.
        bool shownHere = true;
        std::string startupWMClass;
        // The program its Exec runs, as written, and the options given to it.
        std::string program;
        std::vector<std::string> options;
        // Its id or window class is the program's name.
        bool namesProgram = false;
        // Its program alone makes it the app: it opens no terminal and menus show it.
        bool byProgram = false;
    };
    struct Program {
        std::size_t entry = 0;
        // Must stand among the process's arguments, when not "".
        std::string operand;
        // The options of its Exec; once indexed, those the other entries of the program lack.
        std::vector<std::string> options;
        // Its desktop id or window class is the program's name.
        bool namesProgram = false;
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
    void indexFolders();
    bool sharedFolder(std::string_view folder) const;
    const Entry* entryWithId(const std::string& id) const;
    const Entry* entryMatching(const std::function<bool(const Entry&)>& matches) const;
    const Program* appOf(const std::vector<Program>& programs, const ProcSample* process) const;
    const Entry* entryForExecutable(const ProcSample& process) const;
    const Entry* entryForFolder(std::string_view executable) const;

    std::string m_procRoot;
    std::string m_home;
    Locale m_locale;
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
    // The app whose own folder holds its program; none where the programs of several apps lie.
    std::unordered_map<std::string, std::optional<std::size_t>> m_byFolder;
    std::vector<Folder> m_folders;
    // How many times the entries were indexed.
    std::atomic<std::uint64_t> m_generation = 0;
};

} // namespace pelmora::linux_
