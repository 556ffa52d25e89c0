#pragma once

#include "app/model/AppSection.h"
#include "app/ui/panel/MenuBarPanel.h"

class QWidget;

namespace pelmora {

class AppModel;
class SettingsWindow;

// The page the main window shows for a section: made each time the section is shown and dropped when it
// is left, so that what a page holds for the moment (search text, sort order, a pending confirmation)
// goes with it. A page does no work while it is hidden.
QWidget* createSectionView(AppSection section, AppModel& model, QWidget* parent);

// The model's parts that the tray's panel shows.
MenuBarPanel::Parts panelParts(AppModel& model);
// The Settings window, given the model's parts it shows.
SettingsWindow* createSettingsWindow(AppModel& model, QWidget* parent = nullptr);

} // namespace pelmora
