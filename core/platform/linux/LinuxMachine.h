#pragma once

#include "core/platform/linux/Backend.h"

#include "core/platform/Machine.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::linux_ {

// The memory-pressure level (1, 2 or 4) from the content of /proc/pressure/memory, when the kernel has
// PSI, and from MemAvailable; none when neither is known.
std::optional<int> pressureLevel(std::optional<std::string_view> psi, std::optional<std::uint64_t> available,
                                 std::optional<std::uint64_t> total);

// The machine as /proc and /sys show it.
class LinuxMachine : public platform::Machine {
public:
    // The roots are where /proc and /sys are mounted; tests point them at fixture trees. The kinds of
    // core are read here, once.
    explicit LinuxMachine(std::string procRoot = "/proc", std::string sysRoot = "/sys");

    platform::MemoryReading memory() const override;
    std::optional<std::vector<CPUTicks>> perCoreTicks() const override;
    std::optional<CPUTicks> hostTicks() const override;
    int activeProcessors() const override;
    std::optional<int> efficiencyProcessors() const override;

private:
    std::string m_proc;
    std::string m_sys;
    std::vector<int> m_online;
    std::vector<int> m_efficiency;
    // Whether the machine tells its kinds of core at all.
    bool m_kindsKnown = false;
};

} // namespace pelmora::linux_
