#include "app/ui/shell/SectionViews.h"

#include "app/model/AppModel.h"
#include "app/ui/activity/ActivityView.h"
#include "app/ui/history/HistoryView.h"
#include "app/ui/processes/ProcessesView.h"
#include "app/ui/projects/ProjectsView.h"
#include "app/ui/rules/RulesView.h"
#include "app/ui/shell/SettingsWindow.h"
#include "app/ui/stats/StatsView.h"
#include "app/ui/suggestions/SuggestionsView.h"

namespace pelmora {

QWidget* createSectionView(AppSection section, AppModel& model, QWidget* parent) {
    switch (section) {
    case AppSection::processes:
        return new ProcessesView(model.processLines(), model.processControl(), model.machineHistory(),
                                 model.ruleBook(), model.desktop(), model.navigation(), model.settings(),
                                 parent);
    case AppSection::projects:
        return new ProjectsView(model.projects(), model.processLines(), model.desktop(), parent);
    case AppSection::suggestions:
        return new SuggestionsView(model.suggestions(), model.processLines(), model.ruleBook(),
                                   model.navigation(), parent);
    case AppSection::history:
        return new HistoryView(model.processLines(), model.machineHistory(), model.activityLog(),
                               model.settings(), parent);
    case AppSection::stats:
        return new StatsView(model.activityLog(), model.ruleBook(), model.processLines(), model.navigation(),
                             model.settings(), parent);
    case AppSection::rules:
        return new RulesView(model.ruleBook(), model.processLines(), model.machineHistory(), model.desktop(),
                             parent);
    case AppSection::activity:
        return new ActivityView(model.activityLog(), model.settings(), parent);
    }
    return nullptr;
}

MenuBarPanel::Parts panelParts(AppModel& model) {
    return {model.processLines(), model.machineHistory(), model.suggestions(),
            model.activityLog(),  model.ruleBook(),       model.navigation()};
}

SettingsWindow* createSettingsWindow(AppModel& model, QWidget* parent) {
    return new SettingsWindow(model.settings(), model.rulesBackup(), model.appInFront(), model.desktop(),
                              parent);
}

} // namespace pelmora
