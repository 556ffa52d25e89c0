#include "app/ui/common/PlainText.h"
#include "app/ui/Rendered.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace pelmora {
namespace {

using testing::markupTexts;

TEST(PlainText, ToolTipsShowTheTextAsItIs) {
    QLabel widget(QStringLiteral("x"));
    widget.show();
    for (const auto& text : markupTexts()) {
        SCOPED_TRACE(text);
        widget.setToolTip(plainToolTip(text));
        EXPECT_EQ(testing::shownToolTip(widget), qs(text));
    }
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

// A screen reader reads a tooltip as the widget's description: the words, never the markup that shows
// them; a description the view gives stays.
TEST(PlainText, ToolTipsAreReadAsTheirWords) {
    QWidget window;
    auto* label = new QLabel(QStringLiteral("x"), &window);
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    auto* described = new QLabel(QStringLiteral("y"), &window);
    described->setAccessibleDescription(QStringLiteral("What it shows now"));
    window.show();
    for (const auto& text : markupTexts()) {
        SCOPED_TRACE(text);
        for (QWidget* widget : std::initializer_list<QWidget*>{label, button, described})
            widget->setToolTip(plainToolTip(text));
        for (QWidget* widget : std::initializer_list<QWidget*>{label, button})
            EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description),
                      qs(text));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(described)->text(QAccessible::Description),
                  "What it shows now");
    }
    // A tooltip taken away takes its description along.
    label->setToolTip(QString());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Description), "");
}

// The informative text is where Qt's own plain-text setting does not reach.
TEST(PlainText, MessageBoxesShowTheTextAsItIs) {
    for (const auto& text : markupTexts()) {
        SCOPED_TRACE(text);
        QMessageBox box;
        setPlainMessage(box, qs(text), qs("Runs " + text));
        box.open();
        auto shown = testing::shownMessage(box);
        EXPECT_EQ(shown.text, qs(text));
        EXPECT_EQ(shown.informative, qs("Runs " + text));
        EXPECT_FALSE(shown.anyMarkup);
        box.close();
    }
}

} // namespace
} // namespace pelmora
