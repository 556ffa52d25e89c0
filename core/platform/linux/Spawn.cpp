#include "core/platform/linux/Spawn.h"

#include <csignal>

namespace pelmora::linux_ {

int setFlagsWithCleanSignals(posix_spawnattr_t* attributes, short flags) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int error = posix_spawnattr_setsigmask(attributes, &none))
        return error;
    if (int error = posix_spawnattr_setsigdefault(attributes, &all))
        return error;
    return posix_spawnattr_setflags(
        attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

} // namespace pelmora::linux_
