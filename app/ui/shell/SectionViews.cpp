#include "app/ui/shell/SectionViews.h"

#include "app/ui/history/HistoryView.h"
#include "app/ui/stats/StatsView.h"

namespace pelmora {

QWidget* createSectionView(AppSection section, AppModel& model, QWidget* parent) {
    switch (section) {
    case AppSection::history:
        return new HistoryView(model, parent);
    case AppSection::stats:
        return new StatsView(model, parent);
    case AppSection::processes:
    case AppSection::projects:
    case AppSection::suggestions:
    case AppSection::rules:
    case AppSection::activity:
        break;
    }
    return nullptr;
}

} // namespace pelmora
