#pragma once

#include "core/store/Date.h"

#include <chrono>
#include <cstdint>

namespace pelmora::testing {

// The present of the tests that need one fixed: Saturday 9 May 2026, 06:13:20 UTC.
inline constexpr Date now{800'000'000};

// The moment that many seconds after the Unix epoch.
inline Date at(std::int64_t unix) {
    return Date::fromUnix(static_cast<double>(unix));
}

// This moment by the system's clock, for tests of real processes.
inline Date wallClock() {
    return Date::fromUnix(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
}

} // namespace pelmora::testing
