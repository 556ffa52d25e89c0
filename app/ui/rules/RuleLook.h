#pragma once

#include <QLabel>
#include <QString>

class QWidget;

// The labels the rules views are built of.
namespace pelmora::RuleLook {

// A label that never reads its text as markup: names and command lines come from outside.
QLabel* plainLabel(const QString& text, QWidget* parent, bool wrap = false);
// A section's heading, over its box.
QLabel* header(const QString& text, QWidget* parent);

} // namespace pelmora::RuleLook
