#pragma once

#include "core/system/CPULoad.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmora::platform {

// Bytes of swap in use and allocated.
struct SwapUsage {
    std::uint64_t used = 0;
    std::uint64_t total = 0;

    bool operator==(const SwapUsage&) const = default;
};

// How the kernel uses memory, in bytes.
struct MemoryCounters {
    // Anonymous memory the kernel cannot simply drop.
    std::uint64_t app = 0;
    // Memory the kernel keeps resident for itself or that cannot be paged out.
    std::uint64_t wired = 0;
    // Physical memory the compressed store occupies.
    std::uint64_t compressorBytes = 0;
    // The data it holds, uncompressed.
    std::uint64_t compressedData = 0;
    // Everything read back from swap since boot.
    std::uint64_t swapIns = 0;

    bool operator==(const MemoryCounters&) const = default;
};

// One reading of the machine's memory; what could not be read is absent.
struct MemoryReading {
    std::optional<std::uint64_t> total;
    // The memory-pressure level as the raw values of Pressure: 1, 2 or 4.
    std::optional<int> pressureLevel;
    std::optional<SwapUsage> swap;
    std::optional<MemoryCounters> counters;

    bool operator==(const MemoryReading&) const = default;
};

// The machine as a whole. Implementations may be called from any thread.
class Machine {
public:
    virtual ~Machine() = default;

    virtual MemoryReading memory() const = 0;
    // One entry per online CPU, the efficiency CPUs first; none when unreadable.
    virtual std::optional<std::vector<CPUTicks>> perCoreTicks() const = 0;
    // The counters summed over the host; none when unreadable.
    virtual std::optional<CPUTicks> hostTicks() const = 0;
    // Logical CPUs online.
    virtual int activeProcessors() const = 0;
    // Online efficiency CPUs; none when the machine does not tell its kinds of core.
    virtual std::optional<int> efficiencyProcessors() const = 0;
};

} // namespace pelmora::platform
