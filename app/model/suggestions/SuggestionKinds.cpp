/*
 * Maps each suggestion kind to the fixed heading shown for it, one switch case for each of the six
 * kinds in allCases.
 */
#include "app/model/suggestions/SuggestionKinds.h"

namespace pelmora::SuggestionKinds {

std::string_view heading(Suggestion::Kind kind) {
    switch (kind) {
    case Suggestion::Kind::simulator:
        return "Simulator left booted";
    case Suggestion::Kind::leftRunning:
        return "Left running";
    case Suggestion::Kind::growing:
        return "Growing steadily";
    case Suggestion::Kind::duplicate:
        return "Running twice";
    case Suggestion::Kind::busy:
        return "Keeping the CPU busy";
    case Suggestion::Kind::idle:
        return "Idle";
    }
    // Reached only for a value outside the enumerators.
    return {};
}

} // namespace pelmora::SuggestionKinds
