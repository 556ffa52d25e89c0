#include "core/projects/Projects.h"
#include "app/support/Child.h"
#include "app/support/ModelHarness.h"
#include "app/support/ProjectFixtures.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxProcessSignals.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/projects/Launchd.h"
#include "core/system/ProcessReader.h"
#include "support/SpawnedChild.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>

namespace pelmora {

void PrintTo(const ParkedProject& p, std::ostream* out) {
    *out << "(" << p.root << ", " << p.commands.size() << " commands, " << p.containers.size()
         << " containers)";
}

namespace {

namespace fs = std::filesystem;
using testing::composeLine;
using testing::dockerCalls;
using testing::git;
using testing::installDocker;
using testing::readFile;
using testing::repository;
using testing::spinUntil;

// Runs the task to its end, moving the clock through its waits; the loop's sleep is the only one with a
// tolerance and is left alone.
template <class T>
bool finishSparingTheLoop(testing::ModelHarness& h, QCoro::Task<T>& task) {
    return spinUntil([&] {
        auto sleeps = h.clock->sleeping();
        if (std::ranges::any_of(sleeps, [](const auto& s) { return s.tolerance == 0; }))
            h.clock->advance(0.1);
        return task.isReady();
    });
}

// The same, but time moves only while none of the work handed off the main thread is under way: on a busy
// machine, a worker's answer is not given up for time the test moved on meanwhile.
template <class T>
bool finishSparingTheWork(testing::ModelHarness& h, QCoro::Task<T>& task) {
    return spinUntil([&] {
        auto sleeps = h.clock->sleeping();
        if (h.noWorkPending() && std::ranges::any_of(sleeps, [](const auto& s) { return s.tolerance == 0; }))
            h.clock->advance(0.1);
        return task.isReady();
    });
}

Container container(const std::string& id, const std::string& folder) {
    Container c;
    c.id = id;
    c.name = id;
    c.workingDir = folder;
    return c;
}

BranchStatus status(std::optional<std::string> branch, bool remoteGone) {
    BranchStatus s;
    s.state.branch = std::move(branch);
    s.remoteGone = remoteGone;
    return s;
}

// The worker, 601, whose environment is read only once `stuck` is ready, as a process stuck with its
// memory held.
struct StuckWorker : fake::FakeProcesses {
    std::shared_future<void> stuck;
    mutable std::atomic<bool> reached = false;
    std::vector<std::string> environment(std::int32_t pid) const override {
        if (pid != 601)
            return fake::FakeProcesses::environment(pid);
        reached = true;
        stuck.wait();
        return {"WORKER=1"};
    }
};

class ProjectsOnFakes : public ::testing::Test {
protected:
    void process(std::int32_t pid, std::int32_t ppid, const std::string& name, const std::string& cwd,
                 std::vector<int> ports = {}) {
        fake::FakeProcess p;
        p.status.ppid = ppid;
        p.status.uid = ::getuid();
        p.status.name = name;
        p.status.startTime = h.clock->now() - 600;
        p.status.footprint = 50 << 20;
        p.path = h.home.str() + "/bin/" + name;
        p.args = {p.path};
        p.cwd = cwd;
        p.ports = std::move(ports);
        processes->add(pid, std::move(p));
    }
    void start(bool demo = false) { h.start(processes, std::make_shared<fake::FakeMachine>(), demo); }
    // The project code/shop of a server, 600, and a worker, 601, whose environment is read only once
    // `stuck` is ready.
    std::shared_ptr<StuckWorker> stuckShop(std::shared_future<void> stuck,
                                           std::vector<int> serverPorts = {}) {
        auto stuckWorker = std::make_shared<StuckWorker>();
        stuckWorker->stuck = std::move(stuck);
        stuckWorker->counting = false;
        processes = stuckWorker;
        auto shop = repository(h.home, "code/shop");
        process(600, 1, "server", shop, std::move(serverPorts));
        process(601, 1, "worker", shop);
        return stuckWorker;
    }

    testing::ModelHarness h;
    std::shared_ptr<fake::FakeProcesses> processes = std::make_shared<fake::FakeProcesses>();
};

TEST_F(ProjectsOnFakes, ARefreshStoresTheContainersBranchesAndPortsOfTheProjects) {
    auto shop = repository(h.home, "code/shop");
    auto remote = h.home.mkdir("remote.git");
    git(remote, {"init", "-q", "--bare", "-b", "main"});
    git(shop, {"remote", "add", "origin", remote.string()});
    git(shop, {"checkout", "-q", "-b", "topic"});
    git(shop, {"push", "-q", "-u", "origin", "topic"});
    git(shop, {"push", "-q", "origin", "--delete", "topic"});
    auto docs = repository(h.home, "code/docs");
    git(docs, {"checkout", "-q", "--detach"});
    installDocker(h, {composeLine("c1", shop + "/db"), composeLine("c2", "/srv/other")});

    process(600, 1, "server", shop, {3001, 3000});
    process(601, 600, "worker", shop + "/lib");
    process(602, 1, "watcher", docs);
    // Run by the service manager: counted, never probed. Its cgroup tells, and the reading of the
    // service manager's processes finds it among the rows of the sample.
    process(603, 1, "helper", shop, {4000});
    (*processes)[603].placement.userService = true;
    process(604, 1, "elsewhere", h.home.str(), {5000});
    h.launchdReader = [&h = h](const std::vector<ProcRow>& rows) {
        ++h.launchdReads;
        return Launchd::managedPIDs(rows);
    };
    start();
    ASSERT_TRUE(h.settle(1));
    for (int minute = 1; minute <= 4; ++minute)
        ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(h.launchdReads, 1);

    auto refresh = h.model->projects().refreshProjects();
    ASSERT_TRUE(finishSparingTheLoop(h, refresh));
    const AppModel& m = *h.model;
    EXPECT_EQ(h.launchdReads, 2);
    EXPECT_EQ(m.projects().launchdPIDs(), (std::set<std::int32_t>{603}));
    EXPECT_EQ(m.projects().containers(),
              (std::vector<Container>{container("c1", shop + "/db"), container("c2", "/srv/other")}));
    EXPECT_EQ(m.projects().branches(),
              (std::map<std::string, BranchStatus>{{shop, status("topic", true)},
                                                   {docs, status(std::nullopt, false)}}));
    EXPECT_EQ(m.projects().ports(),
              (std::map<std::int32_t, std::vector<int>>{{600, {3000, 3001}}, {601, {}}, {602, {}}}));
    EXPECT_EQ(dockerCalls(h), std::vector<std::string>{"ps --format {{json .}}"});

    // The refresh read the service manager a minute ago: the tick five minutes after start leaves it.
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(h.launchdReads, 2);
}

TEST_F(ProjectsOnFakes, WithoutProjectsARefreshStillReadsTheServicesAndContainers) {
    installDocker(h, {composeLine("c1", "/srv/other")});
    process(604, 1, "elsewhere", h.home.str(), {5000});
    start();
    ASSERT_TRUE(h.settle(1));
    auto refresh = h.model->projects().refreshProjects();
    ASSERT_TRUE(finishSparingTheLoop(h, refresh));
    EXPECT_EQ(h.launchdReads, 2);
    EXPECT_EQ(h.model->projects().containers(), std::vector<Container>{container("c1", "/srv/other")});
    EXPECT_TRUE(h.model->projects().branches().empty());
    EXPECT_TRUE(h.model->projects().ports().empty());
}

TEST_F(ProjectsOnFakes, InDemoModeARefreshChangesNothing) {
    installDocker(h, {composeLine("c1", "/srv/other")});
    start(true);
    const AppModel& m = *h.model;
    auto containers = m.projects().containers();
    auto branches = m.projects().branches();
    auto ports = m.projects().ports();
    auto refresh = h.model->projects().refreshProjects();
    ASSERT_TRUE(finishSparingTheLoop(h, refresh));
    EXPECT_EQ(m.projects().containers(), containers);
    EXPECT_EQ(m.projects().branches(), branches);
    EXPECT_EQ(m.projects().ports(), ports);
    EXPECT_EQ(h.launchdReads, 0);
    EXPECT_FALSE(fs::exists(h.home / "docker.log"));
}

// A group shown before its server was started again: Stop All ends what the row showed, never the new
// server that took over the pid.
TEST_F(ProjectsOnFakes, StopEndsTheProcessesTheGroupWasBuiltFrom) {
    auto shop = repository(h.home, "code/shop");
    process(600, 1, "server", shop);
    process(601, 1, "worker", shop);
    h.fakeSignals->table = processes;
    start();
    ASSERT_TRUE(h.settle(1));
    auto group = Projects::groups(h.model->processLines().world(), h.model->projects().launchdPIDs()).at(0);
    ASSERT_EQ(group.rows.size(), 2u);

    fake::FakeProcess newcomer = (*processes)[600];
    newcomer.status.startTime = h.clock->now();
    processes->add(600, newcomer);
    ASSERT_TRUE(h.tickAfter(60));
    auto stopping = h.model->projects().stop(group);
    ASSERT_TRUE(finishSparingTheWork(h, stopping));
    std::vector<ProcessTarget> delivered;
    for (const auto& asked : h.fakeSignals->delivered())
        delivered.push_back(asked.target);
    EXPECT_EQ(delivered, (std::vector<ProcessTarget>{{601, group.rows[1].sample.startTime}}));
    EXPECT_TRUE(processes->status(600)) << "the newcomer runs on";
    EXPECT_FALSE(processes->status(601));
}

// A process whose environment cannot be read, as one stuck with its memory held: the environments are
// read in the background, and after a while the project is parked without that one and stopped.
TEST_F(ProjectsOnFakes, ParkingWaitsAWhileForAStuckProcessThenGoesOn) {
    std::promise<void> unstick;
    auto stuckWorker = stuckShop(unstick.get_future().share());
    (*processes)[600].environment = {"SERVER=1"};
    h.fakeSignals->table = processes;
    start();
    ASSERT_TRUE(h.settle(1));
    auto group = Projects::groups(h.model->processLines().world(), h.model->projects().launchdPIDs()).at(0);

    auto parking = h.model->projects().park(group);
    EXPECT_FALSE(parking.isReady());
    EXPECT_TRUE(h.model->projects().parked().empty()) << "nothing parked before the environments are read";
    // The server's was read; the worker's read hangs.
    ASSERT_TRUE(spinUntil([&] { return stuckWorker->reached.load(); }));
    // The read that hangs is given up once its time is over, the only sleep then but the loop's.
    auto sleeps = h.clock->sleeping();
    auto limit = std::ranges::find_if(sleeps, [](const auto& s) { return s.tolerance == 0; });
    ASSERT_NE(limit, sleeps.end());
    h.clock->advance(limit->deadline - h.clock->continuous());
    ASSERT_TRUE(finishSparingTheWork(h, parking));
    ASSERT_EQ(h.model->projects().parked().size(), 1u);
    std::map<std::string, std::vector<std::string>> environments;
    for (const auto& command : h.model->projects().parked()[0].commands)
        environments[fs::path(command.executable).filename()] = command.env;
    EXPECT_EQ(environments,
              (std::map<std::string, std::vector<std::string>>{{"server", {"SERVER=1"}}, {"worker", {}}}));
    EXPECT_FALSE(processes->status(600));
    EXPECT_FALSE(processes->status(601));
    unstick.set_value();
}

// Reads of a stuck process wait apart from the pool the rest of the program shares: parked again and
// again while its worker is stuck, the project is still probed, its ports read.
TEST_F(ProjectsOnFakes, AStuckProcessHoldsUpNoProbe) {
    std::promise<void> unstick;
    auto stuckWorker = stuckShop(unstick.get_future().share(), {3000});
    start();
    ASSERT_TRUE(h.settle(1));
    auto group = Projects::groups(h.model->processLines().world(), h.model->projects().launchdPIDs()).at(0);

    std::vector<QCoro::Task<>> parks;
    for (int parked = 0; parked < 2 * QThreadPool::globalInstance()->maxThreadCount(); ++parked)
        parks.push_back(h.model->projects().park(group));
    ASSERT_TRUE(spinUntil([&] { return stuckWorker->reached.load(); }));
    auto refresh = h.model->projects().refreshProjects();
    EXPECT_TRUE(finishSparingTheLoop(h, refresh));
    EXPECT_EQ(h.model->projects().ports(),
              (std::map<std::int32_t, std::vector<int>>{{600, {3000}}, {601, {}}}));
    for (auto& park : parks)
        EXPECT_TRUE(finishSparingTheLoop(h, park));
    unstick.set_value();
}

// The service manager's list hangs: a refresh gives up after 10 s with the set it had, then probes.
TEST_F(ProjectsOnFakes, ARefreshGivesUpOnAHungServiceManager) {
    auto shop = repository(h.home, "code/shop");
    process(600, 1, "server", shop, {3000});
    h.launchd = {700};
    start();
    ASSERT_TRUE(h.settle(1));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    h.launchdReader = [released](const std::vector<ProcRow>&) {
        released.wait();
        return std::set<std::int32_t>{701};
    };
    auto refresh = h.model->projects().refreshProjects();
    double t0 = h.clock->continuous();
    ASSERT_TRUE(finishSparingTheLoop(h, refresh));
    EXPECT_NEAR(h.clock->continuous() - t0, 10, 0.2);
    EXPECT_EQ(h.model->projects().launchdPIDs(), (std::set<std::int32_t>{700}));
    EXPECT_EQ(h.model->projects().ports(), (std::map<std::int32_t, std::vector<int>>{{600, {3000}}}));
    release.set_value();
}

TEST_F(ProjectsOnFakes, TheLogOfAProjectIsNamedAfterItsFolder) {
    start();
    const fs::path logs = h.paths.logs();
    EXPECT_EQ(logs, h.home / ".local/state/Pelmora/logs");
    EXPECT_EQ(h.model->projects().projectLog("/home/u/code/shop"), logs / "shop.log");
    EXPECT_EQ(h.model->projects().projectLog("/home/u/code/shop/"), logs / "shop.log");
    EXPECT_EQ(h.model->projects().projectLog("/"), logs / ".log");
    EXPECT_FALSE(fs::exists(logs));
}

// The processes of this test that ended and were never waited for.
std::vector<std::string> zombieChildren() {
    std::vector<std::string> zombies;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        if (!std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])))
            continue;
        std::string stat = readFile(entry.path() / "stat");
        auto end = stat.rfind(')');
        if (end == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(end + 2));
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (state == 'Z' && ppid == ::getpid())
            zombies.push_back(stat.substr(0, end + 1));
    }
    return zombies;
}

TEST_F(ProjectsOnFakes, StartAgainTellsWhatDidNotStartAndKeepsAProjectOfWhichNothingStarted) {
    auto command = [&](std::string executable, std::vector<std::string> args) {
        ParkedCommand c;
        c.executable = std::move(executable);
        c.args = std::move(args);
        c.cwd = h.home.str();
        return c;
    };
    const ParkedCommand ok = command("/bin/true", {"true"});
    const ParkedCommand missing =
        command(h.home.str() + "/bin/missing-tool", {"missing-tool", "--port", "3000"});
    const ParkedCommand nameless = command("/nowhere/tool", {});
    const std::string root = h.home.str() + "/code/shop";
    const std::string log = (h.paths.logs() / "shop.log").string();
    const std::string dockerFailed = "Docker did not start its containers.";
    struct Case {
        const char* name;
        std::vector<ParkedCommand> commands;
        std::vector<std::string> containers;
        bool dockerFails;
        std::optional<std::string> body;
        bool kept;
    };
    const Case cases[] = {
        {"everything starts", {ok, ok}, {"c1"}, false, std::nullopt, false},
        {"one of two fails",
         {ok, missing},
         {},
         false,
         "missing-tool did not start. Output goes to " + log + ".",
         false},
        {"none starts",
         {missing, nameless},
         {},
         false,
         "missing-tool and /nowhere/tool did not start. Output goes to " + log + ".",
         true},
        {"docker fails beside a command that starts", {ok}, {"c1"}, true, dockerFailed, false},
        {"docker fails and there is nothing else", {}, {"c1"}, true, dockerFailed, true},
        {"the containers start but no command",
         {missing},
         {"c1"},
         false,
         "missing-tool did not start. Output goes to " + log + ".",
         false},
        {"nothing to start", {}, {}, true, std::nullopt, false},
    };
    installDocker(h, {});
    start();
    ParkedProject other;
    other.root = "/home/u/other";
    for (const auto& c : cases) {
        ParkedProject project;
        project.root = root;
        project.commands = c.commands;
        project.containers = c.containers;
        h.model->projects().setParked({project, other});
        fs::remove(h.home / "docker.log");
        if (c.dockerFails)
            h.home.write("docker-fails", "");
        else
            fs::remove(h.home / "docker-fails");
        h.notifications->posted.clear();

        auto task = h.model->projects().startAgain(project);
        ASSERT_TRUE(finishSparingTheLoop(h, task)) << c.name;
        EXPECT_EQ(h.model->projects().parked(), (c.kept ? std::vector{project, other} : std::vector{other}))
            << c.name;
        EXPECT_EQ(h.store().loadParked(), h.model->projects().parked()) << c.name;
        EXPECT_EQ(dockerCalls(h),
                  c.containers.empty() ? std::vector<std::string>{} : std::vector<std::string>{"start -- c1"})
            << c.name;
        if (c.body) {
            ASSERT_EQ(h.notifications->posted.size(), 1u) << c.name;
            EXPECT_EQ(h.notifications->posted[0].title, "Could not start all of shop");
            EXPECT_EQ(h.notifications->posted[0].body, *c.body) << c.name;
            EXPECT_EQ(h.notifications->posted[0].section, std::nullopt);
        } else {
            EXPECT_TRUE(h.notifications->posted.empty()) << c.name;
        }
    }
    // Every command that started has ended, and none of them stays behind as a zombie.
    EXPECT_TRUE(spinUntil([] { return zombieChildren().empty(); }))
        << ::testing::PrintToString(zombieChildren());
}

// Ends a process the test did not start itself, whatever happens to the test.
struct KillAtEnd {
    pid_t pid = -1;
    ~KillAtEnd() {
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
};

std::optional<ProjectGroup> groupAt(const AppModel& model, const std::string& root) {
    for (auto& group : Projects::groups(model.processLines().world(), model.projects().launchdPIDs()))
        if (group.root == root)
            return group;
    return std::nullopt;
}

// A small server runs in its project folder with an environment of its own; it is parked with its
// containers, and started again in a session of its own with the same folder and environment.
TEST(ProjectsLive, ParkAndStartAgainARealServer) {
    testing::ModelHarness h;
    auto shop = repository(h.home, "code/shop");
    installDocker(h, {composeLine("c1", shop + "/db"), composeLine("c2", "/srv/other")});
    const std::vector<std::string> env = {"SHOP_MODE=parked", "LANG=C"};
    const std::vector<std::string> args = {"pelmora_test_child", "serve"};
    testing::SpawnedChild server(PELMORA_TEST_CHILD, args, env, shop);
    auto announced = server.readLine();
    ASSERT_TRUE(announced.starts_with("port ")) << announced;
    int port = std::stoi(announced.substr(5));

    // Parked before: the new entry replaces it and comes last.
    ParkedProject earlier, other;
    earlier.root = shop;
    other.root = "/home/u/other";
    h.store().saveParked({earlier, other});
    auto processes = std::make_shared<linux_::LinuxProcesses>();
    h.processSignals = std::make_shared<linux_::LinuxProcessSignals>(processes);
    h.start(processes, std::make_shared<linux_::LinuxMachine>());
    ASSERT_TRUE(h.settle(1));
    auto refresh = h.model->projects().refreshProjects();
    ASSERT_TRUE(finishSparingTheLoop(h, refresh));
    const AppModel& m = *h.model;
    EXPECT_EQ(m.projects().ports().at(server.pid()), std::vector<int>{port});
    EXPECT_EQ(m.projects().branches().at(shop), status("main", false));

    auto group = groupAt(m, shop);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->rows.size(), 1u);
    ASSERT_EQ(group->rows[0].id(), server.pid());
    ParkedProject expected;
    expected.root = shop;
    expected.date = h.clock->now();
    ParkedCommand command;
    command.executable = fs::canonical(PELMORA_TEST_CHILD).string();
    command.args = args;
    command.env = env;
    command.cwd = shop;
    expected.commands = {command};
    expected.containers = {"c1"};

    auto parking = h.model->projects().park(*group);
    // Saved before anything is stopped: the stop is still waiting for the server to go.
    ASSERT_TRUE(spinUntil([&] { return m.projects().parked() == std::vector{other, expected}; }));
    EXPECT_FALSE(parking.isReady());
    EXPECT_EQ(h.store().loadParked(), (std::vector{other, expected}));
    ASSERT_TRUE(finishSparingTheLoop(h, parking));
    EXPECT_TRUE(server.ended());
    EXPECT_EQ(m.projects().parked(), (std::vector{other, expected}));
    EXPECT_EQ(m.projects().containers(), std::vector<Container>{container("c2", "/srv/other")});
    EXPECT_EQ(dockerCalls(h), (std::vector<std::string>{"ps --format {{json .}}", "stop -- c1"}));

    auto starting = h.model->projects().startAgain(expected);
    ASSERT_TRUE(finishSparingTheLoop(h, starting));
    EXPECT_EQ(m.projects().parked(), std::vector{other});
    EXPECT_TRUE(h.notifications->posted.empty());
    EXPECT_EQ(dockerCalls(h).back(), "start -- c1");
    const fs::path log = h.paths.logs() / "shop.log";
    ASSERT_TRUE(spinUntil([&] { return readFile(log).starts_with("port "); })) << readFile(log);

    ASSERT_TRUE(h.tickAfter(60));
    auto again = groupAt(m, shop);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->rows.size(), 1u);
    KillAtEnd restarted{again->rows[0].id()};
    EXPECT_NE(restarted.pid, server.pid());
    EXPECT_EQ(again->rows[0].sample.args, args);
    EXPECT_EQ(again->rows[0].sample.cwd, shop);
    EXPECT_EQ(ProcessReader::environment(*processes, restarted.pid), env);
    EXPECT_EQ(::getsid(restarted.pid), restarted.pid) << "a session of its own";

    // Once it ends it is waited for: nothing of it stays in the process table.
    ASSERT_EQ(::kill(restarted.pid, SIGTERM), 0);
    ASSERT_TRUE(spinUntil([&] { return !fs::exists("/proc/" + std::to_string(restarted.pid)); }));
    restarted.pid = -1;
}

} // namespace
} // namespace pelmora
