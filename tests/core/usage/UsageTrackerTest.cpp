#include "core/usage/UsageTracker.h"
#include "core/platform/fake/FakeAppResolver.h"

#include <gtest/gtest.h>

#include <map>

namespace pelmora {
namespace {

ProcSample sample(std::int32_t pid, const std::string& path, Date start, std::uint64_t cpu,
                  std::uint64_t perf, bool exact = true) {
    ProcSample s;
    s.pid = pid;
    s.path = path;
    s.startTime = start;
    s.cpuTimeNanos = cpu;
    s.perfTimeNanos = perf;
    s.cpuTimeExact = exact;
    return s;
}

TEST(UsageTracker, CpuPercentAndBusyAcrossPasses) {
    struct Pass {
        double at;
        double start;
        std::uint64_t cpu;
        std::uint64_t perf;
        double cpuPercent;
        double perfPercent;
        double unusedSince;
    };
    // One pid through passes of a fixed clock; a command, so unused since its last busy pass.
    const Pass passes[] = {
        {1000, 50, 4'000'000'000, 4'000'000'000, 0, 0, 1000},       // first sighting counts as use
        {1005, 50, 6'500'000'000, 5'000'000'000, 50, 20, 1005},     // 2.5 s of CPU in 5 s
        {1010, 50, 6'550'000'000, 5'050'000'000, 1.0, 1.0, 1005},   // exactly 1 % is not busy
        {1015, 50, 6'600'500'000, 5'100'500'000, 1.01, 1.01, 1015}, // 1.01 % is
        {1015, 50, 9'000'000'000, 9'000'000'000, 0, 0, 1015},       // same date: no share, dates kept
        {1020, 50, 8'000'000'000, 9'500'000'000, 0, 10, 1015},      // a counter that went back gives 0
        {1025, 60, 9'000'000'000, 9'000'000'000, 0, 0, 1025},       // pid reused: a fresh incarnation
        {1030, 60, 9'000'000'000, 9'000'000'000, 0, 0, 1025},
    };
    fake::FakeAppResolver apps;
    UsageTracker tracker(apps);
    for (const auto& p : passes) {
        auto rows = tracker.update({sample(7, "/usr/bin/make", Date{p.start}, p.cpu, p.perf)}, Date{p.at});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_DOUBLE_EQ(rows[0].cpuPercent, p.cpuPercent) << p.at;
        EXPECT_DOUBLE_EQ(rows[0].perfPercent, p.perfPercent) << p.at;
        EXPECT_EQ(rows[0].unusedSince, Date{p.unusedSince}) << p.at;
        EXPECT_FALSE(rows[0].appBundlePath);
        EXPECT_FALSE(rows[0].bundleID);
    }
    EXPECT_EQ(tracker.seen().at(7).firstSeen, Date{1025});
}

// Clock ticks come whole: a process that wakes for a moment now and then is charged a tick at times,
// which over one 2-second pass reads as more than 1 %. Counted in ticks, a process is busy only over
// ten seconds at least; counted exactly, over each pass.
TEST(UsageTracker, TicksMakeAProcessBusyOnlyOverTenSeconds) {
    struct Pass {
        double at;
        std::uint64_t cpuMillis;
        double ticksUnusedSince;
        double exactUnusedSince;
    };
    const Pass passes[] = {
        {1000, 0, 1000, 1000},                            // first sighting counts as use
        {1002, 30, 1000, 1002},                           // three ticks in 2 s: 1.5 %
        {1004, 30, 1000, 1002},  {1010, 60, 1000, 1002},  // 0.6 % over the window's 10 s
        {1012, 60, 1000, 1002},  {1016, 140, 1000, 1016}, // 2 % over 4 s, too short a window for ticks
        {1020, 230, 1020, 1020},                          // 1.7 % over the 10 s from 1010
        {1030, 320, 1020, 1020},                          // 0.9 % over the window from 1020
        {1029, 320, 1020, 1020},                          // the clock went back: nothing measured
        {1045, 490, 1045, 1045},                          // 1.1 % over the 15 s from 1030
    };
    fake::FakeAppResolver apps;
    for (bool exact : {false, true}) {
        UsageTracker tracker(apps);
        for (const auto& p : passes) {
            auto cpu = p.cpuMillis * 1'000'000;
            auto rows = tracker.update({sample(7, "/usr/bin/idle", Date{50}, cpu, cpu, exact)}, Date{p.at});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].unusedSince, Date{exact ? p.exactUnusedSince : p.ticksUnusedSince})
                << p.at << (exact ? " exact" : " ticks");
        }
    }
}

TEST(UsageTracker, AppsAreUnusedFromTheLastTimeTheyLeftTheFront) {
    enum Kind { activation, departure };
    struct Note {
        Kind kind;
        const char* bundle;
        double at;
    };
    struct Case {
        const char* name;
        std::vector<Note> notes;
        double appUnusedSince;
        // Since when the app in front is known; none while it is not.
        std::optional<double> knownSince = 0;
        // The app in front at the pass.
        std::optional<std::string> inFront = std::nullopt;
    };
    // The app's processes are first seen at 1000; the notes come before the pass at 2000.
    const Case cases[] = {
        {"never activated", {}, 1000},
        {"activated an hour before first seen", {{activation, "/a/editor.desktop", 1000 - 3600}}, 1000},
        {"activated after first seen", {{activation, "/a/editor.desktop", 1500}}, 1500},
        {"a later activation replaces",
         {{activation, "/a/editor.desktop", 1500}, {activation, "/a/editor.desktop", 1200}},
         1200},
        // Used for 800 s, and left 100 s before the pass: unused since it left, not since it came.
        {"left the front",
         {{activation, "/a/editor.desktop", 1100}, {departure, "/a/editor.desktop", 1900}},
         1900},
        {"short visits between two passes",
         {{activation, "/a/editor.desktop", 1100},
          {departure, "/a/editor.desktop", 1101},
          {activation, "/a/editor.desktop", 1800},
          {departure, "/a/editor.desktop", 1850}},
         1850},
        {"in front at the pass", {{activation, "/a/editor.desktop", 1100}}, 2000, 0, "/a/editor.desktop"},
        {"back in front after leaving",
         {{activation, "/a/editor.desktop", 1100},
          {departure, "/a/editor.desktop", 1300},
          {activation, "/a/editor.desktop", 1500}},
         2000,
         0,
         "/a/editor.desktop"},
        {"another app activated", {{activation, "/a/mail.desktop", 1500}}, 1000},
        {"another app left", {{departure, "/a/mail.desktop", 1800}}, 1000},
        {"another app in front", {{departure, "/a/editor.desktop", 1400}}, 1400, 0, "/a/mail.desktop"},
        // Nothing tells which app is in front: any app may be the one in use.
        {"the app in front unknown", {{activation, "/a/editor.desktop", 1100}}, 2000, std::nullopt},
        // Something tells from then on: an app is unused from that moment at the earliest.
        {"known since after first seen", {}, 1700, 1700},
        {"known since after the last activation", {{activation, "/a/editor.desktop", 1500}}, 1700, 1700},
        {"left before it is known again", {{departure, "/a/editor.desktop", 1500}}, 1700, 1700},
        {"activated since it is known", {{activation, "/a/editor.desktop", 1500}}, 1500, 1200},
        {"known since before first seen", {}, 1000, 500},
    };
    for (const auto& c : cases) {
        fake::FakeAppResolver apps;
        apps.bundles = {{"/opt/editor/editor", "/a/editor.desktop"},
                        {"/opt/editor/helper", "/a/editor.desktop"}};
        apps.apps = {{"/a/editor.desktop", AppInfo{"org.example.Editor", "Editor", "editor"}}};
        UsageTracker tracker(apps);
        // A command of the same name never counts activations of the app.
        std::vector<ProcSample> samples = {sample(10, "/opt/editor/editor", Date{900}, 0, 0),
                                           sample(11, "/opt/editor/helper", Date{900}, 0, 0),
                                           sample(12, "/usr/bin/editor", Date{900}, 0, 0)};
        tracker.update(samples, Date{1000});
        for (const auto& n : c.notes) {
            if (n.kind == activation)
                tracker.noteActivation(n.bundle, Date{n.at});
            else
                tracker.noteDeparture(n.bundle, Date{n.at});
        }
        for (auto& s : samples)
            s.cpuTimeNanos += 50'000'000'000; // busy, which does not matter for an app
        tracker.watchApps(c.knownSince ? std::optional(Date{*c.knownSince}) : std::nullopt);
        tracker.setInFront(c.inFront);
        auto rows = tracker.update(samples, Date{2000});
        EXPECT_EQ(rows[0].unusedSince, Date{c.appUnusedSince}) << c.name;
        EXPECT_EQ(rows[1].unusedSince, Date{c.appUnusedSince}) << c.name;
        EXPECT_EQ(rows[0].appBundlePath, "/a/editor.desktop") << c.name;
        EXPECT_EQ(rows[1].bundleID, "org.example.Editor") << c.name;
        EXPECT_EQ(rows[2].unusedSince, Date{2000}) << c.name;
        EXPECT_FALSE(rows[2].appBundlePath) << c.name;
        // An activation stays the date the app came to the front, whatever came after.
        using Dates = std::map<std::string, Date>;
        Dates arrivals;
        for (const auto& n : c.notes)
            if (n.kind == activation)
                arrivals[n.bundle] = Date{n.at};
        const auto& activations = tracker.lastActivation();
        EXPECT_EQ(Dates(activations.begin(), activations.end()), arrivals) << c.name;
    }
}

TEST(UsageTracker, AsksForAppsOncePerIncarnationAndIdsOncePerBundle) {
    fake::FakeAppResolver apps;
    apps.bundles = {{"/opt/editor/editor", "/a/editor.desktop"},
                    {"/opt/editor/helper", "/a/editor.desktop"},
                    {"/opt/gone/gone", "/a/gone.desktop"},
                    {"/opt/tool/tool", "/a/tool.desktop"}};
    apps.apps = {{"/a/editor.desktop", AppInfo{"org.example.Editor", "Editor", ""}}};
    UsageTracker tracker(apps);
    std::vector<ProcSample> samples = {
        sample(10, "/opt/editor/editor", Date{1}, 0, 0), sample(11, "/opt/editor/helper", Date{1}, 0, 0),
        sample(12, "/opt/gone/gone", Date{1}, 0, 0), sample(13, "/bin/sh", Date{1}, 0, 0)};
    tracker.update(samples, Date{10});
    auto rows = tracker.update(samples, Date{20});
    EXPECT_EQ(apps.passes, 2);
    EXPECT_EQ(apps.bundlePathAsked, (std::map<std::int32_t, int>{{10, 1}, {11, 1}, {12, 1}, {13, 1}}));
    // An app without an identifier is asked once too.
    EXPECT_EQ(apps.appAsked, (std::map<std::string, int>{{"/a/editor.desktop", 1}, {"/a/gone.desktop", 1}}));
    EXPECT_EQ(rows[2].appBundlePath, "/a/gone.desktop");
    EXPECT_FALSE(rows[2].bundleID);
    EXPECT_EQ(tracker.bundleIDs().at("/a/gone.desktop"), std::nullopt);

    // Pid 10 reused by another process, pid 13 calls exec, pid 11 ends.
    samples = {sample(10, "/opt/editor/editor", Date{15}, 0, 0), sample(12, "/opt/gone/gone", Date{1}, 0, 0),
               sample(13, "/opt/tool/tool", Date{1}, 0, 0)};
    rows = tracker.update(samples, Date{30});
    EXPECT_EQ(apps.bundlePathAsked, (std::map<std::int32_t, int>{{10, 2}, {11, 1}, {12, 1}, {13, 2}}));
    EXPECT_EQ(rows[2].appBundlePath, "/a/tool.desktop");
    EXPECT_EQ(rows[2].unusedSince, Date{10}) << "exec keeps the incarnation's first sighting";
    EXPECT_EQ(tracker.seen().size(), 3u);
    EXPECT_FALSE(tracker.seen().contains(11));
}

} // namespace
} // namespace pelmora
