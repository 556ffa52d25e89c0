#include "core/system/ProcessReader.h"
#include "core/platform/fake/FakeProcesses.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>

namespace pelmora {
namespace {

using fake::FakeProcess;
using fake::FakeProcesses;
using Call = FakeProcesses::Call;

FakeProcess process(std::int32_t ppid, double start, std::string path, std::vector<std::string> args) {
    FakeProcess p;
    p.status.ppid = ppid;
    p.status.uid = 501;
    p.status.name = "proc";
    p.status.startTime = Date{start};
    p.path = std::move(path);
    p.cwd = "/home/dev";
    p.args = std::move(args);
    return p;
}

std::vector<std::string> argsOf(ProcessReader& reader, std::int32_t pid) {
    auto s = reader.read(pid);
    return s ? s->args : std::vector<std::string>{"<absent>"};
}

TEST(ProcessReader, ArgumentsAndPathAreReadOncePerProgramImage) {
    struct Step {
        const char* what;
        double start;
        std::uint64_t image;
        const char* path;
        std::vector<std::string> argsNow;
        std::vector<std::string> sampled;
        const char* sampledPath;
        int pathReads;
        int argReads;
    };
    const Step steps[] = {
        {"first read", 100, 7, "/bin/a", {"a", "1"}, {"a", "1"}, "/bin/a", 1, 1},
        {"same image", 100, 7, "/bin/a2", {"a", "2"}, {"a", "1"}, "/bin/a", 1, 1},
        {"exec of the same program", 100, 8, "/bin/a", {"a", "3"}, {"a", "3"}, "/bin/a", 2, 2},
        {"image unknown, same path", 100, 0, "/bin/a", {"a", "4"}, {"a", "3"}, "/bin/a", 3, 2},
        {"image unknown, exec", 100, 0, "/bin/b", {"b"}, {"b"}, "/bin/b", 4, 3},
        {"new process, same pid", 200, 8, "/bin/b", {"c"}, {"c"}, "/bin/b", 5, 4},
    };
    FakeProcesses table;
    table.add(10, process(1, 100, "/bin/a", {}));
    ProcessReader reader(table);
    for (const auto& step : steps) {
        table[10].status.startTime = Date{step.start};
        table[10].status.image = step.image;
        table[10].path = step.path;
        table[10].args = step.argsNow;
        auto all = reader.readAll();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].args, step.sampled) << step.what;
        EXPECT_EQ(all[0].path, step.sampledPath) << step.what;
        EXPECT_EQ(table.calls(Call::executablePath, 10), step.pathReads) << step.what;
        EXPECT_EQ(table.calls(Call::arguments, 10), step.argReads) << step.what;
    }
}

// A dated pass reads in full only a process that ran, whose parent may have gone, or whose last full read
// is a minute old; the working folder only of one that ran. Pages swapped out while a process slept
// (its footprint the same, more of it compressed) show within the minute.
TEST(ProcessReader, ReadsInFullOnlyWhatMayHaveChanged) {
    using Pids = std::set<std::int32_t>;
    struct Step {
        const char* what;
        double at;
        std::function<void(FakeProcesses&)> change;
        Pids fullReads;
        Pids folderReads;
    };
    const Pids all = {1, 100, 150, 200, 300};
    const Step steps[] = {
        {"first pass", 1000, [](FakeProcesses&) {}, all, all},
        {"a minute on; 200 swapped out asleep",
         1060,
         [](FakeProcesses& t) { t[200].status.compressed = 4096; },
         all,
         {}},
        {"nothing ran", 1062, [](FakeProcesses&) {}, {}, {}},
        {"200 ran and changed its folder",
         1064,
         [](FakeProcesses& t) {
             t[200].runTime = 2000;
             t[200].cwd = "/tmp";
         },
         {200},
         {200}},
        {"150 ended, 100 ended and its pid went to a new process",
         1066,
         [](FakeProcesses& t) {
             t.remove(150);
             t.remove(100);
             t.add(100, process(1, 1065, "/usr/bin/true", {"true"}));
             t[100].runTime = 5;
             t[200].status.ppid = 1;
             t[300].status.ppid = 1;
         },
         {100, 200, 300},
         {100}},
        {"no run time for 300",
         1068,
         [](FakeProcesses& t) {
             t.remove(100);
             t[300].runTime.reset();
         },
         {300},
         {300}},
        {"the clock went back", 1050, [](FakeProcesses&) {}, {1, 200, 300}, {300}},
        {"steady", 1052, [](FakeProcesses&) {}, {300}, {300}},
        {"a minute after the last full reads", 1111, [](FakeProcesses&) {}, {1, 200, 300}, {300}},
    };
    FakeProcesses table;
    table.add(1, process(0, 10, "/sbin/init", {"init"}));
    table.add(100, process(1, 50, "/usr/bin/bash", {"bash"}));
    table.add(150, process(1, 55, "/usr/bin/make", {"make"}));
    table.add(200, process(100, 60, "/usr/bin/sleep", {"sleep", "9"}));
    table.add(300, process(150, 70, "/usr/bin/cc", {"cc"}));
    for (auto pid : all) {
        table[pid].runTime = 1000;
        table[pid].status.footprint = 8192;
    }
    ProcessReader reader(table);
    std::map<std::int32_t, int> statusCalls, folderCalls;
    for (const auto& step : steps) {
        step.change(table);
        std::map<std::int32_t, ProcSample> sampled;
        for (auto& s : reader.readAll(Date{step.at}))
            sampled[s.pid] = s;
        Pids fullReads, folderReads;
        for (auto pid : table.pids()) {
            if (table.calls(Call::status, pid) != statusCalls[pid])
                fullReads.insert(pid);
            if (table.calls(Call::workingDirectory, pid) != folderCalls[pid])
                folderReads.insert(pid);
            // What a fresh read gives.
            auto fresh = ProcessReader(table).read(pid);
            ASSERT_TRUE(fresh && sampled.contains(pid)) << step.what << ": " << pid;
            EXPECT_EQ(sampled[pid].ppid, fresh->ppid) << step.what << ": " << pid;
            EXPECT_EQ(sampled[pid].compressed, fresh->compressed) << step.what << ": " << pid;
            EXPECT_EQ(sampled[pid].cwd, fresh->cwd) << step.what << ": " << pid;
            statusCalls[pid] = table.calls(Call::status, pid);
            folderCalls[pid] = table.calls(Call::workingDirectory, pid);
        }
        EXPECT_EQ(fullReads, step.fullReads) << step.what;
        EXPECT_EQ(folderReads, step.folderReads) << step.what;
    }
}

TEST(ProcessReader, UnreadableArgumentsStayEmptyForTheIncarnation) {
    FakeProcesses table;
    table.add(10, process(1, 100, "/bin/a", {"a"}));
    table.fail(Call::arguments, 10);
    ProcessReader reader(table);
    EXPECT_EQ(argsOf(reader, 10), std::vector<std::string>{});
    table.heal(Call::arguments, 10);
    reader.readAll();
    EXPECT_EQ(argsOf(reader, 10), std::vector<std::string>{});
    table[10].status.startTime = Date{101};
    EXPECT_EQ(argsOf(reader, 10), std::vector<std::string>{"a"});
}

TEST(ProcessReader, FullPassForgetsWhatItDidNotSample) {
    FakeProcesses table;
    table.add(10, process(1, 100, "/bin/a", {"a"}));
    table.add(11, process(1, 100, "/bin/b", {"b"}));
    table.add(12, process(1, 100, "/bin/c", {"c"}));
    ProcessReader reader(table);
    reader.readAll();

    // read() alone drops nothing.
    table.remove(12);
    EXPECT_FALSE(reader.read(12));
    reader.read(10);
    EXPECT_EQ(table.calls(Call::arguments, 10), 1);
    // 10 ends, 11 cannot be read this pass.
    table.remove(10);
    table.fail(Call::status, 11);
    reader.readAll();
    table.heal(Call::status, 11);
    table.add(10, process(1, 100, "/bin/a", {"a", "new"}));
    table.add(12, process(1, 100, "/bin/c", {"c", "new"}));
    reader.readAll();

    EXPECT_EQ(table.calls(Call::arguments, 10), 2);
    EXPECT_EQ(table.calls(Call::arguments, 11), 2);
    EXPECT_EQ(table.calls(Call::arguments, 12), 2);
    EXPECT_EQ(argsOf(reader, 10), (std::vector<std::string>{"a", "new"}));
}

TEST(ProcessReader, FailuresAreQuiet) {
    struct Case {
        Call call;
        std::function<bool(const std::optional<ProcSample>&)> expected;
        const char* what;
    };
    const Case cases[] = {
        {Call::status, [](auto& s) { return !s; }, "no sample"},
        {Call::executablePath, [](auto& s) { return s && s->path.empty() && s->name == "proc"; },
         "empty path"},
        {Call::workingDirectory, [](auto& s) { return s && !s->cwd; }, "no working folder"},
        {Call::arguments, [](auto& s) { return s && s->args.empty() && s->commandLine() == "/bin/a"; },
         "no arguments"},
        {Call::placement, [](auto& s) { return s && !s->desktopInfrastructure && s->ppid == 5; },
         "plain placement"},
    };
    for (const auto& c : cases) {
        FakeProcesses table;
        table.add(5, process(1, 50, "/usr/lib/systemd/systemd", {"systemd", "--user"}));
        table[5].placement.serviceManager = true;
        table.add(10, process(5, 100, "/bin/a", {"a"}));
        table[10].placement.desktopInfrastructure = true;
        table.fail(c.call, 10);
        table.fail(c.call, 5);
        ProcessReader reader(table);
        auto all = reader.readAll();
        std::optional<ProcSample> s;
        for (const auto& sample : all)
            if (sample.pid == 10)
                s = sample;
        EXPECT_TRUE(c.expected(s)) << c.what;
        EXPECT_EQ(s, ProcessReader(table).read(10)) << c.what;
    }

    FakeProcesses table;
    table.add(10, process(1, 100, "/bin/a", {"a"}));
    table[10].environment = {"A=1"};
    table[10].ports = {80};
    table.fail(Call::environment);
    table.fail(Call::ports);
    EXPECT_TRUE(ProcessReader::environment(table, 10).empty());
    EXPECT_TRUE(ProcessReader::listeningPorts(table, 10).empty());
    ProcessReader reader(table);
    reader.readAll();
    table.fail(Call::pids);
    EXPECT_TRUE(reader.readAll().empty());
    table.heal(Call::pids);
    reader.readAll();
    EXPECT_EQ(table.calls(Call::arguments, 10), 2) << "a failed listing ends every incarnation";
    EXPECT_FALSE(reader.read(0));
    EXPECT_FALSE(reader.read(-1));
}

TEST(ProcessReader, OrphansOfTheServiceManagerHaveParentOne) {
    FakeProcesses table;
    // The child is listed before its parent.
    table.add(40, process(30, 300, "/usr/bin/node", {"node"}));
    table.add(41, process(40, 310, "/usr/bin/sh", {"sh"}));
    table.add(30, process(1, 100, "/usr/lib/systemd/systemd", {"systemd", "--user"}));
    table[30].placement.serviceManager = true;
    ProcessReader reader(table);
    std::map<std::int32_t, std::int32_t> parents;
    for (const auto& s : reader.readAll())
        parents[s.pid] = s.ppid;
    EXPECT_EQ(parents, (std::map<std::int32_t, std::int32_t>{{30, 1}, {40, 1}, {41, 40}}));
    EXPECT_EQ(ProcessReader(table).read(40)->ppid, 1);
    EXPECT_EQ(ProcessReader(table).read(41)->ppid, 40);
}

TEST(ProcessReader, PeakFootprintBelongsToTheIncarnation) {
    FakeProcesses table;
    table.add(10, process(1, 100, "/bin/a", {"a"}));
    ProcessReader reader(table);
    struct Step {
        double start;
        std::uint64_t footprint;
        std::uint64_t peak;
    };
    const Step steps[] = {{100, 100, 100}, {100, 300, 300}, {100, 200, 300}, {200, 50, 50}, {200, 70, 70}};
    for (const auto& step : steps) {
        table[10].status.startTime = Date{step.start};
        table[10].status.footprint = step.footprint;
        EXPECT_EQ(reader.readAll().at(0).peakFootprint, step.peak) << step.start << " " << step.footprint;
    }
}

using testing::MiB;

// A process of a browser-like table: its image, its status figures and its proportional share, in MiB.
FakeProcess imaged(std::int32_t ppid, std::uint64_t image, std::uint64_t footprint, std::uint64_t compressed,
                   std::uint64_t share, std::uint64_t sharedOut) {
    auto p = process(ppid, 100, "/opt/browser/browser", {"browser"});
    p.status.image = image;
    p.status.footprint = footprint * MiB;
    p.status.compressed = compressed * MiB;
    p.share = platform::ProportionalShare{share * MiB, sharedOut * MiB};
    return p;
}

std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> figures(const std::vector<ProcSample>& all) {
    std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> out;
    for (const auto& s : all)
        out[s.pid] = {s.footprint / MiB, s.compressed / MiB};
    return out;
}

// Processes that show one image were forked from one another without exec: each gives its share of
// the pages, so that their sum counts a shared page once. Others keep the status figures, and their
// pages are never walked.
TEST(ProcessReader, AFamilyGivesItsProportionalShares) {
    FakeProcesses table;
    table.add(10, imaged(1, 1, 300, 0, 250, 0));  // the browser, alone with its image
    table.add(20, imaged(10, 2, 200, 20, 80, 5)); // its zygote
    table.add(21, imaged(20, 2, 190, 20, 70, 5)); // two renderers forked from it
    table.add(22, imaged(20, 2, 150, 0, 40, 0));
    table.add(31, imaged(1, 3, 60, 0, 30, 0)); // forked siblings whose parent has gone
    table.add(32, imaged(1, 3, 60, 0, 30, 0));
    table.add(40, imaged(1, 0, 50, 0, 10, 0)); // the kernel shows no layout of these
    table.add(41, imaged(40, 0, 50, 0, 10, 0));
    table.add(50, imaged(1, 5, 20, 0, 10, 0)); // a shell and the program it ran
    table.add(51, imaged(50, 6, 20, 0, 10, 0));
    table.add(60, imaged(1, 7, 40, 0, 20, 0)); // in a family, its share unreadable
    table.add(61, imaged(60, 7, 40, 0, 20, 0));
    table.fail(Call::proportionalShare, 61);
    const std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> expected = {
        {10, {300, 0}}, {20, {80, 5}}, {21, {70, 5}}, {22, {40, 0}}, {31, {30, 0}}, {32, {30, 0}},
        {40, {50, 0}},  {41, {50, 0}}, {50, {20, 0}}, {51, {20, 0}}, {60, {20, 0}}, {61, {40, 0}},
    };
    ProcessReader reader(table);
    EXPECT_EQ(figures(reader.readAll()), expected);
    for (auto pid : {10, 40, 41, 50, 51})
        EXPECT_EQ(table.calls(Call::proportionalShare, pid), 0) << pid;
    EXPECT_EQ(reader.read(21)->footprint, 70 * MiB) << "a single read keeps the share";
    EXPECT_EQ(reader.read(21)->peakFootprint, 70 * MiB);

    // A renderer that ends leaves a family of two; one that runs another program leaves the family.
    table.remove(22);
    table[21].status.image = 8;
    table[21].path = "/usr/bin/helper";
    auto after = figures(reader.readAll());
    EXPECT_EQ(after[20], std::make_pair(std::uint64_t{200}, std::uint64_t{20}));
    EXPECT_EQ(after[21], std::make_pair(std::uint64_t{190}, std::uint64_t{20}));
}

// A share is read when a process joins a family (once it has run for forkSeconds: a child shows its
// parent's image until it execs), then again once it is shareSeconds old, oldest first, while the pass
// has walked less than shareBytesPerPass. In between, what the status figures gained counts whole and
// what they lost shrinks the share in proportion.
TEST(ProcessReader, SharesAreReadAgainAtAPace) {
    using Pids = std::set<std::int32_t>;
    struct Step {
        const char* what;
        double at;
        std::function<void(FakeProcesses&)> change;
        Pids shareReads;
        std::map<std::int32_t, std::uint64_t> footprints;
    };
    // First reads are spread by pid: 20 is next due at 1040, 21 at 1039, 22 at 1038, 31 at 1029, 32
    // at 1028, 33 (first read at 1004) at 1031, 70 and 71 (at 1024) at 1074 and 1073. Three shares
    // of 100 MiB fill a pass.
    const Step steps[] = {
        {"first pass", 1000, [](FakeProcesses&) {}, {20, 21, 22, 31, 32}, {{21, 40}, {22, 40}}},
        {"21 grew by 10 MiB, 22 lost half its pages",
         1002,
         [](FakeProcesses& t) {
             t[21].status.footprint = 110 * MiB;
             t[22].status.footprint = 50 * MiB;
         },
         {},
         {{21, 50}, {22, 20}}},
        {"33 forked",
         1004,
         [](FakeProcesses& t) { t.add(33, imaged(1, 3, 100, 0, 30, 0)); },
         {33},
         {{33, 30}}},
        {"none due", 1020, [](FakeProcesses&) {}, {}, {}},
        {"70 forked 71 a moment ago, which may exec at once",
         1022,
         [](FakeProcesses& t) {
             t.add(70, imaged(1, 9, 100, 0, 40, 0));
             t.add(71, imaged(70, 9, 100, 0, 40, 0));
             t[71].status.startTime = Date{1021.5};
         },
         {},
         {{70, 100}, {71, 100}}},
        {"71 still runs its parent's program", 1024, [](FakeProcesses&) {}, {70, 71}, {{70, 40}, {71, 40}}},
        {"all due, the oldest first", 1040, [](FakeProcesses&) {}, {32, 31, 33}, {{21, 50}}},
        {"the next oldest", 1042, [](FakeProcesses&) {}, {22, 21, 20}, {{21, 40}, {22, 40}}},
        {"none due", 1044, [](FakeProcesses&) {}, {}, {}},
        {"the clock went back", 1000, [](FakeProcesses&) {}, {71, 70, 31}, {}},
    };
    FakeProcesses table;
    table.add(20, imaged(1, 2, 100, 0, 40, 0));
    table.add(21, imaged(20, 2, 100, 0, 40, 0));
    table.add(22, imaged(20, 2, 100, 0, 40, 0));
    table.add(31, imaged(1, 3, 100, 0, 30, 0));
    table.add(32, imaged(1, 3, 100, 0, 30, 0));
    static_assert(ProcessReader::shareBytesPerPass > 200 * MiB &&
                  ProcessReader::shareBytesPerPass <= 300 * MiB);
    ProcessReader reader(table);
    std::map<std::int32_t, int> shareCalls;
    for (const auto& step : steps) {
        step.change(table);
        std::map<std::int32_t, std::uint64_t> given;
        for (const auto& s : reader.readAll(Date{step.at}))
            given[s.pid] = s.footprint / MiB;
        Pids reads;
        for (auto pid : table.pids()) {
            if (table.calls(Call::proportionalShare, pid) != shareCalls[pid])
                reads.insert(pid);
            shareCalls[pid] = table.calls(Call::proportionalShare, pid);
        }
        EXPECT_EQ(reads, step.shareReads) << step.what;
        for (auto [pid, footprint] : step.footprints)
            EXPECT_EQ(given[pid], footprint) << step.what << ": " << pid;
    }
    // Without a date every share is read afresh.
    reader.readAll();
    for (auto pid : {20, 21, 22, 31, 32, 33, 70, 71})
        EXPECT_EQ(table.calls(Call::proportionalShare, pid), shareCalls[pid] + 1) << pid;
}

// The peak is that of the figure given, so a family's process does not show a peak it never had.
TEST(ProcessReader, PeakOfAShareIsTheShares) {
    FakeProcesses table;
    table.add(20, imaged(1, 2, 100, 0, 40, 0));
    table.add(21, imaged(20, 2, 100, 0, 40, 0));
    ProcessReader reader(table);
    EXPECT_EQ(reader.readAll().at(0).peakFootprint, 40 * MiB);
    table[20].status.footprint = 160 * MiB;
    table[20].share = platform::ProportionalShare{100 * MiB, 0};
    EXPECT_EQ(reader.readAll().at(0).peakFootprint, 100 * MiB);
    table[20].status.footprint = 100 * MiB;
    table[20].share = platform::ProportionalShare{40 * MiB, 0};
    auto s = reader.readAll().at(0);
    EXPECT_EQ(s.footprint, 40 * MiB);
    EXPECT_EQ(s.peakFootprint, 100 * MiB);
}

TEST(ProcessReader, NamesTimesAndText) {
    FakeProcesses table;
    table.setNanosPerTick(2.5);
    auto p = process(1, 100, "/opt/bin/ser\xffver", {"ser\xffver", "--x"});
    p.status.name = "";
    p.status.cpuTicks = 3;
    p.cwd = std::string("/home/dev/\xc3");
    table.add(10, p);
    auto q = process(1, 100, "/bin/spin", {"spin"});
    q.status.cpuTicks = std::numeric_limits<std::uint64_t>::max();
    q.environment = {"A=\xe2\x82", "B=2"};
    table.add(11, q);
    ProcessReader reader(table);
    auto s = reader.read(10);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "ser\uFFFDver") << "an empty kernel name gives the executable's file name";
    EXPECT_EQ(s->path, "/opt/bin/ser\uFFFDver");
    EXPECT_EQ(s->args, (std::vector<std::string>{"ser\uFFFDver", "--x"}));
    EXPECT_EQ(s->cwd, "/home/dev/\uFFFD");
    EXPECT_EQ(s->cpuTimeNanos, 7u) << "truncated";
    EXPECT_EQ(s->perfTimeNanos, s->cpuTimeNanos);
    EXPECT_EQ(reader.read(11)->cpuTimeNanos, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(ProcessReader::environment(table, 11), (std::vector<std::string>{"A=\uFFFD", "B=2"}));
}

TEST(ProcessReader, NamesCutByTheKernel) {
    struct Case {
        const char* kernelName;
        const char* path;
        std::vector<std::string> args;
        const char* name;
    };
    const Case cases[] = {
        {"very-long-progr",
         "/opt/very-long-program-name-beyond-thirty-two-bytes",
         {},
         "very-long-program-name-beyond-th"},
        {"pelmora_test_ch", "/build/pelmora_test_child", {"x"}, "pelmora_test_child"},
        {"python-launcher", "/usr/bin/python3.11", {}, "python-launcher"},
        {"very-long-prog", "/opt/very-long-program", {}, "very-long-prog"},
        // Cut before the character that would pass 32 bytes.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9x",
         "/opt/\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9xxxxxxxxxxxxxxxxx\u00e9z",
         {},
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9xxxxxxxxxxxxxxxxx"},
        {"", "/opt/bin/server", {}, "server"},
        {"", "", {}, ""},
        // Started through a link of a longer name: argv[0] tells it, with or without a folder.
        {"language-server",
         "/usr/lib/node/bin/node",
         {"/usr/bin/language-server-for-c", "--stdio"},
         "language-server-for-c"},
        {"language-server", "/usr/lib/node/bin/node", {"language-server-for-c"}, "language-server-for-c"},
        // The executable's file name goes first.
        {"language-server", "/opt/language-server-real", {"language-server-link"}, "language-server-real"},
        // A name the process gave itself, or one neither tells, stays as the kernel has it.
        {"Isolated Web Co",
         "/usr/lib/firefox-esr/firefox-esr",
         {"/usr/lib/firefox-esr/firefox-esr"},
         "Isolated Web Co"},
        {"language-server", "/usr/lib/node/bin/node", {"node", "language-server-for-c"}, "language-server"},
        {"language-server", "/usr/lib/node/bin/node", {}, "language-server"},
        // Cut in the middle of a character: the longer name makes it whole, else it reads as cut.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\xc3",
         "/opt/\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         {},
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\xc3",
         "/opt/other",
         {},
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\uFFFD"},
    };
    for (const auto& c : cases) {
        FakeProcesses table;
        table.add(10, process(1, 100, c.path, c.args));
        table[10].status.name = c.kernelName;
        EXPECT_EQ(ProcessReader(table).read(10)->name, c.name) << c.kernelName;
    }
}

TEST(ProcessReader, ListeningPortsAscendingOnce) {
    FakeProcesses table;
    table.add(10, process(1, 100, "/bin/a", {"a"}));
    table[10].ports = {8080, 3000, 8080, 443};
    EXPECT_EQ(ProcessReader::listeningPorts(table, 10), (std::vector<int>{443, 3000, 8080}));
}

std::vector<ProcRow> rows(std::vector<std::pair<std::int32_t, std::int32_t>> pidAndParent) {
    std::vector<ProcRow> result;
    for (auto [pid, ppid] : pidAndParent) {
        ProcRow row;
        row.sample.pid = pid;
        row.sample.ppid = ppid;
        result.push_back(row);
    }
    return result;
}

TEST(ProcessReader, Descendants) {
    struct Case {
        std::vector<std::pair<std::int32_t, std::int32_t>> rows;
        std::int32_t of;
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        // All children of the root first, then depth first from the last child.
        {{{2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 5}, {7, 99}}, 1, {2, 3, 5, 6, 4}},
        {{{2, 1}, {3, 1}, {4, 2}}, 2, {4}},
        {{{2, 1}}, 2, {}},
        {{}, 1, {}},
        // Two processes naming each other as parent.
        {{{8, 9}, {9, 8}}, 8, {9}},
        {{{8, 9}, {9, 8}, {10, 9}}, 9, {8, 10}},
        // A row naming itself as its parent.
        {{{5, 5}, {6, 5}}, 5, {6}},
    };
    for (const auto& c : cases) {
        auto r = rows(c.rows);
        EXPECT_EQ(ProcessReader::descendants(c.of, r), c.expected) << c.of;
    }
}

std::string area(std::int32_t argc, std::string_view rest) {
    std::string bytes(4, '\0');
    auto value = static_cast<std::uint32_t>(argc);
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes.append(rest);
}

TEST(ProcStrings, ArgumentAreaLayout) {
    using namespace std::string_view_literals;
    struct Case {
        std::string bytes;
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"", {}, {}},
        {area(1, ""), {}, {}},
        {area(1, "/bin/x"), {}, {}},
        {area(1, "/bin/x\0\0\0"sv), {}, {}},
        {area(2, "/bin/x\0\0\0a\0\0B=1\0\0x\0"sv), {"a", ""}, {"B=1"}},
        {area(1, "/bin/x\0a\0B=1\0C=2"sv), {"a"}, {"B=1", "C=2"}},
        {area(3, "/bin/x\0a\0b"sv), {"a", "b"}, {}},
        {area(0, "/bin/x\0a\0"sv), {}, {"a"}},
        {area(-1, "/bin/x\0a\0"sv), {}, {"a"}},
        {area(1, "/bin/x\0\xff\0"sv), {"\uFFFD"}, {}},
    };
    for (const auto& c : cases) {
        auto [args, env] = procStrings(c.bytes);
        EXPECT_EQ(args, c.args) << c.bytes.size();
        EXPECT_EQ(env, c.env) << c.bytes.size();
        EXPECT_EQ(parseProcArgs(c.bytes), c.args);
        EXPECT_EQ(parseProcEnv(c.bytes), c.env);
    }
}

} // namespace
} // namespace pelmora
