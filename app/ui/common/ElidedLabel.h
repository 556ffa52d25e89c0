#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <optional>

namespace pelmora {

// Where a text too long for its room gives up characters: a path in the middle, so that its start and
// its last folder stay; anything else (a count, a title, a figure) at its end, where "7 processes" keeps
// its count and its word's start.
Qt::TextElideMode elideModeFor(const QString& text);

// A plain-text label of one line, or a few, that shortens its text with an ellipsis to fit its width, where
// elideModeFor() says unless told otherwise (a branch or a command keeps both ends readable with the
// middle given up); the whole text stays its accessible name.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    // Where the ellipsis goes; none leaves it to the text, as elideModeFor() says.
    void setElideMode(std::optional<Qt::TextElideMode> mode);
    // Up to that many lines, broken between words where it can and anywhere where it must, the last one
    // shortened; one unless told.
    void setMaximumLines(int lines);
    const QString& fullText() const { return m_full; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // QLabel's own hint for one line of text, kept while the label's font and frame stay.
    struct LineHint {
        QFont font;
        Qt::TextInteractionFlags interaction;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        QSize hint;
        QSize least;
        // Measured from a text in the label's font alone.
        bool ownFont = false;

        bool fits(const ElidedLabel& label) const;
    };

    void elide();
    QString shown(int width) const;
    // QLabel's hint and least size for the text shown, measured again only when the text needs a font
    // other than the label's: a selectable label lays out a whole document for each.
    const LineHint& lineHint() const;

    mutable std::optional<LineHint> m_lineHint;
    QString m_full;
    std::optional<Qt::TextElideMode> m_mode;
    int m_lines = 1;
};

} // namespace pelmora
