#include "app/ui/shell/SectionViews.h"
#include "app/ui/processes/ProcessesView.h"

namespace pelmora {

QWidget* createSectionView(AppSection section, AppModel& model, QWidget* parent) {
    switch (section) {
    case AppSection::processes:
        return new ProcessesView(model, parent);
    case AppSection::projects:
    case AppSection::suggestions:
    case AppSection::history:
    case AppSection::stats:
    case AppSection::rules:
    case AppSection::activity:
        break;
    }
    (void)model;
    (void)parent;
    return nullptr;
}

} // namespace pelmora
