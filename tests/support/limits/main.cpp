// Raises its limit of open files as the program does and prints it ("own SOFT HARD"), then starts a shell
// that prints its own limit in each way the program starts others, one line each ("none SOFT HARD",
// "processGroup ...", "session ...", "orphan ..."). The orphan writes to a log in the folder given as the
// only argument.

#include "core/platform/linux/LinuxProcesses.h"
#include "core/platform/linux/Spawn.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace pelmora::linux_;

namespace {

SpawnOptions shell() {
    SpawnOptions options;
    options.executable = "/bin/sh";
    options.arguments = {"sh", "-c", "echo $(ulimit -Sn) $(ulimit -Hn)"};
    return options;
}

std::string throughPipe(SpawnOptions::Detach detach) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return "no pipe";
    auto options = shell();
    options.output = ends[1];
    options.detach = detach;
    auto pid = spawn(options);
    ::close(ends[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    if (!pid)
        return "not started";
    waitFor(*pid);
    return out.empty() ? "nothing\n" : out;
}

std::string throughLog(const std::string& folder) {
    auto options = shell();
    options.logFile = folder + "/orphan.log";
    options.detach = SpawnOptions::Detach::orphan;
    if (!spawn(options))
        return "not started\n";
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(options.logFile);
        std::string line;
        if (std::getline(in, line) && in.good())
            return line + "\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "nothing\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    raiseOpenFileLimit();
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    std::printf("own %llu %llu\n", static_cast<unsigned long long>(own.rlim_cur),
                static_cast<unsigned long long>(own.rlim_max));
    std::printf("none %s", throughPipe(SpawnOptions::Detach::none).c_str());
    std::printf("processGroup %s", throughPipe(SpawnOptions::Detach::processGroup).c_str());
    std::printf("session %s", throughPipe(SpawnOptions::Detach::session).c_str());
    std::printf("orphan %s", throughLog(argv[1]).c_str());
    return 0;
}
