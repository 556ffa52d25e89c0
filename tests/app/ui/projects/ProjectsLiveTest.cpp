#include "app/support/ModelHarness.h"
#include "app/support/ProjectFixtures.h"
#include "app/ui/projects/ParkedRow.h"
#include "app/ui/projects/ProjectRow.h"
#include "app/ui/projects/ProjectsView.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxProcessSignals.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "support/SpawnedChild.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Ends a process the test did not start itself, whatever happens to the test.
struct KillAtEnd {
    pid_t pid = -1;
    ~KillAtEnd() {
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
};

QString labelText(const QWidget* row, const char* name) {
    auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// A small server in its project folder, with an environment of its own, is parked from its row and
// started again from the parked row: in the same folder, with the same environment, its output in
// the project's log.
TEST(ProjectsViewLive, ParkThenStartAgain) {
    ModelHarness h;
    auto shop = repository(h.home, "code/shop");
    installDocker(h, {composeLine("c1", shop + "/db"), composeLine("c2", "/srv/other")});
    const std::vector<std::string> env = {"SHOP_MODE=parked", "LANG=C"};
    const std::vector<std::string> args = {"pelmora_test_child", "serve"};
    SpawnedChild server(PELMORA_TEST_CHILD, args, env, shop);
    auto announced = server.readLine();
    ASSERT_TRUE(announced.starts_with("port ")) << announced;
    const std::string port = announced.substr(5);

    auto processes = std::make_shared<linux_::LinuxProcesses>();
    h.processSignals = std::make_shared<linux_::LinuxProcessSignals>(processes);
    h.start(processes, std::make_shared<linux_::LinuxMachine>());
    ASSERT_TRUE(h.settle(1));
    // A window is open: the model samples every few seconds.
    h.model->updateVisibility(true);
    ProjectsView view(h.model->projects(), h.model->processLines(), h.model->desktop());
    view.resize(900, 600);
    view.show();
    // Time moves on by a tenth of a second a round, for the waits of stopping and refreshing, but no faster
    // than ten times the real time: reading the environments to park happens on another thread, which
    // time made up cannot hasten, and the model gives up on it after five seconds of its own time.
    QElapsedTimer real;
    real.start();
    auto runUntil = [&](auto done) {
        return spinUntil([&] {
            if (real.elapsed() >= 10) {
                h.clock->advance(0.1);
                real.restart();
            }
            return done();
        });
    };
    ASSERT_TRUE(runUntil([&] {
        auto* row = view.runningRow(shop);
        return row &&
               labelText(row, "details") == QString::fromStdString("1 process, 1 container, port " + port);
    }));

    ProjectRow* row = view.runningRow(shop);
    row->parkButton()->click();
    QMessageBox* box = view.parkConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Park shop?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Stops 1 process and 1 container. Start Again runs "
                                                     "pelmora_test_child serve in the same folder with the "
                                                     "same environment."));
    QAbstractButton* park = nullptr;
    for (auto* each : box->buttons())
        if (each->text() == QStringLiteral("Park"))
            park = each;
    ASSERT_NE(park, nullptr);
    park->click();

    ASSERT_TRUE(runUntil([&] { return server.ended() && view.parkedRow(shop) && !view.runningRow(shop); }));
    ParkedCommand command;
    command.executable = fs::canonical(PELMORA_TEST_CHILD).string();
    command.args = args;
    command.env = env;
    command.cwd = shop;
    auto stored = h.store().loadParked();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].root, shop);
    EXPECT_EQ(stored[0].commands, std::vector<ParkedCommand>{command});
    EXPECT_EQ(stored[0].containers, std::vector<std::string>{"c1"});
    // The section refreshes meanwhile, so other calls to docker may come after the one looked for.
    auto calledAt = [&](const std::string& call) {
        auto calls = dockerCalls(h);
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    auto called = [&](const std::string& call) { return calledAt(call) < std::ssize(dockerCalls(h)); };
    EXPECT_TRUE(runUntil([&] { return called("stop -- c1"); }));
    ParkedRow* parked = view.parkedRow(shop);
    EXPECT_EQ(parked->commands(), QStringList{"pelmora_test_child serve"});
    EXPECT_FALSE(parked->showLogAction()->isEnabled());

    parked->startButton()->click();
    const fs::path log = h.paths.logs() / "shop.log";
    ASSERT_TRUE(runUntil([&] {
        return h.model->projects().parked().empty() && readFile(log).starts_with("port ");
    })) << readFile(log);
    EXPECT_TRUE(h.store().loadParked().empty());
    EXPECT_TRUE(runUntil([&] { return called("start -- c1"); }));
    EXPECT_GT(calledAt("start -- c1"), calledAt("stop -- c1"));
    EXPECT_TRUE(h.notifications->posted.empty());

    // The server comes back under Running once it is sampled, in its folder with its environment.
    KillAtEnd restarted;
    ASSERT_TRUE(runUntil([&] {
        auto* again = view.runningRow(shop);
        if (again && again->project().rows.size() == 1)
            restarted.pid = again->project().rows[0].id();
        return restarted.pid > 0 && !view.parkedRow(shop);
    }));
    EXPECT_NE(restarted.pid, server.pid());
    EXPECT_EQ(view.runningRow(shop)->project().rows[0].sample.args, args);
    EXPECT_EQ(view.runningRow(shop)->project().rows[0].sample.cwd, shop);
    ASSERT_EQ(::kill(restarted.pid, SIGTERM), 0);
    ASSERT_TRUE(spinUntil([&] { return !fs::exists("/proc/" + std::to_string(restarted.pid)); }));
    restarted.pid = -1;
}

} // namespace
} // namespace pelmora
