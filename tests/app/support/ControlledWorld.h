#pragma once

#include "app/support/ModelHarness.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <stdexcept>

namespace pelmora::testing {

// What a task of the model gave and when it gave it, on the continuous clock.
template <class T>
struct Finished {
    std::optional<T> value;
    double at = 0;
};

template <class T>
QCoro::Task<> finish(QCoro::Task<T> task, Finished<T>& into, const VirtualClock& clock) {
    into.value = co_await std::move(task);
    into.at = clock.continuous();
}

// A scripted machine whose processes signals reach: the Editor app of two processes (its main one,
// 401, is its running instance, 403 its helper), a large builder command and a tiny one, all the
// user's. Tests with a table of cases make one per case.
class ControlledWorld {
public:
    static constexpr std::uint64_t MiB = 1024 * 1024;
    static constexpr const char* editor = "/usr/share/applications/editor.desktop";
    static constexpr const char* mail = "/usr/share/applications/mail.desktop";

    ControlledWorld() {
        process(401, "editor", 200 * MiB, "/opt/editor/editor");
        process(403, "editor-helper", 50 * MiB, "/opt/editor/helper");
        (*processes)[403].status.ppid = 401;
        process(500, "builder", 400 * MiB);
        (*processes)[500].status.compressed = 100 * MiB;
        process(501, "tiny", 1 * MiB);
        for (const char* path : {"/opt/editor/editor", "/opt/editor/helper"})
            h.apps->bundles[path] = editor;
        h.apps->bundles["/opt/mail/mail"] = mail;
        h.apps->apps[editor] = AppInfo{"editor", "Editor", ""};
        h.apps->apps[mail] = AppInfo{"mail", "Mail", ""};
        editorInstance = RunningApp{
            401, startOf(401), DesktopApp{editor, "editor"}, {{401, startOf(401)}, {403, startOf(403)}}};
        h.fakeSignals->table = processes;
        machine->perCore = std::vector<CPUTicks>{{100, 100, 800, 0}};
        machine->memoryReading.total = 16ull * 1024 * MiB;
    }

    void process(std::int32_t pid, std::string name, std::uint64_t footprint, std::string path = "") {
        addUserProcess(*processes, h.clock->now() - 3600, pid, std::move(name), footprint, std::move(path));
    }
    // Another process takes over the pid: same figures, a later start, the program at `path`.
    void reuse(std::int32_t pid, std::string path = "/home/me/bin/newcomer") {
        fake::FakeProcess p = (*processes)[pid];
        p.status.startTime = h.clock->now();
        p.path = path;
        p.args = {path};
        processes->add(pid, std::move(p));
    }
    Date startOf(std::int32_t pid) { return (*processes)[pid].status.startTime; }

    // Builds the model and waits for its first tick.
    void start() {
        h.start(processes, machine);
        ASSERT_TRUE(h.settle(1));
    }
    void restart() {
        h.stop();
        h.snapshots = 0;
        start();
    }

    const Line& lineWithId(const std::vector<Line>& lines, const std::string& id) {
        for (const auto& line : lines)
            if (line.id == id)
                return line;
        throw std::runtime_error("no line " + id);
    }

    ModelHarness h;
    std::shared_ptr<fake::FakeProcesses> processes = std::make_shared<fake::FakeProcesses>();
    std::shared_ptr<fake::FakeMachine> machine = std::make_shared<fake::FakeMachine>();
    // The Editor as the model finds it running.
    RunningApp editorInstance;
};

} // namespace pelmora::testing
