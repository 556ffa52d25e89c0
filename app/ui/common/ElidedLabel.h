#pragma once

#include <QLabel>
#include <QString>

namespace pelmora {

// A one-line plain-text label that shortens its text with an ellipsis to fit its width, at its end
// unless told otherwise (a branch or a command keeps both ends readable with the middle given up); the
// whole text stays its accessible name.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    // Where the ellipsis goes; at the end unless told.
    void setElideMode(Qt::TextElideMode mode);
    const QString& fullText() const { return m_full; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_full;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};

} // namespace pelmora
