#include "app/desktop/WlrActivations.h"
#include "app/support/SwaySession.h"
#include "core/platform/linux/LinuxProcesses.h"

#include "app/support/ExampleEntries.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace pelmora {
namespace {

using namespace testing;

// Real foot windows on sway's headless backend, brought to the front with swaymsg.
class WlrActivationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = missingPrograms({"sway", "swaymsg", "foot", "setpriv"}); !missing.empty())
            GTEST_SKIP() << "needs " << missing;
        ASSERT_TRUE(m_sway.start());
    }

    WindowApps apps() {
        AppLookup lookup = [this](std::int32_t pid) -> std::optional<DesktopApp> {
            auto it = m_owners.find(pid);
            return it == m_owners.end() ? std::nullopt : std::optional(it->second);
        };
        return WindowApps(lookup, std::make_shared<linux_::LinuxProcesses>(), m_entries.resolver());
    }

    SwaySession m_sway;
    ExampleEntries m_entries;
    const DesktopApp& m_editor = m_entries.editor;
    const DesktopApp& m_viewer = m_entries.viewer;
    // What the resolver would say of each process.
    std::map<std::int32_t, DesktopApp> m_owners;
};

TEST_F(WlrActivationsTest, SwayNamesTheProcessOfEachWindowBroughtToTheFront) {
    auto viewer = m_sway.open("org.example.Viewer");
    auto editor = m_sway.open("org.example.Editor");
    auto nameless = m_sway.open("org.example.Nameless");
    ASSERT_TRUE(viewer && editor && nameless);
    // The viewer was started from a terminal: no app by its process, its window says which it is.
    m_owners[editor->pid()] = m_editor;
    ASSERT_TRUE(m_sway.focus("org.example.Editor"));

    WlrActivations activations(apps(), m_sway.display(), m_sway.ipcSocket());
    ASSERT_TRUE(activations.connected());
    EXPECT_EQ(activations.unknownBecause(), noActivationSource) << "it answers once it names the window";
    EXPECT_TRUE(waitUntil([&] {
        return activations.frontmost() == ActiveApp{editor->pid(), m_editor};
    })) << "known before any activation";
    EXPECT_EQ(activations.unknownBecause(), "");

    std::vector<ActiveApp> reported;
    activations.setMoveHandler([&](const FrontMove& move) {
        if (move.arrived)
            reported.push_back(move.process);
    });
    const std::vector<ActiveApp> expected{
        {viewer->pid(), m_viewer}, {nameless->pid(), std::nullopt}, {editor->pid(), m_editor}};
    for (const auto& [appId, active] :
         std::vector<std::pair<std::string, ActiveApp>>{{"org.example.Viewer", expected[0]},
                                                        {"org.example.Nameless", expected[1]},
                                                        {"org.example.Editor", expected[2]}}) {
        ASSERT_TRUE(m_sway.focus(appId));
        EXPECT_TRUE(waitUntil([&] { return !reported.empty() && reported.back().pid == active.pid; }))
            << "no activation of " << appId;
    }
    EXPECT_EQ(reported, expected);

    // The window already in front is no activation.
    ASSERT_TRUE(m_sway.focus("org.example.Editor"));
    ASSERT_TRUE(m_sway.focus("org.example.Viewer"));
    EXPECT_TRUE(waitUntil([&] { return reported.size() == 4; }));
    EXPECT_EQ(reported.back(), expected[0]);

    // An empty workspace: no window in front, and that is no activation.
    ASSERT_TRUE(m_sway.focusNothing());
    EXPECT_TRUE(waitUntil([&] { return !activations.frontmost(); }));
    EXPECT_EQ(reported.size(), 4u);
}

TEST_F(WlrActivationsTest, WithoutSwaysAnswerTheNewestCopyOfTheAppStandsForIt) {
    auto older = m_sway.open("org.example.Editor");
    auto newer = m_sway.open("org.example.Editor");
    auto viewer = m_sway.open("org.example.Viewer");
    ASSERT_TRUE(older && newer && viewer);
    m_owners = {{older->pid(), m_editor}, {newer->pid(), m_editor}, {viewer->pid(), m_viewer}};

    WlrActivations activations(apps(), m_sway.display(), "");
    ASSERT_TRUE(activations.connected());
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{viewer->pid(), m_viewer}; }));
    std::vector<ActiveApp> reported;
    activations.setMoveHandler([&](const FrontMove& move) {
        if (move.arrived)
            reported.push_back(move.process);
    });
    ASSERT_TRUE(m_sway.focus("org.example.Editor"));
    EXPECT_TRUE(waitUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, (std::vector<ActiveApp>{{newer->pid(), m_editor}}));
}

// Mousepad's window calls itself "mousepad", while Debian installs its entry as org.xfce.mousepad beside
// a settings entry that runs the same program: on a compositor without sway's IPC the app id alone
// has to name the app.
TEST_F(WlrActivationsTest, TheProtocolsAppIdAloneNamesAnAppWhoseEntryIdDiffers) {
    auto mousepad = m_sway.open("mousepad");
    auto nameless = m_sway.open("org.example.Nameless");
    ASSERT_TRUE(mousepad && nameless);
    linux_::LinuxAppResolver::Paths paths;
    paths.home = m_entries.folder.str();
    paths.dataHome = m_entries.folder.str();
    paths.dataDirs = testing::fixturePath("desktops");
    paths.searchPath = (m_entries.folder / "none").string();
    auto debian = std::make_shared<linux_::LinuxAppResolver>(paths, "sway");

    WlrActivations activations(WindowApps({}, nullptr, debian), m_sway.display(), "");
    ASSERT_TRUE(activations.connected());
    EXPECT_EQ(activations.frontmost(), std::nullopt) << "a window of no app";
    std::vector<ActiveApp> reported;
    activations.setMoveHandler([&](const FrontMove& move) {
        if (move.arrived)
            reported.push_back(move.process);
    });
    ASSERT_TRUE(m_sway.focus("mousepad"));
    EXPECT_TRUE(waitUntil([&] { return !reported.empty(); }));
    const DesktopApp editor{testing::fixturePath("desktops/applications/org.xfce.mousepad.desktop"),
                            "org.xfce.mousepad"};
    EXPECT_EQ(reported, (std::vector<ActiveApp>{{0, editor}}));
}

// Without sway's IPC (its socket hidden, as on any other wlroots compositor) a window tells its app id
// alone: one that no desktop entry answers to names no app, and while it is in front the app in front
// is unknown to the rules, though the compositor tells. Asked right after a switch, the source tells it
// before the main thread has taken it in.
TEST_F(WlrActivationsTest, WithoutSwaysAnswerAWindowOfNoAppIsAnUnknownAppInFront) {
    auto editor = m_sway.open("org.example.Editor");
    auto nameless = m_sway.open("org.example.Nameless");
    ASSERT_TRUE(editor && nameless);
    m_owners[editor->pid()] = m_editor;
    ASSERT_TRUE(m_sway.focus("org.example.Nameless"));

    WlrActivations activations(apps(), m_sway.display(), "");
    ASSERT_TRUE(activations.connected());
    auto unnamed = [&] { return activations.inFront().state == AppInFront::State::unnamed; };
    EXPECT_TRUE(waitUntil(unnamed));
    EXPECT_EQ(activations.frontmost(), std::nullopt);
    EXPECT_EQ(activations.unknownBecause(), "") << "the compositor tells";
    // One that does not answer within its few milliseconds counts as a change: on a busy machine an
    // answer may take a few questions.
    EXPECT_TRUE(waitUntil([&] { return !activations.changeUntold(); }));

    ASSERT_TRUE(m_sway.focus("org.example.Editor"));
    EXPECT_TRUE(activations.changeUntold()) << "seen by the watcher, not yet taken in";
    EXPECT_TRUE(waitUntil([&] { return activations.frontmost() == ActiveApp{editor->pid(), m_editor}; }));
    ASSERT_TRUE(m_sway.focus("org.example.Nameless"));
    EXPECT_TRUE(waitUntil(unnamed));
}

// The compositor stops answering: the app in front is unknown from then on, and that is told at once.
TEST_F(WlrActivationsTest, TheCompositorGoingAwayMakesTheAppInFrontUnknown) {
    auto editor = m_sway.open("org.example.Editor");
    ASSERT_TRUE(editor);
    m_owners[editor->pid()] = m_editor;
    auto activations = std::make_unique<WlrActivations>(apps(), m_sway.display(), m_sway.ipcSocket());
    EXPECT_TRUE(waitUntil([&] { return activations->frontmost() == ActiveApp{editor->pid(), m_editor}; }));
    int changes = 0;
    activations->setChangeHandler([&] { ++changes; });
    m_sway.stop();
    EXPECT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(activations->frontmost(), std::nullopt);
    EXPECT_NE(activations->unknownBecause(), "");
    activations.reset();
}

TEST(WlrActivationsWithoutCompositor, TheAppInFrontIsUnknownAndSettingsSaysSo) {
    TempDir folder;
    WlrActivations activations(WindowApps({}, nullptr, nullptr), (folder / "wayland-9").string(), "");
    EXPECT_FALSE(activations.connected());
    EXPECT_EQ(activations.frontmost(), std::nullopt);
    EXPECT_NE(activations.unknownBecause(), "");
}

} // namespace
} // namespace pelmora
