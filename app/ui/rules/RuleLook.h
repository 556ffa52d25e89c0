#pragma once

#include <QLabel>
#include <QString>

class QWidget;

// The labels the rules views are built of.
namespace pelmora::RuleLook {

// A section's heading, over its box.
QLabel* header(const QString& text, QWidget* parent);

} // namespace pelmora::RuleLook
