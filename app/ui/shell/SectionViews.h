#pragma once

#include "app/model/AppSection.h"

class QWidget;

namespace pelmora {

class AppModel;

// The page the main window shows for a section: made each time the section is shown and dropped when it
// is left, so that what a page holds for the moment (search text, sort order, a pending confirmation)
// goes with it. A page does no work while it is hidden.
QWidget* createSectionView(AppSection section, AppModel& model, QWidget* parent);

} // namespace pelmora
