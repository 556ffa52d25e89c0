#pragma once

#include <csignal>

namespace pelmora {

// A file-size limit (RLIMIT_FSIZE, `ulimit -f`) ends a process with SIGXFSZ at its first write past the
// limit. Ignored, that write fails with EFBIG instead, as on a full disk, which every writer reports and
// tries again.
inline void ignoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace pelmora
