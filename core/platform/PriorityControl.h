#pragma once

#include <cstdint>
#include <vector>

namespace pelmora {

// What a priority change did to one thread.
enum class ThreadChange { done, gone, refused };

// The scheduling and I/O priority of the threads of processes.
class PriorityControl {
public:
    virtual ~PriorityControl() = default;

    // The thread ids of a process; empty when it cannot be listed.
    virtual std::vector<std::int32_t> threads(std::int32_t pid) = 0;
    // Puts a thread in the background: idle CPU scheduling and idle I/O.
    virtual ThreadChange lowerThread(std::int32_t tid) = 0;
    // Takes a thread out of the background: normal scheduling at its nice value and best-effort I/O.
    // A refused thread keeps both of its background settings.
    virtual ThreadChange restoreThread(std::int32_t tid) = 0;
};

} // namespace pelmora
