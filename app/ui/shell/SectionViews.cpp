#include "app/ui/shell/SectionViews.h"

#include "app/model/AppModel.h"
#include "app/ui/activity/ActivityView.h"
#include "app/ui/history/HistoryView.h"
#include "app/ui/processes/ProcessesView.h"
#include "app/ui/projects/ProjectsView.h"
#include "app/ui/rules/RulesView.h"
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
        return new HistoryView(model, parent);
    case AppSection::stats:
        return new StatsView(model, parent);
    case AppSection::rules:
        return new RulesView(model.ruleBook(), model.processLines(), model.machineHistory(), model.desktop(),
                             parent);
    case AppSection::activity:
        return new ActivityView(model, parent);
    }
    return nullptr;
}

} // namespace pelmora
