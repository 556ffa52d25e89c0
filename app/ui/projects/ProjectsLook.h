#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The few text styles of the Projects section.
namespace pelmora::ProjectsLook {

// A label that never reads its text as markup: folder names and commands come from outside.
QLabel* plainLabel(const QString& text, QWidget* parent);
// Supporting figures and explanations, dimmed.
void setSecondary(QWidget* widget);
// Warnings, in orange.
void setWarning(QWidget* widget);

QFont headline(QFont base);
QFont caption(QFont base);
// Commands: a fixed-pitch font one step below the base size.
QFont monospacedCallout(const QFont& base);

} // namespace pelmora::ProjectsLook
