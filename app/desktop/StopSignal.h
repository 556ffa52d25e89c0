#pragma once

#include "core/io/UniqueFd.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pelmora {

// Wakes a worker thread out of its poll() so that it can end: poll fd() for POLLIN beside the fds it
// waits on.
class StopSignal {
public:
    StopSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    int fd() const { return m_fd.get(); }
    void raise() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_fd.get(), &one, sizeof one);
    }

private:
    io::UniqueFd m_fd;
};

} // namespace pelmora
