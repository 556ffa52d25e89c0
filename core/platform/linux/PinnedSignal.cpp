#include "core/platform/linux/PinnedSignal.h"

#include "core/platform/linux/Spawn.h"

#include <csignal>

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

namespace pelmora::linux_ {

bool signalPinned(std::int32_t pid, int signal, const std::function<bool()>& isIt) {
    io::UniqueFd fd = openPidfd(pid);
    return fd && isIt() && ::pidfd_send_signal(fd.get(), signal, nullptr, 0) == 0;
}

} // namespace pelmora::linux_
