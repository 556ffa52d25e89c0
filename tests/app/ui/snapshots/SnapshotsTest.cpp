/*
 * Tests the snapshot generator. When the settings name a folder through -renderSnapshots, it
 * writes a fixed sequence of PNG pictures of the views at set times and then calls a quit
 * callback. Generator builds an AppModel on fake processes and a fake machine, with the harness
 * clock and a renderer whose quit callback only counts. Time moves only through advance, which
 * also drains queued events so due timers run before the checks. The tests cover the timing and
 * sizes of the twelve pictures, runs without the setting, unwritable and slash-ended folders, a
 * live model's later start, a model stopped mid-run, and the lines chosen for the selection
 * picture.
 */
#include "app/snapshots/Snapshots.h"
#include "support/Units.h"

#include "app/support/ModelHarness.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <optional>
#include <set>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A model whose settings hold the folder as if it were given on the command line, with the generator
// installed as the application installs it; time moves only when the test says so.
class Generator {
public:
    ModelHarness h;
    // How many times the renderer asked the application to quit; a full run should make this
    // exactly one.
    int quits = 0;

    // With demo true the services are wrapped by Demo::services and the model starts in demo mode;
    // false gives a live model.
    void start(std::optional<std::string> folder, bool demo = true) {
        AppModelServices services =
            h.services(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>());
        std::vector<std::string> arguments{"pelmora"};
        // Without a folder the arguments hold only the program name, so the setting is absent.
        if (folder) {
            arguments.push_back("-renderSnapshots");
            arguments.push_back(*folder);
        }
        // The defaults read the argument list, so the option reaches the settings as it would from
        // a real command line.
        services.defaults = std::make_shared<Defaults>(h.paths.defaultsFile(), arguments);
        // The renderer runs on the harness clock, so its waits move only when advance is called.
        services.renderSnapshots = Snapshots::renderer({h.clock, [this] { ++quits; }});
        h.model = std::make_unique<AppModel>(demo ? Demo::services(std::move(services)) : std::move(services),
                                             demo);
        // Counts each new process snapshot in the harness's own counter.
        QObject::connect(&h.model->processLines(), &ProcessLines::snapshotChanged, [this] { ++h.snapshots; });
    }

    void advance(double seconds) {
        h.clock->advance(seconds);
        // Draining after moving the clock lets timers that just came due write their files before
        // the caller looks.
        drainEvents();
    }
};

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // Ignoring errors makes a missing folder, or a path that is a file, read as an empty list
    // rather than throw.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    // Sorted, because directory order is unspecified and the expected lists are sorted too.
    std::sort(names.begin(), names.end());
    return names;
}

// More than one colour: something was drawn.
bool drawn(const QImage& image) {
    std::set<QRgb> colours;
    // Samples every seventh pixel and stops at the second colour found. A 1280×760 picture reads
    // at most 183×109 pixels, and a one-colour picture counts as blank.
    for (int y = 0; y < image.height() && colours.size() < 2; y += 7)
        for (int x = 0; x < image.width() && colours.size() < 2; x += 7)
            colours.insert(image.pixel(x, y));
    return colours.size() > 1;
}

TEST(Snapshots, WritesTheTwelvePicturesInOrderAtTheirSizesThenQuits) {
    TempDir shots;
    Generator generator;
    generator.start(shots.str());
    ASSERT_FALSE(generator.h.model->ruleBook().rules().empty());

    // When each file is there, from the start: a second to settle, three per window, two per view.
    struct Step {
        std::string name;
        double at;
        QSize size;
        // When false the picture may be blank, since what it shows depends on the build.
        bool mustShowSomething;
    };
    const std::vector<Step> steps{
        {"processes.png", 4, {1280, 760}, true},
        {"projects.png", 7, {1280, 760}, true},
        {"suggestions.png", 10, {1280, 760}, true},
        {"history.png", 13, {1280, 760}, true},
        {"stats.png", 16, {1280, 760}, true},
        {"rules.png", 19, {1280, 760}, true},
        {"activity.png", 22, {1280, 760}, true},
        {"menubar.png", 24, {340, 720}, true},
        // Filled by the rules and processes views wherever a build has them.
        {"newrule.png", 26, {540, 480}, false},
        {"newrule-agents.png", 28, {540, 480}, false},
        {"settings.png", 30, {460, 560}, true},
        {"selection.png", 32, {320, 560}, false},
    };
    // Ties the table to the generator's own list, so adding or removing a picture fails here
    // first.
    ASSERT_EQ(Snapshots::fileNames().size(), steps.size());

    double now = 0;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        EXPECT_EQ(Snapshots::fileNames()[i], step.name);
        // Moves to 10 ms before the step. With now at 4 and the next step at 7, that is
        // advance(2.99): the file must not exist yet, and the application must not have quit
        // before the last picture.
        generator.advance(step.at - 0.01 - now);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(shots.path()), expected) << "before " << step.name;
        EXPECT_EQ(generator.quits, 0) << "before " << step.name;
        // The remaining 10 ms brings the step's time, and exactly its file appears.
        generator.advance(0.01);
        now = step.at;
        expected.push_back(step.name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(shots.path()), expected) << "at " << step.name;

        QImage picture(QString::fromStdString((shots / step.name).string()));
        ASSERT_FALSE(picture.isNull()) << step.name;
        EXPECT_EQ(picture.size(), step.size) << step.name;
        if (step.mustShowSomething) {
            EXPECT_TRUE(drawn(picture)) << step.name << " is blank";
        }
    }
    // The quit comes once, only after the last picture.
    EXPECT_EQ(generator.quits, 1);
    // The Rules picture shows the first rule in the editor.
    EXPECT_EQ(generator.h.model->ruleBook().selectedRule(), generator.h.model->ruleBook().rules().front().id);

    // Two more minutes bring no second run and no extra files.
    generator.advance(120);
    EXPECT_EQ(generator.quits, 1) << "it runs once";
    EXPECT_EQ(filesIn(shots.path()).size(), 12u);
}

TEST(Snapshots, WithoutTheSettingNothingIsRenderedAndNothingQuits) {
    TempDir shots;
    Generator generator;
    generator.start(std::nullopt);
    EXPECT_TRUE(generator.h.clock->sleeping().empty())
        << "demo mode has no loop: any wait is the generator's";
    // Without the setting, two minutes pass with no quit and no files.
    generator.advance(120);
    EXPECT_EQ(generator.quits, 0);
    EXPECT_TRUE(filesIn(shots.path()).empty());
}

// Whatever cannot be written is skipped, and the run still ends the application.
TEST(Snapshots, AFolderThatCannotBeWrittenGetsNothingAndTheApplicationStillQuits) {
    TempDir place;
    place.write("a-file", "not a folder");
    // One path does not exist and the other is a regular file; neither can take the pictures.
    for (std::string folder : {(place / "missing").string(), (place / "a-file").string()}) {
        Generator generator;
        generator.start(folder);
        // Forty seconds passes every picture's time, the last being at 32.
        generator.advance(40);
        EXPECT_EQ(generator.quits, 1) << folder;
        // The missing folder is not created, and the file keeps its contents.
        EXPECT_EQ(filesIn(place.path()), std::vector<std::string>{"a-file"}) << "the folder is not created";
        EXPECT_EQ(readFile(place / "a-file"), "not a folder");
    }
}

TEST(Snapshots, AFolderEndingInASlashStillGetsItsFiles) {
    TempDir shots;
    Generator generator;
    generator.start(shots.str() + "/");
    generator.advance(40);
    EXPECT_EQ(generator.quits, 1);
    EXPECT_EQ(filesIn(shots.path()).size(), 12u);
}

// A live model takes its first samples for eight seconds; with no rules the Rules picture selects none.
TEST(Snapshots, ALiveModelWaitsLongerAndWithoutRulesSelectsNone) {
    TempDir shots;
    Generator generator;
    // An empty rules file gives the live model no rules at all.
    generator.h.home.write(".local/share/Pelmora/rules.json", "[]");
    generator.start(shots.str(), false);
    ASSERT_TRUE(generator.h.settle(1));
    ASSERT_TRUE(generator.h.model->ruleBook().rules().empty());
    // Selects an id that matches no rule; the run must clear it.
    generator.h.model->ruleBook().setSelectedRule(Uuid::random());

    // Just under and just over 11 s from here, the first picture is absent and then present, later
    // than a demo model's 4 s.
    generator.advance(10.99);
    EXPECT_TRUE(filesIn(shots.path()).empty());
    generator.advance(0.02);
    EXPECT_EQ(filesIn(shots.path()), std::vector<std::string>{"processes.png"});
    generator.advance(40);
    EXPECT_EQ(generator.quits, 1);
    EXPECT_EQ(filesIn(shots.path()).size(), 12u);
    EXPECT_EQ(generator.h.model->ruleBook().selectedRule(), std::nullopt);
}

TEST(Snapshots, AModelThatGoesAwayEndsTheRunWithoutQuitting) {
    TempDir shots;
    Generator generator;
    generator.start(shots.str());
    // By 5 s processes.png, due at 4, is written. Stopping the model then ends the run: no later
    // pictures and no quit.
    generator.advance(5);
    generator.h.stop();
    generator.advance(60);
    EXPECT_EQ(generator.quits, 0);
    EXPECT_EQ(filesIn(shots.path()), std::vector<std::string>{"processes.png"});
}

// Builds a process row whose path and start time (1000 plus the pid) come from the name and pid,
// so rows differ wherever those do.
ProcRow command(std::int32_t pid, std::string name, std::uint64_t footprint) {
    ProcRow row;
    row.sample.pid = pid;
    row.sample.name = std::move(name);
    row.sample.path = "/home/me/bin/" + row.sample.name;
    row.sample.startTime = Date{1000.0 + pid};
    row.sample.footprint = footprint;
    return row;
}

TEST(Snapshots, TheSelectionPictureShowsTheFourLargestLinesOfTheGroupingByApp) {
    struct Case {
        std::string what;
        std::vector<ProcRow> rows;
        std::vector<std::string> ids;
    };
    // In the last case the two node rows merge into cmd:node at 60 MiB, above vite's 50, so the
    // merged line leads. A command with a single process keeps its pid id.
    const std::vector<Case> cases{
        {"none", {}, {}},
        {"fewer than four: all of them, largest first",
         {command(10, "small", 10 * MiB), command(11, "large", 90 * MiB)},
         {"pid:11", "pid:10"}},
        {"equal ones keep their order; the fifth is left out",
         {command(10, "a", 10 * MiB), command(11, "b", 50 * MiB), command(12, "c", 50 * MiB),
          command(13, "d", 30 * MiB), command(14, "e", 70 * MiB)},
         {"pid:14", "pid:11", "pid:12", "pid:13"}},
        {"two processes of one command are one line, of their memory together",
         {command(10, "vite", 50 * MiB), command(11, "node", 30 * MiB), command(12, "node", 30 * MiB)},
         {"cmd:node", "pid:10"}},
    };
    LineContext context;
    for (const auto& c : cases) {
        // An empty snapshot dated 2000 with its rows replaced, so only the rows shape the
        // selection.
        Snapshot snapshot = Snapshot::empty(Date{2000});
        snapshot.rows = c.rows;
        std::vector<std::string> ids;
        for (const Line& line : Snapshots::selectionLines(snapshot, context))
            ids.push_back(line.id);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

} // namespace
} // namespace pelmora
