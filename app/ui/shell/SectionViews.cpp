#include "app/ui/shell/SectionViews.h"

#include "app/ui/rules/RulesView.h"

namespace pelmora {

QWidget* createSectionView(AppSection section, AppModel& model, QWidget* parent) {
    switch (section) {
    case AppSection::processes:
    case AppSection::projects:
    case AppSection::suggestions:
    case AppSection::history:
    case AppSection::stats:
    case AppSection::activity:
        break;
    case AppSection::rules:
        return new RulesView(model, parent);
    }
    return nullptr;
}

} // namespace pelmora
