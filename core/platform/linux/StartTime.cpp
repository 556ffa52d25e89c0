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

std::int64_t bootTimeOf(std::int64_t realMinusBootNanos, std::uint64_t ticksPerSecond) {
    __extension__ typedef __int128 Wide;
    // Division rounding down, for a clock set before 1970 too.
    auto down = [](Wide a, Wide b) { return a / b - (a % b < 0 ? 1 : 0); };
    auto perSecond = static_cast<Wide>(ticksPerSecond);
    Wide ticks = down(static_cast<Wide>(realMinusBootNanos) * perSecond + 500'000'000, 1'000'000'000);
    return static_cast<std::int64_t>(down(ticks * 1'000'000, perSecond));
}

std::uint64_t bootOf(std::string_view bootId) {
    std::uint64_t boot = 0;
    int digits = 0;
    for (char c : bootId) {
        if (c == '-' || c == '\n')
            continue;
        int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0)
            return 0;
        if (digits++ < 16)
            boot = boot << 4 | static_cast<std::uint64_t>(value);
    }
    return digits == 32 ? boot : 0;
}

} // namespace pelmora::linux_
