#include "app/ui/processes/ProcessRows.h"
#include "app/model/text/Format.h"
#include "app/ui/common/WidestFigures.h"
#include "support/Locales.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <unistd.h>

namespace pelmora {
namespace {

using namespace ProcessRows;

using testing::english;
using testing::MiB;
const Date t0 = Date::fromUnix(1'750'000'000);

ProcRow row(std::int32_t pid, std::string name, std::uint64_t footprint = 10 * MiB, double cpu = 0) {
    ProcRow r;
    r.sample.pid = pid;
    r.sample.ppid = 1;
    r.sample.name = name;
    r.sample.path = "/home/me/bin/" + name;
    r.sample.args = {r.sample.path};
    r.sample.startTime = t0 + pid;
    r.sample.footprint = footprint;
    r.cpuPercent = cpu;
    r.unusedSince = t0;
    return r;
}

Line leaf(std::int32_t pid, std::string title, std::uint64_t memory = 10 * MiB) {
    Line line;
    line.id = "pid:" + std::to_string(pid);
    line.title = std::move(title);
    line.pids = {pid};
    line.starts = {t0 + pid};
    line.memory = memory;
    return line;
}

Line group(std::string id, std::string title, std::vector<Line> children) {
    return Line::group(std::move(id), std::move(title), std::nullopt, std::nullopt, std::move(children));
}

std::vector<const Line*> pointers(const std::vector<Line>& lines) {
    std::vector<const Line*> out;
    for (const auto& line : lines)
        out.push_back(&line);
    return out;
}

TEST(ProcessRows, CpuCells) {
    struct Case {
        double cpu;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{{0, ""},
                                           {0.04, ""},
                                           {0.049, ""},
                                           {0.05, "0.1"},
                                           {250, "250.0"},
                                           {1234.56, "1,234.6"},
                                           {99.94, "99.9"}})
        EXPECT_EQ(cpuCell(c.cpu, english), c.text) << c.cpu;
}

TEST(ProcessRows, CellsOfLeavesAndGroups) {
    Date now = t0 + 3600;
    Line single = leaf(312, "node");
    single.compressed = 0;
    single.unusedSince = now - 30;
    single.started = now - 30;
    Line withStart = leaf(313, "vite");
    withStart.compressed = 1;
    withStart.started = now - 7260;
    Line apps = group("/usr/share/applications/x.desktop", "X", {single, withStart});
    apps.started.reset();

    struct Case {
        const Line* line;
        Column column;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{
             {&single, Column::name, "node"},
             {&single, Column::compressed, ""},
             {&withStart, Column::compressed, Format::bytes(1, english)},
             {&single, Column::memory, Format::bytes(10 * MiB, english)},
             {&single, Column::pid, "312"},
             {&apps, Column::pid, ""},
             {&single, Column::unusedFor, "<1m"},
             {&single, Column::runningFor, "<1m"},
             {&withStart, Column::runningFor, "2h 1m"},
             {&apps, Column::runningFor, ""},
         })
        EXPECT_EQ(cell(*c.line, c.column, now, english), c.text) << c.line->title << " " << title(c.column);
}

TEST(ProcessRows, ColumnsAndTheirSortKeys) {
    std::vector<std::string> titles;
    for (auto column : allColumns)
        titles.push_back(std::string(title(column)));
    EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Memory", "In RAM", "Compressed", "% CPU",
                                                "Unused For", "Running For", "PID"}));
    for (auto column : allColumns)
        EXPECT_EQ(sortKey(column).has_value(), column != Column::pid) << title(column);
    EXPECT_EQ(sortKey(Column::runningFor), LineComparator::Key::age);
    EXPECT_EQ(sortKey(Column::unusedFor), LineComparator::Key::unusedSince);
    EXPECT_EQ(help(Column::cpu), "100 is one full core");
    EXPECT_EQ(help(Column::inRAM),
              "Memory with the compressed part counted at the current compression ratio");
    EXPECT_EQ(help(Column::memory), "");
}

TEST(ProcessRows, NameGivesUpWidthFirstThenTheOthersDownToTheirMinimumsThenNameToItsLeast) {
    ColumnWidths minimums{};
    ColumnWidths ideals{};
    for (std::size_t i = 0; i < allColumns.size(); ++i) {
        minimums[i] = minimumWidth(allColumns[i]);
        ideals[i] = idealWidth(allColumns[i]);
    }
    struct Case {
        int available;
        ColumnWidths widths;
    };
    for (const auto& c : std::vector<Case>{
             // Room to spare: all of it to Name.
             {1000, {464, 84, 84, 92, 52, 84, 84, 56}},
             {896, {360, 84, 84, 92, 52, 84, 84, 56}},
             // Name shrinks alone down to its minimum.
             {800, {264, 84, 84, 92, 52, 84, 84, 56}},
             {756, {220, 84, 84, 92, 52, 84, 84, 56}},
             // Then the others, each by its share of the room it has.
             {710, {220, 77, 77, 84, 48, 77, 77, 50}},
             {664, {220, 70, 70, 76, 44, 70, 70, 44}},
             // Then Name again, in a narrow window, down to its least.
             {600, {156, 70, 70, 76, 44, 70, 70, 44}},
             {564, {120, 70, 70, 76, 44, 70, 70, 44}},
             // Less than that: they stay, the table scrolls.
             {500, {120, 70, 70, 76, 44, 70, 70, 44}},
         }) {
        auto widths = fittedWidths(c.available, minimums, ideals, 120);
        EXPECT_EQ(widths, c.widths) << c.available;
        int sum = 0;
        for (int width : widths)
            sum += width;
        EXPECT_EQ(sum, std::max(c.available, 564)) << c.available;
    }
}

TEST(ProcessRows, SearchLooksAtEachProcessOwnTexts) {
    ProcRow safari = row(77, "Safari");
    ProcRow withPid = row(312, "worker");
    ProcRow other = row(1203, "other");
    ProcRow projectRow = row(5, "make");
    projectRow.project = "/home/me/src/pelmora";
    ProcRow session = row(6, "claude");
    session.claudeSession = "fix-tests";
    ProcRow command = row(7, "node");
    command.sample.args = {"node", "--inspect", "/work/app/server.js"};

    struct Case {
        const ProcRow* row;
        std::string search;
        bool kept;
    };
    for (const auto& c : std::vector<Case>{
             {&safari, "", true},
             {&safari, "SAFARI", true},
             {&safari, " Safari", false},
             {&withPid, "12", true},
             {&other, "12", true},
             {&safari, "12", false},
             {&projectRow, "src/pel", true},
             {&session, "FIX-", true},
             {&command, "server.js", true},
             {&command, "--inspect /work", true},
             {&command, "python", false},
         })
        EXPECT_EQ(matches(*c.row, c.search), c.kept) << c.row->sample.name << " / '" << c.search << "'";
}

TEST(ProcessRows, SearchFiltersBeforeGrouping) {
    std::vector<ProcRow> rows;
    for (int i = 0; i < 10; ++i) {
        ProcRow r = row(100 + i, i < 2 ? "match-me" : "plain", (i + 1) * MiB);
        r.appBundlePath = "/usr/share/applications/editor.desktop";
        rows.push_back(r);
    }
    rows.push_back(row(300, "match-me", 50 * MiB));
    std::vector<LineComparator> order{{LineComparator::Key::memory, true}};
    LineContext context;
    auto found = lines(rows, "match", Grouping::apps, 1.0, order, context);
    ASSERT_EQ(found.size(), 2u);
    // Largest first: the lone command, then the app holding only its two matching processes.
    EXPECT_EQ(found[0].id, "pid:300");
    ASSERT_TRUE(found[1].children);
    EXPECT_EQ(found[1].children->size(), 2u);
    EXPECT_EQ(found[1].memory, 3 * MiB);
    EXPECT_EQ(found[1].children->front().memory, 2 * MiB);
    EXPECT_EQ(lines(rows, "", Grouping::apps, 1.0, order, context).front().children->size(), 10u);
}

TEST(ProcessRows, StoredGrouping) {
    EXPECT_EQ(grouping(""), Grouping::apps);
    EXPECT_EQ(grouping("nonsense"), Grouping::apps);
    EXPECT_EQ(grouping("projects"), Grouping::projects);
    EXPECT_EQ(grouping("all"), Grouping::all);
}

// Pelmora, pid 1, another user's process, another session's, the system's and the desktop session's
// are taken out of whatever is chosen, alone or in a group.
TEST(ProcessRows, ProtectedProcessesAreSpared) {
    std::vector<ProcRow> rows{row(10, "editor"),      row(11, "helper"), row(12, "pelmora"),
                              row(13, "dbus-daemon"), row(15, "bash"),   row(16, "theirs"),
                              row(17, "openbox")};
    rows[3].sample.path = "/usr/libexec/dbus-daemon";
    rows[5].sample.uid = 1000;
    ProcRow infrastructure = row(14, "session-bits");
    infrastructure.sample.desktopInfrastructure = true;
    rows.push_back(infrastructure);
    Protection protection{12, 0, {15}, {17}};
    Line everything =
        group("project:/home/me/src", "src",
              {leaf(10, "editor"), leaf(11, "helper"), leaf(12, "pelmora"), leaf(13, "dbus-daemon"),
               leaf(14, "session-bits"), leaf(15, "bash"), leaf(16, "theirs"), leaf(17, "openbox")});
    Line plain = group("cmd:editor", "editor", {leaf(10, "editor"), leaf(11, "helper")});

    using S = Shield;
    struct Case {
        std::string what;
        std::vector<Line> lines;
        std::vector<std::vector<std::int32_t>> pids;
        int leftOut;
        std::set<Shield> reasons;
    };
    for (const auto& c : std::vector<Case>{
             {"group",
              {everything},
              {{10, 11}},
              6,
              {S::self, S::system, S::session, S::otherUser, S::otherSession}},
             {"plain group", {plain}, {{10, 11}}, 0, {}},
             {"system process alone", {leaf(13, "dbus-daemon")}, {}, 1, {S::system}},
             {"itself alone", {leaf(12, "pelmora")}, {}, 1, {S::self}},
             {"session shell alone", {leaf(15, "bash")}, {}, 1, {S::session}},
             {"other user's alone", {leaf(16, "theirs")}, {}, 1, {S::otherUser}},
             {"other session's alone", {leaf(17, "openbox")}, {}, 1, {S::otherSession}},
             {"init, not sampled", {leaf(1, "init")}, {}, 1, {S::kernel}},
             {"chosen twice, counted once",
              {everything, everything},
              {{10, 11}, {10, 11}},
              6,
              {S::self, S::system, S::session, S::otherUser, S::otherSession}},
         }) {
        SCOPED_TRACE(c.what);
        auto spared = spareProtected(c.lines, rows, protection);
        ASSERT_EQ(spared.lines.size(), c.pids.size());
        for (std::size_t i = 0; i < c.pids.size(); ++i) {
            EXPECT_EQ(spared.lines[i].pids, c.pids[i]);
            auto targets = spared.lines[i].targets();
            ASSERT_EQ(targets.size(), c.pids[i].size());
            for (std::size_t j = 0; j < targets.size(); ++j)
                EXPECT_EQ(targets[j].start, t0 + c.pids[i][j]);
        }
        EXPECT_EQ(spared.leftOut, c.leftOut);
        EXPECT_EQ(spared.reasons, c.reasons);
        // What the force quit button counts.
        EXPECT_EQ(reachable(pointers(c.lines), rows, protection), c.pids.size());
    }
    auto spared = spareProtected({everything}, rows, protection);
    ASSERT_TRUE(spared.lines[0].children);
    EXPECT_EQ(spared.lines[0].children->size(), 2u);
}

TEST(ProcessRows, ForceQuitQuestions) {
    Line safari = leaf(1, "Safari");
    struct Case {
        Spared spared;
        std::string title;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {{{safari}, 0, {}}, "Force quit Safari?", "Unsaved work in Safari will be lost."},
             {{{leaf(1, "100% done")}, 0, {}},
              "Force quit 100% done?",
              "Unsaved work in 100% done will be lost."},
             {{{leaf(1, "A"), leaf(2, "B"), leaf(3, "C")}, 0, {}},
              "Force quit A, B, and C?",
              "Unsaved work in any of them will be lost."},
             {{{safari}, 1, {Shield::session}},
              "Force quit Safari?",
              "Unsaved work in Safari will be lost. 1 process is left out: the desktop session depends on "
              "it."},
             {{{safari, leaf(2, "B")}, 4, {Shield::self, Shield::system}},
              "Force quit Safari and B?",
              "Unsaved work in any of them will be lost. 4 processes are left out: Pelmora never acts on "
              "itself, the system, other users, other sessions or what the desktop session depends on."},
         }) {
        auto question = forceQuitQuestion(c.spared);
        EXPECT_EQ(question.title, c.title);
        EXPECT_EQ(question.message, c.message);
    }
}

TEST(ProcessRows, RowActionsOfEachKindOfLine) {
    Line app = group("/usr/share/applications/org.gnome.Editor.desktop", "Editor",
                     {leaf(1, "editor"), leaf(2, "editor"), leaf(3, "editor")});
    Line project =
        group("project:/home/me/src", "src", {leaf(4, "a"), leaf(5, "b"), leaf(6, "c"), leaf(7, "d")});
    ProcRow withFolder = row(8, "node");
    withFolder.sample.cwd = "/home/me/src";
    ProcRow withoutFolder = row(9, "node");
    ProcRow nameless = row(10, "");
    nameless.sample.path = "";
    nameless.sample.args = {};
    const std::string dots = "\u2026";

    using A = Action;
    struct Case {
        std::string what;
        Line line;
        bool isApp;
        const ProcRow* row;
        std::vector<MenuItem> items;
    };
    for (const auto& c : std::vector<Case>{
             {"app",
              app,
              true,
              nullptr,
              {{A::quit, "Quit Editor"},
               {A::relaunch, "Relaunch Editor"},
               {A::divider, ""},
               {A::addRule, "Add Rule for Editor" + dots}}},
             {"project", project, false, nullptr, {{A::terminate, "Terminate 4 Processes"}}},
             {"process gone", leaf(8, "node"), false, nullptr, {{A::terminate, "Terminate"}}},
             {"process with folder",
              leaf(8, "node"),
              false,
              &withFolder,
              {{A::terminate, "Terminate"},
               {A::divider, ""},
               {A::copyCommand, "Copy Command"},
               {A::showFolder, "Show Working Folder in File Manager"},
               {A::divider, ""},
               {A::addRule, "Add Rule for node" + dots}}},
             {"process without folder",
              leaf(9, "node"),
              false,
              &withoutFolder,
              {{A::terminate, "Terminate"},
               {A::divider, ""},
               {A::copyCommand, "Copy Command"},
               {A::divider, ""},
               {A::addRule, "Add Rule for node" + dots}}},
             // Nothing to match it by: no rule, which would match every process.
             {"process without a name",
              leaf(10, ""),
              false,
              &nameless,
              {{A::terminate, "Terminate"}, {A::divider, ""}, {A::copyCommand, "Copy Command"}}},
         })
        EXPECT_EQ(rowActions(c.line, c.isApp, c.row), c.items) << c.what;
}

TEST(ProcessRows, TheWholeRowMenu) {
    std::vector<ProcRow> rows{row(2, "a"),        row(3, "b"),
                              row(12, "pelmora"), row(13, "at-spi2-registryd"),
                              row(15, "bash"),    row(16, "openbox")};
    rows[3].sample.path = "/usr/libexec/at-spi2-registryd";
    rows[4].sample.cwd = "/home/me";
    Protection protection{12, 0, {15}, {16}};
    auto menu = [&](const std::vector<Line>& lines, const ProcRow* row) {
        return rowMenu(lines, spareProtected(lines, rows, protection), false, row);
    };
    const std::string dots = "\u2026";
    using A = Action;
    struct Case {
        std::string what;
        std::vector<Line> lines;
        const ProcRow* row;
        std::vector<MenuItem> items;
    };
    for (const auto& c : std::vector<Case>{
             {"nothing", {}, nullptr, {}},
             {"two", {leaf(2, "a"), leaf(3, "b")}, nullptr, {{A::forceQuit, "Force Quit 2 Items" + dots}}},
             {"one",
              {leaf(2, "a")},
              nullptr,
              {{A::terminate, "Terminate"}, {A::divider, ""}, {A::forceQuit, "Force Quit" + dots}}},
             {"two, one of them Pelmora",
              {leaf(2, "a"), leaf(12, "pelmora")},
              nullptr,
              {{A::forceQuit, "Force Quit" + dots}}},
             {"Pelmora itself",
              {leaf(12, "pelmora")},
              &rows[2],
              {{A::copyCommand, "Copy Command"},
               {A::divider, ""},
               {A::leftAlone, "Left alone: it is Pelmora itself"}}},
             // A command rule passes over system paths: none is offered.
             {"system process",
              {leaf(13, "at-spi2-registryd")},
              &rows[3],
              {{A::copyCommand, "Copy Command"},
               {A::divider, ""},
               {A::leftAlone, "Left alone: it is part of the system"}}},
             // A rule for the session's shell may still act on other shells.
             {"the session's shell",
              {leaf(15, "bash")},
              &rows[4],
              {{A::copyCommand, "Copy Command"},
               {A::showFolder, "Show Working Folder in File Manager"},
               {A::addRule, "Add Rule for bash" + dots},
               {A::divider, ""},
               {A::leftAlone, "Left alone: the desktop session depends on it"}}},
             // A rule for another session's window manager may still act on this session's.
             {"another session's window manager",
              {leaf(16, "openbox")},
              &rows[5],
              {{A::copyCommand, "Copy Command"},
               {A::addRule, "Add Rule for openbox" + dots},
               {A::divider, ""},
               {A::leftAlone, "Left alone: it belongs to another session"}}},
             {"several left alone",
              {leaf(12, "pelmora"), leaf(15, "bash")},
              nullptr,
              {{A::leftAlone, "Left alone: Pelmora never acts on itself, the system, other users, other "
                              "sessions or what the desktop session depends on"}}},
         })
        EXPECT_EQ(menu(c.lines, c.row), c.items) << c.what;
}

TEST(ProcessRows, ProposedAppRule) {
    struct Case {
        std::uint64_t memory;
        std::int64_t limit;
    };
    for (const auto& c : std::vector<Case>{{420 * MiB, 500},
                                           {750 * MiB, 700},
                                           {600 * MiB, 600},
                                           {0, 500},
                                           {600 * MiB - 1, 500},
                                           {12345 * MiB, 12300}}) {
        Line app = leaf(1, "Editor", c.memory);
        Rule rule = appRule(app, "org.gnome.Editor");
        EXPECT_EQ(rule.memoryMB, c.limit) << c.memory;
        EXPECT_EQ(rule.name, "Restart Editor when it grows");
        EXPECT_FALSE(rule.enabled);
        EXPECT_TRUE(rule.dryRun);
        EXPECT_EQ(rule.unusedMinutes, 60);
        EXPECT_EQ(rule.action, RuleAction::relaunch);
        ASSERT_TRUE(rule.target.as<RuleTarget::App>());
        EXPECT_EQ(rule.target.as<RuleTarget::App>()->bundleID, "org.gnome.Editor");
    }
}

TEST(ProcessRows, ProposedCommandRule) {
    ProcRow node = row(1, "node");
    node.sample.args = {"node", "--inspect", "/work/app/server.js"};
    auto rule = commandRule(node.sample);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->name, "Stop idle node");
    EXPECT_FALSE(rule->enabled);
    EXPECT_TRUE(rule->dryRun);
    EXPECT_EQ(rule->unusedMinutes, 120);
    EXPECT_FALSE(rule->memoryMB);
    EXPECT_EQ(rule->action, RuleAction::terminate);
    ASSERT_TRUE(rule->target.as<RuleTarget::Command>());
    EXPECT_EQ(rule->target.as<RuleTarget::Command>()->patterns, (std::vector<std::string>{"server.js"}));

    ProcRow nameless = row(2, "");
    nameless.sample.path = "";
    nameless.sample.args = {};
    EXPECT_FALSE(commandRule(nameless.sample));
}

TEST(ProcessRows, SelectionTotalsCountEachProcessOnce) {
    std::vector<ProcRow> rows;
    for (int pid = 1; pid <= 6; ++pid)
        rows.push_back(row(pid, "p", 100 * MiB, 10));
    rows[0].cpuPercent = 120;
    rows[1].cpuPercent = 80;
    rows[2].cpuPercent = 53.26;
    Line five = group("cmd:p", "p", {leaf(1, "p"), leaf(2, "p"), leaf(3, "p"), leaf(4, "p"), leaf(5, "p")});
    Line stale = leaf(99, "gone", 5 * MiB);
    // Same pid, another process: the line was built from an earlier one.
    Line reused = leaf(6, "p");
    reused.starts = {t0 - 1000};

    struct Case {
        std::string what;
        std::vector<Line> lines;
        std::uint64_t memory;
        double cpu;
        int processes;
    };
    for (const auto& c : std::vector<Case>{
             {"group and its own process", {five, leaf(1, "p")}, 500 * MiB, 120 + 80 + 53.26 + 20, 5},
             {"group and another process", {five, leaf(6, "p")}, 600 * MiB, 120 + 80 + 53.26 + 30, 6},
             {"only gone", {stale}, 0, 0, 0},
             {"pid taken by another process", {reused}, 0, 0, 0},
         }) {
        auto sum = totals(pointers(c.lines), rows);
        EXPECT_EQ(sum.memory, c.memory) << c.what;
        EXPECT_NEAR(sum.cpu, c.cpu, 1e-9) << c.what;
        EXPECT_EQ(sum.processes, c.processes) << c.what;
    }
    EXPECT_EQ(cpuPercent(120 + 80 + 53.26, english), "253.3 %");
    EXPECT_EQ(cpuPercent(0, english), "0.0 %");
    EXPECT_EQ(cpuPercent(1234.56, english), "1,234.6 %");
}

TEST(ProcessRows, PerformanceCoresOnlyWhereTheSamplerSplitsThem) {
    ProcRow busy = row(1, "p", MiB, 100);
    busy.perfPercent = 150;
    ProcRow idle = row(2, "p", MiB, 0.99);
    ProcRow justBusy = row(3, "p", MiB, 1.0);
    struct Case {
        const ProcRow* row;
        bool split;
        int efficiency;
        bool shown;
    };
    for (const auto& c : std::vector<Case>{{&busy, true, 4, true},
                                           {&busy, false, 4, false},
                                           {&busy, true, 0, false},
                                           {&idle, true, 4, false},
                                           {&justBusy, true, 4, true},
                                           {nullptr, true, 4, false}})
        EXPECT_EQ(showsPerformanceCores(c.row, c.split, c.efficiency), c.shown);
    EXPECT_FALSE(sampledPerCoreKind);

    Line line = leaf(1, "p");
    line.cpu = 100;
    auto shown = facts(line, &busy, t0, true, 4, english);
    auto found = std::find_if(shown.begin(), shown.end(),
                              [](const Fact& f) { return f.label == "On performance cores"; });
    ASSERT_NE(found, shown.end());
    EXPECT_EQ(found->value, Format::percent(1.0, english));
    for (const auto& fact : facts(line, &busy, t0, sampledPerCoreKind, 4, english))
        EXPECT_NE(fact.label, "On performance cores");
}

std::vector<std::string> labels(const std::vector<Fact>& facts) {
    std::vector<std::string> out;
    for (const auto& fact : facts)
        out.push_back(fact.label);
    return out;
}

TEST(ProcessRows, InspectorFacts) {
    Date now = t0 + 600;
    ProcRow r = row(1, "node");
    r.sample.peakFootprint = r.sample.footprint;
    Line single = leaf(1, "node");
    single.started = t0;
    single.cpu = 1234.56;
    Line apps = group("cmd:node", "node", {leaf(1, "node"), leaf(2, "node")});
    apps.started.reset();

    EXPECT_EQ(labels(facts(single, &r, now, false, 0, english)),
              (std::vector<std::string>{"Memory", "Compressed", "CPU", "Unused for", "Started"}));
    r.sample.peakFootprint = r.sample.footprint + 1;
    EXPECT_EQ(labels(facts(single, &r, now, false, 0, english)),
              (std::vector<std::string>{"Memory", "Peak", "Compressed", "CPU", "Unused for", "Started"}));
    EXPECT_EQ(labels(facts(apps, nullptr, now, false, 0, english)),
              (std::vector<std::string>{"Memory", "Compressed", "CPU", "Unused for", "Processes"}));
    EXPECT_EQ(facts(apps, nullptr, now, false, 0, english).back().value, "2");
    EXPECT_EQ(facts(single, &r, now, false, 0, english)[3].value, "1,234.6 %");

    // Nothing compressed is a word, as the strip says it, not a zero quantity.
    auto compressed = [&](std::uint64_t bytes) {
        Line line = single;
        line.compressed = bytes;
        for (const Fact& fact : facts(line, &r, now, false, 0, english))
            if (fact.label == "Compressed")
                return fact.value;
        return std::string("(none)");
    };
    EXPECT_EQ(compressed(0), "None");
    EXPECT_EQ(compressed(12 * MiB), "12 MB");
}

TEST(ProcessRows, ProcessFacts) {
    std::filesystem::path home = "/home/me";
    ProcRow parent = row(1, "zsh");
    ProcRow r = row(2, "node");
    r.sample.ppid = 1;
    r.sample.cwd = "/home/me/src/app";
    r.project = "/home/me/src";
    r.claudeSession = "refactor";
    r.sample.args = {"node", "server.js"};
    ProcRow orphan = row(3, "cat");
    orphan.sample.ppid = 77;

    auto shown = processFacts(r, {parent, r}, {3000, 9229}, home);
    // A PID reads whole up to the kernel's largest, seven digits; names and paths may be shortened.
    EXPECT_EQ(shown, (std::vector<Fact>{{"PID", "2", "", Fact::Kind::plain, WidestFigures::digits(7)},
                                        {"Parent", "zsh (1)", ""},
                                        {"Claude session", "refactor", ""},
                                        {"Project", "~/src", ""},
                                        {"Working folder", "~/src/app", ""},
                                        {"Listening on", "3000, 9229", ""},
                                        {"Command", "node server.js", "", Fact::Kind::command}}));
    EXPECT_EQ(labels(processFacts(orphan, {parent, orphan}, {}, home)),
              (std::vector<std::string>{"PID", "Command"}));
}

TEST(ProcessRows, PriorityButtons) {
    std::map<std::int32_t, Lowered> lowered{{1, Lowered{t0, t0, {}}}};
    Line both = group("project:/x", "x", {leaf(1, "a"), leaf(2, "b")});
    EXPECT_EQ(priorityButton(both, false, lowered), PriorityButton::lower);
    lowered[2] = Lowered{t0, t0, {}};
    EXPECT_EQ(priorityButton(both, false, lowered), PriorityButton::restore);
    EXPECT_EQ(priorityButton(both, true, lowered), PriorityButton::none);
}

TEST(ProcessRows, Charts) {
    auto point = [](double at, std::uint64_t footprint, double cpu) {
        return HistoryPoint{t0 + at, footprint, footprint / 4, cpu};
    };
    EXPECT_FALSE(showsCharts({point(0, 1, 1)}));
    EXPECT_TRUE(showsCharts({point(0, 1, 1), point(2, 1, 1)}));
    EXPECT_EQ(mebibytes(1024 * MiB), 1024.0);
    EXPECT_EQ(cpuDomain({point(0, 1, 37), point(2, 1, 12)}), (charts::Range{0, 100}));
    EXPECT_EQ(cpuDomain({point(0, 1, 250), point(2, 1, 12)}), (charts::Range{0, 250}));

    ChartLook look{Qt::blue, Qt::red, Qt::gray, Qt::black};
    ChartTimes times{0, 4, english, "UTC"};
    auto chart = memoryChart({point(0, 1024 * MiB, 0), point(600, 512 * MiB, 0)}, look, times);
    EXPECT_EQ(chart.x, (charts::Range{t0.seconds, (t0 + 600).seconds}));
    EXPECT_LE(chart.y.low, 0);
    EXPECT_GE(chart.y.high, 1024);
    auto* memory = std::get_if<charts::StackedAreas>(&chart.layers[1]);
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->layers[0], (std::vector<double>{1024, 512}));
    // The compressed part is a line over the area, not an area of its own.
    ASSERT_EQ(chart.layers.size(), 3u);
    auto* compressed = std::get_if<charts::LineSeries>(&chart.layers[2]);
    ASSERT_TRUE(compressed);
    EXPECT_EQ(compressed->ys, (std::vector<double>{256, 128}));
    EXPECT_EQ(compressed->color, QColor(Qt::red));
    // Values at the grid lines, times at round minutes under the plot.
    std::vector<QString> values;
    for (const auto& label : chart.yLabels)
        values.push_back(label.text);
    EXPECT_EQ(values, (std::vector<QString>{"0", "500", "1,000", "1,500"}));
    ASSERT_FALSE(chart.xLabels.empty());
    for (const auto& label : chart.xLabels) {
        EXPECT_EQ(std::fmod(label.at, 60), 0) << label.text.toStdString();
        EXPECT_TRUE(label.text.contains(':')) << label.text.toStdString();
    }

    auto cpu = cpuChart({point(0, 1, 37), point(600, 1, 12)}, look, times);
    EXPECT_EQ(cpu.y, (charts::Range{0, 100}));
    std::vector<QString> shares;
    for (const auto& label : cpu.yLabels)
        shares.push_back(label.text);
    EXPECT_EQ(shares, (std::vector<QString>{"0", "50", "100"}));

    Line line = leaf(1, "100% node");
    EXPECT_EQ(chartName("Memory", line, {point(0, 1, 1), point(300, 1, 1)}, t0 + 300, english),
              "Memory of 100% node over the last 5m");

    // What the charts read out: the latest point and the highest, not the first.
    std::vector<HistoryPoint> history{point(0, 400 * MiB, 45), point(300, 900 * MiB, 3.25),
                                      point(600, 600 * MiB, 12)};
    EXPECT_EQ(memoryChartValue(history, english), "600 MB now, at most 900 MB, 150 MB of it compressed");
    EXPECT_EQ(cpuChartValue(history, english), "12.0 % now, at most 45.0 %");
    EXPECT_EQ(memoryChartValue({}, english), "");
    history.back().compressed = 0;
    EXPECT_EQ(memoryChartValue(history, english), "600 MB now, at most 900 MB, none of it compressed");
}

} // namespace
} // namespace pelmora
