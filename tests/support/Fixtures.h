#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmora::testing {

// Microseconds since the Unix epoch at which the machine of a test's /proc tree booted.
inline constexpr std::int64_t bootMicros = 1'700'000'000'000'000;

// A path below tests/fixtures. Built by appending: g++ 12 warns falsely (array-bounds) on a chain of
// string additions that starts from the macro's literal.
inline std::string fixturePath(std::string_view relative) {
    std::string path = PELMORA_FIXTURES;
    path.append("/").append(relative);
    return path;
}

} // namespace pelmora::testing
