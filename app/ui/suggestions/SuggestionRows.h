#pragma once

#include "app/model/text/UserLocale.h"
#include "core/suggestions/Suggestion.h"

#include <string>
#include <vector>

// What the Suggestions section shows and offers, from plain values.
namespace pelmora::SuggestionRows {

// How long "Snooze for a Day" hides a suggestion, in seconds.
inline constexpr double snoozeSeconds = 86'400;

struct Group {
    Suggestion::Kind kind;
    std::vector<Suggestion> suggestions;
    bool operator==(const Group&) const = default;
};

// One group per kind that has suggestions, in the kinds' order. Within a group the highest CPU comes
// first, a suggestion without CPU counting as none; equals keep the model's order.
std::vector<Group> groups(const std::vector<Suggestion>& visible);

// The sentence under a group.
std::string explanation(Suggestion::Kind kind);

// The name of the suggestion's own action, which the row's button carries out.
std::string primaryTitle(const Suggestion& suggestion);
// What the button is to assistive technology: the action and what it acts on.
std::string accessibleName(const Suggestion& suggestion);

// Busy cores for a suggestion about CPU, else its memory; never both.
std::string figure(const Suggestion& suggestion, const Locale& locale = userLocale());

// "1.2 GB in 3 suggestions"; empty without any.
std::string subtitle(const std::vector<Suggestion>& visible, const Locale& locale = userLocale());

enum class Item { primary, quit, lowerPriority, makeRule, divider, snooze, ignore };

struct MenuItem {
    Item item;
    // Empty for the divider.
    std::string title;
    bool operator==(const MenuItem&) const = default;
};

// The actions of one suggestion, in order. The row's own drop-down leaves out what the row already has
// buttons for (the primary action and Make Rule); its context menu has everything.
std::vector<MenuItem> menu(const Suggestion& suggestion, bool includesPrimary);

} // namespace pelmora::SuggestionRows
