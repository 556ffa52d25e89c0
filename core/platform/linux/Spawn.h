#pragma once

#include <spawn.h>

namespace pelmora::linux_ {

// Sets the attribute flags together with a clean signal state for the child: nothing blocked and
// every signal at its default action. The application blocks or ignores some signals for itself
// (a clean quit on SIGTERM, no death on SIGPIPE); a tool or a project command must not inherit that.
// Returns posix_spawnattr's error, 0 on success.
int setFlagsWithCleanSignals(posix_spawnattr_t* attributes, short flags);

} // namespace pelmora::linux_
