#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmora {

// What a priority change did to one thread.
enum class ThreadChange { done, gone, refused };

// The scheduling and I/O priority of a thread, in the kernel's own numbers, kept so that a lowered
// thread can be given back exactly what it had.
struct ThreadPriority {
    int policy = 0;
    // The static priority of a real-time policy; 0 for the others.
    int rtPriority = 0;
    // The kernel keeps each thread's nice value through the background policy; none leaves it so.
    std::optional<int> nice;
    int ioClass = 0;
    int ioLevel = 0;

    bool operator==(const ThreadPriority&) const = default;
};

// The scheduling and I/O priority of the threads of processes.
class PriorityControl {
public:
    virtual ~PriorityControl() = default;

    // The thread ids of a process, the main thread first; empty when it cannot be listed.
    virtual std::vector<std::int32_t> threads(std::int32_t pid) = 0;
    // What a thread runs at now; none when it cannot be read.
    virtual std::optional<ThreadPriority> priority(std::int32_t tid) = 0;
    // Puts a thread in the background: idle CPU scheduling and idle I/O.
    virtual ThreadChange lowerThread(std::int32_t tid) = 0;
    // Gives a thread its scheduling and its I/O priority back, each whatever becomes of the other:
    // refused when either was.
    virtual ThreadChange restoreThread(std::int32_t tid, const ThreadPriority& to) = 0;
};

} // namespace pelmora
