/*
 * Checks that a model started by the harness with its demo flag shows the world Demo::state
 * builds. That covers its rows, histories, rules, projects and activity; app and project lines
 * carrying the apps' names; each project's servers, containers and ports; and the subjects the
 * presets find. A separate test seeds the home with stored data and checks that running such a
 * model leaves every file below the home as it was. contents and outline reduce a folder and a
 * list of lines to values EXPECT_EQ can compare.
 */
#include "app/demo/Demo.h"
#include "app/model/processes/Line.h"
#include "app/support/ModelHarness.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/projects/Docker.h"
#include "core/projects/Projects.h"
#include "core/rules/RuleEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Every file below the folder with its contents.
std::map<std::string, std::string> contents(const fs::path& folder) {
    // Folders are recorded as "<folder>", so an added empty folder also changes the map.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? testing::readFile(entry.path()) : "<folder>";
    return files;
}

// What a line shows in the process table, without its figures.
struct Outline {
    // Id, title and pids only, so comparisons do not depend on CPU or memory figures.
    std::string id;
    std::string title;
    std::vector<std::int32_t> pids;

    bool operator==(const Outline&) const = default;
};

// Lets gtest print a mismatching line as its id, quoted title and pids.
std::ostream& operator<<(std::ostream& out, const Outline& line) {
    out << line.id << " \"" << line.title << "\" [";
    for (auto pid : line.pids)
        out << " " << pid;
    return out << " ]";
}

std::vector<Outline> outline(const std::vector<Line>& lines) {
    std::vector<Outline> out;
    for (const auto& line : lines)
        out.push_back({line.id, line.title, line.pids});
    return out;
}

class DemoModel : public ::testing::Test {
protected:
    // Each test starts the demo model afresh; started is the clock's time at that start, which
    // lets a test rebuild the same world with Demo::state.
    void SetUp() override {
        h.start(processes, std::make_shared<fake::FakeMachine>(), true);
        started = h.clock->now();
    }

    const AppModel& m() const { return *h.model; }
    std::string folder(const std::string& name) const { return (h.home / "Developer" / name).string(); }
    // Builds lines from the current snapshot the way the model does, with the snapshot's
    // compression ratio and the model's line context.
    std::vector<Line> lines(Grouping grouping) const {
        return Line::build(m().processLines().snapshot().rows, grouping,
                           m().processLines().snapshot().memory.compressionRatio,
                           m().processLines().lineContext());
    }

    testing::ModelHarness h;
    std::shared_ptr<fake::FakeProcesses> processes = std::make_shared<fake::FakeProcesses>();
    Date started;
};

// The home is seeded with a stored rule, a parked project, an activity entry, a folder and a
// backup setting. The model is then started, driven through a pressure event, visibility, 600 on
// the clock and a project refresh, and stopped. Every file below the home must be unchanged.
TEST(DemoModelHome, NothingOfTheWorldReachesTheHome) {
    testing::ModelHarness h;
    Rule stored = Rule::presets().back();
    stored.name = "The user's own";
    h.store().saveRules({stored});
    h.store().saveParked({ParkedProject{"/home/me/site", Date{100}, {}, {}}});
    h.store().append(ActivityEntry(Date{200}, "rule", "subject", "Terminated", 1, false));
    h.home.mkdir("Nextcloud");
    h.storedDefaults().set(setting::backupToICloud, true);
    auto before = contents(h.home.path());

    auto processes = std::make_shared<fake::FakeProcesses>();
    h.start(processes, std::make_shared<fake::FakeMachine>(), true);
    AppModel& m = *h.model;
    // The world's rows, 35 of them, rather than the empty fake process list.
    EXPECT_EQ(m.processLines().snapshot().rows.size(), 35u);
    EXPECT_EQ(m.ruleBook().rules().size(), Rule::presets().size())
        << "the world's rules, not the stored ones";
    ASSERT_EQ(m.projects().parked().size(), 1u);
    // The world's parked project, not the one stored at /home/me/site.
    EXPECT_EQ(m.projects().parked()[0].root, (h.home / "Developer/docs-site").string());
    h.pressure->fire();
    m.updateVisibility(true);
    h.clock->advance(600);
    testing::drainEvents();
    auto refresh = m.projects().refreshProjects();
    testing::drainEvents();
    // The harness counted no snapshots for this model.
    EXPECT_EQ(h.snapshots, 0);
    h.stop();

    // The whole map is compared, so an added, removed or rewritten file fails here.
    EXPECT_EQ(contents(h.home.path()), before);
}

// Every part of the model's state is compared with the world built for the same start date, home
// and user id.
TEST_F(DemoModel, ShowsTheWorldOfItsStart) {
    auto world = Demo::state(started, h.home.path(), ::getuid());
    EXPECT_EQ(m().processLines().snapshot().rows, world.snapshot.rows);
    EXPECT_EQ(m().processLines().snapshot().memory, world.snapshot.memory);
    EXPECT_EQ(m().processLines().snapshot().claude, world.snapshot.claude);
    EXPECT_EQ(m().processLines().history(), world.history);
    EXPECT_EQ(m().processLines().loadHistory(), world.loadHistory);
    EXPECT_EQ(m().machineHistory().moments(), world.moments);
    EXPECT_EQ(m().ruleBook().rules(), world.rules);
    EXPECT_EQ(m().projects().parked(), world.parked);
    EXPECT_EQ(m().projects().containers(), world.containers);
    EXPECT_EQ(m().projects().branches(), world.branches);
    EXPECT_EQ(m().projects().ports(), world.ports);
    EXPECT_EQ(m().machineHistory().swapGrowth(), world.swapGrowth);
    EXPECT_EQ(m().processLines().selectedLines(), world.selectedLines);
    EXPECT_TRUE(m().machineHistory().memoryTight());
    ASSERT_EQ(m().activityLog().entries().size(), world.activity.size());
    for (std::size_t i = 0; i < world.activity.size(); ++i) {
        auto entry = m().activityLog().entries()[i];
        // Activity ids are taken from the world before comparing, so only the entries' other
        // fields must match.
        entry.id = world.activity[i].id;
        EXPECT_EQ(entry, world.activity[i]) << i;
    }
}

// Apps with a desktop entry get a line keyed by the entry's path and titled by the app's name;
// other processes get lines keyed pid: or cmd:, with four node processes sharing one line.
TEST_F(DemoModel, AppLinesCarryTheAppsNames) {
    const std::string apps = "/usr/share/applications/";
    const std::vector<Outline> expected{
        {apps + "com.google.Chrome.desktop",
         "Google Chrome",
         {90100, 90101, 90102, 90103, 90104, 90105, 90106, 90107, 90108}},
        {apps + "com.slack.Slack.desktop", "Slack", {90200, 90201, 90202, 90203}},
        {apps + "dev.plomvex.MacVirt.desktop", "OrbStack", {90300, 90301}},
        {apps + "com.microsoft.teams2.desktop", "Microsoft Teams", {90400, 90401, 90402}},
        {"pid:90500", "Xcode", {90500}},
        {apps + "com.spotify.Client.desktop", "Spotify", {90600, 90601}},
        {"pid:90700", "Zed", {90700}},
        {"pid:90800", "Ghostty", {90800}},
        {"pid:90900", "Mail", {90900}},
        {"pid:91000", "WindowServer", {91000}},
        {"pid:91010", "postgres", {91010}},
        {"cmd:node", "node", {92000, 92010, 92200, 93001}},
        {"pid:92001", "esbuild", {92001}},
        {"cmd:ruby", "ruby", {92100, 92110}},
        {"cmd:claude", "claude", {93000, 93100}},
    };
    auto built = lines(Grouping::apps);
    EXPECT_EQ(outline(built), expected);
    EXPECT_EQ(built[0].detail, "9 processes");
    // The nine Chrome processes' memory, 412 + 380 + 640 + 520 + 410 + 330 + 220 + 180 + 140 =
    // 3232 MiB, in bytes; 412u keeps the arithmetic unsigned.
    EXPECT_EQ(built[0].memory, (412u + 380 + 640 + 520 + 410 + 330 + 220 + 180 + 140) * 1024 * 1024);
    // The names stay with the paths for every later reader of the same lines.
    EXPECT_EQ(m().processLines().lineContext().appName(apps + "com.apple.dt.Xcode.desktop"), "Xcode");
}

// A second model in the same process names the apps by its own resolver and leaves the demo's names as
// they are.
TEST_F(DemoModel, AnotherModelKeepsItsOwnAppNames) {
    // A harness started without the demo flag, so its model names Chrome's entry through its own
    // resolver, as the bare id.
    testing::ModelHarness other;
    other.start(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>());
    const std::string chrome = "/usr/share/applications/com.google.Chrome.desktop";
    EXPECT_EQ(other.model->processLines().lineContext().appName(chrome), "com.google.Chrome");
    // The demo model's names are unchanged after the second model started.
    EXPECT_EQ(m().processLines().lines(Grouping::apps)->front().title, "Google Chrome");
    EXPECT_EQ(m().processLines().lineContext().appName(chrome), "Google Chrome");
}

// Under project grouping, the node and ruby processes fall into their project folders and the
// claude processes into their sessions, while WindowServer and postgres join the other processes.
// The app lines stay as they are under app grouping.
TEST_F(DemoModel, ProjectLinesGroupTheServersAndTheAgentSessions) {
    const std::string apps = "/usr/share/applications/";
    const std::vector<Outline> expected{
        {apps + "com.google.Chrome.desktop",
         "Google Chrome",
         {90100, 90101, 90102, 90103, 90104, 90105, 90106, 90107, 90108}},
        {apps + "com.slack.Slack.desktop", "Slack", {90200, 90201, 90202, 90203}},
        {apps + "dev.plomvex.MacVirt.desktop", "OrbStack", {90300, 90301}},
        {apps + "com.microsoft.teams2.desktop", "Microsoft Teams", {90400, 90401, 90402}},
        {"pid:90500", "Xcode", {90500}},
        {apps + "com.spotify.Client.desktop", "Spotify", {90600, 90601}},
        {"pid:90700", "Zed", {90700}},
        {"pid:90800", "Ghostty", {90800}},
        {"pid:90900", "Mail", {90900}},
        {"other", "Other processes", {91000, 91010}},
        {"project:" + folder("atlas-web"), "atlas-web", {92000, 92001, 92010}},
        {"project:" + folder("billing-api"), "billing-api", {92100, 92110}},
        {"project:" + folder("mobile-app"), "mobile-app", {92200}},
        {"claude:Checkout flow refactor", "Checkout flow refactor", {93000, 93001}},
        {"claude:Claude 4f2a, no prompt yet", "Claude 4f2a, no prompt yet", {93100}},
    };
    auto built = lines(Grouping::projects);
    EXPECT_EQ(outline(built), expected);
    for (const auto& line : built) {
        if (line.id.starts_with("claude:")) {
            EXPECT_EQ(line.detail, "Claude session") << line.id;
        }
    }

    // The selected line is the atlas project.
    auto selected = Line::selected(m().processLines().selectedLines(), built);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].title, "atlas-web");
    // The atlas-web project's three processes: 790 + 92 + 610 = 1492 MiB, in bytes.
    EXPECT_EQ(selected[0].memory, (790u + 92 + 610) * 1024 * 1024);
}

TEST_F(DemoModel, TheProjectsHaveTheirServersContainersAndPorts) {
    // A project's root with its processes, container ids and ports, in the order the groups come.
    struct Case {
        std::string root;
        std::vector<std::int32_t> pids;
        std::vector<std::string> containers;
        std::vector<int> ports;
    };
    const std::vector<Case> expected{
        {folder("atlas-web"), {92000, 92001, 92010}, {}, {5173, 6006}},
        {folder("billing-api"), {92100, 92110}, {"4c1d2e9a"}, {3000}},
        {folder("mobile-app"), {92200}, {}, {8081}},
    };
    // The groups come from the model's world and its launchd pids, and must match expected in
    // count and order.
    auto groups = Projects::groups(m().processLines().world(), m().projects().launchdPIDs());
    ASSERT_EQ(groups.size(), expected.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& group = groups[i];
        const Case& c = expected[i];
        SCOPED_TRACE(c.root);
        EXPECT_EQ(group.root, c.root);
        std::vector<std::int32_t> pids;
        std::vector<int> ports;
        for (const auto& row : group.rows) {
            pids.push_back(row.sample.pid);
            // Ports are gathered in row order, so they appear in the order of the processes that
            // hold them.
            if (auto found = m().projects().ports().find(row.sample.pid);
                found != m().projects().ports().end())
                ports.insert(ports.end(), found->second.begin(), found->second.end());
        }
        EXPECT_EQ(pids, c.pids);
        EXPECT_EQ(ports, c.ports);
        std::vector<std::string> ids;
        // Only containers that Docker::containers assigns to this root count: billing-api has one.
        for (const auto& container : Docker::containers(m().projects().containers(), group.root))
            ids.push_back(container.id);
        EXPECT_EQ(ids, c.containers);
        // Each project root has an entry among the model's branches.
        EXPECT_TRUE(m().projects().branches().contains(group.root));
    }
}

TEST_F(DemoModel, TheRulesOfTheActivityLogFindTheirKindOfSubject) {
    // The presets find the world's subjects of their kind: a Vite server, a Puma server, a session that
    // never got a prompt, and each app under its desktop id.
    struct Case {
        std::size_t rule;
        std::vector<std::vector<std::int32_t>> subjects;
    };
    // rule indexes the model's rule list, and each inner list holds the pids of one decision
    // RuleEngine::candidates returns.
    const std::vector<Case> cases{
        {0, {{92000}}},
        {1, {{92100}}},
        {2, {{93100}}},
        {3, {{90400, 90401, 90402}}},
        {4, {{90200, 90201, 90202, 90203}}},
    };
    // One copy of the world serves every rule, so all are judged on the same processes.
    World world = m().processLines().world();
    for (const auto& c : cases) {
        SCOPED_TRACE(m().ruleBook().rules()[c.rule].name);
        std::vector<std::vector<std::int32_t>> subjects;
        for (const auto& decision : RuleEngine::candidates(m().ruleBook().rules()[c.rule], world))
            subjects.push_back(decision.pids);
        EXPECT_EQ(subjects, c.subjects);
    }
}

} // namespace
} // namespace pelmora
