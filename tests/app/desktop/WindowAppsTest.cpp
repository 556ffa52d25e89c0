#include "app/desktop/WindowApps.h"
#include "core/platform/fake/FakeProcesses.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <thread>
#include <unistd.h>

namespace pelmora {
namespace {

using namespace testing;

std::string entry(const std::string& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=App\nExec=app\n" + extra;
}

class WindowAppsTest : public ::testing::Test {
protected:
    WindowAppsTest() {
        m_folder.write("home/applications/org.example.Editor.desktop", entry());
        m_folder.write("home/applications/masked.desktop", entry("Hidden=true\n"));
        m_folder.write("usr/applications/org.example.Editor.desktop", entry());
        m_folder.write("usr/applications/masked.desktop", entry());
        m_folder.write("usr/applications/viewer.desktop", entry("StartupWMClass=Viewer-Window\n"));
        m_folder.write("usr/applications/kde/thing.desktop", entry());
        m_folder.write("usr/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=x\n");
    }
    std::string home(const std::string& name) const {
        return (m_folder / "home/applications" / name).string();
    }
    std::string usr(const std::string& name) const { return (m_folder / "usr/applications" / name).string(); }
    WindowApps apps(AppLookup lookup = {}) const {
        return WindowApps(std::move(lookup), m_processes, m_resolver);
    }

    TempDir m_folder;
    std::shared_ptr<linux_::LinuxAppResolver> m_resolver = [this] {
        linux_::LinuxAppResolver::Paths paths;
        paths.home = m_folder.str();
        paths.dataHome = (m_folder / "home").string();
        paths.dataDirs = (m_folder / "usr").string();
        paths.searchPath = (m_folder / "bin").string();
        return std::make_shared<linux_::LinuxAppResolver>(paths, "");
    }();
    std::shared_ptr<fake::FakeProcesses> m_processes = std::make_shared<fake::FakeProcesses>();
};

TEST_F(WindowAppsTest, AnAppIdNamesTheEntryTheResolverMatchesToIt) {
    struct Case {
        std::string appId;
        std::optional<DesktopApp> expected;
    };
    std::vector<Case> cases{
        {"org.example.Editor", DesktopApp{home("org.example.Editor.desktop"), "org.example.Editor"}},
        {"org.example.Editor.desktop", DesktopApp{home("org.example.Editor.desktop"), "org.example.Editor"}},
        {"ORG.EXAMPLE.EDITOR", DesktopApp{home("org.example.Editor.desktop"), "org.example.Editor"}},
        {"viewer-window", DesktopApp{usr("viewer.desktop"), "viewer"}},
        {"kde-thing", DesktopApp{usr("kde/thing.desktop"), "kde-thing"}},
        // Hidden in the folder that comes first, and so in all of them.
        {"masked", std::nullopt},
        {"link", std::nullopt},
        {"nothing", std::nullopt},
        {"../usr/applications/viewer", std::nullopt},
        {"", std::nullopt},
    };
    // In the past, so that an entry written in the clock tick of the first look changes its time.
    std::filesystem::last_write_time(m_folder / "usr/applications",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    WindowApps windows = apps();
    for (const auto& c : cases)
        EXPECT_EQ(windows.entryFor(c.appId), c.expected) << c.appId;

    // An entry installed after the first look is found once the entries are looked over again.
    EXPECT_EQ(windows.entryFor("org.example.Late"), std::nullopt);
    m_folder.write("usr/applications/org.example.Late.desktop", entry());
    m_resolver->beginPass();
    EXPECT_EQ(windows.entryFor("org.example.Late"),
              (DesktopApp{usr("org.example.Late.desktop"), "org.example.Late"}));
}

TEST_F(WindowAppsTest, TheWindowsProcessWhenToldElseTheNewestCopyOfTheApp) {
    DesktopApp editor{home("org.example.Editor.desktop"), "org.example.Editor"};
    DesktopApp other{usr("viewer.desktop"), "viewer"};
    std::map<std::int32_t, DesktopApp> owners{
        {10, editor}, {11, editor}, {12, editor}, {13, other}, {14, editor}};
    auto add = [&](std::int32_t pid, double start, uid_t uid) {
        fake::FakeProcess process;
        process.status.startTime = Date{start};
        process.status.uid = uid;
        m_processes->add(pid, process);
    };
    add(10, 100, ::getuid());
    add(11, 300, ::getuid());
    add(12, 200, ::getuid());
    add(13, 400, ::getuid());
    // Another user's copy is no window of this session.
    add(14, 500, ::getuid() + 1);
    WindowApps windows = apps([&](std::int32_t pid) -> std::optional<DesktopApp> {
        auto it = owners.find(pid);
        return it == owners.end() ? std::nullopt : std::optional(it->second);
    });

    EXPECT_EQ(windows.identifyNow(std::nullopt, "org.example.Editor"), (ActiveApp{11, editor}));
    EXPECT_EQ(windows.identifyNow(10, "org.example.Editor"), (ActiveApp{10, editor}));
    // The process knows better than the window what it belongs to.
    EXPECT_EQ(windows.identifyNow(13, "org.example.Editor"), (ActiveApp{13, other}));
    // A process of no app, started from a terminal, with its window naming an app.
    EXPECT_EQ(windows.identifyNow(99, "org.example.Editor"), (ActiveApp{99, editor}));
    EXPECT_EQ(windows.identifyNow(99, "nothing"), (ActiveApp{99, std::nullopt}));
    // An app none of whose processes runs (Flatpak's, another user's): its app all the same.
    m_processes->remove(11);
    m_processes->remove(12);
    m_processes->remove(10);
    EXPECT_EQ(windows.identifyNow(std::nullopt, "org.example.Editor"), (ActiveApp{0, editor}));
    EXPECT_EQ(windows.identifyNow(std::nullopt, "nothing"), std::nullopt);
}

// Naming a window reads /proc, which may wait on a stuck process: the main thread asks and goes on, the
// answers come back to it in the order asked, and none once the names are gone.
TEST_F(WindowAppsTest, AnswersComeInTheOrderAskedWithoutTheMainThreadWaiting) {
    DesktopApp editor{home("org.example.Editor.desktop"), "org.example.Editor"};
    const auto mainThread = std::this_thread::get_id();
    std::promise<void> unstick, unstickLast;
    auto stuck = unstick.get_future().share();
    auto stuckLast = unstickLast.get_future().share();
    std::atomic<int> onMain = 0, looked = 0;
    std::atomic<bool> lastLooked = false;
    auto windows = std::make_unique<WindowApps>(apps([=, &onMain, &looked, &lastLooked](std::int32_t pid) {
        onMain += std::this_thread::get_id() == mainThread;
        ++looked;
        if (pid == 10)
            stuck.wait();
        if (pid == 12) {
            stuckLast.wait();
            lastLooked = true;
        }
        return std::optional(editor);
    }));
    std::vector<std::int32_t> answered;
    auto note = [&](std::optional<ActiveApp> front) { answered.push_back(front ? front->pid : -1); };
    windows->identify(10, "", note);
    windows->identify(11, "", note);
    // The second is named while the first waits.
    ASSERT_TRUE(spinUntil([&] { return looked == 2; }));
    drainEvents();
    EXPECT_TRUE(answered.empty()) << "the second answer waits for the first";

    unstick.set_value();
    ASSERT_TRUE(spinUntil([&] { return answered.size() == 2; }));
    EXPECT_EQ(answered, (std::vector<std::int32_t>{10, 11}));

    windows->identify(12, "", note);
    windows.reset();
    unstickLast.set_value();
    ASSERT_TRUE(spinUntil([&] { return lastLooked.load(); }));
    drainEvents();
    EXPECT_EQ(answered.size(), 2u);
    EXPECT_EQ(onMain, 0);
}

// Work that may hang fills the shared pool (a sync folder that does not answer, each time Settings comes
// forward): the windows brought to the front are still named.
TEST_F(WindowAppsTest, NamesWindowsWhileTheSharedPoolIsFull) {
    DesktopApp editor{home("org.example.Editor.desktop"), "org.example.Editor"};
    std::promise<void> unhang;
    auto hung = unhang.get_future().share();
    QThreadPool& shared = *QThreadPool::globalInstance();
    for (int i = 0; i < shared.maxThreadCount(); ++i)
        shared.start([hung] { hung.wait(); });
    WindowApps windows(apps([=](std::int32_t) { return std::optional(editor); }));
    std::optional<ActiveApp> answer;
    windows.identify(10, "", [&](std::optional<ActiveApp> front) { answer = front; });
    EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }, 10'000));
    EXPECT_EQ(answer, (ActiveApp{10, editor}));
    unhang.set_value();
    shared.waitForDone();
}

} // namespace
} // namespace pelmora
