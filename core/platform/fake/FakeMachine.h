#pragma once

#include "core/platform/Machine.h"

namespace pelmora::fake {

// A scripted machine: each reading answers what its field holds; an absent field is a failed read.
class FakeMachine : public platform::Machine {
public:
    platform::MemoryReading memoryReading;
    std::optional<std::vector<CPUTicks>> perCore;
    std::optional<CPUTicks> host;
    int active = 1;
    std::optional<int> efficiency;

    platform::MemoryReading memory() const override { return memoryReading; }
    std::optional<std::vector<CPUTicks>> perCoreTicks() const override { return perCore; }
    std::optional<CPUTicks> hostTicks() const override { return host; }
    int activeProcessors() const override { return active; }
    std::optional<int> efficiencyProcessors() const override { return efficiency; }
};

} // namespace pelmora::fake
