/*
 * Tests Sampler, which turns process, machine and app readings into a Snapshot, first on fakes and
 * then on this Linux machine. The fixture fills a temporary home with a Claude Code roster, job
 * states and a git project, and builds a fake process tree around them. One sample can then be
 * checked for session labels, projects, CPU load between counter readings and memory.
 * ScriptedMachine can make a memory reading throw or block. That drives the tests showing that
 * queued samples run in order, fail alone, and are refused once the sampler is destroyed. The live
 * tests spawn real children and check that a forked app's shared pages count once.
 */
#include "app/model/sampling/Sampler.h"
#include "app/model/jobs/Outcome.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "app/model/processes/Line.h"
#include "core/platform/fake/FakeAppResolver.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"
#include "core/platform/linux/LinuxMachine.h"
#include "core/platform/linux/LinuxProcesses.h"
#include "core/rules/RuleEngine.h"
#include "support/SpawnedChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

namespace pelmora {
namespace {

using testing::TempDir;

constexpr const char* editorEntry = "/usr/share/applications/editor.desktop";

// Searches linearly by pid and returns null when the snapshot has no such row, so callers assert
// on the result before dereferencing it.
const ProcRow* rowOf(const Snapshot& snapshot, std::int32_t pid) {
    auto it = std::find_if(snapshot.rows.begin(), snapshot.rows.end(),
                           [pid](const ProcRow& r) { return r.id() == pid; });
    return it == snapshot.rows.end() ? nullptr : &*it;
}

// A machine whose memory reading can be made to throw once, or to wait until let go.
class ScriptedMachine : public fake::FakeMachine {
public:
    // The throw check comes first, and exchange clears the flag, so only the next reading fails
    // and it never enters the wait. Any other reading counts itself in, wakes held(), and blocks
    // while m_held is set.
    platform::MemoryReading memory() const override {
        if (failNext.exchange(false))
            throw std::runtime_error("the memory could not be read");
        std::unique_lock lock(m_mutex);
        ++m_inside;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_held; });
        --m_inside;
        return FakeMachine::memory();
    }

    void hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void letGo() {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // Whether a reading came to wait.
    bool held() {
        std::unique_lock lock(m_mutex);
        // Waits at most a minute for a reading to be inside memory(). On timeout it returns false,
        // so a stuck sampler fails the assertion instead of hanging the test.
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_inside > 0; });
    }

    // Atomic because the test sets it on its own thread while memory() runs on the thread doing
    // the sampling.
    mutable std::atomic<bool> failNext = false;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Counts the readings currently inside memory(). It is guarded by m_mutex, and mutable because
    // memory() is const.
    mutable int m_inside = 0;
    bool m_held = false;
};

// A scripted machine whose home holds a Claude Code roster and a git project.
class SamplerOnFakes : public ::testing::Test {
protected:
    // The three workers differ: a1 has a prompt name and a job state, b2 has a name but no job
    // state, and c3 has a job state but no name. The expected labels in the first test depend on
    // these differences.
    SamplerOnFakes() {
        home.write(".claude/daemon/roster.json", R"({"workers": {
            "a1": {"pid": 100, "dispatch": {"seed": {"name": "fix tests"}}},
            "b2": {"pid": 200, "dispatch": {"seed": {"name": "named but idle"}}},
            "c3": {"pid": 300}}})");
        home.write(".claude/jobs/a1/state.json", "{}");
        home.write(".claude/jobs/c3/state.json", "{}");
        home.mkdir("site/.git");
        home.mkdir("site/src");

        // 101 and 102 descend from worker 100, and 201 is the child of worker 200, whose status
        // read fails. 400 runs in the project's src folder, 401 is the editor at the project root,
        // and 402 has no working folder.
        process(100, 1);
        process(101, 100);
        process(102, 101);
        process(200, 1);
        processes->fail(fake::FakeProcesses::Call::status, 200); // the host cannot be read
        process(201, 200);
        process(300, 1);
        process(400, 1, home.str() + "/site/src");
        process(401, 1, home.str() + "/site", "/opt/editor/editor");
        process(402, 1);
        apps->bundles["/opt/editor/editor"] = editorEntry;
        apps->apps[editorEntry] = AppInfo{"editor", "Editor", ""};

        // These two cores' counters become the baseline when the sampler is built. The load test
        // expects pressure level 2 to read back as Pressure::warning.
        machine->perCore = std::vector<CPUTicks>{{100, 100, 800, 0}, {100, 100, 800, 0}};
        machine->memoryReading.total = 8ull << 30;
        machine->memoryReading.pressureLevel = 2;
    }

    // Every fake process gets a 1 MiB footprint and the same start time. Without a path it runs
    // from its own file under /home/me/bin, so only the editor's given path resolves to an app.
    void process(std::int32_t pid, std::int32_t ppid, std::optional<std::string> cwd = std::nullopt,
                 std::string path = "") {
        fake::FakeProcess p;
        p.status.ppid = ppid;
        p.status.name = "p" + std::to_string(pid);
        p.status.startTime = Date{1000};
        p.status.footprint = 1 << 20;
        p.path = path.empty() ? "/home/me/bin/p" + std::to_string(pid) : path;
        p.cwd = std::move(cwd);
        processes->add(pid, std::move(p));
    }

    // Constructing the sampler reads the first CPU counters, so any change to perCore meant as the
    // baseline must come before this call.
    std::unique_ptr<Sampler> makeSampler() {
        return std::make_unique<Sampler>(
            Sampler::Sources{processes, machine, apps, clock, home.str(), CoreLayout{1, 1}, {}});
    }

    TempDir home;
    std::shared_ptr<fake::FakeProcesses> processes = std::make_shared<fake::FakeProcesses>();
    std::shared_ptr<ScriptedMachine> machine = std::make_shared<ScriptedMachine>();
    std::shared_ptr<fake::FakeAppResolver> apps = std::make_shared<fake::FakeAppResolver>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(Date{5000});
};

TEST_F(SamplerOnFakes, LabelsClaudeSessionsAndFindsProjects) {
    auto sampler = makeSampler();
    // The first argument lists the app switches seen since the last sample, and the second names
    // the app in front, if any. result() waits for the finished snapshot.
    Snapshot snapshot = sampler->sample({}, std::nullopt).result();

    EXPECT_EQ(snapshot.date, Date{5000});
    // All three roster workers are reported, including b2, whose process status could not be read.
    EXPECT_EQ(snapshot.claude.size(), 3u);
    std::map<std::int32_t, std::optional<std::string>> labels;
    std::map<std::int32_t, std::optional<std::string>> projects;
    for (const auto& row : snapshot.rows) {
        labels[row.id()] = row.claudeSession;
        projects[row.id()] = row.project;
    }
    std::map<std::int32_t, std::optional<std::string>> wantLabels{
        {100, "fix tests"},
        {101, "fix tests"},
        {102, "fix tests"},
        // Its host could not be read; the child is still found through its parent pid.
        {201, "Claude b2, no prompt yet"},
        {300, "Claude c3"},
        {400, std::nullopt},
        {401, std::nullopt},
        {402, std::nullopt},
    };
    EXPECT_EQ(labels, wantLabels);
    // An app's process has no project even inside a repository; a process without a folder neither.
    EXPECT_EQ(projects[400], home.str() + "/site");
    EXPECT_EQ(projects[401], std::nullopt);
    EXPECT_EQ(projects[402], std::nullopt);
}

TEST_F(SamplerOnFakes, NotesSwitchesAndTheAppInFrontBeforeReading) {
    auto sampler = makeSampler();
    sampler->sample({}, std::nullopt).result(); // the editor is first seen at 5000
    clock->advance(60);

    // Activated at 5030, then seen in front at the next sample.
    Snapshot activated = sampler->sample({{editorEntry, Date{5030}}}, std::nullopt).result();
    // The activation at 5030 sets the editor's last use, though this sample is dated 5000 + 60 =
    // 5060.
    EXPECT_EQ(rowOf(activated, 401)->unusedSince, Date{5030});
    clock->advance(60);
    Snapshot inFront = sampler->sample({}, std::string(editorEntry)).result();
    EXPECT_EQ(inFront.date, Date{5120});
    // Being in front at sample time makes the last use the sample's own date: 5000 + 60 + 60 =
    // 5120.
    EXPECT_EQ(rowOf(inFront, 401)->unusedSince, Date{5120});
    EXPECT_EQ(rowOf(inFront, 401)->bundleID, "editor");

    // It left the front at 5150: in use until then.
    clock->advance(60);
    Snapshot left = sampler->sample({{editorEntry, Date{5150}, false}}, std::nullopt).result();
    // A switch flagged false records when the app left the front, so its last use is 5150, not the
    // sample date of 5180.
    EXPECT_EQ(rowOf(left, 401)->unusedSince, Date{5150});
}

TEST_F(SamplerOnFakes, LoadSinceThePreviousCountersAndTheMachinesMemory) {
    auto sampler = makeSampler(); // the first counters are read here
    // From the baseline, core 0 gains 50, 50 and 100 in its first three counters, and core 1 gains
    // 200 in its third. The expected load comes from CPULoad::between on the same pair of
    // readings.
    machine->perCore = std::vector<CPUTicks>{{150, 150, 900, 0}, {100, 100, 1000, 0}};
    Snapshot first = sampler->sample({}, std::nullopt).result();
    EXPECT_EQ(first.cpu, CPULoad::between(std::vector<CPUTicks>{{100, 100, 800, 0}, {100, 100, 800, 0}},
                                          *machine->perCore, CoreLayout{1, 1}));
    EXPECT_GT(first.cpu.efficiency, 0);
    EXPECT_EQ(first.memory, SystemMemory::read(*machine));
    EXPECT_EQ(first.memory.pressure, Pressure::warning);

    // A failed reading costs two samples their load: its own and the next.
    machine->perCore.reset();
    EXPECT_EQ(sampler->sample({}, std::nullopt).result().cpu, CPULoad{});
    machine->perCore = std::vector<CPUTicks>{{300, 300, 1000, 0}, {300, 300, 1000, 0}};
    EXPECT_EQ(sampler->sample({}, std::nullopt).result().cpu, CPULoad{});
    machine->perCore = std::vector<CPUTicks>{{400, 400, 1100, 0}, {400, 400, 1100, 0}};
    // Only the third sample, taken after two good readings in a row, has counters to difference
    // and yields load again.
    EXPECT_GT(sampler->sample({}, std::nullopt).result().cpu.total(), 0);
}

TEST_F(SamplerOnFakes, SamplesRunInTurnAndOneThatThrowsFailsAlone) {
    auto sampler = makeSampler();
    machine->failNext = true;
    auto failed = sampler->sample({}, std::nullopt);
    auto next = sampler->sample({{editorEntry, Date{4000}}}, std::nullopt);
    // The second sample is queued behind the one whose memory read throws, yet it still returns
    // all eight rows. The failure stayed with its own job.
    EXPECT_EQ(next.result().rows.size(), 8u);
    ASSERT_TRUE(failed.isFinished()) << "asked first, it ends first";
    auto outcome = jobs::settled(failed, false);
    EXPECT_EQ(outcome.ending, jobs::Ending::failed);
    // The thrown exception's message becomes the failed outcome's why.
    EXPECT_EQ(outcome.why, "the memory could not be read");
}

// A reading held up by a process does not hold up the sampler's owner as it goes.
TEST_F(SamplerOnFakes, GoingWaitsForNoSample) {
    auto sampler = makeSampler();
    machine->hold();
    auto under = sampler->sample({}, std::nullopt);
    // Makes sure the first sample is blocked inside memory() before the second is queued, so the
    // second cannot have started.
    ASSERT_TRUE(machine->held());
    auto waiting = sampler->sample({}, std::nullopt);
    // Destroying the sampler must return while a reading is still blocked. The queued sample never
    // started, so it ends refused.
    sampler.reset();
    EXPECT_EQ(jobs::settled(waiting, false).ending, jobs::Ending::refused);

    // The one under way ends by itself, with what it kept.
    machine->letGo();
    EXPECT_EQ(under.result().rows.size(), 8u);
}

TEST(SamplerLive, ReadsThisMachine) {
    TempDir home;
    auto processes = std::make_shared<linux_::LinuxProcesses>();
    auto machine = std::make_shared<linux_::LinuxMachine>();
    auto apps = std::make_shared<fake::FakeAppResolver>();
    auto clock = std::make_shared<VirtualClock>();
    // CoreLayout::read takes the layout from the real machine. The app resolver stays fake because
    // this test needs no app entries.
    Sampler sampler({processes, machine, apps, clock, home.str(), CoreLayout::read(*machine), {}});
    // A sleeping child started in the temporary home gives a known pid, parent pid and working
    // folder to look for in the snapshot.
    testing::SpawnedChild child("/bin/sleep", {"sleep", "30"}, {}, home.str());

    Snapshot snapshot = sampler.sample({}, std::nullopt).result();
    const ProcRow* self = rowOf(snapshot, ::getpid());
    ASSERT_TRUE(self);
    EXPECT_GT(self->sample.footprint, 0u);
    const ProcRow* sleeper = rowOf(snapshot, child.pid());
    ASSERT_TRUE(sleeper);
    EXPECT_EQ(sleeper->sample.ppid, ::getpid());
    EXPECT_EQ(sleeper->sample.cwd, home.str());
    // The snapshot's core count must equal the processors the system reports online.
    EXPECT_EQ(snapshot.cpu.cores, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GT(snapshot.memory.total, 0u);
    // The temporary home holds no roster, so no Claude sessions are found.
    EXPECT_TRUE(snapshot.claude.empty());
}

// A program that touched 64 MiB and then forked twice holds those pages once, however many of its
// processes map them: its app's line, and what a rule on the app would free, count them once.
TEST(SamplerLive, AnAppOfForkedProcessesCountsItsSharedPagesOnce) {
    constexpr std::uint64_t touched = std::uint64_t{64} << 20;
    TempDir home;
    auto processes = std::make_shared<linux_::LinuxProcesses>();
    auto machine = std::make_shared<linux_::LinuxMachine>();
    auto apps = std::make_shared<fake::FakeAppResolver>();
    // A copy of its own, so that test children other tests run meanwhile are not of its app.
    const auto program = std::filesystem::canonical(home.str()) / "editor";
    std::filesystem::copy_file(PELMORA_TEST_CHILD, program);
    apps->bundles[program.string()] = editorEntry;
    apps->apps[editorEntry] = AppInfo{"editor", "Editor", ""};
    auto clock = std::make_shared<VirtualClock>();
    Sampler sampler({processes, machine, apps, clock, home.str(), CoreLayout::read(*machine), {}});
    testing::SpawnedChild child(program.string(), {"pelmora_test_child"}, {}, home.str());
    // Waiting for the child's first line ensures it is running and taking requests before it is
    // sampled.
    ASSERT_TRUE(child.readLine().starts_with("port "));
    Snapshot first = sampler.sample({}, std::nullopt).result();
    const ProcRow* before = rowOf(first, child.pid());
    ASSERT_TRUE(before);
    // This is the child's footprint before it allocates; the upper bound below allows it once per
    // process.
    const std::uint64_t alone = before->sample.footprint;
    ASSERT_EQ(child.request("alloc"), "ok");
    // Two forks from the same child leave three processes, each mapping the same 64 MiB.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(child.request("fork").starts_with("pid "));

    clock->advance(2);
    Snapshot snapshot = sampler.sample({}, std::nullopt).result();
    LineContext context(apps);
    // Grouping by app gathers the three pids under one line whose id is the editor's desktop entry
    // path.
    auto lines = Line::build(snapshot.rows, Grouping::apps, 1, context);
    auto app =
        std::find_if(lines.begin(), lines.end(), [](const Line& line) { return line.id == editorEntry; });
    ASSERT_NE(app, lines.end());
    ASSERT_EQ(app->pids.size(), 3u);
    // Each of the three processes' status counts the 64 MiB.
    EXPECT_GE(app->memory, touched);
    // The bound is the 64 MiB once, plus each process's own baseline, plus 8 MiB of slack.
    // Counting the shared pages per process would give at least 192 MiB, over this bound while the
    // baselines stay small.
    EXPECT_LE(app->memory, touched + 3 * alone + (std::uint64_t{8} << 20)) << "alone " << alone;

    Rule rule;
    rule.target = RuleTarget::app("editor", "Editor");
    World world;
    world.rows = snapshot.rows;
    world.protection = snapshot.protection;
    // The engine's only candidate for the app rule must report the same memory and compressed
    // figures as the app's line, so what a rule would free matches the list.
    auto decisions = RuleEngine::candidates(rule, world);
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].memory, app->memory);
    EXPECT_EQ(decisions[0].compressed, app->compressed);
}

} // namespace
} // namespace pelmora
