#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmora {

namespace platform {
class Machine;
}

// Tick counters of one CPU, or of the whole host. They wrap around at 2^32.
struct CPUTicks {
    std::uint32_t user = 0;
    std::uint32_t system = 0;
    std::uint32_t idle = 0;
    std::uint32_t nice = 0;

    // One entry per CPU, the efficiency CPUs first; none when the counters cannot be read.
    static std::optional<std::vector<CPUTicks>> readPerCore(const platform::Machine& machine);
    static std::optional<CPUTicks> read(const platform::Machine& machine);

    bool operator==(const CPUTicks&) const = default;
};

// Logical performance and efficiency cores.
struct CoreLayout {
    int performance = 0;
    int efficiency = 0;

    // The layout of the first machine asked about, worked out once and kept for the rest of the run.
    static CoreLayout current(const platform::Machine& machine);
    // The layout worked out afresh.
    static CoreLayout read(const platform::Machine& machine);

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
    // Readings of different lengths give the empty load: a CPU went on- or offline between them.
    static CPULoad between(const std::vector<CPUTicks>& from, const std::vector<CPUTicks>& to,
                           CoreLayout layout);
    // Between two host-wide readings, without the split into core kinds.
    static CPULoad between(const CPUTicks& from, const CPUTicks& to, int cores);

    bool operator==(const CPULoad&) const = default;
};

} // namespace pelmora
