#include "core/projects/Docker.h"
#include "core/platform/linux/LinuxCommands.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace pelmora {

void PrintTo(const Container& c, std::ostream* out) {
    *out << "(" << c.id << ", " << c.name << ", " << c.workingDir.value_or("none") << ")";
}

namespace {

namespace fs = std::filesystem;

Container container(const std::string& id, const std::string& name, std::optional<std::string> dir) {
    Container c;
    c.id = id;
    c.name = name;
    c.workingDir = std::move(dir);
    return c;
}

TEST(Docker, ParsesPsLines) {
    struct Case {
        std::string output;
        std::vector<Container> expected;
    };
    const Case cases[] = {
        {R"({"ID":"a1","Names":"app-web-1","Labels":"com.docker.compose.project=app,)"
         R"(com.docker.compose.project.working_dir=/home/u/app,com.docker.compose.service=web","State":"running"})",
         {container("a1", "app-web-1", "/home/u/app")}},
        {R"({"ID":"b2"})", {container("b2", "b2", std::nullopt)}},
        {R"({"ID":"b2","Names":7,"Labels":["com.docker.compose.project.working_dir=/x"]})",
         {container("b2", "b2", std::nullopt)}},
        {R"({"ID":"c3","Names":"c","Labels":",,com.docker.compose.project.working_dir=,x=y"})",
         {container("c3", "c", "")}},
        // Labels are joined by commas, so a folder holding one is cut there.
        {R"({"ID":"d4","Names":"d","Labels":"com.docker.compose.project.working_dir=/home/u/a,b"})",
         {container("d4", "d", "/home/u/a")}},
        {R"({"ID":"e5","Names":"e","Labels":"com.docker.compose.project.working_dir=/one,)"
         R"(com.docker.compose.project.working_dir=/two"})",
         {container("e5", "e", "/one")}},
        {R"({"Names":"no id"})", {}},
        {R"({"ID":5,"Names":"numeric id"})", {}},
        {R"(["ID","x"])", {}},
        {"Cannot connect to the Docker daemon", {}},
        {"{\"ID\":\"f6\",\"Names\":\"bad \xff\"}", {}},
        {"", {}},
        {"\n{\"ID\":\"g7\"}\nnot json\n\n{\"ID\":\"h8\"}",
         {container("g7", "g7", std::nullopt), container("h8", "h8", std::nullopt)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Docker::parse(c.output), c.expected) << c.output;
}

TEST(Docker, ContainersOfAProjectLieInOrBelowItsRoot) {
    std::vector<Container> all = {
        container("1", "a", "/p/app"),    container("2", "b", "/p/app2"), container("3", "c", std::nullopt),
        container("4", "d", "/p/app/db"), container("5", "e", "/p"),      container("6", "f", ""),
    };
    EXPECT_EQ(Docker::containers(all, "/p/app"), (std::vector<Container>{all[0], all[3]}));
    EXPECT_TRUE(Docker::containers(all, "/q").empty());
}

TEST(Docker, ExecutableIsTheFirstCandidateThatRuns) {
    testing::TempDir tmp;
    auto plain = tmp.write("plain", "").string();
    auto tool = tmp.write("tool", "#!/bin/sh\n").string();
    fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
    auto folder = tmp.mkdir("folder").string();
    auto link = (tmp / "link").string();
    fs::create_symlink(tool, link);
    auto dangling = (tmp / "dangling").string();
    fs::create_symlink(tmp / "nothing", dangling);
    auto missing = (tmp / "missing").string();

    struct Case {
        std::vector<std::string> candidates;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{missing, plain, folder, dangling, link, tool}, link},
        {{missing, tool, link}, tool},
        {{missing, plain, folder, dangling}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Docker::executable(c.candidates), c.expected) << c.candidates.size();
}

// A docker stand-in that logs its arguments one a line and prints a canned `docker ps` listing.
class FakeDocker {
public:
    explicit FakeDocker(int status) {
        m_tmp.write("listing", "{\"ID\":\"a1\",\"Names\":\"web\",\"Labels\":"
                               "\"com.docker.compose.project.working_dir=/home/u/app\"}\n"
                               "WARNING: not json\n"
                               "{\"ID\":\"b2\",\"Names\":\"db\"}\n");
        auto script = m_tmp.write("bin/docker", "#!/bin/sh\n"
                                                "printf '%s\\n' \"$@\" >> '" +
                                                    log().string() +
                                                    "'\n"
                                                    "[ \"$1\" = ps ] && cat '" +
                                                    (m_tmp / "listing").string() +
                                                    "'\n"
                                                    "exit " +
                                                    std::to_string(status) + "\n");
        fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
        m_candidates = {(m_tmp / "missing").string(), script.string()};
    }

    const std::vector<std::string>& candidates() const { return m_candidates; }
    fs::path log() const { return m_tmp / "calls"; }
    std::string calls() const { return testing::readFile(log()); }

private:
    testing::TempDir m_tmp;
    std::vector<std::string> m_candidates;
};

TEST(Docker, RunningListsWhatDockerPsPrints) {
    FakeDocker docker(0);
    EXPECT_EQ(
        Docker::running(linux_::LinuxCommands(), docker.candidates()),
        (std::vector<Container>{container("a1", "web", "/home/u/app"), container("b2", "db", std::nullopt)}));
    EXPECT_EQ(docker.calls(), "ps\n--format\n{{json .}}\n");

    FakeDocker failing(1);
    EXPECT_TRUE(Docker::running(linux_::LinuxCommands(), failing.candidates()).empty());
    EXPECT_TRUE(Docker::running(linux_::LinuxCommands(), {"/nonexistent/docker"}).empty());
}

TEST(Docker, PerformPassesIdsAfterTheEndOfOptions) {
    FakeDocker docker(0);
    EXPECT_TRUE(Docker::perform(linux_::LinuxCommands(), "stop", {"-f", "a1", "--all"}, docker.candidates()));
    EXPECT_EQ(docker.calls(), "stop\n--\n-f\na1\n--all\n");

    EXPECT_TRUE(Docker::perform(linux_::LinuxCommands(), "start", {}, docker.candidates()));
    EXPECT_TRUE(Docker::perform(linux_::LinuxCommands(), "start", {}, {"/nonexistent/docker"}));
    EXPECT_EQ(docker.calls(), "stop\n--\n-f\na1\n--all\n");

    FakeDocker failing(1);
    EXPECT_FALSE(Docker::perform(linux_::LinuxCommands(), "start", {"a1"}, failing.candidates()));
    EXPECT_FALSE(Docker::perform(linux_::LinuxCommands(), "start", {"a1"}, {"/nonexistent/docker"}));
}

} // namespace
} // namespace pelmora
