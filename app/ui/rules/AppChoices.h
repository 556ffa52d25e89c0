#pragma once

#include "app/model/text/UserLocale.h"
#include "core/model/ProcRow.h"
#include "core/rules/Rule.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// One app the rule editor's app picker offers.
struct AppChoice {
    std::string id;
    std::string name;
    std::uint64_t memory = 0;

    bool operator==(const AppChoice&) const = default;
};

namespace AppChoices {

// The display name of the app whose desktop entry is at that path.
using NameOf = std::function<std::string(const std::string& bundlePath)>;

// The running apps by the memory their processes use together, largest first, without the application
// itself. The target's app, when it is not running, comes last under its stored name and without memory,
// so that a rule for an app that is not running stays editable.
std::vector<AppChoice> running(const std::vector<ProcRow>& rows, const RuleTarget& target,
                               std::string_view ownID, const NameOf& nameOf);

// "Slack, 1.2 GB"; the name alone without a memory figure.
std::string title(const AppChoice& choice, const Locale& locale = userLocale());

// An app target for the app with that id, named as the first choice with it is, else by the id itself.
// The empty id makes an app target without an app.
RuleTarget chosen(const std::string& id, const std::vector<AppChoice>& choices);

} // namespace AppChoices
} // namespace pelmora
