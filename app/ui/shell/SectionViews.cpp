#include "app/ui/shell/SectionViews.h"

#include "app/ui/activity/ActivityView.h"
#include "app/ui/suggestions/SuggestionsView.h"

namespace pelmora {

QWidget* createSectionView(AppSection section, AppModel& model, QWidget* parent) {
    switch (section) {
    case AppSection::processes:
    case AppSection::projects:
    case AppSection::history:
    case AppSection::stats:
    case AppSection::rules:
        break;
    case AppSection::suggestions:
        return new SuggestionsView(model, parent);
    case AppSection::activity:
        return new ActivityView(model, parent);
    }
    return nullptr;
}

} // namespace pelmora
