// Which app each process of a pass belongs to, with the real resolver over desktop entries, programs
// and a fake /proc laid out as Debian's packages and vendors' installers lay them out.
#include "core/platform/linux/LinuxAppResolver.h"
#include "core/usage/UsageTracker.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using linux_::LinuxAppResolver;

constexpr std::int32_t firstPty = (136 << 8) | 5;
constexpr std::int32_t secondPty = (136 << 8) | 6;
constexpr std::uint32_t me = 1000;

// Desktop entries in share/applications, programs below the folder (bin/ is the search path, as
// /usr/bin is) and the processes of a pass, written to proc/ as far as the resolver reads them.
class Machine {
public:
    testing::TempDir dir;
    std::vector<ProcSample> samples;
    std::vector<platform::ShownWindow> windows;

    std::string path(const std::string& relative) const { return (dir / relative).string(); }

    void entry(const std::string& id, const std::string& keys) const {
        dir.write("share/applications/" + id + ".desktop", "[Desktop Entry]\nType=Application\n" + keys);
    }
    std::string program(const std::string& relative, const std::string& content = "\x7f"
                                                                                  "ELF") const {
        auto file = dir.write(relative, content);
        fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        return file.string();
    }
    std::string link(const std::string& relative, const std::string& target) const {
        fs::create_directories((dir / relative).parent_path());
        fs::create_symlink(target, dir / relative);
        return path(relative);
    }

    struct Process {
        std::int32_t pid;
        std::int32_t ppid;
        std::string exe;
        std::vector<std::string> args = {};
        std::int32_t tty = 0;
        std::uint32_t uid = me;
        std::string cgroup = "/user.slice/user-1000.slice/session-2.scope";
    };
    void run(const Process& p) {
        auto base = "proc/" + std::to_string(p.pid);
        dir.write(base + "/stat", std::to_string(p.pid) + " (x) S " + std::to_string(p.ppid) + " 1 1 " +
                                      std::to_string(p.tty) + " -1 4194560 0 0\n");
        dir.write(base + "/cgroup", "0::" + p.cgroup + "\n");
        ProcSample s;
        s.pid = p.pid;
        s.ppid = p.ppid;
        s.uid = p.uid;
        s.path = p.exe;
        s.args = p.args.empty() ? std::vector<std::string>{p.exe} : p.args;
        s.startTime = Date{1};
        samples.push_back(std::move(s));
    }

    LinuxAppResolver::Paths paths() const {
        LinuxAppResolver::Paths p;
        p.procRoot = path("proc");
        p.home = path("home");
        p.dataDirs = path("share");
        p.searchPath = path("bin");
        return p;
    }

    // The id of each process's app after a pass, "" for a command.
    std::map<std::int32_t, std::string> apps(UsageTracker& tracker, bool windowsTold = true) const {
        tracker.setWindows(windowsTold ? std::make_shared<const std::vector<platform::ShownWindow>>(windows)
                                       : nullptr);
        std::map<std::int32_t, std::string> out;
        for (const auto& row : tracker.update(samples, Date{100}))
            out[row.id()] = row.appBundlePath ? fs::path(*row.appBundlePath).stem().string() : "";
        return out;
    }
};

const std::string interpreter = fs::canonical("/bin/sh").string();

struct Expected {
    const char* what;
    std::int32_t pid;
    std::string app; // "" for a command
};

void expectApps(const std::map<std::int32_t, std::string>& apps, const std::vector<Expected>& expected) {
    for (const auto& e : expected) {
        auto it = apps.find(e.pid);
        ASSERT_NE(it, apps.end()) << e.what;
        EXPECT_EQ(it->second, e.app) << e.what;
    }
}

// Menu entries that run a script in /usr/bin which starts the real program elsewhere: the script's
// process, the programs it names and what they start are the entry's app, found by the script, by its
// process being their parent, by the folder of a program it names, or by the class of their windows.
// A command of a terminal that merely shares a name with an entry is none of it.
TEST(ProcessApps, AnEntryThatRunsAScriptOwnsWhatTheScriptStarts) {
    Machine m;
    const std::string root = m.path("");
    // A script that execs its program, named through variables, as Debian's chromium does; the
    // crash handlers its program double-forks sit beside it.
    m.program("bin/chromium", "#!/bin/sh\nAPPNAME=chromium\nLIBDIR=" + root +
                                  "usr/lib/$APPNAME\n"
                                  "exec $LIBDIR/$APPNAME $CHROMIUM_FLAGS \"$@\"\n");
    auto chromium = m.program("usr/lib/chromium/chromium");
    auto crashpad = m.program("usr/lib/chromium/chrome_crashpad_handler");
    m.entry("chromium", "Name=Chromium\nExec=" + root + "bin/chromium %U\nStartupWMClass=chromium\n");
    // A script that stays the parent of a program it finds at run time, as vendors' IDEs do.
    auto ideScript = m.program("opt/ide/bin/ide.sh", "#!/bin/sh\nHERE=$(dirname \"$0\")\n"
                                                     "\"$HERE/../jbr/bin/java\" -cp ide.jar \"$@\"\n");
    auto java = m.program("opt/ide/jbr/bin/java");
    m.entry("ide", "Name=IDE\nExec=\"" + ideScript + "\" %f\nStartupWMClass=jetbrains-ide\n");
    // LibreOffice's chain: a link in the search path to a script that execs a splash program by a
    // path it computes, which starts the office itself.
    m.program("usr/lib/office/program/soffice", "#!/bin/sh\nsd_prog=$(dirname \"$0\")\n"
                                                "exec \"$sd_prog/oosplash\" \"$@\"\n");
    m.link("bin/libreoffice", "../usr/lib/office/program/soffice");
    auto oosplash = m.program("usr/lib/office/program/oosplash");
    auto sofficeBin = m.program("usr/lib/office/program/soffice.bin");
    m.entry("libreoffice-startcenter", "Name=LibreOffice\nExec=libreoffice %U\n");
    m.entry("libreoffice-writer", "Name=Writer\nExec=libreoffice --writer %U\n");
    // A chain of scripts that spell out the next one.
    m.program("bin/suite", "#!/bin/sh\nexec " + root + "opt/suite/program/launch \"$@\"\n");
    m.program("opt/suite/program/launch", "#!/bin/sh\nexec " + root + "opt/suite/libexec/suite.bin \"$@\"\n");
    auto suiteBin = m.program("opt/suite/libexec/suite.bin");
    m.entry("suite", "Name=Suite\nExec=suite\n");
    // Firefox ESR's link to its program.
    auto firefox = m.program("usr/lib/firefox-esr/firefox-esr");
    auto crashhelper = m.program("usr/lib/firefox-esr/crashhelper");
    m.link("bin/firefox-esr", "../usr/lib/firefox-esr/firefox-esr");
    m.entry("firefox-esr", "Name=Firefox ESR\nExec=firefox-esr %u\n");
    // A window class that is not the program's name, on a program the script computes and leaves.
    m.program("bin/pictures", "#!/bin/sh\nexec \"$(dirname \"$0\")/../lib/pictures/run\" \"$@\"\n");
    auto jvm = m.program("usr/lib/jvm/java-17/bin/java");
    m.entry("pictures", "Name=Pictures\nExec=pictures\nStartupWMClass=PictureViewer\n");
    // A user's own program that shares a name with an entry.
    auto ownChromium = m.program("home/bin/chromium");
    auto shell = m.program("bin/bash");

    // clang-format off
    const std::vector<Machine::Process> processes = {
        {10, 1, chromium, {chromium, "--no-first-run"}},
        {11, 10, chromium, {chromium, "--type=zygote"}},
        {12, 11, chromium, {chromium, "--type=renderer"}},
        {13, 1, crashpad, {crashpad, "--monitor-self"}},
        {20, 1, interpreter, {"/bin/sh", ideScript}},
        {21, 20, java, {java, "-cp", "ide.jar"}},
        {22, 21, m.path("opt/ide/lib/fsnotifier")},
        {30, 1, oosplash, {oosplash, "--writer"}},
        {31, 30, sofficeBin, {sofficeBin, "--writer"}},
        {40, 1, suiteBin},
        {50, 1, firefox, {"firefox-esr"}},
        {51, 50, firefox, {firefox, "-contentproc"}},
        {52, 1, crashhelper, {crashhelper, "50"}},
        {60, 1, jvm, {"java", "-jar", "pictures.jar"}},
        {61, 1, jvm, {"java", "-jar", "build.jar"}},
        {70, 1, shell, {"bash"}, firstPty},
        {71, 70, interpreter, {"/bin/sh", m.path("bin/chromium"), "--version"}, firstPty},
        {72, 70, chromium, {chromium, "--headless", "--dump-dom"}, firstPty},
        {73, 1, ownChromium, {"chromium"}},
    };
    // clang-format on
    for (const auto& p : processes)
        m.run(p);
    m.windows = {{10, {"Chromium", "chromium (/home/me/profile)"}},
                 {60, {"PictureViewer", "sun-awt-X11-XFramePeer"}}};

    LinuxAppResolver resolver(m.paths(), "");
    UsageTracker tracker(resolver);
    // clang-format off
    expectApps(m.apps(tracker), {
        {"the program the script execs", 10, "chromium"},
        {"what that program starts", 11, "chromium"},
        {"and what those start", 12, "chromium"},
        {"a crash handler it double-forks, beside it", 13, "chromium"},
        {"a script that stays the parent", 20, "ide"},
        {"the program it runs, found at run time", 21, "ide"},
        {"that program's helper", 22, "ide"},
        {"the splash program a chain execs", 30, "libreoffice-startcenter"},
        {"the office the splash starts", 31, "libreoffice-startcenter"},
        {"a program two spelled-out scripts lead to", 40, "suite"},
        {"a program reached through a link", 50, "firefox-esr"},
        {"its content process", 51, "firefox-esr"},
        {"its crash helper", 52, "firefox-esr"},
        {"a window class the entry names", 60, "pictures"},
        {"the same program without a window", 61, ""},
        {"a shell in a terminal", 70, ""},
        {"the script run from a terminal, no window", 71, ""},
        {"the program run from a terminal, no window", 72, ""},
        {"a user's program of the same name", 73, ""},
    });
    // clang-format on
}

// A program started from a terminal (its controlling terminal a pseudo-terminal) that matches an entry
// is that app once it, or a process it started, shows a window, and stays it while it runs that
// program; so are its processes on the same terminal. Without a window it is a command, wherever the
// session tells no windows too.
TEST(ProcessApps, AProgramStartedFromATerminalIsItsAppOnceItShowsWindows) {
    Machine m;
    auto firefox = m.program("usr/lib/firefox-esr/firefox-esr");
    m.link("bin/firefox-esr", "../usr/lib/firefox-esr/firefox-esr");
    m.entry("firefox-esr", "Name=Firefox ESR\nExec=firefox-esr %u\nStartupWMClass=firefox-esr\n");
    auto editor = m.program("bin/editor");
    m.entry("editor", "Name=Editor\nExec=editor %F\n");
    auto viewer = m.program("usr/lib/viewer/viewer");
    m.entry("viewer", "Name=Viewer\nExec=" + viewer + "\n");
    auto shell = m.program("bin/bash");
    auto xeyes = m.program("bin/xeyes");
    const std::string terminalScope = "/user.slice/user-1000.slice/user@1000.service/app.slice/"
                                      "app-org.gnome.Terminal.slice/vte-spawn-1.scope";

    // clang-format off
    const std::vector<Machine::Process> processes = {
        {10, 1, shell, {"bash"}, firstPty},
        {11, 10, firefox, {"firefox-esr"}, firstPty},
        {12, 11, firefox, {firefox, "-contentproc"}, firstPty},
        {13, 11, firefox, {firefox, "-contentproc", "rdd"}, firstPty},
        {14, 10, editor, {"editor", "notes.txt"}, firstPty},
        {15, 10, xeyes, {"xeyes"}, firstPty},
        {20, 1, shell, {"bash"}, secondPty},
        {21, 20, editor, {"editor", "todo.txt"}, secondPty},
        {22, 20, m.path("usr/lib/viewer/launcher"), {"launcher"}, secondPty},
        {23, 22, viewer, {"viewer"}, secondPty},
        {30, 1, shell, {"bash"}, 0, me, terminalScope},
        {31, 30, editor, {"editor"}, 0, me, terminalScope},
    };
    // clang-format on
    for (const auto& p : processes)
        m.run(p);
    m.windows = {{11, {"firefox-esr", "Navigator"}}, {15, {"XEyes", "xeyes"}}, {23, {"Viewer"}}, {31, {}}};

    LinuxAppResolver resolver(m.paths(), "");
    UsageTracker tracker(resolver);
    // clang-format off
    expectApps(m.apps(tracker), {
        {"the shell", 10, ""},
        {"a browser with a window", 11, "firefox-esr"},
        {"its content processes on the terminal", 12, "firefox-esr"},
        {"and its others", 13, "firefox-esr"},
        {"an editor inside the terminal", 14, ""},
        {"a window of no entry's", 15, ""},
        {"another terminal's shell", 20, ""},
        {"the entry's program, without a window", 21, ""},
        {"the entry's launcher, whose child shows the window", 22, "viewer"},
        {"the child", 23, "viewer"},
        {"a terminal's shell in its scope", 30, ""},
        {"a program with a window there", 31, "editor"},
    });
    // clang-format on

    // The browser's window closes before the program ends: it stays the app until it runs another.
    m.windows.clear();
    auto apps = m.apps(tracker);
    EXPECT_EQ(apps[11], "firefox-esr");
    EXPECT_EQ(apps[12], "firefox-esr");
    m.samples[1].path = m.program("bin/other");
    EXPECT_EQ(m.apps(tracker)[11], "") << "exec made it another program";

    // Where the session tells no windows, a terminal's programs are commands.
    UsageTracker blind(resolver);
    apps = m.apps(blind, false);
    EXPECT_EQ(apps[11], "");
    EXPECT_EQ(apps[23], "");
}

// A helper an app starts is the app's, however deep, unless it is an app of its own, runs in a terminal
// of its own (a shell in a terminal app), for another user or as a service.
TEST(ProcessApps, AnAppsHelpersBelongToIt) {
    Machine m;
    auto browser = m.program("opt/browser/browser");
    m.entry("browser", "Name=Browser\nExec=" + browser + "\n");
    auto pad = m.program("opt/pad/pad");
    m.entry("pad", "Name=Pad\nExec=" + pad + "\n");
    auto xterm = m.program("bin/xterm");
    m.entry("xterm", "Name=XTerm\nExec=xterm\n");
    auto tool = m.program("bin/tool");
    auto shell = m.program("bin/bash");
    const std::string service = "/user.slice/user-1000.slice/user@1000.service/app.slice/helper.service";

    // clang-format off
    const std::vector<Machine::Process> processes = {
        {10, 1, browser},
        {11, 10, tool, {"tool", "--serve"}},
        {12, 11, tool, {"tool", "--worker"}},
        {13, 10, pad, {pad, "page.txt"}},
        {14, 13, tool, {"tool"}},
        {15, 10, tool, {"tool", "--sandbox"}, 0, 0},
        {16, 10, tool, {"tool"}, 0, me, service},
        {17, 16, tool, {"tool"}, 0, me, service},
        {20, 1, xterm},
        {21, 20, shell, {"bash"}, firstPty},
        {22, 21, tool, {"tool"}, firstPty},
        {30, 1, tool, {"tool"}},
        {31, 12, tool, {"tool"}},
    };
    // clang-format on
    for (const auto& p : processes)
        m.run(p);
    // A chain of parents read at different moments may loop; it ends in no app.
    m.run({40, 41, tool});
    m.run({41, 40, tool});

    LinuxAppResolver resolver(m.paths(), "");
    UsageTracker tracker(resolver);
    // clang-format off
    expectApps(m.apps(tracker), {
        {"the app", 10, "browser"},
        {"its helper", 11, "browser"},
        {"the helper's helper", 12, "browser"},
        {"another app it opened", 13, "pad"},
        {"that app's helper", 14, "pad"},
        {"another user's", 15, ""},
        {"a service", 16, ""},
        {"the service's child", 17, ""},
        {"a terminal app", 20, "xterm"},
        {"its shell", 21, ""},
        {"the shell's command", 22, ""},
        {"an orphan", 30, ""},
        {"a helper's late child", 31, "browser"},
        {"a loop of parents", 40, ""},
        {"the other side of it", 41, ""},
    });
    // clang-format on
}

} // namespace
} // namespace pelmora
