#pragma once

#include <QString>

#include <string>
#include <string_view>

class QLabel;
class QWidget;

// Text from the model and from outside (process names, paths, commands) is UTF-8 and is never markup.
namespace pelmora {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label that never reads its text as markup.
QLabel* plainLabel(const QString& text, QWidget* parent);

// Leaves the label alone when it shows that text already, so that a tick that changes nothing lays
// nothing out again.
void setLabelText(QLabel* label, std::string_view text);

} // namespace pelmora
