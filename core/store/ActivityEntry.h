#pragma once

#include "core/store/Date.h"
#include "core/store/Json.h"
#include "core/store/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pelmora {

// One line of the activity log: what a rule did, to what, and how much memory that concerned.
struct ActivityEntry {
    Uuid id;
    Date date;
    std::string ruleName;
    std::string subject;
    std::string outcome;
    std::uint64_t memory = 0;
    bool dryRun = false;
    std::optional<std::string> subjectKey;
    std::optional<std::uint64_t> compressed;
    std::optional<std::uint64_t> freed;
    std::optional<std::uint64_t> freedCompressed;

    ActivityEntry() = default;
    // A new entry under a fresh id.
    ActivityEntry(Date date, std::string ruleName, std::string subject, std::string outcome,
                  std::uint64_t memory, bool dryRun, std::optional<std::string> subjectKey = std::nullopt,
                  std::optional<std::uint64_t> compressed = std::nullopt,
                  std::optional<std::uint64_t> freed = std::nullopt,
                  std::optional<std::uint64_t> freedCompressed = std::nullopt);

    bool operator==(const ActivityEntry&) const = default;

    static ActivityEntry fromJson(const json::Value& value, const std::string& path);
    json::Value toJson() const;
};

} // namespace pelmora
