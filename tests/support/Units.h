#pragma once

#include <cstdint>

namespace pelmora::testing {

inline constexpr std::uint64_t MiB = 1024 * 1024;
inline constexpr std::uint64_t GiB = 1024 * MiB;

} // namespace pelmora::testing
