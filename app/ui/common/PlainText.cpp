#include "app/ui/common/PlainText.h"

#include <QLabel>
#include <QMessageBox>

namespace pelmora {

QLabel* plainLabel(const QString& text, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    return label;
}

void setLabelText(QLabel* label, std::string_view text) {
    QString shown = qs(text);
    if (label->text() != shown)
        label->setText(shown);
}

// Qt guesses whether a tooltip is markup, and escaping alone makes plain text that then shows its
// entities: so it is always markup, with the text escaped inside.
QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString plainToolTip(std::string_view text) {
    return plainToolTip(qs(text));
}

// The box's text format reaches only its main label: the informative one is made later and guesses.
void setPlainMessage(QMessageBox& box, const QString& text, const QString& informative) {
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informative);
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

void setToolTipOf(QWidget* widget, const QString& toolTip) {
    if (widget->toolTip() != toolTip)
        widget->setToolTip(toolTip);
}

} // namespace pelmora
