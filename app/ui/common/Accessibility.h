#pragma once

#include <QAccessible>

class QToolBar;
class QWidget;

namespace pelmora::Accessibility {

// Makes assistive technology read Pelmora's widgets as what they are: charts and the memory gauge with
// their values (the accessible description a view gives them), dividers as separators, windows as
// windows, and whatever the views mark below. It also lists the tray's pop-up among the application's
// windows while it is open, which Qt leaves out, taking every pop-up for a menu, and reads a tooltip as a
// description in plain words, not as its markup. Call once, after the application object is made and
// before any window.
void install();

// Not read at all: a picture that only decorates what the text beside it says.
void hide(QWidget* decoration);
// Read as one element of that role by its accessible name, its parts not on their own.
void combine(QWidget* widget, QAccessible::Role role);
// Read as an element of that role; a button marked as a radio button is read as one choice of its row, and a
// list or tree view marked as a list is read as a list of its rows, named (unless it has a name) and
// labelled by the label whose buddy it is.
void setRole(QWidget* widget, QAccessible::Role role);
// Listed among the application's windows while it is shown, though a pop-up.
void listAsWindow(QWidget* popup);
// Names a section's tool bar and the button Qt gives it for the tools that do not fit, and lets Tab reach
// its buttons.
void setUpToolBar(QToolBar* toolbar, const QString& name);

} // namespace pelmora::Accessibility
