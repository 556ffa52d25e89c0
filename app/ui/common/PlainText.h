#pragma once

#include <QString>

#include <string>
#include <string_view>

class QLabel;
class QMessageBox;
class QWidget;

// Text from the model and from outside (process names, paths, commands) is UTF-8 and is never markup.
namespace pelmora {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label that never reads its text as markup.
QLabel* plainLabel(const QString& text, QWidget* parent, bool wrap = false);

// Leaves the label alone when it shows that text already, so that a tick that changes nothing lays
// nothing out again.
void setLabelText(QLabel* label, std::string_view text);

// A tooltip that shows the text exactly as it is, blanks and line breaks included; empty for no tooltip.
QString plainToolTip(const QString& text);
QString plainToolTip(std::string_view text);
// Leaves the widget's tooltip alone when it is that already: every change is announced to the widget.
void setToolTipOf(QWidget* widget, const QString& toolTip);

// The box's text and informative text, neither ever read as markup nor holding a link.
void setPlainMessage(QMessageBox& box, const QString& text, const QString& informative = {});

} // namespace pelmora
