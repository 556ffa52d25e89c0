#pragma once

#include "app/ui/panel/MenuBarPanel.h"

namespace pelmora::testing {

// The tray's panel on a screen of that free area, whatever the screen the tests run on.
class PanelOnScreen : public MenuBarPanel {
public:
    PanelOnScreen(MenuBarPanel::Parts parts, QRect area) : MenuBarPanel(parts), m_area(area) {}

protected:
    QRect freeArea() const override { return m_area; }

private:
    QRect m_area;
};

} // namespace pelmora::testing
