#pragma once

#include "app/model/processes/ProcessControl.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/settings/Settings.h"
#include "core/rules/Rule.h"
#include "core/suggestions/Suggestion.h"

#include <QCoroTask>
#include <QObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// What the advisor suggests stopping, in its order, those the user hid for a while, and acting on them.
class Suggestions : public QObject {
    Q_OBJECT

public:
    Suggestions(const ProcessLines& lines, Settings& settings, ProcessControl& control,
                QObject* parent = nullptr);

    // The advisor's latest suggestions.
    const std::vector<Suggestion>& all() const { return m_suggestions; }
    void setAll(std::vector<Suggestion> suggestions);
    // Those not hidden at the latest sample's date.
    std::vector<Suggestion> visible() const;

    // A setting: suggestion id to the date until which it is hidden, saved on every assignment.
    std::map<std::string, Date> hidden() const { return m_settings.hiddenSuggestions(); }
    void setHidden(std::map<std::string, Date> hidden) { m_settings.setHiddenSuggestions(hidden); }
    // Hides the suggestion until that date; hidings that have run out are dropped.
    void hide(const Suggestion& suggestion, Date until);

    // Takes the suggestion out of the list at once, then carries out the action, the suggestion's own
    // when none is given, on its processes. Nothing is recorded.
    QCoro::Task<> act(Suggestion suggestion, std::optional<RuleAction> action = std::nullopt);

signals:
    void changed();
    void hiddenChanged();

private:
    const ProcessLines& m_lines;
    Settings& m_settings;
    ProcessControl& m_control;
    std::vector<Suggestion> m_suggestions;
};

} // namespace pelmora
