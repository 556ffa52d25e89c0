#include "core/system/ProcessReader.h"
#include "core/platform/fake/FakeProcesses.h"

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
