#pragma once

#include <QLabel>
#include <QString>

namespace pelmora {

// A plain-text label of one line, or a few, that shortens its text with an ellipsis to fit its width, at its
// end unless told otherwise (a branch or a command keeps both ends readable with the middle given up); the
// whole text stays its accessible name.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    // Where the ellipsis goes; at the end unless told.
    void setElideMode(Qt::TextElideMode mode);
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
    void elide();
    QString shown(int width) const;

    QString m_full;
    Qt::TextElideMode m_mode = Qt::ElideRight;
    int m_lines = 1;
};

} // namespace pelmora
