#include "app/ui/common/PlainText.h"

#include <QLabel>

namespace pelmora {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void setLabelText(QLabel* label, std::string_view text) {
    QString shown = qs(text);
    if (label->text() != shown)
        label->setText(shown);
}

} // namespace pelmora
