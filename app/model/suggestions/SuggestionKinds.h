#pragma once

#include "core/suggestions/Suggestion.h"

#include <array>
#include <string_view>

namespace pelmora::SuggestionKinds {

// The order in which the kinds are listed wherever they are grouped.
inline constexpr std::array<Suggestion::Kind, 6> allCases{
    Suggestion::Kind::simulator, Suggestion::Kind::leftRunning, Suggestion::Kind::growing,
    Suggestion::Kind::duplicate, Suggestion::Kind::busy,        Suggestion::Kind::idle};

// The one name of a kind on screen, the same in the main window and the tray panel.
std::string_view heading(Suggestion::Kind kind);

} // namespace pelmora::SuggestionKinds
