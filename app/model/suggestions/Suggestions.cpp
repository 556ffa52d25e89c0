#include "app/model/suggestions/Suggestions.h"
#include "app/model/Changed.h"

#include <utility>

namespace pelmora {

Suggestions::Suggestions(const ProcessLines& lines, Settings& settings, QObject* parent)
    : QObject(parent), m_lines(lines), m_settings(settings) {
    connect(&m_settings, &Settings::hiddenSuggestionsChanged, this, &Suggestions::hiddenChanged);
}

void Suggestions::setAll(std::vector<Suggestion> suggestions) {
    if (replace(m_suggestions, std::move(suggestions)))
        emit changed();
}

// Compared with the latest sample's date rather than the clock: a hiding that ends between two ticks
// ends with the next sample.
std::vector<Suggestion> Suggestions::visible() const {
    std::vector<Suggestion> visible;
    auto hiddenUntil = hidden();
    Date sampled = m_lines.snapshot().date;
    for (const auto& suggestion : m_suggestions) {
        auto hidden = hiddenUntil.find(suggestion.id);
        Date until = hidden == hiddenUntil.end() ? Date::distantPast() : hidden->second;
        if (until < sampled)
            visible.push_back(suggestion);
    }
    return visible;
}

void Suggestions::hide(const Suggestion& suggestion, Date until) {
    Date now = m_lines.now();
    auto hidden = this->hidden();
    std::erase_if(hidden, [now](const auto& entry) { return entry.second <= now; });
    hidden[suggestion.id] = until;
    setHidden(std::move(hidden));
}

} // namespace pelmora
