#pragma once

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmora::bench {

// A process that touched some memory and forked children without exec, each touching some of its own,
// as a browser's zygote and its renderers: every child's status counts the parent's pages again. Ready
// once every page is touched; the family ends with the program.
class ForkedFamily {
public:
    ForkedFamily(int children, std::size_t sharedMiB, std::size_t ownMiB) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_t program = ::getpid();
        m_leader = ::fork();
        if (m_leader == 0) {
            // Only calls that are safe after fork: no allocation through malloc.
            ::close(ready[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != program)
                ::_exit(0);
            // Asked to end, it ends its children and reaps them.
            sigset_t ending;
            sigemptyset(&ending);
            sigaddset(&ending, SIGTERM);
            ::sigprocmask(SIG_BLOCK, &ending, nullptr);
            touch(sharedMiB);
            pid_t leader = ::getpid();
            pid_t forked[maxChildren];
            int count = 0;
            for (; count < children && count < maxChildren; ++count) {
                forked[count] = ::fork();
                if (forked[count] == 0) {
                    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                    if (::getppid() != leader)
                        ::_exit(0);
                    touch(ownMiB);
                    tell(ready[1]);
                    for (;;)
                        ::pause();
                }
            }
            tell(ready[1]);
            int signal = 0;
            ::sigwait(&ending, &signal);
            for (int i = 0; i < count; ++i)
                if (forked[i] > 0)
                    ::kill(forked[i], SIGKILL);
            for (int i = 0; i < count; ++i)
                if (forked[i] > 0)
                    ::waitpid(forked[i], nullptr, 0);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        for (int told = 0; m_leader > 0 && told <= std::min(children, maxChildren);)
            if (::read(ready[0], &byte, 1) == 1)
                ++told;
            else
                break;
        ::close(ready[0]);
    }
    ~ForkedFamily() {
        if (m_leader <= 0)
            return;
        ::kill(m_leader, SIGTERM);
        ::waitpid(m_leader, nullptr, 0);
    }
    ForkedFamily(const ForkedFamily&) = delete;
    ForkedFamily& operator=(const ForkedFamily&) = delete;

    // The process that forked the others.
    pid_t leader() const { return m_leader; }

private:
    static void touch(std::size_t mib) {
        std::size_t bytes = mib << 20;
        void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages != MAP_FAILED)
            std::memset(pages, 1, bytes);
    }
    static void tell(int ready) {
        char byte = 1;
        [[maybe_unused]] auto told = ::write(ready, &byte, 1);
        ::close(ready);
    }

    static constexpr int maxChildren = 64;
    pid_t m_leader = -1;
};

} // namespace pelmora::bench
