#include "app/ui/common/PlainText.h"
#include "app/ui/Rendered.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>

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
