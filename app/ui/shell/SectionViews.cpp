#include "app/ui/shell/SectionViews.h"

#include "app/ui/projects/ProjectsView.h"

namespace pelmora {

QWidget* createSectionView(AppSection section, AppModel& model, QWidget* parent) {
    switch (section) {
    case AppSection::processes:
    case AppSection::suggestions:
    case AppSection::history:
    case AppSection::stats:
    case AppSection::rules:
    case AppSection::activity:
        break;
    case AppSection::projects:
        return new ProjectsView(model, parent);
    }
    return nullptr;
}

} // namespace pelmora
