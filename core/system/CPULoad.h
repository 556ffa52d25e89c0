#pragma once

#include <cstdint>
#include <vector>

namespace pelmora {

// Tick counters of one CPU, or of the whole host. They wrap around at 2^32.
struct CPUTicks {
    std::uint32_t user = 0;
    std::uint32_t system = 0;
    std::uint32_t idle = 0;
    std::uint32_t nice = 0;

    bool operator==(const CPUTicks&) const = default;
};

// Logical performance and efficiency cores.
struct CoreLayout {
    int performance = 0;
    int efficiency = 0;

    bool operator==(const CoreLayout&) const = default;
};

struct CPULoad {
    double user = 0;
    double system = 0;
    int cores = 1;
    double performance = 0;
    double efficiency = 0;
    int efficiencyCores = 0;

    double total() const { return user + system; }

    // Between two per-core readings; the first layout.efficiency CPUs are the efficiency cores.
    static CPULoad between(const std::vector<CPUTicks>& from, const std::vector<CPUTicks>& to,
                           CoreLayout layout);
    // Between two host-wide readings, without the split into core kinds.
    static CPULoad between(const CPUTicks& from, const CPUTicks& to, int cores);

    bool operator==(const CPULoad&) const = default;
};

} // namespace pelmora
