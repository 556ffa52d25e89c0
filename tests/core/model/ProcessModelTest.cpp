#include "core/model/AppBundle.h"
#include "core/model/ForceQuit.h"
#include "core/model/ProcRow.h"
#include "core/model/ProjectRoots.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace pelmora {
namespace {

TEST(ProcSample, CommandLineFallsBackToPath) {
    ProcSample s;
    s.path = "/opt/bin/server";
    EXPECT_EQ(s.commandLine(), "/opt/bin/server");
    s.args = {"node", "vite", "--port", "3000"};
    EXPECT_EQ(s.commandLine(), "node vite --port 3000");
    s.args = {"", "x"};
    EXPECT_EQ(s.commandLine(), " x");
    ProcSample empty;
    EXPECT_EQ(empty.commandLine(), "");
}

TEST(ProcSample, SystemPrefixTables) {
    struct Case {
        const char* path;
        bool mac;
        bool linux_;
    };
    const Case cases[] = {
        {"/usr/local/bin/node", true, false},
        {"/usr/bin/python3", true, false},
        {"/Library/Application Support/x", false, false},
        {"/Library/Apple/usr/bin/x", true, false},
        {"/System/Library/CoreServices/Finder", true, false},
        {"/bin/sh", true, false},
        {"/sbin/launchd", true, true},
        {"", false, false},
        {"/usr/lib/systemd/systemd", true, true},
        {"/lib/systemd/systemd-journald", false, true},
        {"/usr/libexec/gvfsd", true, true},
        {"/usr/sbin/cron", true, true},
        {"/usr/lib/xorg/Xorg", true, true},
        {"/usrx/sbin/a", false, false},
        {"/home/me/usr/sbin/a", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasSystemPrefix(c.path, macSystemPrefixes()), c.mac) << c.path;
        ProcSample s;
        s.path = c.path;
        EXPECT_EQ(s.isSystem(), c.linux_) << c.path;
        s.desktopInfrastructure = true;
        EXPECT_TRUE(s.isSystem()) << c.path;
    }
}

TEST(ProcSample, InRAMCountsTheCompressedPartAtTheRatio) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t footprint;
        std::uint64_t compressed;
        double ratio;
        std::uint64_t inRAM;
    };
    const Case cases[] = {
        {100 * MiB, 40 * MiB, 4, 70 * MiB},
        {100 * MiB, 40 * MiB, 1, 100 * MiB},
        {100 * MiB, 40 * MiB, 0.5, 100 * MiB},
        {100 * MiB, 40 * MiB, 0, 100 * MiB},
        {100 * MiB, 40 * MiB, -3, 100 * MiB},
        {100 * MiB, 40 * MiB, std::nan(""), 100 * MiB},
        {100 * MiB, 0, 4, 100 * MiB},
        {100 * MiB, 500 * MiB, 2, 50 * MiB}, // only the footprint can be compressed
        {10, 3, 2, 8},                       // 7 + 1.5, the quotient cut to whole bytes
        {0, 0, 3, 0},
        {most, most, 2, std::uint64_t{1} << 63},
    };
    for (const auto& c : cases) {
        ProcSample s;
        s.footprint = c.footprint;
        s.compressed = c.compressed;
        EXPECT_EQ(s.inRAM(c.ratio), c.inRAM) << c.footprint << " " << c.compressed << " " << c.ratio;
    }
}

TEST(ProcSample, RuleMatchNamesTheScriptOrTheProcess) {
    struct Case {
        std::vector<std::string> args;
        const char* match;
    };
    const Case cases[] = {
        {{"node", "/Users/me/site/node_modules/vite/bin/vite.js", "--port", "5173"}, "vite.js"},
        {{"python3", "-m", "pytest"}, "Python"},
        {{"python3", "-u", "./serve.py"}, "serve.py"},
        {{"python3", "--config=/etc/x.conf", "lib/run.py"}, "run.py"},
        {{"/usr/bin/ruby"}, "Python"}, // the program itself never counts
        {{}, "Python"},
        {{"node", "a/b/", "/c/d"}, "b"},
        {{"node", "/"}, "/"},
        {{"node", "-/x", "plain"}, "Python"},
        {{"/usr/bin/python3", "serve.py"}, "Python"},
        {{"ruby", "bin/", "other/x.rb"}, "bin"},
    };
    for (const auto& c : cases) {
        ProcSample s;
        s.name = "Python";
        s.args = c.args;
        EXPECT_EQ(s.ruleMatch(), c.match) << s.commandLine();
    }
}

TEST(ProcSample, IncarnationsDifferByStartTimeRowsShareId) {
    ProcSample a;
    a.pid = 42;
    a.startTime = Date{100};
    ProcSample b = a;
    b.startTime = Date{101};
    EXPECT_NE(a, b);
    ProcRow ra, rb;
    ra.sample = a;
    rb.sample = b;
    EXPECT_EQ(ra.id(), rb.id());
    EXPECT_NE(ra, rb);
}

TEST(AppBundle, OutermostBundle) {
    struct Case {
        const char* path;
        std::optional<std::string> bundle;
    };
    const Case cases[] = {
        {"/Applications/Editor.app/Contents/MacOS/Editor", "/Applications/Editor.app"},
        {"/Applications/Outer.app/Contents/Library/Inner.app/Contents/MacOS/Inner",
         "/Applications/Outer.app"},
        {"/Applications/Outer.app", std::nullopt},
        {"/usr/bin/node", std::nullopt},
        {"/x/Thing.APP/y", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appBundlePath(c.path), c.bundle) << c.path;
}

TEST(ProjectRoots, FindsNearestGitFolderInsideHome) {
    testing::TempDir tmp;
    auto home = tmp.str() + "/home";
    tmp.mkdir("home/repo/.git");
    tmp.mkdir("home/repo/src/deep");
    tmp.write("home/worktree/.git", "gitdir: /elsewhere\n");
    tmp.mkdir("home/worktree/sub");
    tmp.mkdir("home/.git");
    tmp.mkdir("home/plain/x");
    tmp.mkdir("outside/.git");

    ProjectRoots roots(home);
    struct Case {
        std::string dir;
        std::optional<std::string> root;
    };
    const Case cases[] = {
        {home + "/repo/src/deep", home + "/repo"},
        {home + "/repo", home + "/repo"},
        {home + "/worktree/sub", home + "/worktree"},
        {home + "/plain/x", std::nullopt}, // the home folder's own .git never counts
        {home, std::nullopt},
        {"/", std::nullopt},
        {tmp.str() + "/outside", std::nullopt},
        {home + "x/repo", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roots.root(c.dir), c.root) << c.dir;
}

TEST(ProjectRoots, AnswersAreCachedIncludingAbsentOnes) {
    std::multiset<std::string> asked;
    std::set<std::string> present{"/h/a/.git"};
    ProjectRoots roots("/h", [&](const std::string& p) {
        asked.insert(p);
        return present.count(p) > 0;
    });
    EXPECT_EQ(roots.root("/h/a/b"), "/h/a");
    EXPECT_EQ(roots.root("/h/c"), std::nullopt);
    auto before = asked.size();
    present.insert("/h/c/.git");
    EXPECT_EQ(roots.root("/h/a/b"), "/h/a");
    EXPECT_EQ(roots.root("/h/c"), std::nullopt); // a repository made later is not noticed
    EXPECT_EQ(asked.size(), before);
    EXPECT_EQ(roots.root("/elsewhere/x"), std::nullopt);
    EXPECT_EQ(asked.size(), before);
}

// Processes come and go in folders of their own (a build tool's temporary folders): the answers of
// folders that no pass asks for any more are forgotten, those still asked for are kept.
TEST(ProjectRoots, KeepsOnlyTheFoldersOfTheLatestPasses) {
    std::multiset<std::string> asked;
    ProjectRoots roots("/h", [&](const std::string& p) {
        asked.insert(p);
        return p == "/h/repo/.git";
    });
    for (int pass = 0; pass < 10'000; ++pass) {
        roots.beginPass();
        EXPECT_EQ(roots.root("/h/repo/src"), "/h/repo");
        EXPECT_EQ(roots.root("/h/.cache/tmp-" + std::to_string(pass)), std::nullopt);
        ASSERT_LE(roots.cachedFolders(), 3u) << pass;
    }
    // The folder asked for in every pass was looked up once.
    EXPECT_EQ(asked.count("/h/repo/src/.git"), 1u);
    // One not asked for during a pass is looked up afresh.
    roots.beginPass();
    roots.beginPass();
    EXPECT_EQ(roots.root("/h/repo/src"), "/h/repo");
    EXPECT_EQ(asked.count("/h/repo/src/.git"), 2u);
}

TEST(ForceQuit, SplitsAppsFromOthers) {
    struct Case {
        std::vector<ForceQuitGroup> groups;
        ForceQuitTargets expected;
    };
    const Case cases[] = {
        {{{{5, 6}, false}, {{6, 7}, true}}, {{6, 7}, {5}}},
        {{{{1, 1, 2}, true}, {{2, 3}, true}}, {{1, 2, 3}, {}}},
        {{{{9, 8}, false}, {{8, 7, 9}, false}}, {{}, {9, 8, 7}}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forceQuitTargets(c.groups), c.expected);
}

} // namespace
} // namespace pelmora
