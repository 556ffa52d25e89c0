#pragma once

#include "app/model/rules/RuleStatus.h"
#include "app/model/text/UserLocale.h"
#include "core/rules/Rule.h"

#include <optional>
#include <string>

namespace pelmora {

// One row of the rules list, as its texts and tones.
struct RuleRow {
    std::string name;
    std::string summary;
    // "3 matches running, 2 past the limit"; none without a match.
    std::optional<std::string> status;
    // Some subject is past the rule's conditions: the status line is drawn in orange.
    bool due = false;
    // "Off", "Log Only", "On".
    std::string mode;
    // Only a rule that acts for real reads in green.
    bool on = false;

    bool operator==(const RuleRow&) const = default;

    static RuleRow of(const Rule& rule, const RuleStatus& status, const Locale& locale = userLocale());
};

} // namespace pelmora
