#include "core/system/CPULoad.h"

#include "core/platform/Machine.h"

#include <algorithm>

namespace pelmora {

namespace {

// Differences of one counter set, wrapped at 2^32 so a counter that passed the limit still counts right.
struct Deltas {
    double busyUser = 0;
    double system = 0;
    double total = 0;
};

Deltas deltas(const CPUTicks& from, const CPUTicks& to) {
    std::uint32_t du = (to.user + to.nice) - (from.user + from.nice);
    std::uint32_t ds = to.system - from.system;
    std::uint32_t di = to.idle - from.idle;
    Deltas d;
    d.busyUser = du;
    d.system = ds;
    d.total = d.busyUser + d.system + static_cast<double>(di);
    return d;
}

CPUTicks sum(const std::vector<CPUTicks>& ticks) {
    CPUTicks total;
    for (const auto& t : ticks) {
        total.user += t.user;
        total.system += t.system;
        total.idle += t.idle;
        total.nice += t.nice;
    }
    return total;
}

void setShares(CPULoad& load, const Deltas& d) {
    if (d.total > 0) {
        load.user = d.busyUser / d.total;
        load.system = d.system / d.total;
    }
}

} // namespace

std::optional<std::vector<CPUTicks>> CPUTicks::readPerCore(const platform::Machine& machine) {
    return machine.perCoreTicks();
}

std::optional<CPUTicks> CPUTicks::read(const platform::Machine& machine) {
    return machine.hostTicks();
}

CoreLayout CoreLayout::read(const platform::Machine& machine) {
    int active = machine.activeProcessors();
    int efficiency = std::max(machine.efficiencyProcessors().value_or(0), 0);
    CoreLayout layout;
    layout.performance = active - efficiency;
    layout.efficiency = efficiency;
    return layout;
}

CoreLayout CoreLayout::current(const platform::Machine& machine) {
    static const CoreLayout layout = read(machine);
    return layout;
}

CPULoad CPULoad::between(const std::vector<CPUTicks>& from, const std::vector<CPUTicks>& to,
                         CoreLayout layout) {
    CPULoad load;
    if (from.size() != to.size())
        return load;
    setShares(load, deltas(sum(from), sum(to)));
    for (std::size_t i = 0; i < to.size(); ++i) {
        auto d = deltas(from[i], to[i]);
        double busy = d.total > 0 ? d.busyUser / d.total + d.system / d.total : 0;
        if (static_cast<long long>(i) < layout.efficiency)
            load.efficiency += busy;
        else
            load.performance += busy;
    }
    load.cores = static_cast<int>(to.size());
    load.efficiencyCores = layout.efficiency;
    return load;
}

CPULoad CPULoad::between(const CPUTicks& from, const CPUTicks& to, int cores) {
    CPULoad load;
    setShares(load, deltas(from, to));
    load.cores = cores;
    return load;
}

} // namespace pelmora
