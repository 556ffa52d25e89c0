#include "app/model/AppModel.h"

namespace pelmora {

std::vector<Suggestion> AppModel::visibleSuggestions() const {
    std::vector<Suggestion> visible;
    for (const auto& suggestion : m_suggestions) {
        auto hidden = m_hiddenSuggestions.find(suggestion.id);
        Date until = hidden == m_hiddenSuggestions.end() ? Date::distantPast() : hidden->second;
        if (until < m_snapshot.date)
            visible.push_back(suggestion);
    }
    return visible;
}

} // namespace pelmora
