/*
 * Tests Store, which keeps the rules, parked projects, activity log and memory history as files in
 * one owner-only folder. The two documents, rules.json and parked.json, are replaced whole by a
 * save, and a damaged or unreadable one is first kept aside under a suffixed name. The two logs,
 * activity.jsonl and history.jsonl, grow by appended lines. Reading them skips bad lines one by
 * one, and history is pruned to its last day, the only case where a load changes a file. The cases
 * also cover FIFOs, symbolic links, oversized files, failed writes and leftover temporaries. The
 * helpers build rules, log lines and moments in the form the store writes.
 */
#include "core/store/Store.h"

#include "core/log/Log.h"

#include "tests/support/TempDir.h"
#include "tests/support/WithoutCapabilities.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>

namespace pelmora {
namespace {

using testing::readFile;
using testing::TempDir;

// Seconds in a day, 24 × 3600: the span of history the store keeps.
constexpr double day = 86400;

// Permission bits including setuid, setgid and sticky; a failed stat gives 0, so a missing path
// never passes as 0700.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// Equal inodes before and after mean the file was changed in place rather than replaced by a
// rename. The stat result is not checked, so a missing path gives whatever the zeroed struct
// holds.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

// Only the id, name, a "next dev" command target and 60 unused minutes are set; every other field
// keeps Rule's default.
Rule rule(const char* id, const char* name) {
    Rule r;
    r.id = *Uuid::parse(id);
    r.name = name;
    r.target = RuleTarget::command({"next dev"});
    r.unusedMinutes = 60;
    return r;
}

// One activity record as a compact JSON line; the subject and date vary so that order and
// filtering can be checked.
std::string activityLine(const char* subject, double date) {
    ActivityEntry entry(Date{date}, "Idle servers", subject, "Terminated", 1024, false);
    return json::compact(entry.toJson());
}

// Reduces entries to their subjects, so order can be compared as plain strings.
std::vector<std::string> subjectsOf(const std::vector<ActivityEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.subject);
    return out;
}

// Only date and total are set; every other field keeps its default.
Moment moment(double date) {
    Moment m;
    m.date = Date{date};
    m.total = 16ull << 30;
    return m;
}

std::string momentLine(double date) {
    return json::compact(moment(date).toJson());
}

// A missing folder is created with its parents as 0700, and an existing folder left at 0755 is
// tightened to 0700 as well.
TEST(Store, FolderIsOwnerOnlyAlsoWhenItExisted) {
    TempDir tmp;
    auto fresh = tmp / "a/b/Pelmora";
    Store store(fresh);
    EXPECT_EQ(store.directory(), fresh);
    EXPECT_EQ(modeOf(fresh), 0700u);

    auto existing = tmp.mkdir("open");
    std::filesystem::permissions(existing, std::filesystem::perms(0755));
    Store again(existing);
    EXPECT_EQ(modeOf(existing), 0700u);
}

// Presets come back for a missing file or for any file that does not decode whole, even when some
// of its rules are good. A file holding an empty array decodes to no rules, not to the presets.
TEST(Store, RulesFallBackToPresetsUnlessTheFileDecodesWhole) {
    const std::string good = json::compact(rule("0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B", "a").toJson());
    struct Case {
        const char* name;
        std::optional<std::string> content; // none: no file
        std::size_t rules;
        bool presets;
    };
    const Case cases[] = {
        {"no file", std::nullopt, 5, true},
        {"empty array", "[]", 0, false},
        {"two good rules, other layout", "[ " + good + " ,\n" + good + "]", 2, false},
        {"one rule missing a key", "[" + good + R"(,{"id":"0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5C"}])", 5,
         true},
        {"an object, not an array", "{}", 5, true},
        {"not JSON", "[{", 5, true},
        {"empty file", "", 5, true},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        if (c.content)
            tmp.write("rules.json", *c.content);
        Store store(tmp.path());
        auto rules = store.loadRules();
        EXPECT_EQ(rules.size(), c.rules) << c.name;
        EXPECT_EQ(rules == Rule::presets(), c.presets) << c.name;
        // Loading never rewrites the file, even when it falls back to the presets.
        if (c.content) {
            EXPECT_EQ(readFile(tmp / "rules.json"), *c.content) << c.name << ": loading changed the file";
        }
    }
}

TEST(Store, SavedRulesAreSortedPrettyJsonAndLoadBackInOrder) {
    TempDir tmp;
    Store store(tmp.path());
    std::vector<Rule> rules{rule("0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B", "b"),
                            rule("1F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B", "a")};
    store.saveRules(rules);
    EXPECT_EQ(store.loadRules(), rules);
    auto text = readFile(tmp / "rules.json");
    // Saved rules form a bare array, pretty-printed with two-space indents, " : " separators and
    // sorted keys. The helper leaves action, dryRun and enabled unset, so their defaults show here
    // as notify, true and false.
    EXPECT_EQ(
        text.rfind("[\n  {\n    \"action\" : \"notify\",\n    \"dryRun\" : true,\n    \"enabled\" : false,\n",
                   0),
        0u)
        << text;
    // A save with no earlier file has nothing to keep aside.
    EXPECT_FALSE(std::filesystem::exists(tmp / "rules.json.damaged"));
}

// Truncated JSON, an object, an empty file, a byte that is not UTF-8 and a rule missing its keys.
// Each loads as the presets, and the first save copies the old bytes to rules.json.damaged before
// replacing the file.
TEST(Store, DamagedRulesAreKeptBesideBeforeTheFirstSave) {
    const std::string damaged[] = {"[{\"name\":", "{}", "", "[\"\xff\"]",
                                   R"([{"id":"0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B"}])"};
    std::vector<Rule> mine{rule("0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B", "mine")};
    for (const auto& content : damaged) {
        TempDir tmp;
        tmp.write("rules.json", content);
        Store store(tmp.path());
        EXPECT_EQ(store.loadRules(), Rule::presets());
        store.saveRules(mine);
        EXPECT_EQ(readFile(tmp / "rules.json.damaged"), content);
        EXPECT_EQ(store.loadRules(), mine);

        // Later saves replace a good file and leave the kept copy alone.
        store.saveRules({});
        EXPECT_EQ(store.loadRules(), std::vector<Rule>{});
        EXPECT_EQ(readFile(tmp / "rules.json.damaged"), content);
    }
}

// A rules file that cannot be read at all is not damaged: it stays where it is, and the reason is told.
// Only the first save moves it aside, under a name that says so; a damaged one moves aside at once.
TEST(Store, AnUnreadableRulesFileStaysWhereItIsUntilASaveNeedsItsPlace) {
    // A valid rules file, so the two unreadable cases fail only through permission or size, never
    // through content.
    const std::string mine =
        R"([{"id":"0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B","name":"mine","enabled":true,)"
        R"("dryRun":false,"action":"quit","target":{"app":{"bundleID":"b","name":"B"}}}])";
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        std::error_code unreadable;
        // Where the old file ends up after the first save.
        const char* keptAs;
    };
    const Case cases[] = {
        {"no permission to read it",
         [&](const std::filesystem::path& file) {
             std::ofstream(file) << mine;
             std::filesystem::permissions(file, std::filesystem::perms::none);
         },
         std::make_error_code(std::errc::permission_denied), "rules.json.unreadable"},
        {"larger than any rule list",
         [](const std::filesystem::path& file) {
             std::ofstream(file) << "[";
             // 17 << 20 bytes, that is 17 MiB, which the store refuses to read with
             // file_too_large. The content before the zeros does not matter.
             std::filesystem::resize_file(file, 17 << 20);
         },
         std::make_error_code(std::errc::file_too_large), "rules.json.unreadable"},
        {"damaged",
         [](const std::filesystem::path& file) { std::ofstream(file) << "[{\"name\":"; },
         {},
         "rules.json.damaged"},
    };
    // Root reads any file; the store must not, to meet the file as a user's program does.
    auto asAUser = testing::withoutReadingAnyFile();
    // keepAsideIfDamaged leaves an unreadable file in place and reports why it could not be read,
    // but moves a damaged one aside at once.
    for (const auto& c : cases) {
        TempDir tmp;
        c.make(tmp / "rules.json");
        Store store(tmp.path());
        EXPECT_EQ(store.loadRules(), Rule::presets()) << c.what;
        auto found = store.keepAsideIfDamaged(Store::Document::rules);
        EXPECT_FALSE(found.error) << c.what;
        EXPECT_EQ(found.unreadable, c.unreadable) << c.what;
        if (c.unreadable) {
            EXPECT_EQ(found.keptAside, std::nullopt) << c.what;
            EXPECT_TRUE(std::filesystem::exists(tmp / "rules.json")) << c.what << ": left where it is";
        } else {
            EXPECT_EQ(found.keptAside, tmp / c.keptAs) << c.what;
        }

        // The first save needs the file's place, so it moves an unreadable file to
        // rules.json.unreadable and reports it. A damaged file has already moved, so this save
        // keeps nothing aside while the copy still exists.
        auto kept = rule("1F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B", "kept");
        auto saved = store.saveRules({kept});
        EXPECT_FALSE(saved.error) << c.what;
        EXPECT_EQ(saved.unreadable, c.unreadable) << c.what;
        EXPECT_EQ(saved.keptAside, c.unreadable ? std::optional(tmp / c.keptAs) : std::nullopt) << c.what;
        EXPECT_TRUE(std::filesystem::exists(tmp / c.keptAs)) << c.what;
        EXPECT_EQ(store.loadRules(), std::vector<Rule>{kept}) << c.what;
    }
}

// loadActivity returns lines in reverse file order, not by date: with dates 300, 100, 200 the
// result is c, b, a. The limit counts lines from the end, damaged ones included, so in the second
// case the last two lines give only b. A torn last line, a line that is not UTF-8 and bad bytes
// inside one record are each skipped alone. A zero or negative limit gives nothing.
TEST(Store, ActivityLoadsNewestFirstSkippingBadLinesAlone) {
    const std::string a = activityLine("a", 300), b = activityLine("b", 100), c = activityLine("c", 200);
    struct Case {
        const char* name;
        std::string content;
        std::int64_t limit;
        std::vector<std::string> subjects;
        // Whether those are every line of the file.
        bool whole;
        // What reading the whole file gives, oldest first.
        std::vector<std::string> all;
    };
    // whole tells whether the tail reached the start of the file; it is false when the limit
    // stopped it before the first line.
    const Case cases[] = {
        {"damaged and empty lines",
         a + "\n{oops\n\n" + b + "\n" + c + "\n",
         100,
         {"c", "b", "a"},
         true,
         {"a", "b", "c"}},
        {"limit counts lines, damaged one last", a + "\n" + b + "\n{oops\n", 2, {"b"}, false, {"a", "b"}},
        {"limit of every line", a + "\n" + b + "\n", 2, {"b", "a"}, true, {"a", "b"}},
        {"torn last line", a + "\n" + b + "\n" + c.substr(0, 20), 100, {"b", "a"}, true, {"a", "b"}},
        {"line that is not UTF-8",
         a + "\n{\"x\":\"\xc3\x28\"}\n" + b + "\n",
         100,
         {"b", "a"},
         true,
         {"a", "b"}},
        {"bytes that are not UTF-8 inside a record",
         a + "\n" + b.substr(0, 30) + "\xff" + b.substr(30) + "\n" + c + "\n",
         100,
         {"c", "a"},
         true,
         {"a", "c"}},
        {"no final line feed", a + "\n" + b, 100, {"b", "a"}, true, {"a", "b"}},
        {"limit zero", a + "\n", 0, {}, false, {"a"}},
        {"negative limit", a + "\n", -1, {}, false, {"a"}},
        {"no file", "", 10, {}, true, {}},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        if (!c.content.empty())
            tmp.write("activity.jsonl", c.content);
        Store store(tmp.path());
        EXPECT_EQ(subjectsOf(store.loadActivity(c.limit)), c.subjects) << c.name;
        // loadActivityTail takes a size_t, so it is only tried with limits that are not negative.
        if (c.limit >= 0) {
            auto tail = store.loadActivityTail(static_cast<std::size_t>(c.limit));
            EXPECT_EQ(subjectsOf(tail.entries), c.subjects) << c.name;
            EXPECT_EQ(tail.whole, c.whole) << c.name;
        }
        std::vector<ActivityEntry> all;
        // readActivity gives every good entry, oldest first.
        store.readActivity([&](ActivityEntry&& entry) { all.push_back(std::move(entry)); });
        EXPECT_EQ(subjectsOf(all), c.all) << c.name;
        // Reading never changes the log.
        if (!c.content.empty()) {
            EXPECT_EQ(readFile(tmp / "activity.jsonl"), c.content) << c.name;
        }
    }
}

TEST(Store, ActivityReadByDateDecodesOnlyTheLinesWanted) {
    TempDir tmp;
    std::string spaced = activityLine("spaced", 250);
    // The spaced line uses another layout around "date" than the writer's, so the date must still
    // be found in it.
    spaced.replace(spaced.find("\"date\":"), 7, "\"date\" : ");
    tmp.write("activity.jsonl", activityLine("a", 300) + "\n" + activityLine("b", 100) + "\n" + spaced +
                                    "\n" + activityLine("c", 150) + "\n" + activityLine("d", 151) + "\n");
    Store store(tmp.path());
    std::vector<ActivityEntry> read;
    // The filter gets each line's date; only dates in (150, 300] pass, which selects a at 300,
    // spaced at 250 and d at 151, in file order.
    store.readActivity([&](ActivityEntry&& entry) { read.push_back(std::move(entry)); },
                       [](Date date) { return date.seconds > 150 && date.seconds <= 300; });
    EXPECT_EQ(subjectsOf(read), (std::vector<std::string>{"a", "spaced", "d"}));
}

TEST(Store, AppendedEntriesReadBackEqual) {
    TempDir tmp;
    Store store(tmp.path());
    // bare sets only the required fields; full also sets the optional ones, so both forms must
    // read back equal.
    ActivityEntry bare(Date{723456789.5}, "r", "/Applications/Slack.app", "Would quit", 7, true);
    ActivityEntry full(Date{1}, "r", "s", "Terminated", 7, false, "pid:12", 3, 5, 0);
    store.append(bare);
    EXPECT_EQ(readFile(tmp / "activity.jsonl"), json::compact(bare.toJson()) + "\n");
    store.append(full);
    // The maximum limit reads every line; full is newest because it was appended last.
    EXPECT_EQ(store.loadActivity(std::numeric_limits<std::int64_t>::max()),
              (std::vector<ActivityEntry>{full, bare}));
}

TEST(Store, AppendingAddsToTheFileAndMendsATornLastLine) {
    TempDir tmp;
    Store store(tmp.path());
    const std::string torn = activityLine("a", 1) + "\n" + activityLine("b", 2).substr(0, 25);
    auto file = tmp.write("activity.jsonl", torn);
    auto inode = inodeOf(file);
    ActivityEntry next(Date{3}, "r", "c", "Terminated", 1, false);
    store.append(next);
    // A torn last line is ended with a line feed before the append, so the new record starts its
    // own line; the torn remainder stays and is skipped on reading.
    EXPECT_EQ(readFile(file), torn + "\n" + json::compact(next.toJson()) + "\n");
    EXPECT_EQ(inodeOf(file), inode) << "the log was replaced rather than appended to";
    EXPECT_EQ(subjectsOf(store.loadActivity(100)), (std::vector<std::string>{"c", "a"}));

    // Moments go to history.jsonl, and appending the same moment twice keeps both lines.
    store.append(moment(5));
    store.append(moment(5));
    EXPECT_EQ(readFile(tmp / "history.jsonl"), momentLine(5) + "\n" + momentLine(5) + "\n");
}

// An append nobody waits for still tells why it failed, to the sink the program installed; one that
// succeeds tells nothing.
TEST(Store, AFailedAppendIsReportedToTheSink) {
    std::vector<std::string> reports;
    // Restores the previous sink when the test leaves, even after a failed ASSERT.
    struct Installed {
        log::Sink before;
        ~Installed() { log::setSink(std::move(before)); }
    } installed{log::setSink([&](std::string_view message) { reports.emplace_back(message); })};
    struct Case {
        const char* file;
        std::function<void(const Store&)> append;
    };
    const Case cases[] = {
        {"activity.jsonl",
         [](const Store& store) { store.append(ActivityEntry(Date{1}, "r", "a", "Terminated", 1, false)); }},
        {"history.jsonl", [](const Store& store) { store.append(moment(5)); }},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        Store store(tmp.path());
        // A successful append reports nothing.
        c.append(store);
        EXPECT_TRUE(reports.empty()) << c.file;
        // A directory in place of the log makes the next append fail with is_a_directory, reported
        // once as "Could not write <path>: <reason>".
        std::filesystem::remove(tmp / c.file);
        tmp.mkdir(c.file);
        c.append(store);
        ASSERT_EQ(reports.size(), 1u) << c.file;
        EXPECT_EQ(reports[0], "Could not write " + (tmp / c.file).string() + ": " +
                                  std::make_error_code(std::errc::is_a_directory).message());
        reports.clear();
    }
}

TEST(Store, ClearingTheActivityLog) {
    TempDir tmp;
    Store store(tmp.path());
    // Clearing a log that does not exist is not an error.
    store.clearActivity();
    store.append(ActivityEntry(Date{1}, "r", "a", "Terminated", 1, false));
    store.clearActivity();
    // Clearing deletes the file, and the next append creates it again.
    EXPECT_FALSE(std::filesystem::exists(tmp / "activity.jsonl"));
    EXPECT_TRUE(store.loadActivity(10).empty());
    store.append(ActivityEntry(Date{2}, "r", "b", "Terminated", 1, false));
    EXPECT_EQ(subjectsOf(store.loadActivity(10)), std::vector<std::string>{"b"});
}

TEST(Store, HistoryIsPrunedToADayAndRewrittenByteForByte) {
    const double now = 800'000'000;
    // Other whitespace and key order than the writer's, so a rewrite from records would show.
    const std::string exactlyADay =
        " {\"total\": 1, \"used\":0,\"compressed\":0,\"swapUsed\":0,\"pressure\":1,"
        "\"cpu\":0,\"cores\":8,\"holders\":[],\"date\": " +
        std::to_string(static_cast<long long>(now - day)) + "} ";
    const std::string recent = momentLine(now - 10);
    const std::string future = momentLine(now + 60);
    struct Case {
        const char* name;
        std::string content;
        std::vector<double> dates;
        std::optional<std::string> rewritten; // none: the file stays as it was
    };
    // loadHistory keeps moments dated within [now − day, now]: a line exactly a day old stays,
    // while one 25 h old or one 60 s in the future is dropped. Bad, torn, non-UTF-8 and incomplete
    // lines are dropped too. Results keep file order. Blank lines alone do not cause a rewrite,
    // and when every line is too old the file is rewritten empty.
    const Case cases[] = {
        {"25 h, 24 h and 10 s old",
         momentLine(now - 25 * 3600) + "\n" + exactlyADay + "\n" + recent + "\n",
         {now - day, now - 10},
         exactlyADay + "\n" + recent + "\n"},
        {"all too old", momentLine(now - day - 1) + "\n" + momentLine(now - 2 * day) + "\n", {}, ""},
        {"recent lines and blank lines",
         "\n" + recent + "\n\n" + exactlyADay,
         {now - 10, now - day},
         std::nullopt},
        {"a line that is not JSON",
         recent + "\nnot json\n" + exactlyADay + "\n",
         {now - 10, now - day},
         recent + "\n" + exactlyADay + "\n"},
        {"a line from the future", recent + "\n" + future + "\n", {now - 10}, recent + "\n"},
        {"a torn last line", recent + "\n" + future.substr(0, 30), {now - 10}, recent + "\n"},
        {"a line that is not UTF-8", "\xfe\xff\n" + recent + "\n", {now - 10}, recent + "\n"},
        {"a holder missing its key",
         R"({"date":)" + std::to_string(now) +
             R"(,"total":1,"used":0,"compressed":0,"swapUsed":0,"pressure":1,)"
             R"("cpu":0,"cores":8,"holders":[{"title":"x","memory":1,"compressed":0,"cpu":0}]})"
             "\n" +
             recent + "\n",
         {now - 10},
         recent + "\n"},
        {"order of the file, not of the dates",
         recent + "\n" + exactlyADay + "\n",
         {now - 10, now - day},
         std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        auto file = tmp.write("history.jsonl", c.content);
        auto inode = inodeOf(file);
        Store store(tmp.path());
        std::vector<double> dates;
        for (const auto& m : store.loadHistory(Date{now}))
            dates.push_back(m.date.seconds);
        EXPECT_EQ(dates, c.dates) << c.name;
        EXPECT_EQ(readFile(file), c.rewritten.value_or(c.content)) << c.name;
        if (!c.rewritten) {
            // An unchanged inode shows the file was not rewritten at all.
            EXPECT_EQ(inodeOf(file), inode) << c.name << ": rewritten without need";
        }

        // Pruning while running drops the same lines.
        tmp.write("history.jsonl", c.content);
        inode = inodeOf(file);
        // pruneHistory gives a falsy result on success and must leave the file exactly as loading
        // did.
        EXPECT_FALSE(store.pruneHistory(Date{now})) << c.name;
        EXPECT_EQ(readFile(file), c.rewritten.value_or(c.content)) << c.name;
        if (!c.rewritten) {
            EXPECT_EQ(inodeOf(file), inode) << c.name << ": pruned without need";
        }
    }
}

TEST(Store, MissingFilesLoadAsEmpty) {
    TempDir tmp;
    // The folder is created; loading must not create history.jsonl in it.
    Store store(tmp / "Pelmora");
    EXPECT_TRUE(store.loadActivity(10).empty());
    EXPECT_TRUE(store.loadHistory(Date{0}).empty());
    EXPECT_TRUE(store.loadParked().empty());
    EXPECT_FALSE(std::filesystem::exists(tmp / "Pelmora/history.jsonl"));
}

// A FIFO put in a file's place (the folder is the user's) would block an ordinary open: every load
// returns at once, as for a missing file, appends leave it alone and saves replace it.
TEST(Store, AFifoInPlaceOfAFileNeverBlocks) {
    TempDir tmp;
    Store store(tmp.path());
    // A FIFO in place of each file the store uses; an ordinary open of one with no writer would
    // block.
    for (const char* name : {"rules.json", "activity.jsonl", "history.jsonl", "parked.json"})
        ASSERT_EQ(::mkfifo((tmp / name).c_str(), 0600), 0) << name;

    EXPECT_EQ(store.loadRules(), Rule::presets());
    EXPECT_TRUE(store.loadActivity(10).empty());
    EXPECT_TRUE(store.loadHistory(Date{0}).empty());
    EXPECT_TRUE(store.loadParked().empty());
    store.append(ActivityEntry(Date{1}, "r", "a", "Terminated", 1, false));
    store.append(moment(1));
    // Appends skip a FIFO instead of writing to it, so it is still there.
    EXPECT_TRUE(std::filesystem::is_fifo(tmp / "activity.jsonl"));
    EXPECT_TRUE(std::filesystem::is_fifo(tmp / "history.jsonl"));

    auto kept = rule("0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B", "kept");
    store.saveRules({kept});
    store.saveParked({});
    EXPECT_EQ(store.loadRules(), std::vector<Rule>{kept});
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "parked.json"));
    // The save moved the rules FIFO aside as .unreadable and wrote a regular file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(tmp / "rules.json.unreadable"));
}

// Only the end of a history too large to read is read: the newest day survives and the file shrinks.
TEST(Store, AnOversizedHistoryKeepsItsNewestDay) {
    const double now = 800'000'000;
    TempDir tmp;
    auto file = tmp.write("history.jsonl", "");
    // 65 MiB of zero bytes followed by two moments. Only the file's end is read, and the line feed
    // before the first moment separates it from the zeros.
    std::filesystem::resize_file(file, 65 << 20);
    std::ofstream(file, std::ios::app) << "\n" << momentLine(now - 60) << "\n" << momentLine(now) << "\n";
    Store store(tmp.path());
    auto moments = store.loadHistory(Date{now});
    ASSERT_EQ(moments.size(), 2u);
    EXPECT_EQ(moments[1].date, Date{now});
    // The zero-filled part is dropped and the file is rewritten to the two moments.
    EXPECT_EQ(readFile(file), momentLine(now - 60) + "\n" + momentLine(now) + "\n");
}

TEST(Store, ParkedProjectsAreOwnerOnlyCompactJson) {
    TempDir tmp;
    Store store(tmp.path());
    ParkedProject project;
    project.root = "/home/me/shop";
    project.date = Date{723456789.25};
    project.commands = {
        ParkedCommand{"/usr/bin/node", {"node", "server.js"}, {"TOKEN=secret"}, "/home/me/shop"}};
    project.containers = {"abc123"};

    // With umask 0, a mode of 0600 shows that the store sets the file's mode itself rather than
    // relying on the umask.
    auto old = ::umask(0);
    store.saveParked({project});
    ::umask(old);
    EXPECT_EQ(modeOf(tmp / "parked.json"), 0600u);
    // Compact JSON with sorted keys and escaped slashes.
    EXPECT_EQ(
        readFile(tmp / "parked.json"),
        R"([{"commands":[{"args":["node","server.js"],"cwd":"\/home\/me\/shop","env":["TOKEN=secret"],)"
        R"("executable":"\/usr\/bin\/node"}],"containers":["abc123"],"date":723456789.25,"root":"\/home\/me\/shop"}])");
    EXPECT_EQ(store.loadParked(), std::vector<ParkedProject>{project});
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);

    // Invalid JSON, a project that lacks keys, and an object instead of an array each load as no
    // projects.
    for (const char* content : {"not json", R"([{"root":"/x","date":1,"commands":[]}])", "{}"}) {
        tmp.write("parked.json", content);
        EXPECT_TRUE(store.loadParked().empty()) << content;
    }
}

// Each damage of a document is kept, the newest five of them, and the save says where; a good file is
// never kept aside.
TEST(Store, EveryDamagedDocumentIsKeptAsideUpToFiveCopies) {
    struct Case {
        const char* file;
        Store::Document document;
        std::function<Store::Saved(const Store&)> save;
    };
    const Case cases[] = {
        {"rules.json", Store::Document::rules, [](const Store& store) { return store.saveRules({}); }},
        {"parked.json", Store::Document::parked, [](const Store& store) { return store.saveParked({}); }},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        Store store(tmp.path());
        std::string file = c.file;
        // The first copy is name.damaged and later ones are name.damaged.2 to name.damaged.5.
        auto copy = [&](int n) {
            return tmp / (file + ".damaged" + (n == 1 ? "" : "." + std::to_string(n)));
        };
        auto damage = [](int n) { return "[{\"damage\": " + std::to_string(n) + ","; };
        for (int n = 1; n <= 7; ++n) {
            tmp.write(file, damage(n));
            auto saved = c.save(store);
            EXPECT_FALSE(saved.error) << file << " " << n;
            // Each damage goes to the next free copy. Once there are five, the oldest is dropped
            // and the others shift down, so the newest is always copy 5. With n = 7, oldest = 3,
            // and copies 1 to 5 hold damages 3 to 7.
            EXPECT_EQ(saved.keptAside, copy(std::min(n, 5))) << file << " " << n;
            EXPECT_EQ(readFile(tmp / file), "[]") << file << " " << n;
            // Saving over the good file it just wrote keeps nothing aside.
            saved = c.save(store);
            ASSERT_FALSE(saved.error);
            EXPECT_EQ(saved.keptAside, std::nullopt) << file << " " << n;
            // The oldest kept damage first: the first five, then the five newest.
            int oldest = std::max(1, n - 4);
            for (int kept = 1; kept <= 5; ++kept) {
                if (oldest + kept - 1 <= n)
                    EXPECT_EQ(readFile(copy(kept)), damage(oldest + kept - 1))
                        << file << " " << n << " " << kept;
                else
                    EXPECT_FALSE(std::filesystem::exists(copy(kept))) << file << " " << n << " " << kept;
            }
        }
        EXPECT_FALSE(std::filesystem::exists(tmp / (file + ".damaged.6")));

        // Kept aside without a save, as at a start: a good file or none stays where it is.
        for (std::string content : {"[]", "damaged", ""}) {
            // A fresh folder each time, so no copy from the loop above is counted.
            std::filesystem::remove_all(tmp.path());
            Store fresh(tmp.path());
            if (!content.empty())
                tmp.write(file, content);
            auto kept = fresh.keepAsideIfDamaged(c.document);
            EXPECT_FALSE(kept.error) << file << " " << content;
            EXPECT_EQ(kept.keptAside, content == "damaged" ? std::optional(copy(1)) : std::nullopt)
                << file << " " << content;
            // Only the good file stays; the damaged one moved to .damaged, and a missing one stays
            // missing.
            EXPECT_EQ(std::filesystem::exists(tmp / file), content == "[]") << file << " " << content;
        }
    }
}

// A dotfiles setup links the files elsewhere: the link stays and its target gets the new content,
// written beside the target; a damaged target is kept aside there too.
TEST(Store, LinkedDocumentsAreWrittenThroughToTheirTarget) {
    TempDir tmp;
    auto dotfiles = tmp.mkdir("dotfiles/pelmora");
    auto folder = tmp.mkdir("store");
    tmp.write("dotfiles/pelmora/rules.json", "[]");
    tmp.write("dotfiles/pelmora/parked.json", "not json");
    // A relative link for rules.json, and a chain of two links for parked.json.
    std::filesystem::create_symlink("../dotfiles/pelmora/rules.json", folder / "rules.json");
    // A chain: parked.json links to a link.
    std::filesystem::create_symlink(dotfiles / "parked.json", dotfiles / "parked-link");
    std::filesystem::create_symlink(dotfiles / "parked-link", folder / "parked.json");

    Store store(folder);
    auto mine = rule("0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B", "mine");
    ASSERT_FALSE(store.saveRules({mine}).error);
    ParkedProject project;
    project.root = "/home/me/shop";
    // The damaged target is kept aside beside the target, at the end of the chain, not beside the
    // link.
    ASSERT_EQ(store.saveParked({project}).keptAside, dotfiles / "parked.json.damaged");

    for (const char* name : {"rules.json", "parked.json"})
        EXPECT_TRUE(std::filesystem::is_symlink(folder / name)) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(dotfiles / "parked-link"));
    EXPECT_EQ(store.loadRules(), std::vector<Rule>{mine});
    // A store opened on the target's folder reads the same rules, so the content landed in the
    // target.
    EXPECT_EQ(Store(tmp / "dotfiles/pelmora").loadRules(), std::vector<Rule>{mine});
    EXPECT_EQ(store.loadParked(), std::vector<ParkedProject>{project});
    // The target gets the owner-only mode a parked file always gets.
    EXPECT_EQ(modeOf(dotfiles / "parked.json"), 0600u);
    EXPECT_EQ(readFile(dotfiles / "parked.json.damaged"), "not json");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dotfiles))
        names.insert(entry.path().filename());
    EXPECT_EQ(names,
              (std::set<std::string>{"rules.json", "parked.json", "parked-link", "parked.json.damaged"}))
        << "no temporary file is left behind";
}

// A rewrite killed before its rename leaves its temporary file: the next start removes those of the
// store's own files, once no rewrite under way could still be writing them.
TEST(Store, LeftoverTemporariesOfAKilledRewriteAreRemoved) {
    TempDir tmp;
    const double now = 800'000'000;
    // Writes a file and sets both its access and modification times to the given number of seconds
    // before now, converted through Date's unixSeconds.
    auto age = [&](const std::string& name, double seconds) {
        auto file = tmp.write(name, "partial");
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(Date{now - seconds}.unixSeconds());
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    };
    // The cases show what counts as a leftover: a dot, one of the store's four file names, a dot,
    // then exactly eight letters or digits, and an hour old. Seven or nine characters, a hyphen,
    // no leading dot or another name keep a file, and so does being only 10 s old.
    const std::vector<std::string> removed = {".history.jsonl.Ab3dEf9Z", ".rules.json.q0000000",
                                              ".parked.json.zzzzzzzz", ".activity.jsonl.AAAAAAAA"};
    const std::vector<std::string> kept = {".history.jsonl.Ab3dEf9",  ".history.jsonl.Ab3dEf9Z0",
                                           ".history.jsonl.Ab3d-f9Z", "history.jsonl.Ab3dEf9Z",
                                           ".notes.txt.Ab3dEf9Z",     ".rules.json.fresh000"};
    for (const auto& name : removed)
        age(name, 3600);
    for (const auto& name : kept)
        age(name, name == ".rules.json.fresh000" ? 10 : 3600);
    // A directory with a leftover's name is never removed.
    ASSERT_EQ(::mkdir((tmp / ".parked.json.folder00").c_str(), 0700), 0);

    Store(tmp.path()).removeLeftovers(Date{now});
    for (const auto& name : removed)
        EXPECT_FALSE(std::filesystem::exists(tmp / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(tmp / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(tmp / ".parked.json.folder00"));
}

// A store that cannot be written (here a file stands where its folder should be) says why on every save.
TEST(Store, FailedSavesSayWhy) {
    TempDir tmp;
    tmp.write("blocked", "a file where the folder should be");
    Store store(tmp / "blocked/Pelmora");
    // Every save reports the error that stopped it, here not_a_directory, while loading still
    // falls back to the presets.
    EXPECT_EQ(store.saveRules({}).error, std::errc::not_a_directory);
    EXPECT_EQ(store.saveParked({}).error, std::errc::not_a_directory);
    EXPECT_EQ(store.loadRules(), Rule::presets());
}

} // namespace
} // namespace pelmora
