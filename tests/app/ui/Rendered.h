#pragma once

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QToolTip>

#include <string>
#include <vector>

// What Qt really shows for a text, read back as plain text.
namespace pelmora::testing {

// Texts that markup would change: tags, entities, quotes, a line break, a link and doubled blanks.
inline const std::vector<std::string>& markupTexts() {
    static const std::vector<std::string> texts{
        "node <b>srv</b> --name \"a\" 'b'",
        "npm run build && node server.js > out.log",
        "&amp; &lt;i&gt; kept as typed",
        "first line\nsecond  line",
        "<a href=\"https://example.com\">click</a>",
    };
    return texts;
}

// A label's text as laid out: through a text document when the label takes it for markup.
inline QString shownText(const QLabel& label) {
    QString text = label.text();
    if (label.textFormat() == Qt::RichText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    }
    return text;
}

// Shows the widget's tooltip as hovering would and reads the tip Qt put up; empty when none is shown.
inline QString shownToolTip(QWidget& widget, const QString& tip) {
    QToolTip::showText(widget.mapToGlobal(QPoint(1, 1)), tip, &widget);
    QString shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* label = qobject_cast<QLabel*>(top);
            label && label->objectName() == "qtooltip_label" && label->isVisible())
            shown = shownText(*label);
    QToolTip::hideText();
    return shown;
}

inline QString shownToolTip(QWidget& widget) {
    return shownToolTip(widget, widget.toolTip());
}

// The box's main and informative labels as shown, each with its format.
struct ShownMessage {
    QString text;
    QString informative;
    bool anyMarkup = false;
};

inline ShownMessage shownMessage(const QMessageBox& box) {
    ShownMessage out;
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (label->objectName() == "qt_msgbox_label")
            out.text = shownText(*label);
        else if (label->objectName() == "qt_msgbox_informativelabel")
            out.informative = shownText(*label);
        else
            continue;
        out.anyMarkup = out.anyMarkup || label->textFormat() != Qt::PlainText;
    }
    return out;
}

} // namespace pelmora::testing
