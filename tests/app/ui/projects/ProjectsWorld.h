#pragma once

#include "app/support/ModelHarness.h"
#include "app/support/ProjectFixtures.h"
#include "app/ui/projects/ParkedRow.h"
#include "app/ui/projects/ProjectRow.h"
#include "app/ui/projects/ProjectsView.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pelmora::testing {

// A model on a scripted process table for the Projects section: the user's processes run in folders of
// the temporary home, docker is scripted, and the virtual clock moves only when the test says.
class ProjectsWorld {
public:
    static constexpr std::uint64_t MiB = 1024 * 1024;

    ModelHarness h;
    std::shared_ptr<fake::FakeProcesses> processes = std::make_shared<fake::FakeProcesses>();
    std::unique_ptr<ProjectsView> view;

    ProjectsWorld() { installDocker(h, {}); }
    ~ProjectsWorld() {
        view.reset();
        h.stop();
    }

    // A process of the user's started ten minutes ago in `cwd`.
    void process(std::int32_t pid, std::int32_t ppid, const std::string& name, const std::string& cwd,
                 std::uint64_t footprint = 50 * MiB, std::vector<int> ports = {}) {
        fake::FakeProcess p;
        p.status.ppid = ppid;
        p.status.uid = ::getuid();
        p.status.name = name;
        p.status.startTime = h.clock->now() - 600;
        p.status.footprint = footprint;
        p.path = h.home.str() + "/bin/" + name;
        p.args = {p.path};
        p.cwd = cwd;
        p.ports = std::move(ports);
        processes->add(pid, std::move(p));
    }

    // A folder the project grouping takes for a repository, without running git.
    std::string folder(const std::string& name) const {
        h.home.mkdir(name + "/.git");
        return std::filesystem::canonical(h.home / name).string();
    }

    bool start(bool demo = false) {
        h.fakeSignals->table = processes;
        h.start(processes, std::make_shared<fake::FakeMachine>(), demo);
        return demo || h.settle(1);
    }

    // The next sample at once. Change the process table only between samples and refreshes: both read
    // it on other threads.
    bool tick() {
        // Time moved on by a refresh period may have woken the loop: its sample comes first.
        if (!spinUntil([&] { return h.loopAsleep(); }))
            return false;
        auto sleep = h.loopSleep();
        return sleep && h.tickAfter(sleep->deadline);
    }

    void open() {
        view =
            std::make_unique<ProjectsView>(h.model->projects(), h.model->processLines(), h.model->desktop());
        show();
    }
    void show() {
        view->resize(900, 600);
        view->show();
        QApplication::processEvents();
    }

    // How often docker was asked for its containers: once per refresh.
    long refreshes() const {
        auto calls = dockerCalls(h);
        return std::count(calls.begin(), calls.end(), std::string("ps --format {{json .}}"));
    }
    // The section sleeps until its next refresh: the one wait without a tolerance that lasts 15 s.
    bool viewAsleep() {
        return std::ranges::any_of(h.clock->sleeping(), [&](const VirtualClock::Sleep& s) {
            return s.tolerance == 0 && s.deadline - h.clock->continuous() > 14.9;
        });
    }
    // Waits until `count` refreshes ended and the page was drawn after the last.
    bool refreshed(long count) {
        bool done = spinUntil([&] { return refreshes() >= count && viewAsleep(); });
        drainEvents();
        return done;
    }

    AppModel& model() { return *h.model; }

    ProjectRow* running(const std::string& root) const { return view->runningRow(root); }
    ParkedRow* parked(const std::string& root) const { return view->parkedRow(root); }
};

// The text of the row's label with that object name; for a shortened one, its whole text.
inline QString textOf(const QWidget* row, const char* name) {
    auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
    if (!label)
        return QStringLiteral("<no label %1>").arg(QString::fromLatin1(name));
    QString full = label->accessibleName();
    return full.isEmpty() ? label->text() : full;
}

// Shown as part of the row while the row is.
inline bool shownIn(const QWidget* row, const char* name) {
    auto* child = row->findChild<QWidget*>(QString::fromLatin1(name));
    return child && child->isVisibleTo(row);
}

} // namespace pelmora::testing
