#include "core/platform/linux/LinuxAppResolver.h"
#include "support/Fixtures.h"
#include "support/FolderHold.h"
#include "support/Poll.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sys/stat.h>

namespace pelmora::linux_ {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const char* const manager = "/user.slice/user-1000.slice/user@1000.service";
constexpr int pts3 = (136 << 8) | 3;
constexpr int tty1 = (4 << 8) | 1;

// A fake /proc, data folders and executables under one temporary folder.
class Tree {
public:
    TempDir dir;

    std::string path(const std::string& relative) const { return (dir / relative).string(); }

    void entry(const std::string& relative, const std::string& keys) const {
        dir.write(relative, "[Desktop Entry]\nType=Application\n" + keys);
    }
    std::string executable(const std::string& relative) const {
        auto file = dir.write(relative, "#!/bin/sh\n");
        fs::permissions(file, fs::perms::owner_all);
        return file.string();
    }
    // A process with its controlling terminal and the cgroup path of its unified line ("" for none).
    void process(std::int32_t pid, const std::string& cgroup, int tty = 0) const {
        auto base = "proc/" + std::to_string(pid);
        dir.write(base + "/stat", std::to_string(pid) + " (a (b) c) S 1 " + std::to_string(pid) + " " +
                                      std::to_string(pid) + " " + std::to_string(tty) + " -1 4194560 0 0\n");
        if (!cgroup.empty())
            dir.write(base + "/cgroup", "0::" + cgroup + "\n");
    }

    LinuxAppResolver::Paths paths() const {
        LinuxAppResolver::Paths p;
        p.procRoot = path("proc");
        p.home = path("home");
        p.dataDirs = path("share1") + ":relative/ignored:" + path("share2") + "/";
        p.searchPath = path("bin");
        return p;
    }

    // Folder times in the past, so that a change made in the same clock tick as the index shows.
    void ageFolders() const {
        auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& item : fs::recursive_directory_iterator(dir.path()))
            if (item.is_directory())
                fs::last_write_time(item.path(), past);
    }
};

ProcSample process(std::int32_t pid, std::string path, std::vector<std::string> args = {}) {
    ProcSample s;
    s.pid = pid;
    s.path = std::move(path);
    s.args = std::move(args);
    return s;
}

TEST(LinuxAppResolver, PlacesProcessesByUnitSandboxAndExecutable) {
    Tree t;
    auto editor = t.executable("opt/editor/editor");
    auto crashpad = t.executable("opt/editor/chrome_crashpad_handler");
    auto myTool = t.executable("opt/My Tool/mytool");
    auto python = t.executable("bin/python3.11");
    fs::create_symlink("python3.11", t.path("bin/python3"));
    auto nautilus = t.executable("opt/nautilus/nautilus-bin");
    fs::create_symlink("../opt/nautilus/nautilus-bin", t.path("bin/nautilus"));
    auto xterm = t.executable("bin/xterm");
    auto htop = t.executable("bin/htop");
    auto syncthing = t.executable("bin/syncthing");
    auto shell = t.executable("bin/gnome-shell");

    t.entry("home/.local/share/applications/org.example.Editor.desktop",
            "Name=Editor\nIcon=editor\nExec=" + editor + " %F\n");
    t.entry("share2/applications/org.example.Editor.desktop", "Name=Old Editor\nExec=" + editor + "\n");
    t.entry("share1/applications/org.gnome.Nautilus.desktop", "Name=Files\nExec=nautilus --new-window %U\n");
    t.entry("share1/applications/kde4/kate.desktop", "Name=Kate\nExec=kate -b %U\n");
    t.entry("share1/applications/org.foo.Flat.desktop",
            "Name=Flat\nExec=/usr/bin/flatpak run org.foo.Flat\n");
    t.entry("share1/applications/firefox_firefox.desktop", "Name=Firefox\nExec=/snap/bin/firefox %u\n");
    t.entry("share1/applications/my-tool.desktop",
            "Name=My Tool\nTryExec=missing-tool\nExec=env GDK_BACKEND=x11 \"" + myTool + "\" --flag %u\n");
    t.entry("share1/applications/scripted.desktop", "Name=Scripted\nExec=python3 /opt/scripted/main.py\n");
    t.entry("share1/applications/htop.desktop", "Name=Htop\nTerminal=true\nExec=htop\n");
    t.entry("share1/applications/debian-xterm.desktop", "Name=XTerm\nExec=xterm\n");
    t.entry("share1/applications/syncthing-start.desktop", "Name=Start Syncthing\nExec=syncthing serve\n");
    t.entry("share1/applications/org.gnome.Shell.desktop", "Name=Shell\nExec=gnome-shell\n");
    t.entry("home/.local/share/applications/org.hidden.App.desktop", "Hidden=true\n");
    t.entry("share1/applications/org.hidden.App.desktop", "Name=Hidden\nExec=" + editor + "\n");

    struct Case {
        const char* what;
        std::int32_t pid;
        std::string cgroup;
        int tty;
        std::string exe;
        std::vector<std::string> args;
        std::string bundle; // below the tree, "" for none
    };
    const std::string app = std::string(manager) + "/app.slice/";
    const std::string session = "/user.slice/user-1000.slice/session-2.scope";
    const std::string mine = "home/.local/share/applications/", shared = "share1/applications/";
    // clang-format off
    const Case cases[] = {
        {"launched app", 101, app + "app-gnome-org.example.Editor-4242.scope", 0, editor, {}, mine + "org.example.Editor.desktop"},
        {"its helper", 102, app + "app-gnome-org.example.Editor-4242.scope", 0, crashpad, {}, mine + "org.example.Editor.desktop"},
        {"flatpak scope", 103, app + "app-flatpak-org.foo.Flat-999.scope", 0, "/app/bin/flat", {}, shared + "org.foo.Flat.desktop"},
        {"snap scope", 104, app + "snap.firefox.firefox-4c9c4ddc-58bb-4cdb-93da-8f2c6a1b2c3d.scope", 0, "/snap/x", {}, shared + "firefox_firefox.desktop"},
        {"service without launcher", 105, app + "app-org.gnome.Nautilus@12.service", 0, "", {}, shared + "org.gnome.Nautilus.desktop"},
        {"D-Bus activated", 106, app + "dbus-:1.2-org.gnome.Nautilus@0.service", 0, "", {}, shared + "org.gnome.Nautilus.desktop"},
        {"escaped id of a subfolder", 107, app + "app-gnome-kde4\\x2dkate-55.scope", 0, "/usr/bin/kate", {}, shared + "kde4/kate.desktop"},
        {"terminal's shell scope", 108, app + "app-org.gnome.Terminal.slice/vte-spawn-1b2c.scope", 0, editor, {}, ""},
        {"started in xterm", 109, app + "app-gnome-debian\\x2dxterm-77.scope", pts3, editor, {}, ""},
        {"xterm itself", 110, app + "app-gnome-debian\\x2dxterm-77.scope", 0, xterm, {}, shared + "debian-xterm.desktop"},
        {"console session", 111, session, tty1, myTool, {}, shared + "my-tool.desktop"},
        {"interpreter running the entry's script", 112, "", 0, python, {"python3", "/opt/scripted/main.py"}, shared + "scripted.desktop"},
        {"interpreter running another script", 113, "", 0, python, {"python3", "/opt/other.py"}, ""},
        {"program of a terminal entry", 114, "", 0, htop, {}, ""},
        {"PATH name through a symlink", 115, "", 0, nautilus, {}, shared + "org.gnome.Nautilus.desktop"},
        {"user service", 116, app + "syncthing.service", 0, syncthing, {"syncthing", "serve"}, ""},
        {"desktop plumbing", 117, std::string(manager) + "/session.slice/org.gnome.Shell@x11.service", 0, shell, {}, ""},
        {"system service", 118, "/system.slice/cron.service", 0, editor, {}, ""},
        {"hidden id", 119, app + "app-gnome-org.hidden.App-5.scope", 0, "", {}, ""},
        {"unit of an unknown id", 120, app + "app-gnome-org.missing.App-3.scope", 0, editor, {}, mine + "org.example.Editor.desktop"},
        {"nothing matches", 121, app + "app-gnome-org.missing.App-3.scope", 0, "/usr/bin/other", {}, ""},
        {"flatpak sandbox outside a unit", 122, session, 0, "/app/bin/flat", {}, shared + "org.foo.Flat.desktop"},
        {"a pipe in its root", 123, session, 0, "/usr/bin/other", {}, ""},
        {"ended", 124, "", 0, "", {}, ""},
    };
    // clang-format on
    for (const auto& c : cases)
        if (c.pid != 124)
            t.process(c.pid, c.cgroup, c.tty);
    t.dir.write("proc/122/root/.flatpak-info", "[Application]\nname=org.foo.Flat\nruntime=runtime/x\n");
    // A process chooses what its root holds; a pipe there must not block the reader.
    t.dir.mkdir("proc/123/root");
    ASSERT_EQ(::mkfifo(t.path("proc/123/root/.flatpak-info").c_str(), 0600), 0);

    LinuxAppResolver resolver(t.paths(), "");
    for (const auto& c : cases) {
        auto expected = c.bundle.empty() ? std::nullopt : std::optional(t.path(c.bundle));
        EXPECT_EQ(resolver.bundlePath(process(c.pid, c.exe, c.args)), expected) << c.what;
    }

    EXPECT_EQ(resolver.app(t.path("home/.local/share/applications/org.example.Editor.desktop")),
              (AppInfo{"org.example.Editor", "Editor", "editor"}));
    EXPECT_EQ(resolver.app(t.path("share1/applications/kde4/kate.desktop"))->id, "kde4-kate");
    EXPECT_EQ(resolver.app(t.path("share2/applications/org.example.Editor.desktop")), std::nullopt)
        << "shadowed by the data home";
    EXPECT_EQ(resolver.app(t.path("share1/applications/org.hidden.App.desktop")), std::nullopt);
}

// Entries as desktops install them: one program with an entry for KDE and one for the rest, a window
// manager's entry kept out of menus, a URL handler beside its editor, a deleted entry, two entries of
// one program for every desktop.
TEST(LinuxAppResolver, ChoosesTheEntryTheCurrentDesktopShows) {
    Tree t;
    for (const char* program :
         {"gnome-system-monitor", "plasma-systemmonitor", "openbox", "code", "qps", "xterm"})
        t.executable(std::string("bin/") + program);
    auto paths = t.paths();
    paths.dataDirs = testing::fixturePath("desktops");
    const std::string app = std::string(manager) + "/app.slice/";
    const std::string session = "/user.slice/user-1000.slice/session-2.scope";

    struct Case {
        const char* desktop;
        const char* program;
        std::string cgroup;
        const char* entry; // "" for none
    };
    // clang-format off
    const Case cases[] = {
        {"", "gnome-system-monitor", "", "gnome-system-monitor.desktop"},
        {"openbox", "gnome-system-monitor", session, "gnome-system-monitor.desktop"},
        {"ubuntu:GNOME", "gnome-system-monitor", "", "gnome-system-monitor.desktop"},
        {"KDE", "gnome-system-monitor", "", "gnome-system-monitor-kde.desktop"},
        {"X-Cinnamon::KDE", "gnome-system-monitor", "", "gnome-system-monitor-kde.desktop"},
        {"GNOME", "plasma-systemmonitor", "", "org.kde.plasma-systemmonitor.desktop"},
        {"KDE", "plasma-systemmonitor", "", "org.kde.plasma-systemmonitor.desktop"},
        {"", "openbox", session, ""},
        {"openbox", "openbox", "", ""},
        {"", "code", "", "code.desktop"},
        {"", "code", app + "app-gnome-code\\x2durl\\x2dhandler-42.scope", "code-url-handler.desktop"},
        {"", "qps", "", ""},
        {"KDE", "qps", "", ""},
        {"", "xterm", "", "debian-xterm.desktop"},
        {"LXQt", "xterm", "", "debian-xterm.desktop"},
    };
    // clang-format on
    std::int32_t pid = 200;
    for (const auto& c : cases) {
        t.process(++pid, c.cgroup);
        LinuxAppResolver resolver(paths, c.desktop);
        auto expected =
            *c.entry ? std::optional(testing::fixturePath("desktops/applications/") + c.entry) : std::nullopt;
        EXPECT_EQ(resolver.bundlePath(process(pid, t.path(std::string("bin/") + c.program))), expected)
            << c.desktop << " " << c.program << " " << c.cgroup;
    }
}

// Programs that install a second entry beside the app's own, as Debian ships them: a settings dialog
// (mousepad --preferences), a server mode (foot --server), a tool (thunar --bulk-rename); and made-up
// entries that all add options, or share one.
TEST(LinuxAppResolver, AnEntryThatAddsOptionsTakesOnlyProcessesStartedWithThem) {
    Tree t;
    for (const char* program :
         {"mousepad", "foot", "footclient", "thunar", "thunar-settings", "tool", "viewer", "other"})
        t.executable(std::string("bin/") + program);
    t.entry("share1/applications/aaa-tool-one.desktop", "Name=Tool One\nExec=tool --one\n");
    t.entry("share1/applications/org.example.Tool.desktop", "Name=Tool\nExec=tool --two %F\n");
    t.entry("share1/applications/aaa-viewer-x.desktop", "Name=Viewer X\nExec=viewer -x\n");
    t.entry("share1/applications/bbb-viewer.desktop", "Name=Viewer\nStartupWMClass=Viewer\nExec=viewer -y\n");
    t.entry("share1/applications/aaa-other-settings.desktop",
            "Name=Other Settings\nExec=other --x11 --preferences\n");
    t.entry("share1/applications/zzz-other-app.desktop", "Name=Other\nExec=other --x11 %U\n");
    auto paths = t.paths();
    paths.dataDirs = testing::fixturePath("desktops") + ":" + t.path("share1");
    auto debian = [](const char* file) { return testing::fixturePath("desktops/applications/") + file; };
    auto made = [&](const char* file) { return t.path("share1/applications/") + file; };

    struct Case {
        const char* desktop;
        const char* program;
        std::vector<std::string> args;
        std::string entry;
    };
    // clang-format off
    const Case cases[] = {
        {"XFCE", "mousepad", {"mousepad", "/home/me/notes.txt"}, debian("org.xfce.mousepad.desktop")},
        {"XFCE", "mousepad", {"mousepad"}, debian("org.xfce.mousepad.desktop")},
        {"XFCE", "mousepad", {"mousepad", "--preferences"}, debian("org.xfce.mousepad-settings.desktop")},
        {"GNOME", "mousepad", {"mousepad", "notes.txt"}, debian("org.xfce.mousepad.desktop")},
        {"sway", "foot", {"foot"}, debian("foot.desktop")},
        {"sway", "foot", {"foot", "--server"}, debian("foot-server.desktop")},
        {"sway", "footclient", {"footclient"}, debian("footclient.desktop")},
        {"XFCE", "thunar", {"thunar", "--daemon"}, debian("thunar.desktop")},
        {"XFCE", "thunar", {"thunar", "--bulk-rename", "a.txt", "b.txt"}, debian("thunar-bulk-rename.desktop")},
        {"XFCE", "thunar-settings", {"thunar-settings"}, debian("thunar-settings.desktop")},
        // Every entry adds options: the one whose id or window class names the program is the app.
        {"", "tool", {"tool"}, made("org.example.Tool.desktop")},
        {"", "tool", {"tool", "--one"}, made("aaa-tool-one.desktop")},
        {"", "viewer", {"viewer", "pic.png"}, made("bbb-viewer.desktop")},
        {"", "viewer", {"viewer", "-x", "pic.png"}, made("aaa-viewer-x.desktop")},
        // An option every entry passes tells none apart.
        {"", "other", {"other", "--x11", "file"}, made("zzz-other-app.desktop")},
        {"", "other", {"other", "--x11", "--preferences"}, made("aaa-other-settings.desktop")},
        // An option only counts among the arguments.
        {"", "other", {"--preferences"}, made("zzz-other-app.desktop")},
    };
    // clang-format on
    std::int32_t pid = 300;
    for (const auto& c : cases) {
        t.process(++pid, "");
        LinuxAppResolver resolver(paths, c.desktop);
        EXPECT_EQ(resolver.bundlePath(process(pid, t.path(std::string("bin/") + c.program), c.args)), c.entry)
            << c.desktop << " " << ::testing::PrintToString(c.args);
    }

    // The editor's own entry is what a relaunch starts and a rule made from its row names.
    LinuxAppResolver resolver(paths, "XFCE");
    auto editor = resolver.bundlePath(process(301, t.path("bin/mousepad"), {"mousepad", "notes.txt"}));
    ASSERT_TRUE(editor);
    EXPECT_EQ(resolver.app(*editor), (AppInfo{"org.xfce.mousepad", "Mousepad", "org.xfce.mousepad"}));
}

// Programs of their own that an app starts from its install folder, such as Firefox's crash helper,
// belong to the app unless their unit or terminal says otherwise; shared folders belong to no app.
TEST(LinuxAppResolver, ProgramsInTheAppsOwnFolderBelongToIt) {
    Tree t;
    t.executable("bin/xterm");
    t.executable("usr/lib/firefox-esr/firefox-esr");
    fs::create_symlink("../usr/lib/firefox-esr/firefox-esr", t.path("bin/firefox-esr"));
    auto pad = t.executable("opt/pad/pad");
    auto one = t.executable("opt/suite/one");
    auto two = t.executable("opt/suite/two");
    auto tool = t.executable("home/tool");
    t.entry("share1/applications/firefox-esr.desktop", "Name=Firefox ESR\nExec=firefox-esr %u\n");
    t.entry("share1/applications/aaa-pad-settings.desktop",
            "Name=Pad Settings\nExec=" + pad + " --preferences\n");
    t.entry("share1/applications/pad.desktop", "Name=Pad\nExec=" + pad + " %U\n");
    t.entry("share1/applications/one.desktop", "Name=One\nExec=" + one + "\n");
    t.entry("share1/applications/two.desktop", "Name=Two\nExec=" + two + "\n");
    t.entry("share1/applications/tool.desktop", "Name=Tool\nExec=" + tool + "\n");
    t.entry("share1/applications/xterm.desktop", "Name=XTerm\nExec=xterm\n");
    // A program of the system's shared folder, where it is one.
    std::error_code ec;
    bool sleepInUsrBin = fs::canonical("/usr/bin/sleep", ec) == "/usr/bin/sleep";
    if (sleepInUsrBin)
        t.entry("share1/applications/sleeper.desktop", "Name=Sleeper\nExec=/usr/bin/sleep\n");

    const std::string app = std::string(manager) + "/app.slice/";
    const std::string session = "/user.slice/user-1000.slice/session-2.scope";
    const std::string shared = "share1/applications/";
    struct Case {
        const char* what;
        std::string cgroup;
        int tty;
        std::string exe;
        std::string bundle; // below the tree, "" for none
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"crash helper beside the app's program", session, 0, t.path("usr/lib/firefox-esr/crashhelper"), shared + "firefox-esr.desktop"},
        {"in a folder below it", "", 0, t.path("usr/lib/firefox-esr/gmp/1.0/plugin-host"), shared + "firefox-esr.desktop"},
        {"in its app's own scope", app + "app-gnome-firefox\\x2desr-42.scope", 0, t.path("usr/lib/firefox-esr/crashhelper"), shared + "firefox-esr.desktop"},
        {"in another app's scope", app + "app-gnome-pad-7.scope", 0, t.path("usr/lib/firefox-esr/crashhelper"), shared + "pad.desktop"},
        {"in a user service", app + "crash-reporter.service", 0, t.path("usr/lib/firefox-esr/crashhelper"), ""},
        {"started from a terminal", "", pts3, t.path("usr/lib/firefox-esr/crashhelper"), ""},
        {"beside a program with a settings entry", "", 0, t.path("opt/pad/pad-helper"), shared + "pad.desktop"},
        {"in a folder of two apps", "", 0, t.path("opt/suite/helper"), ""},
        {"beside the folder", "", 0, t.path("opt/other/helper"), ""},
        {"in the home folder", "", 0, t.path("home/projects/x/run"), ""},
        {"in the search path", "", 0, t.path("bin/other"), ""},
        {"in /usr/bin", "", 0, "/usr/bin/other", ""},
        {"unreadable", "", 0, "", ""},
    };
    // clang-format on
    std::int32_t pid = 400;
    LinuxAppResolver resolver(t.paths(), "");
    for (const auto& c : cases) {
        t.process(++pid, c.cgroup, c.tty);
        auto expected = c.bundle.empty() ? std::nullopt : std::optional(t.path(c.bundle));
        EXPECT_EQ(resolver.bundlePath(process(pid, c.exe)), expected) << c.what;
    }
    if (sleepInUsrBin) {
        EXPECT_EQ(resolver.bundlePath(process(++pid, "/usr/bin/sleep")), t.path(shared + "sleeper.desktop"));
    }
}

// The app ids Wayland windows give themselves and the classes of X11 windows, against the entries Debian
// installs.
TEST(LinuxAppResolver, AnAppIdNamesTheEntryDesktopsMatchToIt) {
    Tree t;
    auto paths = t.paths();
    paths.dataDirs = testing::fixturePath("desktops");
    LinuxAppResolver resolver(paths, "sway");
    struct Case {
        const char* appId;
        const char* entry; // "" for none
    };
    // clang-format off
    const Case cases[] = {
        // The entry's id, in any case.
        {"org.xfce.mousepad", "org.xfce.mousepad.desktop"},
        {"foot", "foot.desktop"},
        {"footclient", "footclient.desktop"},
        {"Thunar", "thunar.desktop"},
        {"firefox-esr", "firefox-esr.desktop"},
        {"Firefox-esr", "firefox-esr.desktop"},
        {"org.gnome.Calculator", "org.gnome.Calculator.desktop"},
        {"org.kde.konsole", "org.kde.konsole.desktop"},
        // Its window class.
        {"konsole", "org.kde.konsole.desktop"},
        // The last part of its reverse domain name id: Mousepad, not its settings dialog.
        {"mousepad", "org.xfce.mousepad.desktop"},
        // The program it runs, when GTK has no application id to give.
        {"gnome-calculator", "org.gnome.Calculator.desktop"},
        // A deleted entry, and a program with no entry.
        {"qps", ""},
        {"xfce4-terminal", ""},
        {"", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto expected =
            *c.entry ? std::optional(testing::fixturePath("desktops/applications/") + c.entry) : std::nullopt;
        EXPECT_EQ(resolver.bundlePathForAppId(c.appId), expected) << c.appId;
    }
}

// An earlier step wins over a later one; among the entries one step finds, the app is the entry that adds
// no options, then one the current desktop shows, then the first by file name. An entry kept out of menus
// is never found by its program.
TEST(LinuxAppResolver, WhereSeveralEntriesMatchAnAppIdTheAppsRulesDecide) {
    Tree t;
    t.entry("share1/applications/aaa-tool-handler.desktop", "Name=Tool\nNoDisplay=true\nExec=tool %u\n");
    t.entry("share1/applications/aaa-tool-settings.desktop", "Name=Tool Settings\nExec=tool --settings\n");
    t.entry("share1/applications/bbb-tool-gnome.desktop", "Name=Tool\nOnlyShowIn=GNOME;\nExec=tool %U\n");
    t.entry("share1/applications/ccc-tool.desktop", "Name=Tool\nExec=tool %U\n");
    t.entry("share1/applications/org.aaa.Pad.desktop", "Name=Pad Server\nExec=pad --server\n");
    t.entry("share1/applications/org.zzz.Pad.desktop", "Name=Pad\nExec=pad\n");
    t.entry("share1/applications/aaa-view.desktop", "Name=View\nExec=viewer\n");
    t.entry("share1/applications/org.example.viewer.desktop", "Name=Viewer\nExec=view-tool\n");
    t.entry("share1/applications/zzz-pictures.desktop",
            "Name=Pictures\nStartupWMClass=Viewer\nExec=pictures\n");
    auto entry = [&](const char* file) { return t.path("share1/applications/") + file; };
    struct Case {
        const char* desktop;
        const char* appId;
        std::string entry;
    };
    const Case cases[] = {
        {"GNOME", "tool", entry("bbb-tool-gnome.desktop")},
        {"XFCE", "tool", entry("ccc-tool.desktop")},
        {"XFCE", "pad", entry("org.zzz.Pad.desktop")},
        {"XFCE", "viewer", entry("zzz-pictures.desktop")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinuxAppResolver(t.paths(), c.desktop).bundlePathForAppId(c.appId), c.entry)
            << c.desktop << " " << c.appId;

    // Adding no options counts before being shown here; an entry that adds some is the app when it is
    // the last one left, the handler never.
    fs::remove(entry("ccc-tool.desktop"));
    EXPECT_EQ(LinuxAppResolver(t.paths(), "XFCE").bundlePathForAppId("tool"),
              entry("bbb-tool-gnome.desktop"));
    fs::remove(entry("bbb-tool-gnome.desktop"));
    EXPECT_EQ(LinuxAppResolver(t.paths(), "XFCE").bundlePathForAppId("tool"),
              entry("aaa-tool-settings.desktop"));
}

TEST(LinuxAppResolver, IndexesAgainWhenAFolderChanges) {
    Tree t;
    auto first = t.executable("opt/first/first");
    auto second = t.executable("opt/second/second");
    auto third = t.executable("opt/third/third");
    t.entry("share1/applications/vendor/first.desktop", "Name=First\nExec=" + first + "\n");
    t.ageFolders();
    t.process(1, "");

    LinuxAppResolver resolver(t.paths(), "");
    EXPECT_EQ(resolver.bundlePath(process(1, first)), t.path("share1/applications/vendor/first.desktop"));
    EXPECT_EQ(resolver.bundlePath(process(1, second)), std::nullopt);

    auto indexed = resolver.generation();
    resolver.beginPass();
    EXPECT_EQ(resolver.bundlePath(process(1, second)), std::nullopt);
    EXPECT_EQ(resolver.generation(), indexed) << "nothing changed, nothing to look up again";

    // The data home's folder did not exist when indexed.
    t.entry("home/.local/share/applications/second.desktop", "Name=Second\nExec=" + second + "\n");
    EXPECT_EQ(resolver.bundlePath(process(1, second)), std::nullopt) << "checked once per pass only";
    resolver.beginPass();
    EXPECT_EQ(resolver.bundlePath(process(1, second)),
              t.path("home/.local/share/applications/second.desktop"));
    EXPECT_NE(resolver.generation(), indexed) << "what was learnt from the old index is stale";

    t.entry("share1/applications/vendor/third.desktop", "Name=Third\nExec=" + third + "\n");
    resolver.beginPass();
    EXPECT_EQ(resolver.app(t.path("share1/applications/vendor/third.desktop"))->id, "vendor-third");

    fs::remove(t.path("share1/applications/vendor/first.desktop"));
    resolver.beginPass();
    EXPECT_EQ(resolver.bundlePath(process(1, first)), std::nullopt);
}

// The window's thread asks for names and icons while the sampler's reads a process that hangs, or
// indexes entries in a folder that hangs: it is answered at once, from the entries as last indexed.
TEST(LinuxAppResolver, NoAnswerWaitsForAnotherThreadsRead) {
    Tree t;
    auto editor = t.executable("opt/editor/editor");
    t.entry("share1/applications/editor.desktop", "Name=Editor\nExec=" + editor + "\n");
    t.process(501, "/user.slice/user-1000.slice/session-2.scope");
    t.dir.write("proc/501/root/.flatpak-info", "[Application]\nname=org.example.Other\n");
    t.ageFolders();
    const auto editorEntry = t.path("share1/applications/editor.desktop");
    const auto viewerEntry = t.path("share1/applications/viewer.desktop");
    LinuxAppResolver resolver(t.paths(), "");
    ASSERT_EQ(resolver.app(editorEntry)->name, "Editor");

    // What the window's thread asks, on a thread of its own so that a wait shows as no answer.
    auto answered = [&](const std::string& entry) {
        auto answer = std::async(std::launch::async, [&] {
            auto info = resolver.app(entry);
            return info && resolver.bundlePathForAppId(info->id) == entry;
        });
        EXPECT_TRUE(testing::eventually([&] {
            return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        })) << "the answer waited";
        return answer.get();
    };

    std::future<AppPlacement> placing;
    std::future<void> indexing;
    {
        // A sandbox root that stopped answering, as a FUSE mount does.
        testing::FolderHold hold(t.path("proc/501/root"));
        if (!hold.available())
            GTEST_SKIP() << hold.why();
        placing = std::async(std::launch::async, [&] { return resolver.placement(process(501, editor)); });
        ASSERT_TRUE(testing::eventually([&] { return hold.held() > 0; }));
        EXPECT_TRUE(answered(editorEntry));
        hold.release();
        EXPECT_EQ(placing.get().bundlePath, editorEntry);
    }
    {
        t.entry("share1/applications/viewer.desktop", "Name=Viewer\nExec=" + editor + " --view\n");
        testing::FolderHold hold(t.path("share1/applications"));
        indexing = std::async(std::launch::async, [&] { resolver.beginPass(); });
        ASSERT_TRUE(testing::eventually([&] { return hold.held() > 0; }));
        EXPECT_TRUE(answered(editorEntry));
        EXPECT_FALSE(answered(viewerEntry)) << "not indexed yet";
        hold.release();
        indexing.get();
        EXPECT_TRUE(answered(viewerEntry));
    }
}

TEST(LinuxAppResolver, DataFoldersFollowTheBaseDirectoryDefaults) {
    struct Case {
        const char* dataHome;
        const char* dataDirs;
        std::vector<std::string> applicationDirs;
    };
    const Case cases[] = {
        {"",
         "",
         {"/h/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {"relative",
         "only/relative",
         {"/h/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {"/d/", "/a:/usr/share:/a/", {"/d/applications", "/a/applications", "/usr/share/applications"}},
    };
    for (const auto& c : cases) {
        LinuxAppResolver::Paths paths;
        paths.home = "/h";
        paths.dataHome = c.dataHome;
        paths.dataDirs = c.dataDirs;
        EXPECT_EQ(LinuxAppResolver(paths, "").applicationDirs(), c.applicationDirs)
            << c.dataHome << " " << c.dataDirs;
    }
}

} // namespace
} // namespace pelmora::linux_
