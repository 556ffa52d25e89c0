/*
 * Tests how Line turns process rows into outline lines under each grouping, and how lines are
 * named, summed, searched, sorted, selected, compared and hashed. RowBuilder and row() assemble
 * ProcRow values whose dates follow from the pid. expectShapes compares only the non-numeric parts
 * of built lines. The LineTest fixture supplies a LineContext with a scripted resolver for two
 * desktop entries and /home/me as home. leafLine, tree and ids build and read small hand-made
 * trees, so the group, find and sorted tests do not go through build.
 */
#include "app/model/processes/Line.h"
#include "core/platform/fake/FakeAppResolver.h"
#include "core/platform/linux/LinuxAppResolver.h"
#include "support/TempDir.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelmora {
namespace {

using testing::MiB;

// A row built up field by field: row(12, "node").project("/home/me/site").memory(300 * MiB).
struct RowBuilder {
    // The row under construction; each setter fills one part of it and returns *this so calls can
    // be chained.
    ProcRow row;

    RowBuilder(std::int32_t pid, std::string name) {
        row.sample.pid = pid;
        row.sample.name = std::move(name);
        // Both dates follow from the pid so tests can predict them: pid 7 starts at 1007 and is
        // unused since 5007, as LeavesCarryTheSampleFigures checks.
        row.sample.startTime = Date{1000.0 + pid};
        row.unusedSince = Date{5000.0 + pid};
    }
    RowBuilder& path(std::string path) {
        row.sample.path = std::move(path);
        return *this;
    }
    RowBuilder& app(std::string bundlePath) {
        row.appBundlePath = std::move(bundlePath);
        return *this;
    }
    RowBuilder& project(std::string root) {
        row.project = std::move(root);
        return *this;
    }
    RowBuilder& session(std::string label) {
        row.claudeSession = std::move(label);
        return *this;
    }
    // compressed defaults to 0, so memory(300 * MiB) sets only the footprint.
    RowBuilder& memory(std::uint64_t footprint, std::uint64_t compressed = 0) {
        row.sample.footprint = footprint;
        row.sample.compressed = compressed;
        return *this;
    }
    RowBuilder& cpu(double percent) {
        row.cpuPercent = percent;
        return *this;
    }
    // Implicit conversion lets a chained builder stand wherever a ProcRow is expected, as in the
    // vector initialisers below; it returns a copy of the row.
    operator ProcRow() const { return row; }
};

RowBuilder row(std::int32_t pid, std::string name) {
    return RowBuilder(pid, std::move(name));
}

// What a line shows in an outline, without its figures.
struct Shape {
    std::string id;
    std::string title;
    std::optional<std::string> detail;
    std::optional<std::string> bundlePath;
    std::vector<std::int32_t> pids;
    // True when the line has a children list, even an empty one; leaves have none.
    bool group;
};

// Only ids, titles, details, bundle paths, pids and whether a children list exists are compared;
// figures such as memory are not. The size ASSERT stops the test before the loop could index past
// the shorter list.
void expectShapes(const std::vector<Line>& lines, const std::vector<Shape>& shapes) {
    ASSERT_EQ(lines.size(), shapes.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Labels each failure with the expected id so the failing line can be told apart.
        SCOPED_TRACE(shapes[i].id);
        EXPECT_EQ(lines[i].id, shapes[i].id);
        EXPECT_EQ(lines[i].title, shapes[i].title);
        EXPECT_EQ(lines[i].detail, shapes[i].detail);
        EXPECT_EQ(lines[i].bundlePath, shapes[i].bundlePath);
        EXPECT_EQ(lines[i].pids, shapes[i].pids);
        EXPECT_EQ(lines[i].children.has_value(), shapes[i].group);
    }
}

// Apps are named by a scripted resolver and the home folder is a made-up one.
class LineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Terminal's name carries ".app" and Editor's does not; the apps test expects the title
        // "Terminal", so the suffix is dropped when naming.
        apps->apps[editor] = AppInfo{"org.example.Editor", "Editor", ""};
        apps->apps[terminal] = AppInfo{"org.example.Terminal", "Terminal.app", ""};
    }

    const std::string editor = "/usr/share/applications/org.example.Editor.desktop";
    const std::string terminal = "/usr/share/applications/org.example.Terminal.desktop";
    std::shared_ptr<fake::FakeAppResolver> apps = std::make_shared<fake::FakeAppResolver>();
    // Shared by the fixture's build calls: app names come from the fake resolver, and /home/me is
    // the folder shortened to "~".
    LineContext context{apps, "/home/me"};
};

TEST_F(LineTest, NoRowsNoLines) {
    // Every grouping must yield no lines for no rows; rawValue names the grouping that fails.
    for (auto grouping : allGroupings)
        EXPECT_TRUE(Line::build({}, grouping, 1, context).empty()) << rawValue(grouping);
}

TEST_F(LineTest, ByAppFoldsHelpersAndCommandsAndCollapsesSingles) {
    // Rows 10 and 12 share the editor entry and fold by bundle path. Rows 11, 13 and 14 are node
    // without an app and fold into cmd:node. Rows 18 and 19 both count as claude, one by its
    // versions path and one by its own name. Rows 15, 16 and 17 stand alone and stay leaves.
    std::vector<ProcRow> rows{
        row(10, "editor").app(editor),
        row(11, "node").project("/home/me/site"),
        row(12, "editor-helper").app(editor),
        row(13, "node").session("fix-login"),
        row(14, "node"),
        row(15, "bash").app(terminal).project("/home/me/site"),
        row(16, "python3"),
        row(17, "ruby").session("tidy").project("/home/me/site"),
        row(18, "2.1.4").path("/home/me/.local/share/claude/versions/2.1.4"),
        row(19, "claude").path("/usr/local/bin/claude-wrapper"),
    };
    // Lines are expected in the order of each line's first row, so cmd:claude, first seen at row
    // 18, comes last. Groups give their process count as detail. Lone leaves give their project in
    // home form (15), their session label even when a project is set (17), or nothing (16).
    expectShapes(Line::build(rows, Grouping::apps, 1, context),
                 {
                     {editor, "Editor", "2 processes", editor, {10, 12}, true},
                     {"cmd:node", "node", "3 processes", std::nullopt, {11, 13, 14}, true},
                     {"pid:15", "Terminal", "~/site", terminal, {15}, false},
                     {"pid:16", "python3", std::nullopt, std::nullopt, {16}, false},
                     {"pid:17", "ruby", "tidy", std::nullopt, {17}, false},
                     {"cmd:claude", "claude", "2 processes", std::nullopt, {18, 19}, true},
                 });
}

TEST_F(LineTest, ByAppChildrenKeepTheirOwnDetails) {
    std::vector<ProcRow> rows{
        row(11, "node").project("/home/me/site"),
        row(13, "node").session("fix-login").project("/home/me/site"),
        row(14, "node").project("/srv/shared"),
        row(15, "node"),
    };
    // The four node rows make one cmd:node group, and its children keep their own details.
    auto lines = Line::build(rows, Grouping::apps, 1, context);
    ASSERT_EQ(lines.size(), 1u);
    // A session beats a project (13); a project outside the home folder stays absolute (14); a row
    // with neither has no detail (15).
    expectShapes(*lines[0].children, {
                                         {"pid:11", "node", "~/site", std::nullopt, {11}, false},
                                         {"pid:13", "node", "fix-login", std::nullopt, {13}, false},
                                         {"pid:14", "node", "/srv/shared", std::nullopt, {14}, false},
                                         {"pid:15", "node", std::nullopt, std::nullopt, {15}, false},
                                     });
}

TEST_F(LineTest, ByProjectSessionsAndProjectsStayGroups) {
    std::vector<ProcRow> rows{
        row(20, "claude").session("fix-login").project("/home/me/site"),
        row(21, "node").project("/home/me/site"),
        row(22, "editor").app(editor),
        row(23, "sshd"),
        row(24, "vite").session("fix-login"),
        row(25, "cron"),
        row(26, "node").project("/home/me/site"),
        row(27, "make").project("/home/me/code/api/"),
    };
    // Row 20 has both a session and a project, yet joins the session group, so the session
    // decides. Rows with nothing to group by (23, 25) gather under "other". Project 27 stays a
    // group though it is alone, and keeps its trailing slash in id and detail while its title is
    // the last folder name. Lines again follow their first row: 20, 21, 22, 23, 27.
    expectShapes(Line::build(rows, Grouping::projects, 1, context),
                 {
                     {"claude:fix-login", "fix-login", "Claude session", std::nullopt, {20, 24}, true},
                     {"project:/home/me/site", "site", "~/site", std::nullopt, {21, 26}, true},
                     {"pid:22", "Editor", std::nullopt, editor, {22}, false},
                     {"other", "Other processes", "2 processes", std::nullopt, {23, 25}, true},
                     {"project:/home/me/code/api/", "api", "~/code/api/", std::nullopt, {27}, true},
                 });
    // Children carry no detail of their own here: the group says it.
    auto lines = Line::build(rows, Grouping::projects, 1, context);
    // lines[0] is the fix-login session group.
    for (const auto& child : *lines[0].children)
        EXPECT_EQ(child.detail, std::nullopt);
}

TEST_F(LineTest, ByProjectLonelyMembersCollapseUnlessTheyHaveADetail) {
    // Each case is built on its own. A bare row collapses to a leaf, while a lone session or
    // project row stays a group. Two rows of one app still form an app group under projects.
    expectShapes(Line::build({row(30, "sshd")}, Grouping::projects, 1, context),
                 {{"pid:30", "sshd", std::nullopt, std::nullopt, {30}, false}});
    expectShapes(Line::build({row(31, "node").session("s")}, Grouping::projects, 1, context),
                 {{"claude:s", "s", "Claude session", std::nullopt, {31}, true}});
    expectShapes(Line::build({row(32, "node").project("/home/me/site")}, Grouping::projects, 1, context),
                 {{"project:/home/me/site", "site", "~/site", std::nullopt, {32}, true}});
    expectShapes(Line::build({row(33, "editor").app(editor), row(34, "editor").app(editor)},
                             Grouping::projects, 1, context),
                 {{editor, "Editor", "2 processes", editor, {33, 34}, true}});
}

TEST_F(LineTest, AllProcessesAreLeavesNamedByTheirOwner) {
    std::vector<ProcRow> rows{
        row(40, "node").session("fix-login").project("/home/me/site"),
        row(41, "node").project("/home/me/site").app(editor),
        row(42, "editor").app(editor),
        row(43, "sshd"),
        row(44, "x").path("/S/WebKit.framework/XPCServices/com.apple.WebKit.GPU"),
    };
    // Under Grouping::all every row is a leaf titled by its process name. The detail comes from
    // the session, else the project, else the app name (42). Row 41 shows its project yet keeps
    // the editor bundle path. Row 44 is titled from its executable's file name.
    expectShapes(Line::build(rows, Grouping::all, 1, context),
                 {
                     {"pid:40", "node", "fix-login", std::nullopt, {40}, false},
                     {"pid:41", "node", "~/site", editor, {41}, false},
                     {"pid:42", "editor", "Editor", editor, {42}, false},
                     {"pid:43", "sshd", std::nullopt, std::nullopt, {43}, false},
                     {"pid:44", "Web graphics (WebKit)", std::nullopt, std::nullopt, {44}, false},
                 });
}

// The home folder becomes "~" only when it ends at a folder boundary: /home/meg and /srv/home/me
// are left alone.
TEST_F(LineTest, HomeFolderFormOnlyForWholeFolderNames) {
    struct Case {
        const char* project;
        const char* owner;
    };
    const Case cases[] = {
        {"/home/me/site", "~/site"},
        {"/home/me", "~"},
        {"/home/meg/site", "/home/meg/site"},
        {"/srv/home/me/site", "/srv/home/me/site"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Line::owner(row(1, "node").project(c.project), context), c.owner) << c.project;
    // A trailing slash on the home folder still shortens. A home of "/" leaves /site as it is, and
    // a default context with no home shortens nothing.
    EXPECT_EQ(Line::owner(row(1, "node").project("/home/me/site"), LineContext(nullptr, "/home/me/")),
              "~/site");
    EXPECT_EQ(Line::owner(row(1, "node").project("/site"), LineContext(nullptr, "/")), "/site");
    EXPECT_EQ(Line::owner(row(1, "node").project("/home/me/site"), LineContext()), "/home/me/site");
}

TEST(Line, ProcessNames) {
    struct Case {
        const char* path;
        const char* name;
    };
    // Paths inside a .local/share/claude/versions folder give "claude" at any depth. Certain
    // WebKit and Safari helper file names map to fixed labels. Anything else falls back to the
    // sample's own name, and the last case shows that only the final path component is matched.
    const Case cases[] = {
        {"/home/me/.local/share/claude/versions/2.1.4", "claude"},
        {"/opt/x/.local/share/claude/versions/1/bin/tool", "claude"},
        {"/usr/bin/node", "own"},
        {"", "own"},
        {"/S/com.apple.WebKit.WebContent.xpc/Contents/MacOS/com.apple.WebKit.WebContent",
         "Web pages (WebKit)"},
        {"/S/com.apple.WebKit.Networking", "Web networking (WebKit)"},
        {"/S/com.apple.WebKit.GPU", "Web graphics (WebKit)"},
        {"/S/com.apple.SafariPlatformSupport.Helper", "Safari helpers"},
        {"/S/com.apple.WebKit.GPU/other", "own"}, // only the file name counts
    };
    for (const auto& c : cases) {
        ProcSample s;
        // "own" makes the fallback to the sample's name visible in the expectations.
        s.name = "own";
        s.path = c.path;
        EXPECT_EQ(Line::processName(s), c.name) << c.path;
    }
}

// Names come from the desktop entries the resolver indexed, in its locale.
TEST(Line, AppNamesDropAppAndAreKeptForTheRun) {
    testing::TempDir data;
    linux_::LinuxAppResolver::Paths paths;
    paths.home = data.str();
    paths.dataHome = (data / "share").string();
    // dataDirs points at a folder that is never created, so only the desktop files written under
    // share/applications exist.
    paths.dataDirs = (data / "none").string();
    auto apps = (data / "share/applications").string();
    struct Case {
        const char* file;
        const char* content;
        const char* name;
    };
    // The expected names show ".app" being dropped from names, Name[de] chosen for the de_DE
    // locale, and the desktop id used when Name is missing.
    const Case cases[] = {
        {"foo.desktop", "[Desktop Entry]\nType=Application\nName=Foo.app\n", "Foo"},
        {"bar.desktop", "[Desktop Entry]\nType=Application\nName=My.app Helper.app\n", "My Helper"},
        {"baz.desktop", "[Desktop Entry]\nType=Application\nName=x..appapp\n", "x.app"},
        {"files.desktop", "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n", "Dateien"},
        {"org.example.Nameless.desktop", "[Desktop Entry]\nType=Application\n", "org.example.Nameless"},
    };
    for (const auto& c : cases)
        data.write("share/applications/" + std::string(c.file), c.content);
    // The resolver is made after the files are written, with the temporary folder as home and a
    // German locale.
    LineContext context(std::make_shared<linux_::LinuxAppResolver>(paths, "", Locale{"de_DE"}), data.path());
    for (const auto& c : cases) {
        auto path = apps + "/" + c.file;
        EXPECT_EQ(context.appName(path), c.name) << c.file;
        // The file is renamed after the first lookup. The second lookup must still give the first
        // name, so names are kept for the context's run.
        data.write("share/applications/" + std::string(c.file), "[Desktop Entry]\nName=Renamed\n");
        EXPECT_EQ(context.appName(path), c.name) << c.file;
    }
    // For entries that do not exist, the name comes from the file name: "Gone.app.desktop" gives
    // "Gone" and "plain" stays "plain".
    EXPECT_EQ(context.appName(apps + "/Gone.app.desktop"), "Gone");
    EXPECT_EQ(context.appName(apps + "/plain"), "plain");
}

// A childless line titled by its id, with only memory set; pids and starts stay empty.
Line leafLine(std::string id, std::uint64_t memory) {
    Line line;
    line.id = std::move(id);
    line.title = line.id;
    line.memory = memory;
    return line;
}

TEST(Line, LeavesCarryTheSampleFigures) {
    // A 100 MiB footprint of which 40 MiB is compressed.
    ProcRow r = row(7, "node").memory(100 * MiB, 40 * MiB).cpu(12.5);
    r.sample.swapIns = 3 * MiB;
    r.appBundlePath = "/apps/x.desktop";
    LineContext context;
    // With ratio 4 the leaf is expected to hold 70 MiB in RAM; with ratio 0.5 it holds the full
    // 100 MiB footprint. Every other figure is the same for both ratios.
    for (auto [ratio, inRAM] : {std::pair{4.0, 70 * MiB}, std::pair{0.5, 100 * MiB}}) {
        auto lines = Line::build({r}, Grouping::all, ratio, context);
        ASSERT_EQ(lines.size(), 1u);
        const Line& leaf = lines[0];
        EXPECT_EQ(leaf.memory, 100 * MiB);
        EXPECT_EQ(leaf.inRAM, inRAM);
        EXPECT_EQ(leaf.compressed, 40 * MiB);
        EXPECT_EQ(leaf.swapIns, 3 * MiB);
        EXPECT_EQ(leaf.cpu, 12.5);
        EXPECT_EQ(leaf.unusedSince, Date{5007});
        EXPECT_EQ(leaf.started, Date{1007});
        EXPECT_EQ(leaf.age(), Date{1007});
        // targets pairs each pid with its start time: pid 7 with 1007.
        EXPECT_EQ(leaf.targets(), (std::vector<ProcessTarget>{{7, Date{1007}}}));
    }
}

TEST(Line, GroupsSumTheirChildren) {
    Line a = leafLine("pid:1", 100);
    a.pids = {1};
    a.inRAM = 60;
    a.compressed = 50;
    a.swapIns = 5;
    a.cpu = 1.5;
    a.unusedSince = Date{300};
    a.started = Date{50};
    // b has a start in starts but no started, and c has neither pid figures nor compressed memory.
    a.starts = {Date{50}};
    Line b = leafLine("pid:2", 200);
    b.pids = {2};
    b.inRAM = 150;
    b.compressed = 70;
    b.swapIns = 1;
    b.cpu = 2.25;
    b.unusedSince = Date{400};
    b.starts = {Date{70}};
    Line c = leafLine("pid:3", 1);
    c.pids = {3};
    c.unusedSince = Date{100};
    c.started = Date{20};
    c.starts = {Date{20}};

    // pids flatten in child order to 1, 2, 3. memory is 100+200+1=301, inRAM 60+150+0=210,
    // compressed 120, swapIns 6 and cpu 3.75. unusedSince takes the latest, 400, and started the
    // earliest given, 20. Targets come from starts, so b still pairs 2 with 70.
    Line g = Line::group("g", "G", std::nullopt, "/apps/g.desktop",
                         {a, Line::group("inner", "I", "d", {}, {b, c})});
    EXPECT_EQ(g.pids, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(g.targets(), (std::vector<ProcessTarget>{{1, Date{50}}, {2, Date{70}}, {3, Date{20}}}));
    EXPECT_EQ(g.memory, 301u);
    EXPECT_EQ(g.inRAM, 210u);
    EXPECT_EQ(g.compressed, 120u);
    EXPECT_EQ(g.swapIns, 6u);
    EXPECT_EQ(g.cpu, 3.75);
    EXPECT_EQ(g.unusedSince, Date{400});
    EXPECT_EQ(g.started, Date{20});
    EXPECT_EQ(g.bundlePath, "/apps/g.desktop");

    // Children without a start give a group without one.
    Line noStart = Line::group("n", "N", std::nullopt, std::nullopt, {b, b});
    EXPECT_EQ(noStart.started, std::nullopt);
    EXPECT_EQ(noStart.age(), Date::distantFuture());
    EXPECT_EQ(noStart.unusedSince, Date{400});

    // Start times that do not cover the pids are never paired up with the wrong ones.
    Line bare = leafLine("pid:9", 1);
    bare.pids = {9};
    // bare adds pid 9 without a start, leaving two pids and one start; targets comes out empty
    // rather than pairing 9 or 2 with 70.
    EXPECT_TRUE(Line::group("u", "U", std::nullopt, std::nullopt, {bare, b}).targets().empty());

    // A group of nothing keeps an empty children list, sums to 0, is unused since distantPast and
    // has no start.
    Line empty = Line::group("e", "E", std::nullopt, std::nullopt, {});
    ASSERT_TRUE(empty.children.has_value());
    EXPECT_TRUE(empty.children->empty());
    EXPECT_EQ(empty.memory, 0u);
    EXPECT_EQ(empty.unusedSince, Date::distantPast());
    EXPECT_EQ(empty.started, std::nullopt);
}

TEST(Line, GroupSumsHoldAtTheLargestValue) {
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    Line big = leafLine("pid:1", most - 10);
    big.inRAM = most;
    big.compressed = most / 2 + 1;
    big.swapIns = most;
    Line small = leafLine("pid:2", 20);
    small.inRAM = 1;
    small.compressed = most / 2 + 1;
    // Sums stop at the largest uint64 rather than wrapping: memory (most-10)+20+20 and compressed
    // three times (most/2+1) both cap at most.
    Line g = Line::group("g", "G", std::nullopt, std::nullopt, {big, small, small});
    EXPECT_EQ(g.memory, most);
    EXPECT_EQ(g.inRAM, most);
    EXPECT_EQ(g.compressed, most);
    EXPECT_EQ(g.swapIns, most);
}

// g (group) > [s (group) > [pid:1 10, pid:3 30], pid:5 50]
Line tree() {
    // s sums to 10+30=40 and g to 40+50=90, the figures the sort and selection tests rely on.
    Line s =
        Line::group("s", "s", std::nullopt, std::nullopt, {leafLine("pid:1", 10), leafLine("pid:3", 30)});
    return Line::group("g", "g", std::nullopt, std::nullopt, {s, leafLine("pid:5", 50)});
}

// Only the ids of the given level; children are not visited.
std::vector<std::string> ids(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        out.push_back(line.id);
    return out;
}

TEST(Line, FindSearchesDepthFirst) {
    Line g = tree();
    // find checks the line itself before its children.
    EXPECT_EQ(g.find("g"), &g);
    ASSERT_NE(g.find("pid:3"), nullptr);
    // The result points into g's own nested children, not at a copy.
    EXPECT_EQ(g.find("pid:3"), &(*(*g.children)[0].children)[1]);
    EXPECT_EQ(g.find("pid:5")->memory, 50u);
    EXPECT_EQ(g.find("pid:9"), nullptr);
    EXPECT_EQ(leafLine("pid:1", 1).find("pid:2"), nullptr);

    // A duplicate id deeper in the first child wins over a later sibling.
    Line twice = Line::group(
        "t", "t", std::nullopt, std::nullopt,
        {Line::group("a", "a", std::nullopt, std::nullopt, {leafLine("x", 1)}), leafLine("x", 2)});
    // Depth-first: the x inside group a is reached before the later sibling x.
    EXPECT_EQ(twice.find("x")->memory, 1u);
}

TEST(Line, SortedOrdersEveryDepth) {
    const std::vector<LineComparator> largestFirst{{LineComparator::Key::memory, true}};
    LineContext context;
    // Descending memory puts pid:5 (50) before s (40), and inside s puts pid:3 (30) before pid:1
    // (10). Sorting leaves the sums unchanged.
    Line sorted = tree().sorted(largestFirst, context);
    EXPECT_EQ(ids(*sorted.children), (std::vector<std::string>{"pid:5", "s"}));
    EXPECT_EQ(ids(*sorted.find("s")->children), (std::vector<std::string>{"pid:3", "pid:1"}));
    EXPECT_EQ(sorted.memory, tree().memory);

    Line smallestFirst = sorted.sorted({{LineComparator::Key::memory, false}}, context);
    EXPECT_EQ(ids(*smallestFirst.children), (std::vector<std::string>{"s", "pid:5"}));
    EXPECT_EQ(ids(*smallestFirst.find("s")->children), (std::vector<std::string>{"pid:1", "pid:3"}));

    Line leaf = leafLine("pid:1", 1);
    // A leaf has nothing to reorder, and an empty comparator list leaves the tree as it was.
    EXPECT_EQ(leaf.sorted(largestFirst, context), leaf);
    EXPECT_EQ(tree().sorted({}, context), tree());

    // The static form sorts the top level as well: g (90), pid:9 (70), pid:8 (1), and the lines
    // inside g are sorted too.
    auto top = Line::sorted({leafLine("pid:8", 1), tree(), leafLine("pid:9", 70)}, largestFirst, context);
    EXPECT_EQ(ids(top), (std::vector<std::string>{"g", "pid:9", "pid:8"}));
    EXPECT_EQ(ids(*top[0].children), (std::vector<std::string>{"pid:5", "s"}));
}

TEST(Line, SortKeysAndTies) {
    auto make = [](std::string id, std::string title, double cpu, double unused,
                   std::optional<double> started, std::uint64_t compressed) {
        Line line = leafLine(std::move(id), 0);
        line.title = std::move(title);
        line.cpu = cpu;
        line.unusedSince = Date{unused};
        if (started)
            line.started = Date{*started};
        line.compressed = compressed;
        line.inRAM = compressed * 2;
        return line;
    };
    const double nan = std::nan("");
    // Titles test case and numeric order (File2/file2 before file10). cpu holds NaN and -0.0.
    // Lines b and d tie on unusedSince at 100, and b has no start.
    std::vector<Line> lines{
        make("a", "file10", 5, 300, 10, 3), make("b", "File2", nan, 100, std::nullopt, 1),
        make("c", "apple", 0, 200, 30, 3),  make("d", "Banana", -0.0, 100, 20, 2),
        make("e", "file2", 7, 400, 10, 0),
    };
    using Key = LineComparator::Key;
    struct Case {
        std::vector<LineComparator> order;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {{{Key::title, false}}, {"c", "d", "b", "e", "a"}}, // case ignored, ties keep their order
        {{{Key::title, true}}, {"a", "b", "e", "d", "c"}},
        {{{Key::cpu, true}}, {"e", "a", "b", "c", "d"}}, // NaN counts as 0
        {{{Key::cpu, false}}, {"b", "c", "d", "a", "e"}},
        {{{Key::unusedSince, false}}, {"b", "d", "c", "a", "e"}},
        {{{Key::age, false}}, {"a", "e", "d", "c", "b"}}, // no start: after every other
        {{{Key::age, true}}, {"b", "c", "d", "a", "e"}},
        {{{Key::compressed, true}, {Key::title, false}}, {"c", "a", "d", "b", "e"}},
        {{{Key::inRAM, false}, {Key::cpu, true}}, {"e", "b", "d", "a", "c"}},
        {{{Key::memory, false}}, {"a", "b", "c", "d", "e"}},
    };
    LineContext context;
    for (const auto& c : cases) {
        // A fresh group from the original lines each time, so no case starts from an earlier
        // case's order.
        Line g = Line::group("g", "g", std::nullopt, std::nullopt, lines);
        EXPECT_EQ(ids(*g.sorted(c.order, context).children), c.ids);
    }
}

TEST(Line, SortingManyNaNSharesKeepsAConsistentOrder) {
    std::vector<Line> lines;
    for (int i = 0; i < 200; ++i) {
        Line line = leafLine("pid:" + std::to_string(i), 0);
        // i%3==1 gives 67 lines at 1.0, i%3==0 gives 67 at NaN and i%3==2 gives 66 at -1.0.
        // Descending, with NaN as 0, that is three bands: positions 0 to 66, 67 to 133 and 134 to
        // 199.
        line.cpu = i % 3 == 0 ? std::nan("") : (i % 3 == 1 ? 1.0 : -1.0);
        lines.push_back(line);
    }
    auto sorted = Line::sorted(lines, {{LineComparator::Key::cpu, true}}, LineContext());
    ASSERT_EQ(sorted.size(), lines.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // substr(4) drops the "pid:" prefix to recover i.
        int pid = std::stoi(sorted[i].id.substr(4));
        int band = pid % 3 == 1 ? 0 : pid % 3 == 0 ? 1 : 2;
        int expectedBand = i < 67 ? 0 : i < 134 ? 1 : 2;
        EXPECT_EQ(band, expectedBand) << i;
    }
}

// Two models in one process each build with their own context: names, home folders and title orders
// given to one never show in the other.
TEST(Line, ContextsKeepTheirNamesHomesAndOrdersApart) {
    const std::string editor = "/usr/share/applications/org.example.Editor.desktop";
    const std::string demo = "/usr/share/applications/com.example.Demo.desktop";
    auto apps = std::make_shared<fake::FakeAppResolver>();
    apps->apps[editor] = AppInfo{"org.example.Editor", "Editor", ""};
    // The German context has the resolver and /home/me, and the Swedish one has no resolver and
    // /home/you.
    LineContext german(apps, "/home/me", Locale{"de_DE"});
    LineContext swedish(nullptr, "/home/you", Locale{"sv_SE"});
    // Named by hand in the German context only; "Demo.app" is shown as "Demo". Without a resolver
    // the Swedish context falls back to the desktop id from the file name.
    german.nameApp(demo, "Demo.app");

    std::vector<ProcRow> rows{row(1, "editor").app(editor), row(2, "node").project("/home/me/site"),
                              row(3, "node").project("/home/you/site"), row(4, "demo").app(demo)};
    expectShapes(Line::build(rows, Grouping::all, 1, german),
                 {
                     {"pid:1", "editor", "Editor", editor, {1}, false},
                     {"pid:2", "node", "~/site", std::nullopt, {2}, false},
                     {"pid:3", "node", "/home/you/site", std::nullopt, {3}, false},
                     {"pid:4", "demo", "Demo", demo, {4}, false},
                 });
    expectShapes(Line::build(rows, Grouping::all, 1, swedish),
                 {
                     {"pid:1", "editor", "org.example.Editor", editor, {1}, false},
                     {"pid:2", "node", "/home/me/site", std::nullopt, {2}, false},
                     {"pid:3", "node", "~/site", std::nullopt, {3}, false},
                     {"pid:4", "demo", "com.example.Demo", demo, {4}, false},
                 });

    // Ö sorts with O in German and after Z in Swedish.
    std::vector<Line> lines;
    for (const char* title : {"Zebra", "Öl", "Apfel", "Ost"}) {
        Line line = leafLine(title, 0);
        line.title = title;
        lines.push_back(line);
    }
    const std::vector<LineComparator> byTitle{{LineComparator::Key::title, false}};
    // The same four titles sort by each context's own locale.
    EXPECT_EQ(ids(Line::sorted(lines, byTitle, german)),
              (std::vector<std::string>{"Apfel", "Öl", "Ost", "Zebra"}));
    EXPECT_EQ(ids(Line::sorted(lines, byTitle, swedish)),
              (std::vector<std::string>{"Apfel", "Ost", "Zebra", "Öl"}));
}

TEST(Line, SelectedFindsIdsAtAnyDepthLargestFirst) {
    std::vector<Line> lines{tree(), leafLine("pid:7", 40)};
    // Ids are found at any depth, and unknown ids such as "gone" are skipped. The result runs by
    // memory, largest first, whatever the request order: g 90, pid:7 40, pid:3 30, pid:1 10.
    auto picked = Line::selected({"pid:1", "g", "pid:7", "gone", "pid:3"}, lines);
    EXPECT_EQ(ids(picked), (std::vector<std::string>{"g", "pid:7", "pid:3", "pid:1"}));
    EXPECT_TRUE(Line::selected({"gone"}, lines).empty());
    EXPECT_TRUE(Line::selected({}, lines).empty());
}

TEST(Line, ForceQuitQuestions) {
    const Locale english{"en_US"};
    std::vector<Line> lines;
    for (const char* title : {"A", "B", "C", "D", "E"}) {
        Line line;
        line.title = title;
        lines.push_back(line);
    }
    auto first = [&](std::size_t n) { return std::vector<Line>(lines.begin(), lines.begin() + n); };
    // Up to three titles are listed in full, the last after "and" with a serial comma. From four
    // on, the first two are named and the rest counted: five lines give "and 3 more".
    EXPECT_EQ(Line::forceQuitQuestion(first(1), english), "Force quit A?");
    EXPECT_EQ(Line::forceQuitQuestion(first(2), english), "Force quit A and B?");
    EXPECT_EQ(Line::forceQuitQuestion(first(3), english), "Force quit A, B, and C?");
    EXPECT_EQ(Line::forceQuitQuestion(first(4), english), "Force quit A, B and 2 more?");
    EXPECT_EQ(Line::forceQuitQuestion(first(5), english), "Force quit A, B and 3 more?");
    // A German locale still yields the same English sentence.
    EXPECT_EQ(Line::forceQuitQuestion(first(3), Locale{"de_DE"}), "Force quit A, B, and C?");
}

TEST(Line, EqualityAndHashCoverEveryFieldToAnyDepth) {
    Line base = tree();
    EXPECT_EQ(base, tree());
    EXPECT_EQ(base.hash(), tree().hash());

    // 0.0 and -0.0 cpu must compare equal and hash alike.
    Line zero = leafLine("pid:1", 1);
    Line negativeZero = zero;
    negativeZero.cpu = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(zero.hash(), negativeZero.hash());

    std::vector<Line> changed(6, base);
    // An empty detail differs from no detail.
    changed[0].detail = "";
    changed[1].started = Date{0};
    (*(*changed[2].children)[0].children)[1].cpu = 1;
    // A line without children differs from one with an empty children list (570), and both differ
    // from base.
    changed[3].children.reset();
    changed[4].children->clear();
    // starts count too, though no other figure changes with them.
    changed[5].starts = {Date{0}};
    for (const auto& other : changed) {
        EXPECT_NE(other, base);
        EXPECT_NE(other.hash(), base.hash());
    }
}

} // namespace
} // namespace pelmora
