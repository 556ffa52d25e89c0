#pragma once

#include "app/support/Child.h"
#include "app/support/ModelHarness.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Projects as the tests build them: real git repositories in the temporary home and a scripted docker.
namespace pelmora::testing {

// git with neither the machine's nor the user's settings.
inline void git(const std::filesystem::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-C", dir.string()});
    auto out = run(args, {"GIT_CONFIG_GLOBAL=/dev/null", "GIT_CONFIG_NOSYSTEM=1", "GIT_AUTHOR_NAME=T",
                          "GIT_AUTHOR_EMAIL=t@example.org", "GIT_COMMITTER_NAME=T",
                          "GIT_COMMITTER_EMAIL=t@example.org"});
    if (!out)
        throw std::runtime_error("git " + args[3] + " failed");
}

// A repository on branch main with one commit, as its canonical path.
inline std::string repository(const TempDir& home, const std::string& name) {
    auto dir = home.mkdir(name);
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"commit", "-q", "--allow-empty", "-m", "first"});
    return std::filesystem::canonical(dir).string();
}

// One line of `docker ps` for a Compose container started in `folder`.
inline std::string composeLine(const std::string& id, const std::string& folder) {
    return R"({"ID":")" + id + R"(","Names":")" + id +
           R"(","Labels":"com.docker.compose.project.working_dir=)" + folder + R"("})";
}

// A docker that lists these containers, logs every call, and fails to stop or start while the file
// docker-fails is in the home folder. Installing it again changes the list.
inline void installDocker(const ModelHarness& h, const std::vector<std::string>& containers) {
    std::string home = h.home.str();
    std::string script = "#!/bin/sh\necho \"$*\" >> '" + home + "/docker.log'\n";
    script += "if [ \"$1\" = ps ]; then\ncat <<'END'\n";
    for (const auto& line : containers)
        script += line + "\n";
    script += "END\nexit 0\nfi\n[ ! -e '" + home + "/docker-fails' ]\n";
    // A new file rather than a rewrite: a docker running right now keeps reading its own.
    auto written = h.home.write(".docker/bin/docker.new", script);
    std::filesystem::permissions(written, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    std::filesystem::rename(written, h.docker());
}

// Every call of the scripted docker so far, its arguments joined by blanks.
inline std::vector<std::string> dockerCalls(const ModelHarness& h) {
    std::istringstream log(readFile(h.home / "docker.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

} // namespace pelmora::testing
