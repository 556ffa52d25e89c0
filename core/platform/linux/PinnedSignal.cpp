#include "core/platform/linux/PinnedSignal.h"

#include <unistd.h>

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

namespace pelmora::linux_ {

bool signalPinned(std::int32_t pid, int signal, const std::function<bool()>& isIt) {
    if (pid < 1)
        return false;
    int fd = ::pidfd_open(pid, 0);
    if (fd < 0)
        return false;
    bool sent = isIt() && ::pidfd_send_signal(fd, signal, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

} // namespace pelmora::linux_
