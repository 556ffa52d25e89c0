#include "core/platform/linux/StartTime.h"

#include <limits>

namespace pelmora::linux_ {

Date startTime(std::uint64_t startTicks, std::uint64_t ticksPerSecond, std::int64_t bootMicros) {
    constexpr auto latest = std::numeric_limits<std::int64_t>::max();
    constexpr std::uint64_t micro = 1'000'000;
    auto seconds = startTicks / ticksPerSecond;
    auto fraction = startTicks % ticksPerSecond * micro / ticksPerSecond;
    std::int64_t micros = latest;
    if (seconds <= (static_cast<std::uint64_t>(latest) - fraction) / micro) {
        auto sinceBoot = static_cast<std::int64_t>(seconds * micro + fraction);
        if (__builtin_add_overflow(bootMicros, sinceBoot, &micros))
            micros = latest;
    }
    return Date::fromUnix(static_cast<double>(micros) / 1e6);
}

} // namespace pelmora::linux_
