#include "app/desktop/DBusNotifications.h"
#include "app/support/DesktopSession.h"
#include "app/ui/shell/Application.h"
#include "app/ui/shell/FileChooser.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/RulesFiles.h"
#include "app/ui/shell/ShellTesting.h"
#include "app/ui/shell/Sidebar.h"
#include "support/FolderHold.h"
#include "support/StoppedPeer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QRect>

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <sstream>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

TEST(DesktopShell, ANotificationClickBringsTheMainWindowUpOnItsSection) {
    if (auto missing = missingPrograms({"Xvfb", "dbus-daemon", "dunst", "dunstctl"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    DesktopSession session;
    ASSERT_TRUE(session.startX());
    ASSERT_TRUE(session.startBus());
    ASSERT_TRUE(session.startNotificationServer(""));
    {
        auto bus = QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()), "shell-test");
        ASSERT_TRUE(bus.isConnected());
        ModelHarness h;
        AppModelServices services = quietServices(h);
        services.notifications = std::make_shared<DBusNotifications>(bus);
        Application::Options options;
        options.quit = [] {};
        Application app(std::move(services), options);
        EXPECT_EQ(app.mainWindow(), nullptr);

        app.model().desktop().notify("Swap is growing fast", "Swap grew by 600 MB in 15 minutes.",
                                     AppSection::history);
        auto dunstctl = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), "dunstctl");
            return run(arguments, session.environment()).value_or("(failed)");
        };
        ASSERT_TRUE(waitUntil([&] { return dunstctl({"count", "displayed"}) == "1\n"; }));
        dunstctl({"action", "0"});

        ASSERT_TRUE(waitUntil([&] { return app.mainWindow() && app.mainWindow()->isVisible(); }));
        EXPECT_EQ(app.model().navigation().section(), AppSection::history);
        EXPECT_EQ(app.mainWindow()->sidebar()->selectedItems(),
                  QList<QTreeWidgetItem*>{app.mainWindow()->sidebar()->row(AppSection::history)});
    }
    QDBusConnection::disconnectFromBus("shell-test");
}

#ifdef PELMORA_EXECUTABLE
struct Outcome {
    std::optional<int> status;
    std::string output;
    std::string errors;
};

// Runs the built program to its end, with the variables of `unset` removed from its environment, and
// gives what it wrote to standard output and standard error.
Outcome runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const std::vector<std::string>& unset = {}) {
    TempDir folder;
    auto errors = folder / "errors";
    std::vector<std::string> argv{"env"};
    for (const auto& name : unset)
        argv.insert(argv.end(), {"-u", name});
    argv.insert(argv.end(),
                {"sh", "-c", "f=$1; shift; exec \"$@\" 2>\"$f\"", "sh", errors.string(), PELMORA_EXECUTABLE});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto child = Child::start(argv, environment, true);
    Outcome out;
    if (!child)
        return out;
    while (auto line = child->readLine(60s))
        out.output += *line + "\n";
    out.status = child->wait(60s);
    out.errors = readFile(errors);
    return out;
}

// No display at all: what needs one, or the session bus, fails in its own way.
std::vector<std::string> withoutDisplay(const TempDir& home) {
    return {"HOME=" + home.str(), "DBUS_SESSION_BUS_ADDRESS=disabled:", "XDG_RUNTIME_DIR=" + home.str()};
}
const std::vector<std::string> displayVariables{"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};

TEST(StartingTheProgram, WithoutADisplayItSaysSoInOneLineAndEnds) {
    TempDir home;
    struct Case {
        const char* name;
        std::vector<std::string> environment;
    };
    for (const auto& c : std::vector<Case>{
             {"no display at all", {}},
             {"an X display nobody serves", {"DISPLAY=:4711"}},
             {"a Wayland socket nobody serves", {"WAYLAND_DISPLAY=wayland-4711"}},
         }) {
        auto environment = withoutDisplay(home);
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        std::vector<std::string> unset{"QT_QPA_PLATFORM"};
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            if (std::none_of(c.environment.begin(), c.environment.end(),
                             [&](const std::string& e) { return e.starts_with(std::string(name) + "="); }))
                unset.push_back(name);
        auto outcome = runProgram({}, environment, unset);
        EXPECT_EQ(outcome.status, 1) << c.name;
        EXPECT_EQ(outcome.errors, "pelmora: Pelmora needs a graphical session, and no X11 or Wayland display "
                                  "could be reached.\n")
            << c.name;
    }
}

// Answered without a display: had the program started, it would have ended for want of one.
TEST(StartingTheProgram, HelpAndVersionAreAnsweredWithoutStartingIt) {
    TempDir home;
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> printed;
    };
    const std::vector<std::string> help{"Usage: pelmora",       "FILE.pelmorarules", "-demo YES",
                                        "-renderSnapshots DIR", "-KEY VALUE",        "--version"};
    const std::string version = std::string("Pelmora ") + PELMORA_VERSION + "\n";
    for (const auto& c : std::vector<Case>{
             {{"--help"}, help},
             {{"-h"}, help},
             {{"-demo", "YES", "--help", "Rules.pelmorarules"}, help},
             {{"--version"}, {version}},
             {{"Rules.pelmorarules", "--version", "--help"}, {version}},
         }) {
        std::string name = ::testing::PrintToString(c.arguments);
        auto outcome = runProgram(c.arguments, withoutDisplay(home), displayVariables);
        EXPECT_EQ(outcome.status, 0) << name;
        EXPECT_EQ(outcome.errors, "") << name;
        for (const auto& text : c.printed)
            EXPECT_NE(outcome.output.find(text), std::string::npos) << name << ": no " << text;
        if (c.printed.front() == version) {
            EXPECT_EQ(outcome.output, version) << name;
        }
    }
}

// Refused before anything starts, where it would otherwise run its half minute and write nothing.
TEST(StartingTheProgram, AScreenshotFolderThatCannotTakeThePicturesEndsItAtOnce) {
    TempDir home;
    auto missing = home / "shots";
    auto file = home.write("a-file", "");
    struct Case {
        std::string folder;
        std::string error;
        bool offscreen;
    };
    for (const auto& c : std::vector<Case>{
             {missing.string(), "does not exist", true},
             {file.string(), "is not a folder", true},
             // Named before the missing display is.
             {missing.string(), "does not exist", false},
         }) {
        auto environment = withoutDisplay(home);
        auto unset = displayVariables;
        if (c.offscreen) {
            environment.push_back("QT_QPA_PLATFORM=offscreen");
            unset.erase(unset.begin());
        }
        auto outcome = runProgram({"-demo", "YES", "-renderSnapshots", c.folder}, environment, unset);
        EXPECT_EQ(outcome.status, 1) << c.folder;
        EXPECT_EQ(outcome.errors, "pelmora: the folder for screenshots " + c.error + ": " + c.folder + "\n");
    }
    EXPECT_FALSE(fs::exists(missing));
}

// The built program, under its own X server, window manager, bus and notification server, in a home of
// its own.
class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = missingPrograms({"Xvfb", "openbox", "dbus-daemon", "dunst", "xdotool"});
            !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(session.startX());
        ASSERT_TRUE(session.startWindowManager());
        ASSERT_TRUE(session.startBus());
        ASSERT_TRUE(session.startNotificationServer(""));
        environment = session.environment(home);
        environment.push_back("QT_QPA_PLATFORM=xcb");
        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()), "running-program"));
    }
    void TearDown() override {
        bus.reset();
        QDBusConnection::disconnectFromBus("running-program");
    }

    std::unique_ptr<Child> startProgram(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv{PELMORA_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Child::start(argv, environment);
    }
    bool runs() { return bus->interface()->isServiceRegistered("org.pelmora.Pelmora"); }
    // The windows xdotool finds on screen with those options.
    std::vector<unsigned long> visible(std::vector<std::string> how) {
        how.insert(how.begin(), {"xdotool", "search", "--onlyvisible"});
        std::vector<unsigned long> ids;
        std::istringstream found(run(how, environment).value_or(""));
        for (std::string id; std::getline(found, id);)
            ids.push_back(std::stoul(id));
        return ids;
    }
    // The program's main window, once it is on screen.
    std::optional<unsigned long> mainWindowOf(pid_t pid) {
        std::vector<unsigned long> found;
        if (!waitUntil([&] { return (found = visible({"--pid", std::to_string(pid)})).size() == 1; }, 60s))
            return std::nullopt;
        return found.front();
    }
    // Settings, opened from the main window by its shortcut. Keys sent before the window has the focus are
    // lost: sent again until Settings is there.
    std::optional<unsigned long> openSettings(pid_t pid, unsigned long mainWindow) {
        std::vector<unsigned long> found;
        if (!waitUntil(
                [&] {
                    run({"xdotool", "windowactivate", "--sync", std::to_string(mainWindow), "key",
                         "ctrl+comma"},
                        environment);
                    return (found = visible(
                                {"--all", "--pid", std::to_string(pid), "--name", "^Pelmora Settings$"}))
                               .size() == 1;
                },
                60s))
            return std::nullopt;
        return found.front();
    }
    std::string property(unsigned long window, const std::string& name) {
        return run({"xprop", "-id", std::to_string(window), name}, environment).value_or("");
    }
    // The program's window thread answers calls: it has started and runs its event loop.
    bool answers() {
        auto call = QDBusMessage::createMethodCall("org.pelmora.Pelmora", "/org/pelmora/Pelmora",
                                                   "org.freedesktop.DBus.Introspectable", "Introspect");
        return bus->call(call, QDBus::Block, 60'000).type() == QDBusMessage::ReplyMessage;
    }
    // The program's windows that are on screen.
    int windowsOf(pid_t pid) {
        auto found = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, environment);
        return found ? static_cast<int>(std::count(found->begin(), found->end(), '\n')) : -1;
    }

    DesktopSession session;
    TempDir home;
    std::vector<std::string> environment;
    std::unique_ptr<QDBusConnection> bus;
};

TEST_F(RunningProgram, ASecondCopyHandsItsRulesFileToTheFirstAndEnds) {
    auto first = startProgram();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return runs(); }, 60s));
    // Without a tray the main window is there from the start.
    ASSERT_TRUE(waitUntil([&] { return windowsOf(first->pid()) == 1; }));

    Rule shared = commandRule("from-the-second-copy");
    auto file = home.write("Downloads/Shared.pelmorarules", RuleFile::encode({shared}));
    auto second = startProgram({file.string()});
    EXPECT_EQ(second->wait(60s), 0);
    Store store(home / ".local/share/Pelmora");
    ASSERT_TRUE(waitUntil(
        [&] {
            auto rules = store.loadRules();
            return std::any_of(rules.begin(), rules.end(),
                               [&](const Rule& r) { return r.name == shared.name; });
        },
        60s));
    // The window was on screen, so the message is in its alert.
    EXPECT_TRUE(waitUntil([&] { return windowsOf(first->pid()) == 2; }));

    // Started without files, it asks for the window and ends as well.
    auto third = startProgram();
    EXPECT_EQ(third->wait(60s), 0);
    EXPECT_TRUE(runs());

    // Settings for one run cannot reach the copy that runs: it comes forward, and the user is told.
    auto fourth = runProgram({"-demo", "YES"}, environment);
    EXPECT_EQ(fourth.status, 2);
    EXPECT_EQ(fourth.errors, "pelmora: Pelmora is already running and was brought forward; -demo was not "
                             "applied. Quit Pelmora first to start it with settings for one run.\n");
    EXPECT_TRUE(runs());

    ::kill(first->pid(), SIGTERM);
    EXPECT_EQ(first->wait(60s), 0);
}

// Settings on a screen of 1280 × 1024 under a window manager that frames it: in the usual font it opens as
// tall as all it holds; in a font so large that its form is taller than the screen, whole on the screen
// with its frame. Either way the user may make it lower.
TEST_F(RunningProgram, SettingsOpensWithinTheScreenWithItsFrame) {
    if (auto missing = missingPrograms({"xprop", "xwininfo"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    const QRect screen(0, 0, 1280, 1024);
    // The first whole number after the pattern in the text.
    auto number = [](const std::string& text, const std::string& pattern) {
        std::smatch found;
        return std::regex_search(text, found, std::regex(pattern + "\\s*(-?\\d+)")) ? std::stoi(found[1])
                                                                                    : -1;
    };
    struct Seen {
        QRect framed;
        int height = 0;
        int least = 0;
        int most = 0;
    };
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "a large font" : "the usual font");
        std::vector<std::string> usual = environment;
        // Fonts two and a half times as large, as a desktop scaled by 2.5 gives them.
        if (large)
            environment.push_back("QT_FONT_DPI=240");
        auto program = startProgram();
        environment = usual;
        ASSERT_TRUE(program);
        auto mainWindow = mainWindowOf(program->pid());
        ASSERT_TRUE(mainWindow);
        auto settings = openSettings(program->pid(), *mainWindow);
        ASSERT_TRUE(settings);
        auto seen = [&] {
            std::string geometry =
                run({"xwininfo", "-id", std::to_string(*settings)}, environment).value_or("");
            std::string frame = property(*settings, "_NET_FRAME_EXTENTS");
            std::string hints = property(*settings, "WM_NORMAL_HINTS");
            Seen out;
            out.height = number(geometry, "Height:");
            int left = number(frame, "= ");
            int right = number(frame, "= \\d+, ");
            int top = number(frame, "= \\d+, \\d+, ");
            int bottom = number(frame, "= \\d+, \\d+, \\d+, ");
            out.framed = QRect(number(geometry, "Absolute upper-left X:") - left,
                               number(geometry, "Absolute upper-left Y:") - top,
                               number(geometry, "Width:") + left + right, out.height + top + bottom);
            out.least = number(hints, "minimum size: \\d+ by");
            out.most = number(hints, "maximum size: \\d+ by");
            return out;
        };
        // Fitted again once the window manager has framed it.
        Seen now;
        EXPECT_TRUE(waitUntil(
            [&] {
                now = seen();
                return now.height > 0 && screen.contains(now.framed) && (large || now.height == now.most);
            },
            30s))
            << now.framed.x() << "," << now.framed.y() << " " << now.framed.width() << "x"
            << now.framed.height() << " framed, " << now.height << " tall, at most " << now.most;
        EXPECT_LT(now.least, now.height);
        if (large) {
            EXPECT_GE(now.framed.height(), screen.height() - 64) << "the room it has";
        }

        ::kill(program->pid(), SIGTERM);
        EXPECT_EQ(program->wait(60s), 0);
    }
}

std::string sanitizersWithoutLeakCheck() {
    const char* given = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" + std::string(given ? given : "") + ":detect_leaks=0";
}

// Quitting waits on no peer that hangs, whichever it is: the program's exit comes, with its status 0,
// while the peer is still stopped. The session bus daemon's own stop kept quitting for 25 s, KWin's for
// five and more.
TEST_F(RunningProgram, QuittingEndsWhicheverPeerHangs) {
    if (auto missing = missingPrograms({PELMORA_TEST_DESKTOP_PEER}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    struct Case {
        const char* name;
        // The scripted peer's role, and what it says once Pelmora has called it; none for the session's
        // own peers.
        const char* role;
        const char* called;
        std::vector<std::string> session;
    };
    const Case cases[] = {
        {"the session bus", nullptr, nullptr, {}},
        {"the notification server", nullptr, nullptr, {}},
        {"KWin", "kwin", "loaded", {"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=KDE"}},
        // Qt takes GTK's theme on GNOME, whose accessibility bridge leaves allocations the leak check
        // counts: it is left out.
        {"GNOME Shell",
         "gnome-shell",
         "asked",
         {"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME", "NO_AT_BRIDGE=1"}},
        {"the tray's watcher", "watcher", "registered", {}},
        {"the file manager", "file-manager", "ready", {}},
        // The leak check as the program ends stops every thread, and waits for the one the folder holds.
        {"the sync folder", nullptr, nullptr, {sanitizersWithoutLeakCheck()}},
    };
    const auto peers = session.peers();
    ASSERT_EQ(peers.size(), 4u);
    const pid_t busDaemon = peers[2], notificationServer = peers[3];
    auto syncFolder = home.mkdir("Nextcloud/Pelmora");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Child> peer;
        if (c.role) {
            peer = Child::start({PELMORA_TEST_DESKTOP_PEER, c.role}, environment, true);
            ASSERT_EQ(peer->readLine(60s), "ready");
        }
        auto programEnvironment = environment;
        programEnvironment.insert(programEnvironment.end(), c.session.begin(), c.session.end());
        auto program = Child::start({PELMORA_EXECUTABLE, "-backupToICloud", "YES"}, programEnvironment);
        ASSERT_TRUE(program);
        ASSERT_TRUE(waitUntil([&] { return runs() && answers(); }, 60s));
        if (c.called && std::string_view(c.called) != "ready") {
            std::optional<std::string> line;
            do
                line = peer->readLine(60s);
            while (line && *line != c.called);
            ASSERT_EQ(line, c.called) << "Pelmora called the peer";
        }

        std::optional<FolderHold> hold;
        pid_t stop = c.role                                          ? peer->pid()
                     : std::string_view(c.name) == "the session bus" ? busDaemon
                                                                     : notificationServer;
        if (std::string_view(c.name) == "the sync folder") {
            // A rules file handed over changes the rules, whose backup then waits on the folder.
            hold.emplace(syncFolder);
            if (!hold->available())
                GTEST_SKIP() << hold->why();
            auto file =
                home.write("Downloads/Quit.pelmorarules", RuleFile::encode({commandRule("quit-test")}));
            EXPECT_EQ(runProgram({file.string()}, environment).status, 0);
            ASSERT_TRUE(waitUntil([&] { return hold->held() > 0; }, 60s)) << "the backup waits on the folder";
            stop = 0;
        }
        {
            // Resumed well before the 25 s that a blocking call on the bus waits by default.
            StoppedPeer stopped(stop, 20s);
            ::kill(program->pid(), SIGTERM);
            EXPECT_EQ(program->wait(60s), 0);
            EXPECT_FALSE(stopped.resumed()) << "quitting waited for the peer";
        }
        if (hold)
            hold->release();
    }
}

// Qt's file dialog in a process of its own, as Pelmora runs it where the desktop has no file chooser
// portal: the dialog stands over the window it is given, and what the user types is the answer, a name
// without an extension getting the rules files' own.
TEST_F(RunningProgram, QtsFileDialogRunsInAProcessOfItsOwn) {
    if (auto missing = missingPrograms({"xprop"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    auto window = Child::start({PELMORA_TEST_WINDOW}, environment, true);
    auto windowId = window->readLine(60s);
    ASSERT_TRUE(windowId);
    auto question = RulesFiles::exporting({commandRule("Quiet Slack")});
    question.folder = QString::fromStdString(home.str());

    QProcess dialog;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const auto& variable : environment) {
        auto equals = variable.find('=');
        variables.insert(QString::fromStdString(variable.substr(0, equals)),
                         QString::fromStdString(variable.substr(equals + 1)));
    }
    dialog.setProcessEnvironment(variables);
    dialog.start(PELMORA_EXECUTABLE, {DesktopFileChooser::helperOption, question.encoded(), "--over",
                                      QString::fromStdString(*windowId)});
    auto shown =
        run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Export Rules$"}, environment);
    ASSERT_TRUE(shown && !shown->empty());
    const std::string id = shown->substr(0, shown->find('\n'));
    auto transientFor = run({"xprop", "-id", id, "WM_TRANSIENT_FOR"}, environment).value_or("");
    std::ostringstream hex;
    hex << "0x" << std::hex << std::stoul(*windowId);
    EXPECT_NE(transientFor.find(hex.str()), std::string::npos) << transientFor;

    // Keys sent before the dialog has the focus are lost: typed again until it answers.
    ASSERT_TRUE(waitUntil(
        [&] {
            run({"xdotool", "windowactivate", "--sync", id, "key", "ctrl+a", "type", "mine"}, environment);
            run({"xdotool", "key", "Return"}, environment);
            return dialog.waitForFinished(1000);
        },
        60s));
    EXPECT_EQ(dialog.exitCode(), 0);
    EXPECT_EQ(dialog.readAllStandardOutput(),
              QFile::encodeName(QString::fromStdString((home / "mine.pelmorarules").string())) + '\0');
}

// A dialog of the main window to the window manager: named transient for it, it stays above it when the
// main window is activated.
TEST_F(RunningProgram, SettingsStaysAboveTheMainWindowAsItsDialog) {
    if (auto missing = missingPrograms({"xprop"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    auto program = startProgram();
    ASSERT_TRUE(program);
    auto mainWindow = mainWindowOf(program->pid());
    ASSERT_TRUE(mainWindow);
    auto settings = openSettings(program->pid(), *mainWindow);
    ASSERT_TRUE(settings);
    auto hex = [](unsigned long id) {
        std::ostringstream out;
        out << "0x" << std::hex << id;
        return out.str();
    };
    EXPECT_EQ(property(*settings, "WM_TRANSIENT_FOR"),
              "WM_TRANSIENT_FOR(WINDOW): window id # " + hex(*mainWindow) + "\n");
    EXPECT_NE(property(*settings, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
              std::string::npos);

    // The window manager's stacking, bottom to top, once the main window is activated.
    run({"xdotool", "windowactivate", "--sync", std::to_string(*mainWindow)}, environment);
    std::string stacking =
        run({"xprop", "-root", "-f", "_NET_CLIENT_LIST_STACKING", "32x", "_NET_CLIENT_LIST_STACKING"},
            environment)
            .value_or("");
    ASSERT_FALSE(stacking.empty());
    // Each id ends in a comma.
    stacking.back() = ',';
    auto mainAt = stacking.find(" " + hex(*mainWindow) + ",");
    auto dialogAt = stacking.find(" " + hex(*settings) + ",");
    ASSERT_NE(mainAt, std::string::npos) << stacking;
    ASSERT_NE(dialogAt, std::string::npos) << stacking;
    EXPECT_GT(dialogAt, mainAt) << stacking;

    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait(60s), 0);
}
#endif

} // namespace
} // namespace pelmora
