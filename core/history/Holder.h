#pragma once

#include "core/store/Date.h"
#include "core/store/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pelmora {

// One of the largest holders of memory at a moment: a process, an app or a group of one name.
struct Holder {
    // The id of the line it was taken from; two moments' holders are matched by it.
    std::string key;
    std::string title;
    std::optional<std::string> bundlePath;
    std::uint64_t memory = 0;
    std::uint64_t compressed = 0;
    double cpu = 0;
    std::optional<Date> started;
    // Bytes its processes have read back from swap so far.
    std::optional<std::uint64_t> swapIns;

    std::uint64_t readBack() const { return swapIns.value_or(0); }

    bool operator==(const Holder&) const = default;

    static Holder fromJson(const json::Value& value, const std::string& path);
    json::Value toJson() const;
};

} // namespace pelmora
