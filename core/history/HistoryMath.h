#pragma once

#include "core/history/Grower.h"
#include "core/history/Moment.h"
#include "core/history/SwapWarning.h"
#include "core/store/Date.h"
#include "core/system/SystemMemory.h"

#include <cstdint>
#include <optional>
#include <vector>

// Swap arithmetic over the machine history (moments oldest first). Each function looks back about a
// quarter of an hour: from the moment nearest 15 minutes old among those 10 to 30 minutes old.
namespace pelmora::HistoryMath {

inline constexpr double window = 900;
inline constexpr std::int64_t tightGrowth = std::int64_t{512} << 20;

struct SwapGrowth {
    // Negative when swap shrank.
    std::int64_t amount = 0;
    Moment since;
};

struct ReadBack {
    std::uint64_t amount = 0;
    Moment since;
};

// Picks one quantity of a holder: its memory, its compressed part or its read-back.
using HolderQuantity = std::uint64_t (*)(const Holder&);

// Swap in use now minus swap in use at the start of the window.
std::optional<SwapGrowth> swapGrowth(const std::vector<Moment>& moments, std::uint64_t swapNow, Date now);

// Bytes read back from swap since the start of the window, counted among the moments that know the
// machine's count; none when the count is lower now (the machine restarted).
std::optional<ReadBack> readBack(const std::vector<Moment>& moments, std::uint64_t swapInsNow, Date now);

bool isTight(Pressure pressure, std::optional<std::int64_t> swapGrowth,
             std::optional<std::uint64_t> readBack);

// Heavy read-back first, then fast growth of a swap of at least 1 GiB; none when neither applies.
std::optional<SwapWarning> swapWarning(const std::vector<Moment>& moments, std::uint64_t swapNow,
                                       std::optional<std::uint64_t> swapInsNow, Date now);

// The holders of `to` that grew at least 50 MiB in the given quantity since `from`, largest first, at
// most `limit`. A holder missing from `from` counts whole only when it started after `from`.
std::vector<Grower> grewMost(const Moment& from, const Moment& to, HolderQuantity by, int limit);

} // namespace pelmora::HistoryMath
