#include "core/projects/GitBranch.h"
#include "core/platform/linux/LinuxCommands.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace pelmora {

void PrintTo(const BranchState& state, std::ostream* out) {
    *out << "(" << state.branch.value_or("none") << ", " << (state.deleted ? "deleted" : "present") << ")";
}

namespace {

namespace fs = std::filesystem;

BranchState on(const std::string& branch, bool deleted = false) {
    BranchState state;
    state.branch = branch;
    state.deleted = deleted;
    return state;
}

class GitBranchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Neither the machine's nor the user's git settings reach these repositories.
        ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        for (const char* key : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
            ::setenv(key, "Test", 1);
        for (const char* key : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
            ::setenv(key, "test@example.org", 1);
    }

    static void git(const fs::path& dir, std::vector<std::string> args) {
        args.insert(args.begin(), {"-C", dir.string()});
        if (!linux_::LinuxCommands().run("/usr/bin/git", args)) {
            std::string command = "git";
            for (const auto& arg : args)
                command += " " + arg;
            throw std::runtime_error(command + " failed");
        }
    }

    // A repository on branch main with one commit.
    fs::path repository(const std::string& name) const {
        auto dir = tmp.mkdir(name);
        git(dir, {"init", "-q", "-b", "main"});
        git(dir, {"commit", "-q", "--allow-empty", "-m", "first"});
        return dir;
    }

    testing::TempDir tmp;
};

TEST_F(GitBranchTest, FollowsARepositoryThroughItsStates) {
    auto repo = repository("repo");
    EXPECT_EQ(GitBranch::read(repo), on("main"));

    git(repo, {"checkout", "-q", "-b", "feature/x"});
    EXPECT_EQ(GitBranch::read(repo), on("feature/x"));

    git(repo, {"pack-refs", "--all"});
    ASSERT_FALSE(fs::exists(repo / ".git/refs/heads/feature/x"));
    EXPECT_EQ(GitBranch::read(repo), on("feature/x"));

    git(repo, {"checkout", "-q", "--detach"});
    EXPECT_EQ(GitBranch::read(repo), BranchState{});

    // Deleted while checked out, beside a packed-refs file that lists other branches.
    git(repo, {"checkout", "-q", "-b", "doomed"});
    git(repo, {"update-ref", "-d", "refs/heads/doomed"});
    EXPECT_EQ(GitBranch::read(repo), on("doomed", true));
}

// Nothing was committed yet, so the branch was never created: it is not a deleted one.
TEST_F(GitBranchTest, AFreshRepositoryHasAnUnbornBranchNotADeletedOne) {
    auto fresh = tmp.mkdir("fresh");
    git(fresh, {"init", "-q", "-b", "main"});
    ASSERT_TRUE(fs::is_directory(fresh / ".git/refs/heads"));
    EXPECT_EQ(GitBranch::read(fresh), on("main"));

    git(fresh, {"commit", "-q", "--allow-empty", "-m", "first"});
    git(fresh, {"checkout", "-q", "-b", "doomed"});
    git(fresh, {"update-ref", "-d", "refs/heads/doomed"});
    EXPECT_EQ(GitBranch::read(fresh), on("doomed", true));
}

TEST_F(GitBranchTest, ReadsLinkedWorktreesThroughTheirCommonFolder) {
    auto repo = repository("repo");
    auto tree = tmp / "tree";
    git(repo, {"worktree", "add", "-q", "-b", "topic", tree.string()});
    EXPECT_EQ(GitBranch::read(tree), on("topic"));
    EXPECT_EQ(GitBranch::read(repo), on("main"));

    // The worktree's own folder holds neither the loose ref nor packed-refs now.
    git(repo, {"pack-refs", "--all"});
    EXPECT_EQ(GitBranch::read(tree), on("topic"));

    tmp.write("tree/.git", "gitdir: ../repo/.git/worktrees/tree\n");
    EXPECT_EQ(GitBranch::read(tree), on("topic"));

    git(tree, {"update-ref", "-d", "refs/heads/topic"});
    EXPECT_EQ(GitBranch::read(tree), on("topic", true));
}

TEST_F(GitBranchTest, ReadsHandMadeGitFiles) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        BranchState expected;
    };
    const std::string head = "ref: refs/heads/main\n";
    const std::string loose = "1111111111111111111111111111111111111111\n";
    const Case cases[] = {
        {"no .git", {{"src/a.c", ""}}, {}},
        {"gitdir without its blank",
         {{".git", "gitdir:g\n"}, {"g/HEAD", head}, {"g/refs/heads/main", loose}},
         {}},
        {"gitdir not UTF-8", {{".git", "gitdir: g\xff\n"}, {"g\xff/HEAD", head}}, {}},
        {"gitdir after empty lines",
         {{".git", "\n\ngitdir: g\n"}, {"g/HEAD", head}, {"g/refs/heads/main", loose}},
         on("main")},
        {"no HEAD", {{".git/refs/heads/main", loose}}, {}},
        {"HEAD with blanks around",
         {{".git/HEAD", " ref: refs/heads/main \r\n\n"}, {".git/refs/heads/main", loose}},
         on("main")},
        {"HEAD on a commit", {{".git/HEAD", loose}}, {}},
        {"HEAD on a tag", {{".git/HEAD", "ref: refs/tags/v1\n"}, {".git/refs/tags/v1", loose}}, {}},
        {"empty commondir",
         {{".git", "gitdir: g\n"}, {"g/HEAD", head}, {"g/commondir", " \n"}, {"g/refs/heads/main", loose}},
         on("main")},
        {"commondir with dot-dot",
         {{".git", "gitdir: common/worktrees/w\n"},
          {"common/worktrees/w/HEAD", head},
          {"common/worktrees/w/commondir", "../..\n"},
          {"common/packed-refs", "# pack-refs with: peeled\n" + loose.substr(0, 40) + " refs/heads/main\n"}},
         on("main")},
        {"packed ref of a longer name",
         {{".git/HEAD", head}, {".git/packed-refs", loose.substr(0, 40) + " refs/heads/mainline\n"}},
         on("main", true)},
        {"packed-refs not a file", {{".git/HEAD", head}, {".git/packed-refs/x", ""}}, on("main", true)},
    };
    for (const auto& c : cases) {
        auto root = tmp.mkdir(c.name);
        for (const auto& [file, content] : c.files)
            tmp.write(std::string(c.name) + "/" + file, content);
        EXPECT_EQ(GitBranch::read(root), c.expected) << c.name;
    }
}

TEST_F(GitBranchTest, RemoteGoneOnlyWhenTheUpstreamWasDeleted) {
    auto remote = tmp.mkdir("remote.git");
    git(remote, {"init", "-q", "--bare", "-b", "main"});
    auto repo = repository("repo");
    git(repo, {"remote", "add", "origin", remote.string()});
    git(repo, {"push", "-q", "-u", "origin", "main"});
    for (const char* branch : {"topic", "ahead"}) {
        git(repo, {"branch", branch, "main"});
        git(repo, {"push", "-q", "-u", "origin", branch});
    }
    git(repo, {"push", "-q", "origin", "--delete", "topic"});
    git(repo, {"checkout", "-q", "ahead"});
    git(repo, {"commit", "-q", "--allow-empty", "-m", "second"});
    git(repo, {"branch", "local"});

    struct Case {
        std::string root;
        const char* branch;
        bool gone;
    };
    const Case cases[] = {
        {repo, "topic", true},  {repo, "main", false},   {repo, "ahead", false},
        {repo, "local", false}, {repo, "absent", false}, {tmp.mkdir("plain"), "main", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GitBranch::remoteGone(linux_::LinuxCommands(), c.root, c.branch), c.gone)
            << c.root << " " << c.branch;
}

} // namespace
} // namespace pelmora
