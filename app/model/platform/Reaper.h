#pragma once

#include <cstdint>

namespace pelmora {

// Collects the exit status of the processes this program starts and never waits for, as each one ends,
// so that none stays behind as a zombie. Only the pids handed over are waited for: the other children
// belong to whoever started them and waits for them. Main thread only.
class Reaper {
public:
    virtual ~Reaper() = default;

    // A child of this process, started and left to run.
    virtual void watch(std::int32_t pid) = 0;
};

} // namespace pelmora
