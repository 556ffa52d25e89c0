#pragma once

#include "core/platform/linux/Backend.h"

#include "core/platform/AppResolver.h"
#include "core/text/Locale.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::linux_ {

// Finds a process's app among the desktop entries: by the systemd unit its launcher put it in, by
// the Flatpak sandbox it runs in, by its executable against the entries' TryExec and Exec, by the
// interpreter running the script an entry's Exec names, by a program that script (or a script it hands
// over to) execs, else by the app's own install folder its executable lies in (a helper beside the
// app's program; shared folders such as /usr/bin or /opt belong to no app). A process with a
// pseudo-terminal as its controlling terminal was started from a terminal: placement() says which app
// its traits name and which terminal it has, bundlePath() takes it for a command.
// Where several entries run one program, an entry whose Exec adds options the others lack (a settings
// dialog, a server mode) takes only the processes started with them. The app is an entry that adds
// none, the one the current desktop's menus show, then the first in file-name order; where every entry
// adds some, the one whose id or window class names the program. An entry kept out of menus
// (NoDisplay) is a handler or the desktop's own part, never found by its program. The entries are
// indexed once and indexed again when one of their folders changes, into an index that never changes
// once made: no thread waits for another's reads of /proc or of the entries. Safe to use from several
// threads.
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
    ~LinuxAppResolver() override;

    // Indexes the entries again, here, when one of their folders changed since they were indexed.
    void beginPass() override;
    std::optional<std::string> bundlePath(const ProcSample& process) override;
    AppPlacement placement(const ProcSample& process) override;
    std::optional<AppInfo> app(const std::string& bundlePath) override;
    std::uint64_t generation() const override { return m_generation; }

    // The app whose windows carry this Wayland app id or X11 window class, matched as desktops match
    // them, letters in any case: by the entry's id, else by its StartupWMClass, else by the last part
    // of a reverse domain name id (org.xfce.mousepad for "mousepad"), else by the name of the program
    // its Exec runs, as for a process, only among entries a program makes an app. Where several match
    // at one step, the app is chosen as among the entries of one program. None when nothing matches.
    std::optional<std::string> bundlePathForAppId(std::string_view appId) override;

    // The folders of desktop entries, in their order of precedence.
    const std::vector<std::string>& applicationDirs() const { return m_appDirs; }

private:
    class Index;

    // The index as it stands, made by the first caller that needs one.
    std::shared_ptr<const Index> index();
    std::shared_ptr<const Index> build();

    std::string m_procRoot;
    std::string m_home;
    Locale m_locale;
    std::vector<std::string> m_appDirs;
    std::vector<std::string> m_searchDirs;
    std::vector<std::string> m_desktops;

    std::atomic<std::shared_ptr<const Index>> m_index;
    // How many times the entries were indexed.
    std::atomic<std::uint64_t> m_generation = 0;
};

} // namespace pelmora::linux_
