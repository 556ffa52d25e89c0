#include "app/ui/rules/RuleLook.h"

#include "app/ui/common/Fonts.h"

namespace pelmora::RuleLook {

QLabel* plainLabel(const QString& text, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    return label;
}

QLabel* header(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(Fonts::headline(label->font()));
    return label;
}

} // namespace pelmora::RuleLook
