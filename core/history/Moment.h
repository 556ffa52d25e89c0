#pragma once

#include "core/history/Holder.h"
#include "core/store/Date.h"
#include "core/store/Json.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmora {

// The machine at one minute of the history.
struct Moment {
    Date date;
    std::uint64_t total = 0;
    // App memory plus wired plus compressed.
    std::uint64_t used = 0;
    std::uint64_t compressed = 0;
    std::uint64_t swapUsed = 0;
    // The raw value of a Pressure: 1, 2 or 4.
    std::int64_t pressure = 1;
    // Fraction of all cores, 0 to 1.
    double cpu = 0;
    std::int64_t cores = 0;
    std::vector<Holder> holders;
    // Busy cores of each kind.
    std::optional<double> performance;
    std::optional<double> efficiency;
    // The machine's bytes read back from swap since it started.
    std::optional<std::uint64_t> swapIns;

    bool operator==(const Moment&) const = default;

    static Moment fromJson(const json::Value& value, const std::string& path);
    json::Value toJson() const;
};

} // namespace pelmora
