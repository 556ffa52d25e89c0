#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The text styles of the Projects section that no other view shares.
namespace pelmora::ProjectsLook {

// A label that never reads its text as markup: folder names and commands come from outside.
QLabel* plainLabel(const QString& text, QWidget* parent);
// Commands: a fixed-pitch font one step below the base size.
QFont monospacedCallout(const QFont& base);

} // namespace pelmora::ProjectsLook
