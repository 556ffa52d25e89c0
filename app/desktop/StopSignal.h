#pragma once

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pelmora {

// Wakes a worker thread out of its poll() so that it can end: poll fd() for POLLIN beside the fds it
// waits on.
class StopSignal {
public:
    StopSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~StopSignal() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    int fd() const { return m_fd; }
    void raise() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_fd, &one, sizeof one);
    }

private:
    int m_fd;
};

} // namespace pelmora
