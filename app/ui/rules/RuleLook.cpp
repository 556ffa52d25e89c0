#include "app/ui/rules/RuleLook.h"

#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"

namespace pelmora::RuleLook {

QLabel* header(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(Fonts::headline(label->font()));
    return label;
}

} // namespace pelmora::RuleLook
