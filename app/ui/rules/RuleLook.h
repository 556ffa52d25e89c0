#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QString>

#include <string>

class QPalette;
class QWidget;

// The few colours, labels and icons the rules views draw with.
namespace pelmora::RuleLook {

enum class Tone { primary, secondary, orange, green, red };

QColor color(Tone tone, const QPalette& palette);
// Draws the widget's text, or a button's, in the tone, from the palette it inherits.
void setTone(QWidget* widget, Tone tone);

// A label that never reads its text as markup: names and command lines come from outside.
QLabel* plainLabel(const QString& text, QWidget* parent, bool wrap = false);
// The base font in bold.
QFont headline(const QFont& base);
// A section's heading, over its box.
QLabel* header(const QString& text, QWidget* parent);

// The icon an app's desktop entry names, asked once per entry for the run.
QIcon appIcon(const std::string& desktopEntryPath);

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace pelmora::RuleLook
