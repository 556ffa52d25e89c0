#include "core/history/HistoryMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace pelmora::HistoryMath {

namespace {

constexpr double youngestStart = 600;
// An older start is a gap in the history (sleep, a restart), not a quarter of an hour.
constexpr double oldestStart = 1800;
constexpr std::uint64_t warnSwapFloor = std::uint64_t{1} << 30;
constexpr std::uint64_t growerFloor = std::uint64_t{50} << 20;
constexpr int warningGrowers = 3;

template <class Keep>
const Moment* windowStart(const std::vector<Moment>& moments, Date now, Keep keep) {
    const Moment* best = nullptr;
    double bestDistance = 0;
    for (const auto& moment : moments) {
        double age = now - moment.date;
        if (!keep(moment) || age < youngestStart || age > oldestStart)
            continue;
        double distance = std::abs(age - window);
        if (!best || distance < bestDistance) {
            best = &moment;
            bestDistance = distance;
        }
    }
    return best;
}

// Counts of 2^63 bytes or more only come from a hand-edited file; they count as the largest signed.
std::int64_t clampToSigned(std::uint64_t value) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(value, max));
}

} // namespace

std::optional<SwapGrowth> swapGrowth(const std::vector<Moment>& moments, std::uint64_t swapNow, Date now) {
    const Moment* start = windowStart(moments, now, [](const Moment&) { return true; });
    if (!start)
        return std::nullopt;
    return SwapGrowth{clampToSigned(swapNow) - clampToSigned(start->swapUsed), *start};
}

std::optional<ReadBack> readBack(const std::vector<Moment>& moments, std::uint64_t swapInsNow, Date now) {
    const Moment* start = windowStart(moments, now, [](const Moment& m) { return m.swapIns.has_value(); });
    if (!start || swapInsNow < *start->swapIns)
        return std::nullopt;
    return ReadBack{swapInsNow - *start->swapIns, *start};
}

bool isTight(Pressure pressure, std::optional<std::int64_t> swapGrowth,
             std::optional<std::uint64_t> readBack) {
    return pressure != Pressure::normal || (swapGrowth && *swapGrowth >= tightGrowth) ||
           (readBack && *readBack >= static_cast<std::uint64_t>(tightGrowth));
}

std::optional<SwapWarning> swapWarning(const std::vector<Moment>& moments, std::uint64_t swapNow,
                                       std::optional<std::uint64_t> swapInsNow, Date now) {
    if (moments.empty())
        return std::nullopt;
    const Moment& latest = moments.back();
    if (swapInsNow) {
        auto back = readBack(moments, *swapInsNow, now);
        if (back && back->amount >= static_cast<std::uint64_t>(tightGrowth))
            return SwapWarning{
                back->amount,
                grewMost(
                    back->since, latest, [](const Holder& h) { return h.readBack(); }, warningGrowers),
                true};
    }
    if (swapNow < warnSwapFloor)
        return std::nullopt;
    auto growth = swapGrowth(moments, swapNow, now);
    if (!growth || growth->amount < tightGrowth)
        return std::nullopt;
    return SwapWarning{
        static_cast<std::uint64_t>(growth->amount),
        grewMost(
            growth->since, latest, [](const Holder& h) { return h.compressed; }, warningGrowers),
        false};
}

std::vector<Grower> grewMost(const Moment& from, const Moment& to, HolderQuantity by, int limit) {
    std::unordered_map<std::string_view, const Holder*> before;
    before.reserve(from.holders.size());
    for (const auto& holder : from.holders)
        before.emplace(holder.key, &holder);

    std::vector<Grower> growers;
    for (const auto& holder : to.holders) {
        std::uint64_t value = by(holder);
        std::uint64_t amount = 0;
        if (auto it = before.find(holder.key); it != before.end()) {
            std::uint64_t earlier = by(*it->second);
            if (value <= earlier)
                continue;
            amount = value - earlier;
        } else {
            if (!holder.started || *holder.started <= from.date)
                continue;
            amount = value;
        }
        if (amount >= growerFloor)
            growers.push_back(Grower{holder, amount});
    }
    std::stable_sort(growers.begin(), growers.end(),
                     [](const Grower& a, const Grower& b) { return a.amount > b.amount; });
    growers.resize(std::min(growers.size(), static_cast<std::size_t>(std::max(limit, 0))));
    return growers;
}

} // namespace pelmora::HistoryMath
