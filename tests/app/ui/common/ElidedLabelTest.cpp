#include "app/ui/common/ElidedLabel.h"
#include "app/ui/DrawnText.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

namespace pelmora {
namespace {

using testing::Cut;

// Too long for its label, a path keeps its start and its last folder; a count, a title or a figure keeps
// its start, so that "7 processes" never reads "7 p…ses". What counts is the text painted.
TEST(ElidedLabel, APathGivesUpItsMiddleAndAnythingElseItsEnd) {
    struct Case {
        QString text;
        Cut cut;
    };
    for (const Case& c : std::vector<Case>{
             {"7 processes", Cut::end},
             {"Google Chrome Helper (Renderer)", Cut::end},
             {"1.2 GB of 16 GB", Cut::end},
             {"Claude session", Cut::end},
             {"~/work/clients/acme-corporation/website-frontend", Cut::middle},
             {"/usr/lib/firefox/firefox-bin", Cut::middle},
         }) {
        ElidedLabel label;
        label.setFullText(c.text);
        for (double share : {0.6, 2.0}) {
            int width = static_cast<int>(share * QFontMetrics(label.font()).horizontalAdvance(c.text));
            label.resize(width + label.contentsMargins().left() + label.contentsMargins().right(),
                         label.sizeHint().height());
            label.show();
            QString shown = testing::drawnTexts(label).join(QString());
            Cut expected = share > 1 ? Cut::none : c.cut;
            EXPECT_EQ(testing::cutOf(shown, c.text), expected)
                << c.text.toStdString() << " shown as \"" << shown.toStdString() << "\", wanted "
                << testing::name(expected);
            EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(shown), width) << shown.toStdString();
        }
    }
}

// Told where to cut, the label keeps to it whatever the text, until it is left to the text again.
TEST(ElidedLabel, AModeGivenHoldsUntilItIsLeftToTheText) {
    ElidedLabel label;
    const QString count = QStringLiteral("12 processes with 3 helpers");
    label.setFullText(count);
    label.resize(QFontMetrics(label.font()).horizontalAdvance(count) / 2, label.sizeHint().height());
    label.show();
    label.setElideMode(Qt::ElideMiddle);
    EXPECT_EQ(testing::cutOf(testing::drawnTexts(label).join(QString()), count), Cut::middle);
    label.setElideMode(std::nullopt);
    EXPECT_EQ(testing::cutOf(testing::drawnTexts(label).join(QString()), count), Cut::end);
}

// A selectable label measures its text once per font it needs: whatever it showed before, and after a
// change of font, it is as tall as a QLabel of the same text.
TEST(ElidedLabel, IsAsTallAsQLabelWhateverItShowedBefore) {
    struct Step {
        QString text;
        int points;
    };
    ElidedLabel label;
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (const Step& step : std::vector<Step>{
             {"512 MB", 0},
             {QStringLiteral("Ελληνικά 漢字 \U0001F642"), 0},
             {"1.2 GB", 0},
             {"1.2 GB", 14},
             {QStringLiteral("漢字"), 14},
             {"7 processes", 14},
             {"7 processes", 9},
         }) {
        QFont font = label.font();
        if (step.points > 0)
            font.setPointSize(step.points);
        label.setFont(font);
        label.setFullText(step.text);
        QLabel reference(label.text());
        reference.setTextInteractionFlags(Qt::TextSelectableByMouse);
        reference.setFont(font);
        EXPECT_EQ(label.sizeHint().height(), reference.sizeHint().height()) << step.text.toStdString();
        EXPECT_EQ(label.minimumSizeHint().height(), reference.minimumSizeHint().height())
            << step.text.toStdString();
    }
}

} // namespace
} // namespace pelmora
