// A process for tests to read back through /proc. It listens on one TCP port over 127.0.0.1 and ::1,
// prints "port N", then obeys one command a line: alloc (touch 64 MiB), grow (touch 64 MiB more), spin (burn
// CPU), fork (start a child that dies with it), exec (become /bin/sleep 60), cd DIR (change its working
// folder), later-cd DIR (a second thread changes the folder a second later, while the first waits for
// input), euid N (change its effective user), setuid N (change every user id for good). It ends when its
// input closes; with the argument "serve" it reads no input and runs until a signal ends it, like a
// server started in the background. Started as "--hold N" it stands for an app instead: it touches N MiB,
// prints "ready" and waits for a signal, its input unread. Started as "--wake" it prints "ready", then
// wakes twice a second to use half a millisecond of CPU, like an idle program polling.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

int listenOn(int family, int port) {
    int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int bound = -1;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (bound != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void burn(double seconds) {
    volatile unsigned long sink = 0;
    for (double start = cpuSeconds(); cpuSeconds() - start < seconds;)
        for (int i = 0; i < 1000; ++i)
            sink = sink + static_cast<unsigned long>(i);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--wake") == 0) {
        // Its first round costs more (pages and symbols seen the first time): ready after it.
        ::usleep(1000);
        burn(0.0005);
        std::cout << "ready" << std::endl;
        for (;;) {
            ::usleep(500000);
            burn(0.0005);
        }
    }
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
        std::vector<char> held(static_cast<std::size_t>(std::atoi(argv[2])) << 20, 1);
        std::cout << "ready" << std::endl;
        for (;;)
            ::pause();
    }
    int port = 0;
    for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
        int v4 = listenOn(AF_INET, 0);
        if (v4 < 0)
            return 1;
        if (listenOn(AF_INET6, portOf(v4)) >= 0)
            port = portOf(v4);
        else
            ::close(v4);
    }
    if (port == 0)
        return 1;
    std::cout << "port " << port << std::endl;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "serve") == 0)
            for (;;)
                ::pause();

    std::vector<char> held;
    std::vector<std::vector<char>> grown;
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "alloc") {
            held.assign(64u << 20, 1);
            std::cout << "ok" << std::endl;
        } else if (command == "grow") {
            grown.emplace_back(64u << 20, 1);
            std::cout << "ok" << std::endl;
        } else if (command == "spin") {
            burn(0.3);
            std::cout << "ok" << std::endl;
        } else if (command == "fork") {
            pid_t parent = ::getpid();
            pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(0);
                for (;;)
                    ::pause();
            }
            std::cout << "pid " << child << std::endl;
        } else if (command.starts_with("cd ")) {
            std::cout << (::chdir(command.c_str() + 3) == 0 ? "ok" : "failed") << std::endl;
        } else if (command.starts_with("later-cd ")) {
            std::thread([folder = command.substr(9)] {
                ::usleep(1000000);
                [[maybe_unused]] int changed = ::chdir(folder.c_str());
            }).detach();
            std::cout << "ok" << std::endl;
        } else if (command.starts_with("setuid ")) {
            auto uid = static_cast<uid_t>(std::strtoul(command.c_str() + 7, nullptr, 10));
            std::cout << (::setuid(uid) == 0 ? "ok" : "failed") << std::endl;
        } else if (command.starts_with("euid ")) {
            auto uid = static_cast<uid_t>(std::strtoul(command.c_str() + 5, nullptr, 10));
            std::cout << (::seteuid(uid) == 0 ? "ok" : "failed") << std::endl;
        } else if (command == "exec") {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            return 1;
        }
    }
    return 0;
}
